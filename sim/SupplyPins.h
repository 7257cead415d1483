// What the supply switches of the socket put on its pins (ground, the 12 V
// switch, VPP, VCC), worked out again only when the supplies change: the
// per-update questions of the programmer and the chip models (a pin's
// voltage, the pins at a level, the floating pins) then cost a few mask
// operations.  The answers are SocketState's own (Voltage, PinsAtLeast,
// FloatingPins), with the same precedence of the supplies.
#pragma once

#include "sim/Socket.h"

namespace sim {

class SupplyPins {
 public:
  // Brings the masks up to date with the supplies of `s` (cheap when they
  // are as before); false when they were.
  bool Follow(const SocketState &s) {
    if (known_ && s.vccMv == vccMv_ && s.vppMv == vppMv_ && s.vccPin == vccPin_ && s.vppPins == vppPins_ &&
        s.gndPin == gndPin_ && s.auxGround24 == auxGround24_ && s.hvPin == hvPin_ && s.vppFedFromVcc == vppFedFromVcc_)
      return false;
    known_ = true;
    vccMv_ = s.vccMv, vppMv_ = s.vppMv, vccPin_ = s.vccPin, vppPins_ = s.vppPins, gndPin_ = s.gndPin;
    auxGround24_ = s.auxGround24, hvPin_ = s.hvPin, vppFedFromVcc_ = s.vppFedFromVcc;
    gnd_ = s.GroundPins() & SocketState::kAllPins;
    hv_ = Bit(s.hvPin) & ~gnd_;
    vpp_ = s.vppPins & SocketState::kAllPins & ~gnd_ & ~hv_;
    vcc_ = s.VccPins() & SocketState::kAllPins & ~gnd_ & ~hv_ & ~vpp_;
    held_ = gnd_ | hv_ | vpp_ | vcc_;
    // SimProgrammer::SuppliedPins: the pins a switch feeds above 0 V.
    PinMask supplied = 0;
    if (s.vccMv > 0) supplied |= s.VccPins();
    if (s.vppMv > 0) supplied |= s.vppPins | Bit(s.hvPin);
    if (s.vppFedFromVcc && s.vccMv > 0) supplied |= s.vppPins;
    supplied_ = supplied & ~gnd_ & SocketState::kAllPins;
    ++generation_;
    vppLevelMv_ = s.vppFedFromVcc && s.vccMv > s.vppMv ? s.vccMv : s.vppMv;
    driverHighMv_ = s.vccMv > 0 ? s.vccMv : 5000;
    return true;
  }

  // The pins a supply switch holds.
  PinMask Held() const { return held_; }
  // The pins the ground switch holds, and those a supply switch feeds above
  // 0 V (VCC, VPP, the 12 V switch), the grounded ones aside.
  PinMask Ground() const { return gnd_; }
  PinMask Supplied() const { return supplied_; }
  // Counts the changes of the supplies Follow has seen: the same count, the
  // same supplies (for the caches of answers worked out of them).
  uint64_t Generation() const { return generation_; }
  // A pin driver's high level.
  int DriverHighMv() const { return driverHighMv_; }
  // SocketState::SupplyMv.
  int SupplyMv(int pin) const {
    const PinMask b = Bit(pin);
    if (!(held_ & b)) return -1;
    if (gnd_ & b) return 0;
    if (hv_ & b) return vppMv_;
    if (vpp_ & b) return vppLevelMv_;
    return vccMv_;
  }
  // SocketState::Voltage of `s` (whose supplies these are).
  int Voltage(const SocketState &s, int pin) const {
    const int mv = SupplyMv(pin);
    if (mv >= 0) return mv;
    const PinMask b = Bit(pin);
    if (s.driven & b) return (s.high & b) ? driverHighMv_ : 0;
    return -1;
  }
  // SocketState::PinsAtLeast and FloatingPins of `s`.
  PinMask PinsAtLeast(const SocketState &s, int thresholdMv) const {
    const PinMask drv = s.driven & SocketState::kAllPins & ~held_;
    PinMask m = 0;
    if (vppMv_ >= thresholdMv) m |= hv_;
    if (vppLevelMv_ >= thresholdMv) m |= vpp_;
    if (vccMv_ >= thresholdMv) m |= vcc_;
    if (driverHighMv_ >= thresholdMv) m |= drv & s.high;
    if (thresholdMv <= 0) m |= gnd_ | (drv & ~s.high);
    return m;
  }
  PinMask FloatingPins(const SocketState &s) const { return SocketState::kAllPins & ~(held_ | s.driven); }

 private:
  bool known_ = false;
  int vccMv_ = 0, vppMv_ = 0, vccPin_ = 0, gndPin_ = 0, hvPin_ = 0;
  PinMask vppPins_ = 0;
  bool auxGround24_ = false, vppFedFromVcc_ = false;
  PinMask gnd_ = 0, hv_ = 0, vpp_ = 0, vcc_ = 0, held_ = 0, supplied_ = 0;
  uint64_t generation_ = 0;
  int vppLevelMv_ = 0, driverHighMv_ = 5000;
};

}  // namespace sim
