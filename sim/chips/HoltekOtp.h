// Holtek OTP microcontrollers in their programming mode.  Holtek publishes no
// programming specification for these parts: this small model is derived from
// what the programmer's Holtek form and its designs do, and says no more.
// Source of every row: from the form's sequence: no public document.
//
//   * program memory of `words` 14-bit words and an option area of 32 16-bit
//     words, both blank 0; OTP: programming only sets bits (0 -> 1), never
//     back, and nothing erases;
//   * programming needs VCC and then VPP (11.5 - 13.5 V) on the VPP lead;
//   * an access begins when line 2 falls and ends when it rises; with line 3
//     low at its start, the first 4 nibbles latched on data leads D0-D3 by
//     rising edges of the clock (line 1) are the address, area code at bit 14
//     (5 nibbles, area at bit 18, on parts over 0x4000 words), least
//     significant nibble first; area 0 is program memory, area 2 the options;
//   * then, line 3 low: four latched nibbles make a word, programmed when the
//     clock stays low at least 40 us before the fourth rising edge (the
//     program pulse); line 3 high: each falling clock edge drives the next
//     nibble of the current word on D0-D3, and after four the address steps
//     on (also how the programmer steps past a word it has programmed);
//   * an access begun with line 3 high reads the ID, 0xADh, least significant
//     bit first on D0, one bit per falling clock edge;
//   * bit 0 of option word 0 is the security bit: program memory then reads 0.
#pragma once

#include "sim/McuChip.h"

namespace sim {

struct HoltekPins {
  // Leads of the part in its placement: data D0-D3, clock (line 1), line 2,
  // line 3, VCC, VPP, GND.
  int d[4];
  int clk, l2, l3, vcc, vpp, gnd;
  Placement placement;
  static HoltekPins Std();     // 18-lead DIP on socket rows 3..11 / 30..38
  static HoltekPins Ht48ra0(); // 20-lead DIP on socket rows 3..12 / 29..38
};

class HoltekOtp : public McuChip {
 public:
  HoltekOtp(std::string name, uint32_t words, HoltekPins pins = HoltekPins::Std());
  static constexpr uint8_t kId = 0xAD;
  static constexpr uint64_t kProgramPulseNs = 40'000;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  enum class Mode { Idle, Address, Word, Id };
  void Release();
  int AddressNibbles() const { return words_ > 0x4000 ? 5 : 4; }

  HoltekPins pins_;
  uint32_t words_;
  bool clk_ = true, l2_ = true, l3_ = false;
  Mode mode_ = Mode::Idle;
  int nibbles_ = 0;
  uint32_t value_ = 0;
  int area_ = 0;
  uint32_t address_ = 0;
  int outNibble_ = 0;
  uint64_t fellNs_ = 0;
};

}  // namespace sim
