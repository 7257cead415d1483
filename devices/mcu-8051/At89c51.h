// TAt89c5x (window "AT89,AT87...", key "P89C51"): the Atmel AT89C51,
// AT89LV51, AT89C52, AT89LV52, AT89C55, AT80F51/52 and the OTP AT87F51/52 in
// parallel mode with 12 V on EA/VPP.  The reference form of the 8051 frame.
#pragma once

#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TAt89c5x : public Mcu8051Form {
 public:
  TAt89c5x();
  static std::vector<T51Row> DeviceTable();  // FillDeviceTable's rows
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  // The frame's power-up with this form's values; false when the contact
  // check fails.
  bool PowerUp();
  // PowerUp, then a reset pulse without clock.
  bool PrepareChip();
  // Programs one byte at the current address (queued).
  void ProgramByte(uint8_t b);
  // The signature probe behind IDClick; false when a power-up failed.
  bool Probe();

 private:
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  void IDClick() { Probe(); }
  bool WriteLockBit(bool p28, bool p16, bool p17);
  // Base levels (9 H, 29 L, 30 H, 31 H), then pins 27, 28, 16, 17.
  static void ReadCodeMode();
  std::vector<T51Row> table_;
};

extern TAt89c5x *At89c5x;

}  // namespace kiv
