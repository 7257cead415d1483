// EMC EM78 one-time-programmable microcontrollers in their programming mode
// (EM78P153, EM78P156/256/456, EM78P247/447 SA/SB, EM78P451, EM78P458/459).
// ELAN/EMC publishes no programming specification for these parts: this
// small model is derived from what the programmer's EM78 forms and their
// designs do, and says no more.  The part data sheets give the pin-out of
// VDD, VSS and /RESET (VPP); the other programming leads are the designs'
// choice (docs/programmer.md, "EM78 designs").  Source of every row: from
// the form's sequence: no public document.
//
//   * program memory of `words` 13-bit words and a configuration area of 3
//     words (configuration word, second configuration word, ID), blank
//     0x1FFF; OTP: programming only clears bits, never back, nothing erases;
//   * programming mode: VCC 4.5-5.5 V (reads down to 2.2 V for the verify
//     voltages), then VPP 11.5-13 V on /RESET; the level of the area line at
//     that moment chooses the configuration area (high) or program memory;
//   * the address steps one word every two falling edges of the address
//     clock; the forms step `entrySteps` words at entry before word 0;
//   * serial parts: with the read line high, each rising edge of the shift
//     clock shifts the data lead into a 13-bit register (most significant bit
//     first); the program line held low at least 10 us programs that register
//     into the current word.  The read line falling loads the current word
//     and drives bit 12 on the data lead, each falling shift clock the next
//     bit; the read line rising releases the lead;
//   * the EM78P451 (parallel): seven data leads D0-D6 and four control lines.
//     Line 3 high: the programmer drives the data leads (the area code at VPP
//     on, then the word's halves); line 2 falling latches the high half (bits
//     12..7), line 4 low at least 10 us programs it with the low half (bits
//     6..0) on the leads.  Line 3 low: the chip drives the low half while
//     line 2 is low, the high half while it is high.  Line 1 is the address
//     clock;
//   * the security bit (PTB, or CS on the EM78P153) programmed to 0 makes
//     program memory read 0.
#pragma once

#include <vector>

#include "sim/McuChip.h"

namespace sim {

enum class Em78Link { Serial, Parallel };

struct Em78Part {
  const char *name;
  uint32_t words;
  int leads, firstRow;  // the DIP package and its first socket row (0: bottom-aligned)
  int vcc, vpp, gnd;    // socket pins
  int entrySteps;       // address steps the forms make at entry before word 0
  Em78Link link;
  // Serial: socket pins of aux lines 1-6 (index 0 unused), the data lead
  // and the shift clock, and the aux line that selects the area at entry.
  // Parallel: the socket pins of control lines 1-4 (index 0 unused) and
  // data[] of D0-D6.
  int line[7];
  int data[7];
  int clock;
  int areaLine;
  // The security bit: word and mask in the configuration area.
  uint32_t securityWord, securityMask;
};

// Every part of the EM78 forms.
const std::vector<Em78Part> &Em78Parts();
const Em78Part *FindEm78Part(const std::string &name);

class Em78Otp : public McuChip {
 public:
  explicit Em78Otp(const Em78Part &part);
  static constexpr uint64_t kProgramPulseNs = 10'000;
  const Em78Part &Part() const { return part_; }

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  int Lead(int socketPin) const { return LeadOn(socketPin); }
  bool High(const SocketState &s, int socketPin) const { return LeadHigh(s, Lead(socketPin)); }
  void Drive(int socketPin, bool high) { DriveLead(Lead(socketPin), high); }
  void Release(int socketPin) { ReleaseLead(Lead(socketPin)); }
  AreaKind CurrentArea() const { return config_ ? AreaKind::Config : AreaKind::Code; }
  uint32_t Address() const;
  uint32_t Current() const;
  void Program(uint32_t value);
  void Serial(const SocketState &s);
  void Parallel(const SocketState &s);
  void ReleaseData();

  Em78Part part_;
  bool inMode_ = false;
  bool config_ = false;
  int falls_ = 0;
  bool lines_[7] = {};
  bool clock_ = false;
  uint32_t in_ = 0;
  uint32_t out_ = 0;
  int outBit_ = -1;
  uint32_t high_ = 0;
  uint64_t pulseStart_ = 0;
};

}  // namespace sim
