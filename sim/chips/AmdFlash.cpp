#include "sim/chips/AmdFlash.h"

#include <algorithm>

#include "sim/Units.h"

namespace sim {

namespace {
constexpr int kVidMinMv = 11500, kVidMaxMv = 12500, kAbsMaxMv = 13000;
// A program or erase aimed only at protected sectors: back to reading the
// array after about 1 us (program) or 100 us (erase).
constexpr uint64_t kRefusedProgramNs = 1 * kUs, kRefusedEraseNs = 100 * kUs;
constexpr uint64_t kProtectNs = 150 * kUs, kUnprotectNs = 15 * kMs;

std::vector<uint32_t> AmdFlashUniform(uint32_t size, uint32_t sector) {
  std::vector<uint32_t> v;
  for (uint32_t a = 0; a < size; a += sector) v.push_back(a);
  return v;
}

// The boot-sector layout of the 16-Mbit parts: 16, 8, 8, 32 KB at the
// bottom (B) or the top (T), 64 KB sectors elsewhere.
std::vector<uint32_t> BootSectors(uint32_t size, bool top) {
  std::vector<uint32_t> v;
  if (!top) {
    v = {0, 0x4000, 0x6000, 0x8000};
    for (uint32_t a = 0x10000; a < size; a += 0x10000) v.push_back(a);
  } else {
    for (uint32_t a = 0; a < size - 0x10000; a += 0x10000) v.push_back(a);
    const uint32_t t = size - 0x10000;
    for (uint32_t o : {0u, 0x8000u, 0xA000u, 0xC000u}) v.push_back(t + o);
  }
  return v;
}
}  // namespace

const std::vector<AmdFlashSpec> &AmdFlashParts() {
  // Am29LV160D: word program 11 us, sector erase 0.7 s typical, 2.7-3.6 V.
  // Am29F016D: byte program 7 us, sector erase 1 s typical, 4.5-5.5 V.
  static const std::vector<AmdFlashSpec> parts = {
      {"Am29LV160DT", 0x01, 0x22C4, 0x200000, BootSectors(0x200000, true), true, 2700, 3600, 11 * kUs, 700 * kMs,
       15 * kS, kProtectByReset | kProtectByA9 | kTemporaryUnprotect},
      {"Am29LV160DB", 0x01, 0x2249, 0x200000, BootSectors(0x200000, false), true, 2700, 3600, 11 * kUs, 700 * kMs,
       15 * kS, kProtectByReset | kProtectByA9 | kTemporaryUnprotect},
      // Its 32 sectors are protected in eight groups of four (the sector
      // group addresses A20-A18: "a hardware method of locking sector groups").
      {"Am29F016D", 0x01, 0x00AD, 0x200000, AmdFlashUniform(0x200000, 0x10000), false, 4500, 5500, 7 * kUs, 1000 * kMs,
       8 * kS, kProtectByA9 | kTemporaryUnprotect, 0, 0, 11, 4},
      // Am29LV400B (publication 21523): 4 Mbit in the family's boot-sector
      // layout, device 22B9h (T) / 22BAh (B), the LV160D's typical times.
      {"Am29LV400BT", 0x01, 0x22B9, 0x80000, BootSectors(0x80000, true), true, 2700, 3600, 11 * kUs, 700 * kMs,
       15 * kS, kProtectByReset | kProtectByA9 | kTemporaryUnprotect},
      {"Am29LV400BB", 0x01, 0x22BA, 0x80000, BootSectors(0x80000, false), true, 2700, 3600, 11 * kUs, 700 * kMs,
       15 * kS, kProtectByReset | kProtectByA9 | kTemporaryUnprotect},
      // S29GL064N: word program 60 us, sector erase 0.5 s typical, 2.7-3.6 V.
      {"S29GL064N", 0x01, 0x227E, 0x800000, AmdFlashUniform(0x800000, 0x10000), true, 2700, 3600, 60 * kUs, 500 * kMs,
       3500 * kMs, 0, 0x220C, 0x2201},
      // Fujitsu MBM29F800TA/BA (DS05-20841): 8 Mbit x8/x16, 5.0 V +-10 %,
      // one 16 KB, two 8 KB, one 32 KB and fifteen 64 KB sectors at the top
      // (TA) or the bottom (BA); device D6h / 58h (22D6h / 2258h in word
      // mode), maker 04h.
      {"MBM29F800TA", 0x04, 0x22D6, 0x100000, BootSectors(0x100000, true), true, 4500, 5500, 8 * kUs, 1000 * kMs,
       15 * kS, kProtectByA9 | kTemporaryUnprotect},
      {"MBM29F800BA", 0x04, 0x2258, 0x100000, BootSectors(0x100000, false), true, 4500, 5500, 8 * kUs, 1000 * kMs,
       15 * kS, kProtectByA9 | kTemporaryUnprotect},
      // Fujitsu MBM29F080A: 8 Mbit x8, sixteen 64 KB sectors, 5.0 V +-10 %,
      // device D5h, maker 04h; the Am29F016D's 40-lead TSOP with A20 not
      // connected.
      {"MBM29F080A", 0x04, 0x00D5, 0x100000, AmdFlashUniform(0x100000, 0x10000), false, 4500, 5500, 8 * kUs, 1000 * kMs,
       15 * kS, kProtectByA9 | kTemporaryUnprotect},
      // Am29F002NBT/NBB (publication 21527): 2 Mbit x8, 5.0 V +-10 %, the
      // boot sectors at the top (B0h) or the bottom (34h).
      {"Am29F002NBT", 0x01, 0x00B0, 0x40000, BootSectors(0x40000, true), false, 4500, 5500, 7 * kUs, 1000 * kMs,
       8 * kS, kProtectByA9},
      {"Am29F002NBB", 0x01, 0x0034, 0x40000, BootSectors(0x40000, false), false, 4500, 5500, 7 * kUs, 1000 * kMs,
       8 * kS, kProtectByA9},
  };
  return parts;
}

uint64_t AmdFlashChipEraseMaxNs(const AmdFlashSpec &spec) { return spec.sectors.size() * spec.sectorEraseMaxNs; }

const AmdFlashSpec *FindAmdFlashPart(const std::string &name) {
  for (const auto &p : AmdFlashParts())
    if (name == p.name) return &p;
  return nullptr;
}

const AmdPinout &Am29Tsop48Pinout() {
  static const AmdPinout p = [] {
    AmdPinout o;
    WidePinout &w = o.pins;
    // A0..A7, A8..A15, A16..A19, A20 and A21 (leads 10 and 13: no
    // connection on the 16-Mbit parts).
    w.address = {25, 24, 23, 22, 21, 20, 19, 18, 8, 7, 6, 5, 4, 3, 2, 1, 48, 17, 16, 9, 10, 13};
    w.data = {29, 31, 33, 35, 38, 40, 42, 44, 30, 32, 34, 36, 39, 41, 43, 45};
    w.ce = 26;
    w.oe = 28;
    w.we = 11;
    w.rp = 12;
    w.supply = {{37}, {27, 46}};
    o.byteLead = 47;
    o.a9Lead = 7;
    o.ryBy = 15;
    o.wpAcc = 14;
    return o;
  }();
  return p;
}

const AmdPinout &Am29Sop44Pinout() {
  static const AmdPinout p = [] {
    AmdPinout o;
    WidePinout &w = o.pins;
    w.address = {11, 10, 9, 8, 7, 6, 5, 4, 42, 41, 40, 39, 38, 37, 36, 35, 34, 3, 2, 1};
    w.data = {15, 17, 19, 21, 24, 26, 28, 30, 16, 18, 20, 22, 25, 27, 29, 31};
    w.ce = 12;
    w.oe = 14;
    w.we = 43;
    w.rp = 44;
    w.supply = {{23}, {13, 32}};
    o.byteLead = 33;
    o.a9Lead = 41;
    o.ryBy = 1;
    return o;
  }();
  return p;
}

const AmdPinout &Am29Sop44Pinout16M() {
  static const AmdPinout p = [] {
    AmdPinout o = Am29Sop44Pinout();
    WidePinout &w = o.pins;
    w.address[19] = 43;
    w.we = 44;
    w.rp = 1;
    o.ryBy = 0;
    return o;
  }();
  return p;
}

const AmdPinout &Am29F016Tsop40Pinout() {
  static const AmdPinout p = [] {
    AmdPinout o;
    WidePinout &w = o.pins;
    // A0..A11, A12..A20.
    w.address = {24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 8, 7, 6, 5, 4, 3, 2, 1, 39};
    w.data = {25, 26, 27, 28, 31, 32, 33, 34};
    w.ce = 9;
    w.oe = 35;
    w.we = 36;
    w.rp = 12;
    w.supply = {{10}, {29, 30}};
    o.a9Lead = 15;
    return o;
  }();
  return p;
}

const AmdPinout &Am29F002Dip32Pinout() {
  static const AmdPinout p = [] {
    AmdPinout o;
    WidePinout &w = o.pins;
    // A0..A17 (lead 1, RESET# of the Am29F002B, is not connected on the N parts).
    w.address = {12, 11, 10, 9, 8, 7, 6, 5, 27, 26, 23, 25, 4, 28, 29, 3, 2, 30};
    w.data = {13, 14, 15, 17, 18, 19, 20, 21};
    w.ce = 22;
    w.oe = 24;
    w.we = 31;
    w.supply = {{32}, {16}};
    o.a9Lead = 26;
    return o;
  }();
  return p;
}

namespace {
// The part's own leads (the Am29LV400B, Am29LV160D and MBM29F800 connection
// diagrams): the package's address leads above the part's top address bit
// are NC, except the SO's lead 1, RY/BY# below 16 Mbit; WP#/ACC is NC but
// on the MirrorBit parts.
size_t AddressBits(const AmdFlashSpec &spec) {
  const uint32_t units = spec.byteSelect ? spec.size / 2 : spec.size;
  size_t bits = 0;
  while ((uint32_t{1} << bits) < units) ++bits;
  return bits;
}
WidePinout OwnPinout(const AmdFlashSpec &spec, const AmdPinout &pins) {
  WidePinout w = pins.pins;
  if (w.address.size() > AddressBits(spec)) w.address.resize(AddressBits(spec));
  return w;
}
// The 44-lead SO of a part with A19 (the 16-Mbit x8/x16 parts) is laid out
// otherwise than the smaller parts' (above): a part seated in that package
// has its own size's leads, whatever the seat named.
const AmdPinout &PackagePinout(const AmdFlashSpec &spec, const AmdPinout &pins) {
  return &pins == &Am29Sop44Pinout() && AddressBits(spec) > 19 ? Am29Sop44Pinout16M() : pins;
}
Placement OwnLeads(const AmdFlashSpec &spec, const AmdPinout &pins, Placement at) {
  const std::vector<int> &all = pins.pins.address;
  for (size_t bit = AddressBits(spec); bit < all.size(); ++bit)
    if (all[bit] != pins.ryBy) at.Unconnected({all[bit]});
  if (pins.wpAcc && !spec.deviceWord2) at.Unconnected({pins.wpAcc});
  return at;
}
}  // namespace

AmdFlash::AmdFlash(const AmdFlashSpec &spec, Placement at, const AmdPinout &pins)
    : WideBusChip(spec.name, OwnLeads(spec, PackagePinout(spec, pins), std::move(at)),
                  OwnPinout(spec, PackagePinout(spec, pins)), spec.vccMinMv, spec.vccMaxMv),
      spec_(spec), extendedId_(spec.deviceWord2 != 0), pinout_(PackagePinout(spec, pins)), mem_(spec.size, 0xFF),
      protected_(spec.sectors.size(), false),
      // VID is taken on RESET#, A9 and OE#.
      highVoltage_(At().Pins({Pins().rp, pinout_.a9Lead, Pins().oe})), byteBit_(LeadBit(pinout_.byteLead)),
      dq15Bit_(Pins().data.size() > 15 ? LeadBit(Pins().data[15]) : 0) {}

void AmdFlash::SetContents(const std::vector<uint8_t> &bytes) {
  for (size_t i = 0; i < mem_.size(); ++i) mem_[i] = i < bytes.size() ? bytes[i] : 0xFF;
}

PinMask AmdFlash::HighVoltagePins() const { return highVoltage_; }

std::vector<ChipArea> AmdFlash::AreaList() const {
  const int deviceBits = spec_.byteSelect ? 16 : 8;
  const uint32_t mask = WordMaskOf(deviceBits);
  return {ChipArea{"array", AreaKind::Code, spec_.size, 8, 0xFF, 0xFF},
          ChipArea{"manufacturer code", AreaKind::Signature, 1, 8, 0xFF, 0xFF, false, true},
          ChipArea{"device code", AreaKind::Signature, extendedId_ ? 3u : 1u, deviceBits, mask, mask, false, true},
          ChipArea{"sector protection", AreaKind::Lock, uint32_t(SectorCount()), 1, 0, 1, false}};
}

// The device code's words: 01h, then 0Eh and 0Fh.
uint16_t *AmdFlash::DeviceWord(uint32_t word) {
  if (word == 0) return &spec_.deviceWord;
  if (!extendedId_ || word > 2) return nullptr;
  return word == 1 ? &spec_.deviceWord2 : &spec_.deviceWord3;
}

uint32_t AmdFlash::HeldWord(size_t area, uint32_t word) const {
  switch (area) {
    case 0: return ChipModel::HeldWord(area, word);
    case 1: return word == 0 ? spec_.maker : 0;
    case 2: {
      const uint16_t *code = const_cast<AmdFlash *>(this)->DeviceWord(word);
      return code ? *code & WordMaskOf(spec_.byteSelect ? 16 : 8) : 0;
    }
    case 3: return word < protected_.size() && protected_[word];
    default: return 0;
  }
}

void AmdFlash::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  switch (area) {
    case 0: return ChipModel::SetHeldWord(area, word, value);
    case 1:
      if (word == 0) spec_.maker = uint8_t(value);
      return;
    case 2:
      if (uint16_t *code = DeviceWord(word)) *code = uint16_t(value);
      return;
    case 3:
      if (word < protected_.size()) SetSectorProtected(int(word), value & 1);
      return;
    default: return;
  }
}

