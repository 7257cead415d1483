#include "sim/chips/AvrParallel.h"

#include <stdexcept>

namespace sim {

namespace {

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;

// DIP40 AT90S4414/8515: PB0..7 on 1..8, RESET 9, PD1..PD6 on 11..16, XTAL2
// 18, XTAL1 19, GND 20, VCC 40.
constexpr AvrParallelPins kDip40 = {{1, 2, 3, 4, 5, 6, 7, 8}, 11, 12, 13, 14, 15, 16, 19, 18, 9, 40, 20};

// DIP40 AT90S4434/8535: PB0..7 on 1..8, RESET 9, VCC 10, GND 11, XTAL2 12,
// XTAL1 13, PD1..PD6 on 15..20.
constexpr AvrParallelPins kDip40x35 = {{1, 2, 3, 4, 5, 6, 7, 8}, 15, 16, 17, 18, 19, 20, 13, 12, 9, 10, 11};

// DIP28 AT90S2333/4433: DATA PB0..5 on 14..19 and PC0..1 on 23..24, RESET 1,
// PD1..PD4 on 3..6, VCC 7, GND 8, XTAL1 9, XTAL2 10, PD5..6 on 11..12.
constexpr AvrParallelPins kDip28 = {{14, 15, 16, 17, 18, 19, 23, 24}, 3, 4, 5, 6, 11, 12, 9, 10, 1, 7, 8};

// The AT90S generation's characteristics: tWLRH 0.5 to 0.9 ms, tWLWH_CE
// 5 ms at least, tWLWH_PFB 1 ms at least.  Fuses SPIEN (bit 5, shipped
// programmed) and FSTRT (bit 0).
AvrParallelType At90s(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device, uint8_t part,
                      AvrSeat seat, const AvrParallelPins &pins) {
  return {name, flash, eeprom, {0x1E, device, part}, 40, seat, pins, AvrFuseRead::FusesAndLockOnBsHigh,
          0x21, 0xDF, 900 * kUs, 5 * kMs, 1 * kMs};
}

// AT90S2333/4433: fuses SPIEN, BODLEVEL, BODEN, CKSEL2..0 (bits 5..0),
// shipped with SPIEN programmed and CKSEL 010.
AvrParallelType At90s4433(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device, uint8_t part) {
  return {name, flash, eeprom, {0x1E, device, part}, 28, AvrSeat::Dip, kDip28,
          AvrFuseRead::FusesOnBsLowLockOnBsHigh, 0x3F, 0xDA, 900 * kUs, 5 * kMs, 1 * kMs};
}

const std::vector<AvrParallelType> &Types() {
  static const std::vector<AvrParallelType> types = {
      At90s("AT90S4414", 0x1000, 0x100, 0x92, 0x01, AvrSeat::Dip, kDip40),
      At90s("AT90S8515", 0x2000, 0x200, 0x93, 0x01, AvrSeat::Dip, kDip40),
      At90s("AT90S4434", 0x1000, 0x100, 0x92, 0x02, AvrSeat::DipTurned, kDip40x35),
      At90s("AT90S8535", 0x2000, 0x200, 0x93, 0x03, AvrSeat::DipTurned, kDip40x35),
      At90s4433("AT90S2333", 0x800, 0x80, 0x91, 0x05),
      At90s4433("AT90S4433", 0x1000, 0x100, 0x92, 0x03),
  };
  return types;
}

const AvrParallelType &TypeOrThrow(const std::string &name) {
  const AvrParallelType *t = FindAvrParallelType(name);
  if (!t) throw std::invalid_argument("unknown AVR type " + name);
  return *t;
}

McuSupplies SuppliesOf(const AvrParallelType &t) {
  McuSupplies s;
  s.leads.vcc = {t.pins.vcc};
  s.leads.gnd = {t.pins.gnd};
  s.vccMinMv = 4500;
  s.vccMaxMv = 5500;
  s.vppLead = t.pins.reset;
  s.vppMinMv = 11500;
  s.vppMaxMv = 12500;
  return s;
}

// Flash words, EEPROM bytes, signature, fuses (kept by a chip erase) and the
// lock byte as written (LB1 bit 1, LB2 bit 2).  Lock bit 1 stops programming.
std::vector<MemoryArea> AreasOf(const AvrParallelType &t) {
  const LockRef lb1{AreaKind::Lock, 0, 0x02};
  std::vector<MemoryArea> areas;
  areas.emplace_back(AreaKind::Code, "flash", t.flashBytes / 2, 16, 0xFFFF, WriteRule::ClearBits, true);
  areas.back().WriteLocked(lb1);
  areas.emplace_back(AreaKind::DataEeprom, "eeprom", t.eepromBytes, 8, 0xFF, WriteRule::Overwrite, true);
  areas.back().WriteLocked(lb1);
  areas.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
  areas.emplace_back(AreaKind::Fuses, "fuses", 1, 8, 0xFF, WriteRule::Overwrite, false);
  areas.emplace_back(AreaKind::Lock, "lock bits", 1, 8, 0xFF, WriteRule::ClearBits, true);
  return areas;
}

}  // namespace

const std::vector<AvrParallelType> &AvrParallelTypes() { return Types(); }

const AvrParallelType *FindAvrParallelType(const std::string &name) {
  for (const auto &t : Types())
    if (name == t.name) return &t;
  return nullptr;
}

AvrParallel::AvrParallel(const std::string &typeName) : AvrParallel(TypeOrThrow(typeName)) {}

AvrParallel::AvrParallel(const AvrParallelType &type)
    : McuChip(type.name,
              type.seat == AvrSeat::DipTurned ? Placement::Dip(type.leads, 1, true) : Placement::Dip(type.leads),
              SuppliesOf(type), AreasOf(type),
              {EntryStep::VccOn, EntryStep::VppOn}),
      type_(type) {
  auto &sig = Cells(AreaKind::Signature);
  for (int k = 0; k < 3; ++k) sig[size_t(k)] = type.signature[k];
  Cells(AreaKind::Fuses)[0] = type.fuseDefault;
}

uint8_t AvrParallel::Fuses() const { return uint8_t(ReadWord(AreaKind::Fuses, 0) | ~type_.fuseMask); }

uint8_t AvrParallel::LockBits() const { return uint8_t(ReadWord(AreaKind::Lock, 0) | ~0x06); }

void AvrParallel::SetLockBits(uint8_t v) { Cells(AreaKind::Lock)[0] = uint8_t(v | ~0x06); }

void AvrParallel::OnPowerLoss() {
  entryOk_ = vppSeen_ = false;
  cmd_ = 0;
  data_ = 0xFF;
  address_ = 0;
  busyUntil_ = 0;
  prevWr_ = true;
}

uint8_t AvrParallel::Data(const SocketState &s) const {
  uint8_t d = 0;
  for (int k = 0; k < 8; ++k)
    if (High(s, type_.pins.data[k])) d |= uint8_t(1u << k);
  return d;
}

void AvrParallel::DriveData(bool on, uint8_t v) {
  for (int k = 0; k < 8; ++k) {
    if (on)
      DriveLead(type_.pins.data[k], (v >> k) & 1);
    else
      ReleaseLead(type_.pins.data[k]);
  }
}

uint8_t AvrParallel::ReadValue(bool bs1) const {
  switch (cmd_) {
    case 0x02: {
      const uint32_t w = ReadWord(AreaKind::Code, address_);
      return uint8_t(bs1 ? w >> 8 : w);
    }
    case 0x03: return uint8_t(ReadWord(AreaKind::DataEeprom, address_));
    case 0x08: return bs1 ? 0xFF : uint8_t(ReadWord(AreaKind::Signature, address_ & 0xFF));
    case 0x04: {
      const uint8_t lock = LockBits();
      if (type_.fuseRead == AvrFuseRead::FusesOnBsLowLockOnBsHigh)
        return bs1 ? lock : Fuses();
      if (!bs1) return 0xFF;
      uint8_t v = uint8_t(Fuses() & 0x3F);
      if (lock & 0x02) v |= 0x80;
      if (lock & 0x04) v |= 0x40;
      return v;
    }
    default: return 0xFF;
  }
}

void AvrParallel::Load(const SocketState &s) {
  if (Busy(s)) {
    ++lost_;
    return;
  }
  const bool xa0 = High(s, type_.pins.xa0), xa1 = High(s, type_.pins.xa1);
  const uint8_t d = Data(s);
  if (!xa1 && !xa0) {
    if (High(s, type_.pins.bs1))
      address_ = uint16_t((address_ & 0x00FF) | d << 8);
    else
      address_ = uint16_t((address_ & 0xFF00) | d);
  } else if (!xa1 && xa0) {
    data_ = d;
  } else if (xa1 && !xa0) {
    cmd_ = d;
  }
}

void AvrParallel::WriteStart(const SocketState &s) {
  wrFallNs_ = s.nowNs;
  if (cmd_ != 0x10 && cmd_ != 0x11 && cmd_ != 0x20) return;  // erase and fuses act when WR rises
  if (Busy(s)) {
    ++lost_;
    return;
  }
  const bool bs1 = High(s, type_.pins.bs1);
  bool ok = false;
  if (cmd_ == 0x10)
    ok = ProgramWord(AreaKind::Code, address_, bs1 ? uint32_t(data_) << 8 | 0xFF : 0xFF00u | data_);
  else if (cmd_ == 0x11)
    ok = ProgramWord(AreaKind::DataEeprom, address_, data_);
  else
    ok = ProgramWord(AreaKind::Lock, 0, uint32_t(data_ | ~0x06) & 0xFF);
  if (ok) busyUntil_ = s.nowNs + type_.writeNs;
}

void AvrParallel::WriteEnd(const SocketState &s) {
  const uint64_t width = s.nowNs - wrFallNs_;
  if (cmd_ == 0x80) {
    if (width < type_.eraseWrNs)
      ++short_;
    else
      ChipErase();
  } else if (cmd_ == 0x40) {
    if (width < type_.fuseWrNs)
      ++short_;
    else
      ProgramWord(AreaKind::Fuses, 0, uint32_t(data_ | ~type_.fuseMask) & 0xFF);
  }
}

void AvrParallel::OnUpdate(const SocketState &s) {
  const auto &pins = type_.pins;
  const bool xtal = High(s, pins.xtal1), wr = High(s, pins.wr);
  if (!Powered()) {
    ReleaseLeads();
    prevXtal_ = xtal;
    prevWr_ = wr;
    return;
  }
  DriveLead(pins.xtal2, !xtal);
  // The 12 V arrive: BS must be low by then.
  if (VppInWindow() && !vppSeen_) entryOk_ = !High(s, pins.bs1);
  vppSeen_ = VppInWindow();
  if (!InProgramMode() || !entryOk_) {
    DriveData(false, 0);
    ReleaseLead(pins.rdyBsy);
    prevXtal_ = xtal;
    prevWr_ = wr;
    return;
  }
  if (xtal && !prevXtal_) Load(s);
  if (!wr && prevWr_) WriteStart(s);
  if (wr && !prevWr_) WriteEnd(s);
  prevXtal_ = xtal;
  prevWr_ = wr;
  DriveLead(pins.rdyBsy, !Busy(s));
  const bool oe = !High(s, pins.oe);
  DriveData(oe, oe ? ReadValue(High(s, pins.bs1)) : 0);
}

}  // namespace sim
