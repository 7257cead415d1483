// The P87LPC762/764 at the register level of the "lp76x" design (see the header).
#include "sim/chips/P87lpc76x.h"

#include <stdexcept>

namespace sim {

namespace {

uint32_t P87lpc76xSizeOrThrow(const std::string &name) {
  if (name == "P87LPC762") return 0x800;
  if (name == "P87LPC764") return 0x1000;
  throw std::invalid_argument("no P87LPC76x part " + name);
}

McuSupplies P87lpc76xPartSupplies() {
  McuSupplies s;
  s.leads.vcc = {P87lpc76x::kVdd};
  s.leads.gnd = {P87lpc76x::kVss};
  s.vccMinMv = 4500;
  s.vccMaxMv = 5500;
  s.vppLead = P87lpc76x::kRst;
  s.vppMinMv = 10500;
  s.vppMaxMv = 13000;
  // Absolute maximum ratings: Philips P87LPC762/764 datasheet: VDD -0.5 to 6.5 V, RST/VPP 0 to 13 V, other
  // pins to VDD + 0.5 V.  The sheet is not at hand in this form: figures from the family's typical ratings.
  s.ratings = {6500, 7000, 13000};
  return s;
}

std::vector<MemoryArea> P87lpc76xAreas(uint32_t size) {
  std::vector<MemoryArea> a;
  // Security: the configuration word's bits 14 and 15 (UCFG2 bits 6, 7).
  const LockRef security{AreaKind::Config, 1, 0xC0};
  a.emplace_back(AreaKind::Code, "code", size, 8, 0xFF, WriteRule::ClearBits, false);
  a.back().ReadLocked(security, 0xFF).WriteLocked(security);
  a.emplace_back(AreaKind::Id, "user code", 32, 8, 0xFF, WriteRule::ClearBits, false);
  a.back().ReadLocked(security, 0xFF).WriteLocked(security);
  a.emplace_back(AreaKind::Config, "UCFG1/UCFG2", 2, 8, 0xFF, WriteRule::ClearBits, false);
  a.emplace_back(AreaKind::Signature, "signature", 2, 8, 0xFF, WriteRule::ReadOnly, false);
  return a;
}

}  // namespace

P87lpc76x::P87lpc76x(const std::string &typeName)
    : McuChip(typeName, Placement::Dip(20, 6), P87lpc76xPartSupplies(), P87lpc76xAreas(P87lpc76xSizeOrThrow(typeName)),
              {EntryStep::VccOn, EntryStep::VppOn}),
      size_(P87lpc76xSizeOrThrow(typeName)) {}

void P87lpc76x::OnPowerLoss() {
  address_ = 0;
  data_ = read_ = 0xFF;
  pulsing_ = false;
}

uint16_t P87lpc76x::ConfigWord() const {
  return uint16_t(ReadWord(AreaKind::Config, 0) | (ReadWord(AreaKind::Config, 1) << 8));
}

ByteChannel *P87lpc76x::ChannelOn(PinMask socketPins) {
  return socketPins == Placed().Pins({kLink0, kLink1}) ? this : nullptr;
}

bool P87lpc76x::Locate(uint16_t address, AreaKind &kind, uint32_t &index) const {
  if (address < size_) {
    kind = AreaKind::Code;
    index = address;
  } else if (address >= kUserCode && address < kUserCode + 32) {
    kind = AreaKind::Id;
    index = address - kUserCode;
  } else if (address == kSignature || address == kSignature + 1) {
    kind = AreaKind::Signature;
    index = address - kSignature;
  } else if (address == kConfig || address == kConfig + 1) {
    kind = AreaKind::Config;
    index = address - kConfig;
  } else {
    return false;
  }
  return true;
}

void P87lpc76x::WriteRegister(int reg, uint8_t value, uint64_t nowNs) {
  if (!InProgramMode()) return;
  switch (reg) {
    case kAddressLow: address_ = uint16_t((address_ & 0xFF00) | value); break;
    case kAddressHigh: address_ = uint16_t((address_ & 0x00FF) | (value << 8)); break;
    case kData: data_ = value; break;
    case kCommand:
      switch (value) {
        case kRead: {
          AreaKind kind;
          uint32_t index;
          read_ = Locate(address_, kind, index) ? uint8_t(ReadWord(kind, index)) : 0xFF;
          break;
        }
        case kIncrement: address_ = uint16_t(address_ + 1); break;
        case kPulseStart:
          pulsing_ = true;
          pulseStartNs_ = nowNs;
          break;
        case kPulseEnd: {
          if (!pulsing_) break;
          pulsing_ = false;
          if (nowNs - pulseStartNs_ < kPulseMinNs) {
            ++shortPulses_;
            break;
          }
          AreaKind kind;
          uint32_t index;
          if (Locate(address_, kind, index)) ProgramWord(kind, index, data_);
          break;
        }
        default: break;
      }
      break;
    default: break;
  }
}

bool P87lpc76x::ReadRegister(int reg, uint8_t &value, uint64_t) {
  if (!InProgramMode() || reg != kData) return false;
  value = read_;
  return true;
}

}  // namespace sim