int AmdFlash::SectorOf(uint32_t byteAddress) const {
  const auto it = std::upper_bound(spec_.sectors.begin(), spec_.sectors.end(), byteAddress % spec_.size);
  return int(it - spec_.sectors.begin()) - 1;
}

int AmdFlash::ProtectedCount() const { return int(std::count(protected_.begin(), protected_.end(), true)); }

uint32_t AmdFlash::ByteAddress(uint32_t address) const {
  if (WordMode()) return (address * 2) % spec_.size;
  if (spec_.byteSelect) return (address * 2 + (aMinus1_ ? 1 : 0)) % spec_.size;
  return address % spec_.size;
}

uint32_t AmdFlash::CommandAddress(uint32_t address) const {
  const uint32_t bits = (1u << spec_.commandAddressBits) - 1;
  if (spec_.byteSelect && !WordMode()) return ((address << 1) | (aMinus1_ ? 1 : 0)) & (bits << 1 | 1);
  return address & bits;
}

bool AmdFlash::Writable(int sector) const {
  return !protected_[size_t(sector)] || vid_ == Vid::TemporaryUnprotect || vid_ == Vid::Entered;
}

void AmdFlash::SetSectorProtected(int sector, bool on) {
  const size_t group = size_t(std::max(spec_.sectorsPerGroup, 1));
  const size_t first = size_t(sector) / group * group;
  for (size_t k = first; k < first + group && k < protected_.size(); ++k) protected_.at(k) = on;
}

