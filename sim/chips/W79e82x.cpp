// The W79E824 at the transfer level of the "w79e82x" design (see the header).
#include "sim/chips/W79e82x.h"

#include <stdexcept>

namespace sim {

namespace {

McuSupplies W79e82xPartSupplies() {
  McuSupplies s;
  s.leads.vcc = {W79e82x::kVdd};
  s.leads.gnd = {W79e82x::kVss};
  s.vccMinMv = 4500;
  s.vccMaxMv = 5500;
  s.vppLead = W79e82x::kRst;
  s.vppMinMv = 10000;
  s.vppMaxMv = 11000;
  // Absolute maximum ratings: Winbond W79E825 datasheet: VDD - VSS -0.3 to 7.0 V, inputs to VDD + 0.3 V.  The sheet is
  // not at hand: figures from the family's typical ratings.
  s.ratings = {7000, 7300, 0};
  return s;
}

std::vector<MemoryArea> W79e82xAreas() {
  std::vector<MemoryArea> a;
  a.emplace_back(AreaKind::Code, "flash", 0x1000);
  a.back().ReadLocked({AreaKind::Config, 1, 0x80}, 0xFF).WriteLocked({AreaKind::Config, 1, 0x80});
  a.emplace_back(AreaKind::DataEeprom, "data flash", 0x100);
  a.back().ReadLocked({AreaKind::Config, 1, 0x40}, 0xFF).WriteLocked({AreaKind::Config, 1, 0x40});
  a.emplace_back(AreaKind::Config, "CONFIG1/CONFIG2", 2);
  return a;
}

}  // namespace

W79e82x::W79e82x(const std::string &typeName)
    : McuChip(typeName, Placement::Dip(20, 6), W79e82xPartSupplies(), W79e82xAreas(),
              {EntryStep::VccOn, EntryStep::VppOn}) {
  if (typeName != "W79E824") throw std::invalid_argument("no W79E82x part " + typeName);
}

void W79e82x::OnPowerLoss() {
  shift_ = 0;
  bits_ = 0;
  entered_ = keyRefused_ = false;
  address_ = 0;
  command_ = 0;
  pulsing_ = false;
}

void W79e82x::OnUpdate(const SocketState &) {
  // Without VPP the key must come again.
  if (!InProgramMode()) {
    shift_ = 0;
    bits_ = 0;
    entered_ = keyRefused_ = false;
  }
}

ByteChannel *W79e82x::ChannelOn(PinMask socketPins) {
  return socketPins == Placed().Pins({kLink0, kLink1}) ? this : nullptr;
}

bool W79e82x::Locate(uint16_t address, AreaKind &kind, uint32_t &index) const {
  if (address < 0x1000) {
    kind = AreaKind::Code;
    index = address;
  } else if (address >= kEeprom && address < kEeprom + 0x100) {
    kind = AreaKind::DataEeprom;
    index = address - kEeprom;
  } else if (address == kConfig || address == kConfig + 1) {
    kind = AreaKind::Config;
    index = address - kConfig;
  } else {
    return false;
  }
  return true;
}

void W79e82x::WriteRegister(int reg, uint8_t value, uint64_t nowNs) {
  if (!InProgramMode()) return;
  if (reg == kEntryBit) {
    if (entered_ || keyRefused_) return;
    shift_ = (shift_ << 1) | (value & 1);
    if (++bits_ == 24) {
      entered_ = (shift_ & 0xFFFFFF) == kEntryKey;
      keyRefused_ = !entered_;
    }
    return;
  }
  if (!entered_) return;
  switch (reg) {
    case kAddressLow: address_ = uint16_t((address_ & 0xFF00) | value); break;
    case kAddressHigh: address_ = uint16_t((address_ & 0x00FF) | (value << 8)); break;
    case kCommand: command_ = value; break;
    case kStep: address_ = uint16_t(address_ + 1); break;
    case kPulseStart:
      pulsing_ = true;
      pulseStartNs_ = nowNs;
      data_ = value;
      break;
    case kPulseEnd: {
      if (!pulsing_) break;
      pulsing_ = false;
      const uint64_t width = nowNs - pulseStartNs_;
      AreaKind kind;
      uint32_t index;
      if (command_ == 6 && width >= kEraseMinNs) {
        ChipErase();
      } else if (command_ == 1 && width >= kProgramMinNs && Locate(address_, kind, index)) {
        ProgramWord(kind, index, data_);
      } else if (command_ == 1 || command_ == 6) {
        ++shortPulses_;
      }
      break;
    }
    default: break;
  }
}

bool W79e82x::ReadRegister(int reg, uint8_t &value, uint64_t) {
  if (!Entered() || reg != kData || command_ != 0) return false;
  AreaKind kind;
  uint32_t index;
  value = Locate(address_, kind, index) ? uint8_t(ReadWord(kind, index)) : 0xFF;
  return true;
}

}  // namespace sim
