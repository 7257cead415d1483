// TPhi89c51rx2xx1 (no caption, key "P89C51RX2XX"): a second form for the
// Philips P89C51RA2 to RD2, for the parts whose status byte, boot vector,
// clock bit, security bits and signature lie at 0000H to 6000H in steps of
// 1000H.  It keeps the P89C51Rx2 form's table, controls and auto sequence;
// every operation enters programming mode with EA/VPP (4.5 V) routed, and
// VCC comes from the device line's "vcc=".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/mcu-8051/Phi89c51rx2.h"

namespace kiv {

class TPhi89c51rx2xx1 : public TPhi89c51rx2 {
 public:
  TPhi89c51rx2xx1();

  // The line's "vcc=" above the parts' 5.5 V: refused ("" when it passes;
  // the English edition, which gives 5 V whatever the line says, passes all).
  static std::string LineFault(const std::string &params);
  std::string LineValueFault() const override;

  void EnterProgramMode() override;
  void ProgramByte(uint8_t b) override;
  bool Probe() override;

 private:
  void ReadRom() override;
  void BlankClick() override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;
  void SecrityClick() override;
  void ConfigClick() override;
  void Button2Click() override;
  // Read mode with P2.7 and P3.3 low (blank check: P3.4 released).
  void ReadMode(bool blank);
  // One block read at `a`, its first byte.
  uint8_t ByteAt(uint32_t a);
  // The line's "vcc=" when above 0 (the English edition: always 5 V).
  int SetupVccMv() const override;
  // The configuration read (status, vector, clock and lock bytes) and the
  // reading of a configuration write's words.
  bool ReadXxConfig(uint8_t bytes[4]);
  bool ReadXxWords(std::vector<WrittenWord> &words);
};

extern TPhi89c51rx2xx1 *Phi89c51rx2xx1;

}  // namespace kiv
