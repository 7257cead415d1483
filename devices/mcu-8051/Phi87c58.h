// TPhi875x (window "87c5x", key "PHI8758"): the one-time-programmable and
// EPROM 8751, 87C5x, 87C51Fx, 87C51Rx+ and 97C5x parts in parallel mode:
// read, blank check, program, verify, signature, three security bits and,
// where the device line says "clk=6", the 6-clock bit.  No erase.
//
// A byte or bit is programmed by 5 PROG pulses (25 on the 97C5x rows) of
// the datasheet's 100 us each, with 12.5 V on EA/VPP.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/mcu-8051/Otp87.h"

namespace kiv {

class TPhi875x : public Otp87Form {
 public:
  TPhi875x();
  static std::vector<T51Row> DeviceTable();
  // The line's "vcc=" outside the parts' 4.5 to 5.5 V programming supply,
  // its "clk=" neither 6 nor 12, or 6 on a row without a 6-clock part (""
  // when it passes).
  static std::string LineFault(int variant, const std::string &params);
  std::string LineValueFault() const override;

  void SetupDevice() override;

  bool PrepareChip();
  bool Probe();
  // PROG pulses per byte: 5 (87xx rows), 25 (97C5x rows).
  int Pulses() const { return Row().Codes[3] ? 5 : 25; }

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  void Button3Click();
  // The clock configuration byte (bit 4 clear: 6 clocks), supplies off.
  uint8_t ReadClockByte();
  void ConfigClick();
  void IDClick() { Probe(); }
  bool Contact();
  // One security bit by the levels of P2.6, P2.7, P3.6, P3.7; false after
  // an over-current.
  bool WriteLockBit(bool p27, bool p28, bool p16, bool p17);
  // The pins of read code / blank check.
  void ReadModePins();
};

extern TPhi875x *Phi875x;

}  // namespace kiv