void AmdFlash::ResetState() {
  read_ = Read::Array;
  unlock_ = 0;
  eraseSetup_ = false;
  programNext_ = false;
}

void AmdFlash::PowerChanged(bool on) {
  if (!on && op_ == Op::Erase) {
    for (int s : eraseSectors_) {
      const uint32_t from = spec_.sectors[size_t(s)];
      const uint32_t to = size_t(s) + 1 < spec_.sectors.size() ? spec_.sectors[size_t(s) + 1] : spec_.size;
      for (uint32_t a = from; a < to; a += 3) mem_[a] = 0x00;
    }
  }
  op_ = Op::None;
  vid_ = Vid::Off;
  ResetState();
}

void AmdFlash::Start(Op op, uint64_t now, uint64_t ns) {
  op_ = op;
  opEnd_ = now + ns;
}

void AmdFlash::Finish() {
  switch (op_) {
    case Op::Program: {
      const uint32_t high = (opAddress_ + 1) % spec_.size;
      // A '1' asked of a cell holding '0' never verifies: DQ5 (below).
      const bool exceeded = (uint8_t(opData_) & ~mem_[opAddress_]) != 0 ||
                            (WordMode() && (uint8_t(opData_ >> 8) & ~mem_[high]) != 0);
      mem_[opAddress_] &= uint8_t(opData_);
      if (WordMode()) mem_[high] &= uint8_t(opData_ >> 8);
      ++programs_;
      if (exceeded) {
        op_ = Op::TimedOut;
        return;
      }
      break;
    }
    case Op::Erase:
      for (int s : eraseSectors_) {
        const uint32_t from = spec_.sectors[size_t(s)];
        const uint32_t to = size_t(s) + 1 < spec_.sectors.size() ? spec_.sectors[size_t(s) + 1] : spec_.size;
        std::fill(mem_.begin() + from, mem_.begin() + to, 0xFF);
      }
      break;
    case Op::Protect: SetSectorProtected(SectorOf(opAddress_), true); break;
    case Op::Unprotect: std::fill(protected_.begin(), protected_.end(), false); break;
    case Op::Refused:
    case Op::TimedOut:
    case Op::None: break;
  }
  op_ = Op::None;
}

