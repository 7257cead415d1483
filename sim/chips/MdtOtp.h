// The one-time-programmable MDT2005/2010 (DIP18), MDT2015/2020 (DIP28) and
// MDT2051 (DIP18): PIC-compatible parts with 14-bit words.  Source of every
// row: from the form's sequence: no public document.  No programming
// specification of these parts is public; the model holds what their
// half-word programming protocol must give a programmer, nothing of the
// forms' own waits:
//
// - VDD (2.0-5.5 V) first, then MCLR to VPP (11.5-12.5 V): program mode.
//   The level of RB0 as VPP rises selects the area: 1 the configuration
//   word, 0 the program memory.  The MDT2005-2020 then let their oscillator
//   start: the first four OSC1 clocks after the rise step nothing.
// - The counter stands before the first word; every fourth OSC1 clock steps
//   it one word.  A clock is a whole high-low pulse, counted on its falling
//   edge: the forms give n clocks as n times high then low, from OSC1
//   idling low after an operation or high on its pull-up after set-up, and
//   both count n.
// - RA1 (half) chooses the half of the word at the counter: low bits 6-0,
//   high bits 13-7.  While RA2 (sense) is low the chip drives that half on
//   RB6:0 (RB7 low).
// - RA0 (strobe) low programs the port's RB6:0 into the chosen half when it
//   stays low for at least 1 ms (bits go 1 -> 0 only); a shorter strobe
//   writes nothing (shortStrobes).
// - Configuration bits 13-12 (protection): 01 protects, and the program
//   memory then reads 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/McuChip.h"

namespace sim {

struct MdtOtpSpec {
  std::string name;
  Placement placement = Placement::Dip(18);
  int words = 512;
  int vddLead = 14, vssLead = 5, mclrLead = 4;
  int strobeLead = 17, halfLead = 18, senseLead = 1, osc1Lead = 16;
  std::array<int, 8> rbLeads{6, 7, 8, 9, 10, 11, 12, 13};
  int startClocks = 4;
  uint64_t strobeNs = 1'000'000;

  static MdtOtpSpec Mdt2005();
  static MdtOtpSpec Mdt2010();
  static MdtOtpSpec Mdt2015();
  static MdtOtpSpec Mdt2020();
  static MdtOtpSpec Mdt2051();
};

class MdtOtp : public McuChip {
 public:
  explicit MdtOtp(MdtOtpSpec spec);

  std::vector<uint32_t> &Program() { return Cells(AreaKind::Code); }
  uint32_t &ConfigWord() { return Cells(AreaKind::Config)[0]; }

  int shortStrobes = 0;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  void Release();

  MdtOtpSpec spec_;
  bool active_ = false;
  bool config_ = false;
  int skipClocks_ = 0;
  int clocks_ = 0;
  int pc_ = -1;
  bool osc1_ = false, strobe_ = true, driving_ = false;
  uint64_t strobeStart_ = 0;
  uint32_t strobeData_ = 0;
  bool strobeHigh_ = false;
};

}  // namespace sim
