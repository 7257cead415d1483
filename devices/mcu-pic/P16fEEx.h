// TP16fEEx (key "PIC16FEE"): 14-bit flash parts of the older recipe whose
// sizes (fla=, ee=), programming wait (dly=), configuration captions (cfg=),
// package (pkg=) and VCC (vcc=) come from the device line.  Commands in their
// 0xF0 coding, Begin Programming Only (0x18) with dly= waits and no End
// Programming, the set-up-sequence erase by mode (a bulk program erase for a
// part without data EEPROM), sixteen configuration boxes and the
// configuration word in the ".fee" side file.
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class TP16fEEx : public PicForm {
 public:
  TP16fEEx();

  static const std::array<std::array<const char *, 16>, 10> &ConfigBitNames();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  int NormalVccMv() const override { return vccMv_; }
  void ProgramWord(int w) override;
  void EraseChip() override;
  // A part without data EEPROM: the program memory's bulk erase alone.
  ErasedAreaSet ErasedAreas() const override {
    return Row().EepromLast <= 0 ? ErasedAreaSet{true, false, false} : PicForm::ErasedAreas();
  }
  void ShowConfig() override { ShowConfigBoxes(); }
  void TakeConfig() override { TakeConfigBoxes(); }
  std::string RowProblem() const override { return PackageProblem(); }

 private:
  int vccMv_ = 5000;
  int package_ = 0;
};

extern TP16fEEx *P16fEEx;

}  // namespace kiv