void AmdFlash::Tick(const SocketState &s) {
  now_ = s.nowNs;
  if (pinout_.byteLead) byteHigh_ = HighAt(s, byteBit_);
  if (spec_.byteSelect) aMinus1_ = HighAt(s, dq15Bit_);
  overMax_ = false;
  if (!NoneAbove(s, kAbsMaxMv) && (PinsAbove(s, kAbsMaxMv) & highVoltage_)) {  // (only a lead on such a pin can be)
    for (int lead : {Pins().rp, pinout_.a9Lead, Pins().oe}) {
      if (LeadMv(s, lead) > kAbsMaxMv) {
        Hazard("more than 13 V on lead " + std::to_string(lead));
        overMax_ = true;
      }
    }
  }
  // A read cycle begins when OE# and CE# are both low after either was high:
  // DQ6 toggles once per cycle.
  const bool reading = !HighAt(s, OeBit()) && !HighAt(s, CeBit());
  if (reading && !reading_) toggle_ = !toggle_;
  reading_ = reading;
  // (No lead reaches VID while the supplies stay below it.)  A part whose
  // RESET# has no VID function takes VID there as a high level.
  const int reset = NoneAbove(s, kVidMinMv - 1) ? 0 : LeadMv(s, Pins().rp);
  const bool vid = (spec_.protectMethods & (kProtectByReset | kTemporaryUnprotect)) && reset >= kVidMinMv &&
                   reset <= kVidMaxMv;
  if (vid && vid_ == Vid::Off) vid_ = Vid::Entered;
  if (!vid && vid_ != Vid::Off) {
    vid_ = Vid::Off;
    // Leaving the temporary unprotect: the sectors are protected again
    // (their state was never changed); a protect mode ends.
    if (op_ == Op::Protect || op_ == Op::Unprotect) op_ = Op::None;
  }
  if (op_ != Op::None && op_ != Op::TimedOut && s.nowNs >= opEnd_) Finish();
}

