// What the simulated programmer reads back from the socket: pin levels
// (supplies and drivers over the chip's outputs over the pull-ups, with the
// test design's own rules and the programmer's hardware faults) and the
// contact sense bytes.
#include "link/Commands.h"
#include "sim/SimProgrammer.h"

namespace sim {
// The self-test design with its test enable on: the pin drivers are off the
// pins, which show only the switches, the pull-ups and the chip.
bool SimProgrammer::TestPinMode() const { return testPinDesign_ && TestEnable(); }

PinMask SimProgrammer::Levels(PinMask pins) const {
  pins &= SocketState::kAllPins;
  if (TestPinMode()) {
    PinMask m = 0;
    for (int pin = 1; pin <= 48; ++pin)
      if ((pins & Bit(pin)) && Level(pin)) m |= Bit(pin);
    return m;
  }
  // Level() for every pin at once.
  supplies_.Follow(socket_);
  const PinMask floating = supplies_.FloatingPins(socket_);
  PinMask m = supplies_.PinsAtLeast(socket_, 1000) & ~floating;
  PinMask rest = floating;
  if (chip_) {
    const PinMask contact = ~badContact_;
    const PinMask chipOn = chip_->OutputEnable() & contact;
    if (chipOn) {
      const PinMask chipLevels = chip_->OutputLevels();
      const PinMask chipLow = chipOn & ~chipLevels;
      // A weak high gives way to a chip pulling low.
      if (const PinMask weakLow = socket_.driven & chipLow & WeakHighPins())
        m &= ~(weakLow & supplies_.PinsAtLeast(socket_, 1));
      m |= floating & chipOn & chipLevels;
      rest &= ~chipOn;
    }
  }
  if (socket_.pullUps) m |= rest;
  m = (m | faults_.hardware.stuckHigh) & ~faults_.hardware.stuckLow;
  return m & pins;
}

bool SimProgrammer::Level(int pin) const {
  const PinMask b = Bit(pin);
  if (!b) return false;
  if (faults_.hardware.stuckLow & b) return false;
  if (faults_.hardware.stuckHigh & b) return true;
  const bool test = TestPinMode();
  const int mv = test ? socket_.SupplyMv(pin) : socket_.Voltage(pin);
  if ((socket_.driven & WeakHighPins() & b) && mv > 0 && chip_ && !(badContact_ & b) &&
      (chip_->OutputEnable() & b) && !(chip_->OutputLevels() & b))
    return false;  // a weak high (model 310's drivers, an engine's weak drive) gives way to a chip pulling low
  if (mv >= 0) return mv >= 1000;
  if (chip_ && !(badContact_ & b)) {
    if (chip_->OutputEnable() & b) return (chip_->OutputLevels() & b) != 0;
    if (test && (chip_->OccupiedPins() & b)) {
      // A powered chip pulls its other leads up through its protection
      // diodes: a chip left in the socket shows in the self test.
      const PinMask leads = chip_->OccupiedPins() & ~badContact_;
      for (int p = 1; p <= 48; ++p) {
        if ((leads & Bit(p)) && socket_.SupplyMv(p) >= 1000) return true;
      }
    }
  }
  return socket_.pullUps;
}

// Contact sensing: the test voltage reaches the chip through a lead with
// contact that carries it, and then every lead with contact responds.  Pins
// without a chip lead never respond, the pins carrying the voltage included.
uint8_t SimProgrammer::SenseByte(int group) const {
  if (!chip_) return 0;
  const bool sense = SenseMode();
  PinMask source = 0;
  if (sense || socket_.vppMv > 0) source |= socket_.vppPins | Bit(socket_.hvPin);
  if (sense || socket_.vccMv > 0) source |= socket_.VccPins();
  const PinMask leads = chip_->OccupiedPins() & ~badContact_;
  const PinMask sensed = (leads & source) ? leads : 0;
  return static_cast<uint8_t>(sensed >> (8 * group));
}

void SimProgrammer::SetPlugged(bool plugged) {
  plugged_ = plugged;
  if (!plugged) PowerLoss();
}

void SimProgrammer::PowerLoss() {
  socket_.vccMv = socket_.vppMv = 0;
  socket_.vccPin = socket_.gndPin = socket_.hvPin = socket_.clockPin = 0;
  socket_.vppPins = 0;
  socket_.auxGround24 = false;
  stuckVpp_ = 0;
  // Every pin driver drops with the power, and the FPGA loses its design:
  // plugged in again the programmer starts unconfigured, its pins released
  // (model 310's fixed ports stay its design).
  ReleaseDesignPins();
  if (model_ != 310) {
    engine_.reset();
    EngineChanged();
    design_.clear();
    testPinDesign_ = false;
    designLost_ = false;
    fpgaData_.clear();
    fpgaReceiving_ = false;
  }
  AfterSocketChange();
}

}  // namespace sim
