// TAt89s5x1 (window "At89s5x1", key "AT89S5X"): the Atmel AT89S51, AT89S52
// and AT89S53 in parallel programming mode: signature at 000H, 100H and
// 200H, five mode pins (P2.6, P2.7, P3.3, P3.6, P3.7) and short PROG pulses.
//
// The chips bound the PROG pulse to 0.2..1 us and the byte cycle to 50 us
// (AT89S51 2487D, AT89S52 1919D), so every PROG pulse here is one 1 us wait
// kept inside one USB packet, and each byte waits the 50 us cycle before the
// speed choice's extra 10 us waits.
#pragma once

#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TAt89s5x1 : public Mcu8051Form {
 public:
  TAt89s5x1();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  bool PowerUp();
  bool PrepareChip();
  void ProgramByte(uint8_t b);

 private:
  Bitstreams8051 Bits() const;
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  void IDClick();
  bool WriteLockBit(bool p28, bool p16, bool p17);
  std::vector<T51Row> table_;
};

extern TAt89s5x1 *At89s5x1;

}  // namespace kiv
