// CR80P100, CR80P200 and CR81P100 one-time-programmable microcontrollers in
// their programming mode.  No programming specification of these parts is
// public: this small model is derived from what the programmer's CR80 form
// and its design do, and says no more.  Source of every row (CR80P100,
// CR80P200, CR81P100): from the form's sequence: no public document.
//
//   * 14-bit words, blank 0x3FFF; OTP: programming only clears bits, never
//     back, nothing erases.  Areas by the code on the data port when VPP
//     comes: 0 program memory, 1 the OTP row (8 words: ID, checksum, write
//     protection), 2 the option words (8), 5 the security word;
//   * VCC 2.2-5.5 V (the parts run at 3.3 V), then VPP 11.5-13 V;
//   * each falling edge of the clock line steps a counter; word k of an area
//     lies at counts entry + 4k .. entry + 4k + 3 (`entryPulses` counts from
//     VPP on; the CR81P100's program memory and options start `skipWords`
//     words later);
//   * line C low puts bits 6..0 of the word on the seven data leads, high
//     bits 13..7; with line 1 low the programmer drives them, with line 1
//     high the chip does (reads).  Line D high with line E low at least 10 us
//     burns the half on the leads into the current word (every pulse counts:
//     Pulses());
//   * the security word programmed (bit 0 = 0) makes program memory read 0;
//     OTP row word 4 programmed (write protection) refuses further program
//     memory writes.
#pragma once

#include <string>
#include <vector>

#include "sim/McuChip.h"

namespace sim {

struct Cr80Part {
  const char *name;
  uint32_t words;
  int leads;               // DIP, bottom-aligned
  int vcc, vpp, gnd;       // socket pins
  int line1, a, b, c, d, e, clock;  // socket pins of the lines
  int entryPulses;
  int skipWords;
};

const std::vector<Cr80Part> &Cr80Parts();
const Cr80Part *FindCr80Part(const std::string &name);

class Cr80Otp : public McuChip {
 public:
  explicit Cr80Otp(const Cr80Part &part);
  static constexpr uint64_t kBurnNs = 10'000;
  int Pulses() const { return pulses_; }

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  int Lead(int socketPin) const { return LeadOn(socketPin); }
  bool High(const SocketState &s, int socketPin) const { return LeadHigh(s, Lead(socketPin)); }
  AreaKind Kind() const;
  uint32_t Address() const;
  void ReleaseData();

  Cr80Part part_;
  bool inMode_ = false;
  int area_ = 0;
  int falls_ = 0;
  bool clock_ = false, e_ = true;
  uint64_t burnStart_ = 0;
  int pulses_ = 0;
};

}  // namespace sim
