#include "sim/chips/WideBus.h"

#include <algorithm>

namespace sim {

namespace {
constexpr int kWideBusHighMv = 2000;  // VIH of the TTL and 3 V parts alike
}

WideBusChip::WideBusChip(std::string name, Placement at, WidePinout pins, int vccMinMv, int vccMaxMv)
    : name_(std::move(name)), at_(std::move(at)), pins_(std::move(pins)), vccMinMv_(vccMinMv),
      vccMaxMv_(vccMaxMv) {
  occupied_ = at_.Occupied();
  socketOf_.assign(size_t(at_.Leads()) + 1, 0);
  leadBit_.assign(size_t(at_.Leads()) + 1, 0);
  for (int lead = 1; lead <= at_.Leads(); ++lead) {
    socketOf_[size_t(lead)] = at_.Socket(lead);
    leadBit_[size_t(lead)] = Bit(socketOf_[size_t(lead)]);
  }
  ceBit_ = LeadBit(pins_.ce);
  oeBit_ = LeadBit(pins_.oe);
  weBit_ = LeadBit(pins_.we);
  rpBit_ = LeadBit(pins_.rp);
  modeBit_ = LeadBit(pins_.modeHigh);
  std::vector<int> pinsOf;
  for (int lead : pins_.address) pinsOf.push_back(SocketOf(lead));
  addressBus_ = PinBits(pinsOf);
  pinsOf.clear();
  for (int lead : pins_.data) pinsOf.push_back(SocketOf(lead));
  dataBus_ = PinBits(pinsOf);
  highVoltage_ = pins_.vpp ? Bit(at_.Socket(pins_.vpp)) : 0;
  for (int lead : pins_.extraHighVoltage) highVoltage_ |= Bit(at_.Socket(lead));
  // Every pin but RP# and the mode lead: the supplies and the power
  // follow the supply switches alone.
  readdressPins_ = SocketState::kAllPins & ~Bit(SocketOf(pins_.rp)) & ~Bit(SocketOf(pins_.modeHigh));
}

// Absolute maximum ratings: the 3 V parts (AMD Am29LV160D, Intel 28F160B3,
// SST49LF, Hitachi HN29V25611 datasheets: VCC -0.5 to 4 V, any pin to
// VCC + 0.5 V, A9/OE#/RESET#/VPP to 13 V at most) and the 5 V ones (AMD
// Am27C1024/Am27C4096, Am29F160D: VCC and any pin to 7 V, VPP to 14 V).
// Those sheets' ratings are not at hand: figures from the families' typical
// ratings.
LeadRatings WideBusChip::Ratings() const {
  static constexpr RatingsRow kThreeVolt{4000, 4500, 13000}, kFiveVolt{7000, 7000, 14000};
  return Rated(vccMaxMv_ <= 3600 ? kThreeVolt : kFiveVolt, at_.Pins(pins_.supply.vcc));
}

int WideBusChip::GroundPin() const {
  return pins_.supply.gnd.empty() ? 0 : at_.Socket(pins_.supply.gnd.front());
}

// A lead's level outside an update (LeadHigh), from the socket itself.
bool WideBusChip::LeadHighNow(const SocketState &s, int pin) const {
  const int v = s.Voltage(pin);
  if (v < 0) {
    // Undriven: the chip's own output, else the pull-ups.
    if (outputOn_ && (driveMask_ & Bit(pin))) return (outputLevels_ & Bit(pin)) != 0;
    return s.pullUps;
  }
  return v >= kWideBusHighMv;
}

uint32_t WideBusChip::AddressIn(const SocketState &s) const {
  // A lead on no socket pin follows the pull-ups.
  if (levelsKnown_) return addressBus_.Gather(levels_) | (s.pullUps ? addressBus_.Unconnected() : 0);
  uint32_t a = 0;
  for (size_t k = 0; k < pins_.address.size(); ++k)
    if (LeadHigh(s, pins_.address[k])) a |= uint32_t{1} << k;
  return a;
}

uint32_t WideBusChip::BusAddress(const SocketState &s) const {
  if (!pins_.rc) return AddressIn(s);
  return row_ | column_ << pins_.address.size();
}

uint16_t WideBusChip::DataIn(const SocketState &s) const {
  const int width = std::min(DataWidth(), int(pins_.data.size()));
  if (levelsKnown_) {
    const uint32_t d = dataBus_.Gather(levels_) | (s.pullUps ? dataBus_.Unconnected() : 0);
    return uint16_t(d & ((uint32_t{1} << width) - 1));
  }
  uint16_t d = 0;
  for (int k = 0; k < width; ++k)
    if (LeadHigh(s, pins_.data[size_t(k)])) d |= uint16_t(1u << k);
  return d;
}

void WideBusChip::Drive(uint16_t value) {
  const int width = std::min(DataWidth(), int(pins_.data.size()));
  const uint32_t bits = (uint32_t{1} << width) - 1;
  driveMask_ = dataBus_.Scatter(bits);
  outputLevels_ = dataBus_.Scatter(value & bits);
}

void WideBusChip::BusState(StateWords &w) const {
  w[0] = uint64_t(powered_) | uint64_t(ce_) << 1 | uint64_t(we_) << 2 | uint64_t(reset_) << 3 | uint64_t(rc_) << 4 |
         uint64_t(outputOn_) << 5 | uint64_t(overVoltageSeen_) << 6 | uint64_t(hazards_.size()) << 8 |
         uint64_t(row_) << 32;
  w[1] = (outputLevels_ & SocketState::kAllPins) | uint64_t(column_ & 0xFFFF) << 48;
  w[2] = (driveMask_ & SocketState::kAllPins) | uint64_t(column_ >> 16) << 48;
}

void WideBusChip::Hazard(const std::string &text) {
  if (hazards_.size() < 50) hazards_.push_back(name_ + ": " + text);
}

// The levels every lead reads during an update (the socket does not change
// meanwhile).  Held pins by their voltage; floating ones by the part's own
// outputs (it changes them only when the update ends), else by the pull-ups.
bool WideBusChip::WorkOutLevels(const SocketState &s, bool suppliesAsBefore) {
  const bool newSupplies = !suppliesAsBefore && supplyPins_.Follow(s);
  if (newSupplies || !heldHighKnown_) {
    // What of PinsAtLeast(s, VIH) the supplies alone decide.
    const SocketState none = [&] {
      SocketState t = s;
      t.driven = 0;
      return t;
    }();
    heldHigh_ = supplyPins_.PinsAtLeast(none, kWideBusHighMv);
    driverHigh_ = supplyPins_.DriverHighMv() >= kWideBusHighMv;
    heldHighKnown_ = true;
  }
  const PinMask floating = supplyPins_.FloatingPins(s);
  const PinMask own = outputOn_ ? driveMask_ : 0;
  const PinMask drivenHigh = driverHigh_ ? s.driven & s.high & SocketState::kAllPins & ~supplyPins_.Held() : 0;
  levels_ = heldHigh_ | drivenHigh | (floating & own & outputLevels_) | (s.pullUps ? floating & ~own : 0);
  levelsKnown_ = true;
  return newSupplies;
}

// Row on the falling edge of R/C#, column on the rising edge.
void WideBusChip::LatchRowColumn(const SocketState &s) {
  const bool rc = LeadHigh(s, pins_.rc);
  if (!rc && rc_) row_ = AddressIn(s);
  if (rc && !rc_) column_ = AddressIn(s);
  rc_ = rc;
}

// Update with only ReaddressPins() moved: the supplies, the power, RP# and
// the mode lead are as the last Update left them, so of its steps only Tick
// and the bus cycle can do anything.
void WideBusChip::Readdress(const SocketState &s) {
  if (!powered_) return;
  WorkOutLevels(s, true);
  const Forget forget{levelsKnown_};
  Tick(s);
  BusCycle(s);
}

void WideBusChip::Update(const SocketState &s) {
  // The supply leads' state changes only with the supplies (a Readdress
  // between two Updates keeps them).
  const bool newSupplies = WorkOutLevels(s, false);
  const Forget forget{levelsKnown_};
  if (!suppliesKnown_ || newSupplies) {
    suppliesKnown_ = true;
    suppliesVccMv_ = pins_.supply.VccMv(at_, s);
    suppliesPowered_ = pins_.supply.Powered(at_, s, vccMinMv_, vccMaxMv_);
  }
  const int vcc = suppliesVccMv_;
  if (vcc > vccMaxMv_ + 500 && !overVoltageSeen_) {
    Hazard("VCC " + std::to_string(vcc) + " mV above the supply range");
    overVoltageSeen_ = true;
  }
  const bool powered = suppliesPowered_;
  if (powered != powered_) {
    powered_ = powered;
    ce_ = we_ = rc_ = true;
    row_ = column_ = 0;
    PowerChanged(powered);
  }
  if (!powered_) {
    outputOn_ = false;
    return;
  }
  Tick(s);
  const bool reset = pins_.rp && !HighAt(s, rpBit_);
  if (reset && !reset_) ResetPulled();
  reset_ = reset;
  BusCycle(s);
}

// The strobes, the row and column latches, a write cycle's end and the
// outputs, with RP# as reset_ holds it.
void WideBusChip::BusCycle(const SocketState &s) {
  const bool reset = reset_;
  const bool selected = !pins_.modeHigh || HighAt(s, modeBit_);
  const bool ce = !selected || (pins_.ce && HighAt(s, ceBit_));
  const bool oe = HighAt(s, oeBit_), we = HighAt(s, weBit_);
  if (pins_.rc) LatchRowColumn(s);
  if (!reset && oe) {
    // The later of WE# and CE# rising ends a write cycle.
    const bool weRise = we && !we_ && !ce_;
    const bool ceRise = ce && !ce_ && !we_;
    if (weRise || ceRise) WriteWord(BusAddress(s), DataIn(s), s);
  }
  ce_ = ce;
  we_ = we;
  if (!reset && !ce && !oe && we) {
    outputOn_ = true;
    Drive(ReadWord(BusAddress(s)));
  } else {
    outputOn_ = false;
  }
}

}  // namespace sim
