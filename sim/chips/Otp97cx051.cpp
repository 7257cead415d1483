// The 97C1051/97C2051 OTP 8051s in parallel programming mode (see the header).
#include "sim/chips/Otp97cx051.h"

#include <stdexcept>

namespace sim {

namespace {

uint32_t SizeOrThrow(const std::string &name) {
  if (name == "97C1051") return 0x400;
  if (name == "97C2051") return 0x800;
  throw std::invalid_argument("no 20-pin 97C part " + name);
}

McuSupplies Otp97cx051PartSupplies() {
  McuSupplies s;
  s.leads.vcc = {Otp97cx051::kVcc};
  s.leads.gnd = {Otp97cx051::kGnd};
  s.vccMinMv = 4500;
  s.vccMaxMv = 5500;
  s.vppLead = Otp97cx051::kRst;
  s.vppMinMv = 12500;
  s.vppMaxMv = 13000;
  // Absolute maximum ratings: Winbond 8051 OTP datasheets: VDD -0.3 to 7.0 V, inputs to VDD + 0.3 V.  The GMS97C sheets are not
  // at hand: figures from the family's typical ratings.
  s.ratings = {7000, 7300, 0};
  return s;
}


}  // namespace

Otp97cx051::Otp97cx051(const std::string &typeName)
    : Dip20Mcu51(typeName, Placement::Dip(20), Otp97cx051PartSupplies(), Areas(SizeOrThrow(typeName), false),
                 {EntryStep::VccOn}),
      size_(SizeOrThrow(typeName)) {}

void Otp97cx051::OnPowerLoss() {
  counter_ = 0;
  reset_ = armed_ = false;
  progMode_ = pulseMode_ = Mode::None;
  pulses_ = 0;
  prevProg_ = true;
}

// A PROG pulse ended in `mode` with `data` latched at its fall.
void Otp97cx051::Pulse(Mode mode, uint8_t data) {
  if (!VppInWindow() || (mode != Mode::WriteCode && mode != Mode::Lock1 && mode != Mode::Lock2)) {
    ++ignoredPulses_;
    return;
  }
  const uint32_t address = mode == Mode::WriteCode ? counter_ : 0;
  if (mode != pulseMode_ || address != pulseAddress_ || data != pulseData_) {
    pulseMode_ = mode;
    pulseAddress_ = address;
    pulseData_ = data;
    pulses_ = 0;
  }
  if (++pulses_ != kPulsesPerByte) return;
  switch (mode) {
    case Mode::WriteCode: ProgramWord(AreaKind::Code, counter_, data); break;
    case Mode::Lock1: ProgramWord(AreaKind::Lock, 0, 0xFE); break;
    case Mode::Lock2: ProgramWord(AreaKind::Lock, 0, 0xFD); break;
    default: break;
  }
}

void Otp97cx051::OnUpdate(const SocketState &s) {
  const bool rst = LeadHigh(s, kRst), p30 = LeadHigh(s, kP30), prog = LeadHigh(s, kProg);
  if (!Powered()) {
    ReleaseLeads();
    prevRst_ = rst;
    prevP30_ = p30;
    prevProg_ = prog;
    return;
  }
  if (rst && !prevRst_) {
    counter_ = 0;
    reset_ = true;
    armed_ = !p30;
  }
  const bool active = InProgramMode() && reset_ && rst;
  if (active && p30 != prevP30_) {
    if (armed_) {
      counter_ = (counter_ + 1) % size_;
      pulses_ = 0;
    } else if (!p30) {
      armed_ = true;  // P3.0 at its idle low level: the count begins
    }
  }
  const Mode mode = active ? ModeOf(s, false) : Mode::None;
  if (active && !prog && prevProg_) {
    progMode_ = mode;
    latched_ = P1(s);
  } else if (prog && !prevProg_) {
    if (active) Pulse(progMode_, latched_);
    progMode_ = Mode::None;
  }
  prevRst_ = rst;
  prevP30_ = p30;
  prevProg_ = prog;
  AnswerOnP1(s, active, mode);
}

}  // namespace sim
