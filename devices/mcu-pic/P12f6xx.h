// The VPP-first forms of the 8-, 14- and 20-pin flash parts with data EEPROM:
//
//   TP12f16f6xx1 (key "PIC12F6XX")  PIC12F6xx/16F6xx by the device line
//   TP12fxxx     (key "PIC12F")     PIC12F629/675 and the larger packages
//   TP16f630x    (key "PIC16F630")  PIC16F630/676 and the larger packages
//
// One form (Pic6xxForm) with a style per key: configuration captions, the
// package rule, the programming-speed control, the exit button and the
// signature shortcut.  Parts whose configuration word carries the band-gap
// calibration (BG1:BG0, bits 13-12) keep their factory calibration: the
// last program word (the oscillator calibration RETLW) is never programmed,
// blank-checked or verified from the buffer, a configuration write keeps the
// chip's band-gap bits, and every erase reads both first and writes them
// back.  Both are read from the chip in the socket at every erase and never
// kept for the next chip: a code-protected chip (whose program memory reads
// 0) is not erased.
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

struct Pic6xxStyle {
  const char *caption = "";
  // Rows of configuration captions (cfg= picks one; others are empty).
  std::vector<std::array<const char *, 16>> captions;
  std::vector<PicPackage> packages;
  // Every row calibrated (the 12F/16F630 forms), or the rows whose cfg=
  // captions carry BG0/BG1.
  bool alwaysCalibrated = false;
  // Programming wait: a "快速写" box that halves it (CheckBox17), or the
  // Speed box whose second item doubles it.
  bool quickBox = false;
  bool exitButton = true;
  bool packageLabel = false;
  // The erase-mode items and the extra label; a part without data EEPROM
  // erases its program only, whatever the item (eraseProgramWithoutEeprom).
  std::vector<PicText> eraseItems;
  bool eraseProgramWithoutEeprom = false;
  PicText dataLabel{"", ""};
};

class Pic6xxForm : public PicForm {
 public:
  Pic6xxForm(std::string formClass, PicProfile profile, Pic6xxStyle style);

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  int NormalVccMv() const override { return vccMv_; }
  void ProgramWord(int w) override;
  void EraseChip() override;
  void ShowConfig() override { ShowConfigBoxes(); }
  void TakeConfig() override { TakeConfigBoxes(); }
  void WriteConfigArea() override;
  std::string RowProblem() const override { return PackageProblem(); }
  bool KeepsLastWord() const override;
  int BlankConfigMask() const override;
  // The band-gap bits too: the write puts the chip's own back, and they
  // must read as it read them.
  int ConfigTakenMask() const override { return 0x31FF; }
  ErasedAreaSet ErasedAreas() const override;
  // The erase's RadioGroup2 item (program alone on a part without data
  // EEPROM where the style says so).
  int EraseMode() const;

 private:
  // Reads the calibration word and the configuration word into the form.
  bool SaveCalibration();
  void RestoreCalibration();
  // One bulk erase (0x09 program, from the configuration space so that the
  // protection goes too; 0x0B data) in a program-mode entry of its own.
  bool BulkErase(int command);  // false: over-current
  Pic6xxStyle style_;
  int cfgRow_ = 0;
  int vccMv_ = 5000;
  int heldCalibration_ = -1;
  int heldConfig_ = -1;
};

class TP12f16f6xx1 : public Pic6xxForm {
 public:
  TP12f16f6xx1();
};

class TP12fxxx : public Pic6xxForm {
 public:
  TP12fxxx();
};

class TP16f630x : public Pic6xxForm {
 public:
  TP16f630x();
};

extern TP12f16f6xx1 *P12f16f6xx1;
extern TP12fxxx *P12fxxx;
extern TP16f630x *P16f630x;

}  // namespace kiv
