// The PIC16F7x-type forms: flash parts without data EEPROM, every command in
// its 0xF0 coding, 16 words per reply, programming by Begin Programming,
// 3 ms and End Programming (0xF8 ... 0xFE), a bulk erase of the whole part.
//
//   TP16f7x1 (key "P16F7X")  PIC16F70-77 from its own table: oscillator
//                            radio group and four boxes, verify at 5.0, 3.3
//                            or 2.5 V, the ".CON" flag text
//   TP16fx   (key "PIC16F")  sizes, captions (cfg=, cf2=), package (pkg=) and
//                            VCC (vcc=) from the device line, sixteen boxes
//                            and three of a second configuration word at
//                            offset 8, the ".CON" configuration word
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class Pic7xForm : public PicForm {
 public:
  using PicForm::PicForm;

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void ProgramWord(int w) override;
};

class TP16f7x1 : public Pic7xForm {
 public:
  TP16f7x1();

 protected:
  void SetupRow(PicDeviceRow &row) override;
  void EraseChip() override;
  void ShowConfig() override;
  void TakeConfig() override;
};

class TP16fx : public Pic7xForm {
 public:
  TP16fx();

  int Config2Word = 0;
  static const std::array<std::array<const char *, 16>, 8> &ConfigBitNames();

 protected:
  void SetupRow(PicDeviceRow &row) override;
  int NormalVccMv() const override { return vccMv_; }
  void EraseChip() override;
  void ShowConfig() override;
  void TakeConfig() override;
  void WriteConfigArea() override;
  uint32_t ExtraConfigWord() const override { return config2Row_ != 0 ? uint32_t(Config2Word) : ~0u; }
  // Bits 0, 1 and 6 of the second word (TakeConfig's CheckBox17-19).
  int ExtraConfigBlankMask() const override { return config2Row_ != 0 ? 0x43 : 0; }
  void ConfigRead(const uint16_t *w) override;
  std::string ConfigMessage() const override;
  std::string RowProblem() const override { return PackageProblem(); }

 private:
  int config2Row_ = 0;
  int vccMv_ = 5000;
};

extern TP16f7x1 *P16f7x1;
extern TP16fx *P16fx;

}  // namespace kiv
