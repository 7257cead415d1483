// The P89LPC9xx in ICP mode (see the header).
#include "sim/chips/P89lpc9xx.h"

#include <stdexcept>

namespace sim {

namespace {

const P89lpc9xxType kP89lpc9xxTypes[] = {
    {"P89LPC932", 28, 0x2000, {0x15, 0xDD, 0x08}},
    {"P89LPC922", 20, 0x2000, {0x15, 0xDD, 0x05}},
};

const P89lpc9xxType &TypeOrThrow(const std::string &name) {
  if (const auto *t = FindP89lpc9xxType(name)) return *t;
  throw std::invalid_argument("no P89LPC9xx part " + name);
}

McuSupplies P89lpc9xxPartSupplies(const P89lpc9xxType &t) {
  McuSupplies s;
  s.leads.vcc = {t.leads == 28 ? 21 : 15};
  s.leads.gnd = {t.leads == 28 ? 7 : 5};
  s.vccMinMv = 2400;
  s.vccMaxMv = 3600;
  // Absolute maximum ratings: Philips P89LPC932 datasheet: any pin but VSS (VDD included) -0.5 to 5.5 V.  The
  // sheet's limiting values are not at hand: figures from the family's typical ratings.
  s.ratings = {5500, 5500, 0};
  return s;
}

// Code (erased 00H, 64-byte pages), the configuration space as ICP reads it
// (16 configuration bytes, then the three signature bytes).
std::vector<MemoryArea> P89lpc9xxAreas(const P89lpc9xxType &t) {
  std::vector<MemoryArea> a;
  a.emplace_back(AreaKind::Code, "code", t.codeBytes, 8, 0x00, WriteRule::Overwrite, true, 64);
  a.emplace_back(AreaKind::Config, "configuration", 16, 8, 0x00, WriteRule::Overwrite, false);
  a.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
  return a;
}

Placement PartPlacement(const P89lpc9xxType &t) {
  return t.leads == 28 ? Placement::Dip(28, 4) : Placement::Dip(20, 6);
}

}  // namespace

const P89lpc9xxType *FindP89lpc9xxType(const std::string &name) {
  for (const auto &t : kP89lpc9xxTypes)
    if (name == t.name) return &t;
  return nullptr;
}

std::vector<uint32_t> P89lpc9xxFamilyCodeBytes(int leads) {
  if (leads == 28) return {0x1000, 0x2000, 0x4000};
  if (leads == 20) return {0x800, 0x1000, 0x2000};
  return {};
}

P89lpc9xx::P89lpc9xx(const std::string &typeName)
    : McuChip(typeName, PartPlacement(TypeOrThrow(typeName)), P89lpc9xxPartSupplies(TypeOrThrow(typeName)),
              P89lpc9xxAreas(TypeOrThrow(typeName)), {}),
      type_(TypeOrThrow(typeName)) {
  auto &sig = Cells(AreaKind::Signature);
  for (size_t k = 0; k < 3; ++k) sig[k] = type_.signature[k];
  page_.fill(-1);
}

ByteChannel *P89lpc9xx::ChannelOn(PinMask socketPins) {
  return socketPins == Placed().Pins({Pcl(), Pda()}) ? this : nullptr;
}

void P89lpc9xx::OnPowerLoss() {
  icp_ = false;
  refusedEntry_ = false;
  rstSeen_ = false;
  rstPulses_ = 0;
  busyUntilNs_ = 0;
  command_ = 0xFF;
  page_.fill(-1);
}

void P89lpc9xx::OnUpdate(const SocketState &s) {
  if (!Powered()) return;
  const bool rst = LeadHigh(s, Rst());
  if (!rstSeen_) {
    // The first look after power-up: RST must be held low for the entry.
    rstSeen_ = true;
    refusedEntry_ = rst;
    prevRst_ = rst;
    return;
  }
  if (rst && !prevRst_ && !refusedEntry_ && !icp_) {
    // Seven pulses, then RST left high: the eighth rise enters ICP.
    if (++rstPulses_ == 8) icp_ = true;
  }
  prevRst_ = rst;
}

uint8_t P89lpc9xx::DataAt(uint16_t address) const {
  return uint8_t(ReadWord(AreaKind::Code, address));
}

void P89lpc9xx::WriteRegister(int reg, uint8_t value, uint64_t nowNs) {
  if (!icp_ || !Powered()) return;
  if (Busy(nowNs)) {
    ++ignoredBusy_;
    return;
  }
  switch (reg) {
    case WrFmadrl: adrl_ = value; break;
    case WrFmadrh: adrh_ = value; break;
    case WrFmdataInc:
      if (command_ == Load) {
        page_[adrl_ % kPageBytes] = value;
        adrl_ = uint8_t(adrl_ + 1);
        if (adrl_ == 0) adrh_ = uint8_t(adrh_ + 1);
      } else if (command_ == Conf) {
        if (adrl_ < 16) ProgramWord(AreaKind::Config, adrl_, value);
        busyUntilNs_ = nowNs + kCycleNs;
      }
      break;
    case WrFmcon:
      command_ = value;
      if (value == Load) {
        page_.fill(-1);
      } else if (value == Prog) {
        const uint32_t base = Address() & ~uint32_t(kPageBytes - 1);
        for (int k = 0; k < kPageBytes; ++k)
          if (page_[size_t(k)] >= 0 && base + uint32_t(k) < type_.codeBytes)
            ProgramWord(AreaKind::Code, base + uint32_t(k), uint32_t(page_[size_t(k)]));
        page_.fill(-1);
        busyUntilNs_ = nowNs + kCycleNs;
      } else if (value == EraseAll) {
        EraseArea(AreaKind::Code);
        busyUntilNs_ = nowNs + kCycleNs;
      } else if (value == CrcAll) {
        const uint32_t crc = Crc();
        for (size_t k = 0; k < 4; ++k) crc_[k] = uint8_t(crc >> (8 * k));
        adrl_ = 0;
        busyUntilNs_ = nowNs + kCrcNsPerKb * (type_.codeBytes / 1024);
      }
      break;
    default: break;
  }
}

bool P89lpc9xx::ReadRegister(int reg, uint8_t &value, uint64_t nowNs) {
  if (!icp_ || !Powered()) return false;
  if (reg == RdFmcon) {
    value = Busy(nowNs) ? 0x80 : 0x00;
    return true;
  }
  if (reg != RdFmdata && reg != RdFmdataInc) return false;
  if (Busy(nowNs)) {
    ++ignoredBusy_;
    value = 0xFF;
    return true;
  }
  if (command_ == Conf) {
    value = adrl_ < 16 ? Config(adrl_) : adrl_ < 19 ? uint8_t(ReadWord(AreaKind::Signature, adrl_ - 16u)) : 0x00;
  } else if (command_ == CrcAll) {
    value = crc_[adrl_ & 3];
  } else {
    value = DataAt(Address() % type_.codeBytes);
  }
  if (reg == RdFmdataInc) {
    adrl_ = uint8_t(adrl_ + 1);
    if (adrl_ == 0 && command_ != Conf && command_ != CrcAll) adrh_ = uint8_t(adrh_ + 1);
  }
  return true;
}

uint32_t P89lpc9xx::Crc() const {
  uint32_t crc = 0;
  for (uint32_t a = 0; a < type_.codeBytes; ++a) {
    crc ^= uint32_t(DataAt(uint16_t(a))) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace sim