bool AmdFlash::StateNow(StateWords &w) const {
  // The memory and the protection change only with op_ (an operation
  // finishing), the counters or protectWrites_; the erase's sectors only
  // with a new operation (opEnd_).
  BusState(w);
  w[3] = uint64_t(op_) | uint64_t(read_) << 4 | uint64_t(vid_) << 8 | uint64_t(unlock_) << 12 |
         uint64_t(eraseSetup_) << 16 | uint64_t(programNext_) << 17 | uint64_t(toggle_) << 18 |
         uint64_t(reading_) << 19 | uint64_t(byteHigh_) << 20 | uint64_t(aMinus1_) << 21 | uint64_t(overMax_) << 22 |
         uint64_t(opData_) << 32;
  w[4] = opEnd_;
  w[5] = opAddress_ | uint64_t(protectWrites_) << 32;
  w[6] = uint64_t(uint32_t(programs_)) | uint64_t(uint32_t(refusals_)) << 32;
  w[7] = eraseSectors_.size();
  return true;
}

uint16_t AmdFlash::ReadWord(uint32_t address) {
  const uint32_t at = ByteAddress(address);
  if (op_ == Op::Program || op_ == Op::Erase || op_ == Op::Refused || op_ == Op::TimedOut) {
    // Status: DQ7 data# polling, DQ6 toggles with every read cycle, DQ5
    // past the timing limit.
    uint16_t status = toggle_ ? 0x40 : 0x00;
    if (op_ == Op::Program || op_ == Op::TimedOut) status |= uint16_t(~opData_ & 0x80);
    if (op_ == Op::TimedOut) status |= 0x20;
    return status;
  }
  if (read_ == Read::Autoselect) {
    const uint32_t unit = address & 0xFF;
    const uint32_t index = WordMode() || !spec_.byteSelect ? unit : (at & 0xFF) >> 1;
    if (index == 0) return spec_.maker;
    if (index == 1) return WordMode() ? spec_.deviceWord : uint16_t(spec_.deviceWord & 0xFF);
    if (index == 2) return protected_[size_t(SectorOf(at))] ? 0x01 : 0x00;
    if (index == 0x0E && extendedId_) return WordMode() ? spec_.deviceWord2 : uint16_t(spec_.deviceWord2 & 0xFF);
    if (index == 0x0F && extendedId_) return WordMode() ? spec_.deviceWord3 : uint16_t(spec_.deviceWord3 & 0xFF);
    return 0x00;
  }
  if (WordMode()) return uint16_t(mem_[at] | mem_[(at + 1) % spec_.size] << 8);
  return mem_[at];
}

