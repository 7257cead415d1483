// TAt89c5xwd (window "AT8xc5xWD", key "P89C5WD"): a generic entry for the
// Atmel AT89/AT87 parts of the WD kind - signature at 000H, 100H and 200H,
// lock bits that read back, short PROG pulses, A14 on P3.4.  One row, built
// from the device line: "fla=" the code size in bytes, "otp=" non-zero for
// a one-time-programmable part.  DIP40 only.
#pragma once

#include <string>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TAt89c5xwd : public Mcu8051Form {
 public:
  TAt89c5xwd();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }
  // The whole line's check: "fla=" from 1 to 64 KB ("" when fine).
  static std::string LineFault(const std::string &params);
  std::string LineValueFault() const override;

  void SetupDevice() override;

  bool PowerUp();
  void ProgramByte(uint8_t b);
  // The lock bits 1..3 in bits 2..4 (0: unlocked); -1 when the contact check
  // failed and nothing was read.
  int ReadLockBits();

 private:
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  void IDClick();
  void Button2Click();
  bool WriteLockBit(bool p28, bool p16, bool p17);
  std::vector<T51Row> table_;
  bool rowValid_ = false;
};

extern TAt89c5xwd *At89c5xwd;

}  // namespace kiv
