// The two forms of the older flash parts' template:
//
//   TP16f628x (key "P16F628")  PIC16F627/628 in the DIP18 position, VPP 10 V
//   TP16f87x  (key "P16F87X")  PIC16F870-877, package by the row
//
// 0xF0-coded commands, Begin Programming Only (0x18) with 1 ms waits and no
// End Programming, the set-up-sequence erase by mode, a signature check
// (with the contact check) before every operation, an oscillator radio
// group and the configuration boxes of each part, the ".CON" flag text.
#pragma once

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class Pic87xForm : public PicForm {
 public:
  Pic87xForm(std::string formClass, bool p628);
  // The device table of the PIC16F627/628 form (p628) or the PIC16F87x form.
  static std::vector<PicDeviceRow> Rows(bool p628);

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void EraseChip() override;
  void ShowConfig() override;
  void TakeConfig() override;

 private:
  bool p628_;
};

class TP16f628x : public Pic87xForm {
 public:
  TP16f628x() : Pic87xForm("TP16f628x", true) {}
};

class TP16f87x : public Pic87xForm {
 public:
  TP16f87x() : Pic87xForm("TP16f87x", false) {}
};

extern TP16f628x *P16f628x;
extern TP16f87x *P16f87x;

}  // namespace kiv