void AmdFlash::ProtectCommand(uint32_t address, uint64_t now) {
  // A6, A1, A0 of the bus address (word address in word mode).
  const bool a6 = (address >> 6) & 1, a1 = (address >> 1) & 1, a0 = address & 1;
  if (!a1 || a0) {
    ++refusals_;
    return;
  }
  opAddress_ = ByteAddress(address);
  if (!a6)
    Start(Op::Protect, now, kProtectNs);
  else
    Start(Op::Unprotect, now, kUnprotectNs);
}

void AmdFlash::WriteWord(uint32_t address, uint16_t data, const SocketState &s) {
  const uint8_t v = uint8_t(data);
  if (op_ == Op::TimedOut) {
    if (v == 0xF0) {
      op_ = Op::None;
      ResetState();
    } else {
      ++refusals_;
    }
    return;
  }
  if (op_ == Op::Program || op_ == Op::Erase || op_ == Op::Refused || op_ == Op::Protect ||
      op_ == Op::Unprotect) {
    ++refusals_;  // busy: the write is ignored
    return;
  }
  // The programming-equipment method: VID on A9 and OE#.
  const bool anyVid = !NoneAbove(s, kVidMinMv - 1);
  const int a9 = anyVid ? LeadMv(s, pinout_.a9Lead) : 0, oe = anyVid ? LeadMv(s, Pins().oe) : 0;
  if ((spec_.protectMethods & kProtectByA9) && a9 >= kVidMinMv && a9 <= kVidMaxMv && oe >= kVidMinMv &&
      oe <= kVidMaxMv) {
    const bool a6 = (address >> 6) & 1;
    if (!a6) {
      SetSectorProtected(SectorOf(ByteAddress(address)), true);
    } else {
      std::fill(protected_.begin(), protected_.end(), false);
    }
    ++protectWrites_;
    return;
  }
  // The primary method: VID on RESET#; a first write of 60h enters the
  // protect mode, any other the temporary sector unprotect.
  if (vid_ == Vid::Entered) {
    if (v == 0x60 && (spec_.protectMethods & kProtectByReset)) {
      vid_ = Vid::ProtectMode;
      return;
    }
    vid_ = Vid::TemporaryUnprotect;
  }
  if (vid_ == Vid::ProtectMode) {
    if (v == 0x60) {
      ProtectCommand(address, s.nowNs);
    } else if (v == 0x40) {
      read_ = Read::Autoselect;  // the verify: the sector's protection at A1
    } else {
      ++refusals_;
    }
    return;
  }
  if (programNext_) {
    programNext_ = false;
    const uint32_t at = ByteAddress(address);
    opAddress_ = at;
    opData_ = WordMode() ? data : uint16_t(v);
    if (!Writable(SectorOf(at))) {
      ++refusals_;
      Start(Op::Refused, s.nowNs, kRefusedProgramNs);
      return;
    }
    Start(Op::Program, s.nowNs, spec_.programNs);
    return;
  }
  const uint32_t cmdAt = CommandAddress(address);
  if (v == 0xF0 && unlock_ != 1) {
    ResetState();
    return;
  }
  if (unlock_ == 0) {
    if (v == 0xAA && cmdAt == Unlock1()) {
      unlock_ = 1;
    } else {
      ++refusals_;
      eraseSetup_ = false;
    }
    return;
  }
  if (unlock_ == 1) {
    unlock_ = v == 0x55 && cmdAt == Unlock2() ? 2 : 0;
    if (!unlock_) {
      ++refusals_;
      eraseSetup_ = false;
    }
    return;
  }
  unlock_ = 0;
  if (eraseSetup_) {
    eraseSetup_ = false;
    eraseSectors_.clear();
    if (v == 0x10 && cmdAt == Unlock1()) {
      for (int k = 0; k < SectorCount(); ++k) eraseSectors_.push_back(k);
    } else if (v == 0x30) {
      eraseSectors_.push_back(SectorOf(ByteAddress(address)));
    } else {
      ++refusals_;
      return;
    }
    read_ = Read::Array;
    const size_t before = eraseSectors_.size();
    eraseSectors_.erase(
        std::remove_if(eraseSectors_.begin(), eraseSectors_.end(), [&](int k) { return !Writable(k); }),
        eraseSectors_.end());
    if (eraseSectors_.size() != before) ++refusals_;
    if (eraseSectors_.empty()) {
      Start(Op::Refused, s.nowNs, kRefusedEraseNs);
      return;
    }
    Start(Op::Erase, s.nowNs, uint64_t(eraseSectors_.size()) * spec_.sectorEraseNs);
    return;
  }
  if (cmdAt != Unlock1()) {
    ++refusals_;
    return;
  }
  switch (v) {
    case 0x90: read_ = Read::Autoselect; break;
    case 0xA0: programNext_ = true; break;
    case 0x80: eraseSetup_ = true; break;
    default: ++refusals_; break;
  }
}

}  // namespace sim
