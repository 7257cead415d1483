#include "sim/chips/WideBus.h"

namespace sim {

namespace {
constexpr int kWideBusHighMv = 2000;  // VIH of the TTL and 3 V parts alike
}

WideBusChip::WideBusChip(std::string name, Placement at, WidePinout pins, int vccMinMv, int vccMaxMv)
    : name_(std::move(name)), at_(std::move(at)), pins_(std::move(pins)), vccMinMv_(vccMinMv),
      vccMaxMv_(vccMaxMv) {
  occupied_ = at_.Occupied();
  socketOf_.assign(size_t(at_.Leads()) + 1, 0);
  for (int lead = 1; lead <= at_.Leads(); ++lead) socketOf_[size_t(lead)] = at_.Socket(lead);
  for (int lead : pins_.address) {
    addressBit_.push_back(Bit(SocketOf(lead)));
    addressMask_ |= addressBit_.back();
  }
  for (int lead : pins_.data) {
    dataBit_.push_back(Bit(SocketOf(lead)));
    dataMask_ |= dataBit_.back();
  }
}

PinMask WideBusChip::HighVoltagePins() const {
  PinMask m = pins_.vpp ? Bit(at_.Socket(pins_.vpp)) : 0;
  for (int lead : pins_.extraHighVoltage) m |= Bit(at_.Socket(lead));
  return m;
}

int WideBusChip::GroundPin() const {
  return pins_.supply.gnd.empty() ? 0 : at_.Socket(pins_.supply.gnd.front());
}

bool WideBusChip::LeadHigh(const SocketState &s, int lead) const {
  const int socket = SocketOf(lead);
  if (!socket) return s.pullUps;
  const int pin = socket;
  if (levelsKnown_) return (levels_ & Bit(pin)) != 0;
  const int v = s.Voltage(pin);
  if (v < 0) {
    // Undriven: the chip's own output, else the pull-ups.
    if (outputOn_ && (driveMask_ & Bit(pin))) return (outputLevels_ & Bit(pin)) != 0;
    return s.pullUps;
  }
  return v >= kWideBusHighMv;
}

uint32_t WideBusChip::AddressIn(const SocketState &s) const {
  uint32_t a = 0;
  if (levelsKnown_) {
    const PinMask levels = levels_ & addressMask_;
    if (addressKnown_ && levels == addressLevels_ && s.pullUps == addressPullUps_) return address_;
    for (size_t k = 0; k < addressBit_.size(); ++k)
      if (levels_ & addressBit_[k]) a |= uint32_t{1} << k;
    // A lead on no socket pin follows the pull-ups.
    if (s.pullUps)
      for (size_t k = 0; k < addressBit_.size(); ++k)
        if (!addressBit_[k]) a |= uint32_t{1} << k;
    addressKnown_ = true;
    addressPullUps_ = s.pullUps;
    addressLevels_ = levels;
    address_ = a;
    return a;
  }
  for (size_t k = 0; k < pins_.address.size(); ++k)
    if (LeadHigh(s, pins_.address[k])) a |= uint32_t{1} << k;
  return a;
}

uint32_t WideBusChip::BusAddress(const SocketState &s) const {
  if (!pins_.rc) return AddressIn(s);
  return row_ | column_ << pins_.address.size();
}

uint16_t WideBusChip::DataIn(const SocketState &s) const {
  uint16_t d = 0;
  const int width = DataWidth();
  for (int k = 0; k < width && k < int(pins_.data.size()); ++k)
    if (LeadHigh(s, pins_.data[size_t(k)])) d |= uint16_t(1u << k);
  return d;
}

void WideBusChip::Drive(uint16_t value) {
  outputLevels_ = 0;
  driveMask_ = 0;
  const int width = DataWidth();
  for (int k = 0; k < width && k < int(pins_.data.size()); ++k) {
    driveMask_ |= dataBit_[size_t(k)];
    if (value & (1u << k)) outputLevels_ |= dataBit_[size_t(k)];
  }
}

void WideBusChip::Hazard(const std::string &text) {
  if (hazards_.size() < 50) hazards_.push_back(name_ + ": " + text);
}

namespace {
bool SameSupplies(const SocketState &a, const SocketState &b) {
  return a.vccMv == b.vccMv && a.vppMv == b.vppMv && a.vccPin == b.vccPin && a.vppPins == b.vppPins &&
         a.gndPin == b.gndPin && a.auxGround24 == b.auxGround24 && a.hvPin == b.hvPin &&
         a.vppFedFromVcc == b.vppFedFromVcc;
}
}  // namespace

void WideBusChip::Update(const SocketState &s) {
  // The levels every lead reads during this update (the socket does not
  // change meanwhile); forgotten when it returns.
  // Held pins by their voltage; floating ones by the part's own outputs (it
  // changes them only when the update ends), else by the pull-ups.
  const PinMask floating = s.FloatingPins();
  const PinMask own = outputOn_ ? driveMask_ : 0;
  levels_ = (s.PinsAtLeast(kWideBusHighMv) & ~floating) | (floating & own & outputLevels_) |
            (s.pullUps ? floating & ~own : 0);
  levelsKnown_ = true;
  struct Forget {
    bool &known;
    ~Forget() { known = false; }
  } forget{levelsKnown_};
  // The supply leads' state changes only with the supplies.
  if (!suppliesKnown_ || !SameSupplies(s, suppliesSeen_)) {
    suppliesSeen_ = s;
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
  const bool reset = pins_.rp && !LeadHigh(s, pins_.rp);
  if (reset && !reset_) ResetPulled();
  reset_ = reset;
  const bool selected = !pins_.modeHigh || LeadHigh(s, pins_.modeHigh);
  const bool ce = !selected || (pins_.ce && LeadHigh(s, pins_.ce));
  const bool oe = LeadHigh(s, pins_.oe), we = LeadHigh(s, pins_.we);
  if (pins_.rc) {
    // Row on the falling edge of R/C#, column on the rising edge.
    const bool rc = LeadHigh(s, pins_.rc);
    if (!rc && rc_) row_ = AddressIn(s);
    if (rc && !rc_) column_ = AddressIn(s);
    rc_ = rc;
  }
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
