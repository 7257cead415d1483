// TP16f87xa1 (key "PIC1687XA"): flash PIC16F87xA-type parts through ICSP with
// the device line's sizes (fla= words, ee= bytes), programming wait (dly=,
// 1 ms units), configuration captions (cfg= row of ConfigBitNames), package
// (pkg= 44 PLCC, 45 QFP, 40, 28, 18) and VCC (vcc=).  Programming-only cycles
// (0x18 ... 0x17), chip erase (0x1F), sixteen configuration boxes, the user
// ID in four nibbles, and the configuration word kept in the ".CON" side file
// (two bytes, high first).
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class TP16f87xa1 : public PicForm {
 public:
  TP16f87xa1();

  // The captions of configuration bits 0-15, one row per cfg= value.
  static const std::array<std::array<const char *, 16>, 10> &ConfigBitNames();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  int NormalVccMv() const override { return vccMv_; }
  void ProgramWord(int w) override;
  void EraseChip() override;
  // Item 0 "Code+Data", the chip erase from program memory: program, data
  // EEPROM and, where the row's parts clear it so (ProgramEraseTakesConfig),
  // the configuration word; item 1 the chip erase from the configuration
  // space: program, data EEPROM, configuration word and user IDs (DS39589).
  ErasedAreaSet ErasedAreas() const override {
    return ItemIndex("RadioGroup2") == 0 ? ErasedAreaSet{true, true, Row().ProgramEraseTakesConfig}
                                         : ErasedAreaSet{true, true, true, true};
  }
  void ShowConfig() override;
  void TakeConfig() override;
  void WriteConfigArea() override;
  std::string RowProblem() const override;

 private:
  bool ChipEraseWith(int loadCommand);
  int vccMv_ = 5000;
};

extern TP16f87xa1 *P16f87xa1;

}  // namespace kiv
