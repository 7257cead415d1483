// TP16f628a1 (key "P16F628A"): the PIC16F627A/628A/648A-type flash parts,
// which enter programming with VPP raised before VDD.  Begin Erase/Program
// cycles of dly= ms a word, bulk erases of program and data memory, the
// configuration boxes of the 62xA (FOSC2, MCLRE, BODEN, LVP, CPD, CP), the
// package by pkg= (40, 28, 18, 14; the English edition also 8) and the
// configuration word in the ".CON" side file (two bytes, high first).
#pragma once

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class TP16f628a1 : public PicForm {
 public:
  TP16f628a1();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void EraseChip() override;
  // Item 2 erases the program from the configuration space: the
  // configuration word and the user IDs with it (DS41196); item 0 from
  // program memory, the word where the row's parts clear it so
  // (ProgramEraseTakesConfig).
  ErasedAreaSet ErasedAreas() const override {
    if (Row().EepromLast <= 0) return {true, false, false};
    const int item = ItemIndex("RadioGroup2");
    return {item != 1, item == 1 || item == 2, item == 2 || (item == 0 && Row().ProgramEraseTakesConfig),
            item == 2};
  }
  void ShowConfig() override;
  void TakeConfig() override;
  std::string RowProblem() const override;

 private:
  bool BulkErase(int command, bool withConfig);  // false: over-current
  void BulkEraseProgram();
};

extern TP16f628a1 *P16f628a1;

}  // namespace kiv
