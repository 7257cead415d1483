// TP16c8x (key "P16C84"): the 18-pin PIC16C8x / PIC16F8x parts in the DIP18
// position (pin 1 in socket pin 12).  Begin Erase/Programming cycles of 10 or
// 20 ms a word, the older bulk-erase sequence (0x01, 0x07) for the non-A
// parts and the bulk-erase commands (0x09, 0x0B) for the A parts, a verify
// supply of 5.0, 3.3 or 2.5 V, the oscillator, code-protect, watchdog and
// power-up-timer controls, and the ".CON" text side file.
#pragma once

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class TP16c8x : public PicForm {
 public:
  TP16c8x();
  // The device table (row 0 "Exit").
  static std::vector<PicDeviceRow> Rows();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void EraseChip() override;
  void ShowConfig() override;
  void TakeConfig() override;
  void RunAutoSequence() override;

 protected:
  // The A parts have no Bulk Erase Setup sequence; an erase that only
  // switched their supplies on and off erased nothing and said "OK".
  bool HasBulkCommands() const override { return Row().Revision == 'A'; }
};

extern TP16c8x *P16c8x;

}  // namespace kiv
