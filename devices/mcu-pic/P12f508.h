// The 12-bit-core (baseline) flash PICs on the PIC form skeleton: the same
// ICSP transport with 12-bit words, the address counter starting on the
// configuration word (one Increment Address to word 0), the user IDs at
// words N..N+3 and the factory oscillator calibration in word N-1, which
// program, blank check and verify leave alone and the erase reads first and
// writes back.
//
//   TP12f508x (key "P12F508")    PIC12F508/509/510 in DIP8 from its own
//                                table: named boxes, oscillator group, write
//                                speed, the ".CON" flag text
//   TP16f50x1 (key "PIC16F5XX")  size (fla=), captions (cfg=), package (pkg=)
//                                and VCC (vcc=) from the device line, sixteen
//                                boxes
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class PicBaselineForm : public PicForm {
 public:
  using PicForm::PicForm;

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void ProgramWord(int w) override;
  void EraseChip() override;
  // Programming waits of 1 ms per word.
  virtual int ProgramWaits() const { return 2; }
  // The operation buttons and the auto group of the baseline forms.
  void AddBaselineOperations();
  // Program words of the selected row.
  int Words() const { return (Row().LastAddress + 1) / 2; }
  // VDD, then VPP, after the engine step.
  void EnterBaseline();
  bool PowerUpBaseline();
  // Configuration word (low byte, as read), user ID and the backup OSCCAL.
  bool ReadConfigAndId(int &backupOsccal);
  void WriteConfigAndId();

  void BaselineBlank();
  void BaselineWrite();
  void BaselineVerify();
  void BaselineRead();
  void BaselineRdConfig();
  void BaselineWtConfig();
  virtual std::string RdConfigMessage(int backupOsccal) const;
};

class TP12f508x : public PicBaselineForm {
 public:
  TP12f508x();

 protected:
  void SetupRow(PicDeviceRow &row) override;
  int ProgramWaits() const override { return ItemIndex("RadioGroup2") == 1 ? 2 : 1; }
  void ShowConfig() override;
  void TakeConfig() override;
  std::string RdConfigMessage(int backupOsccal) const override;
};

class TP16f50x1 : public PicBaselineForm {
 public:
  TP16f50x1();

  static const std::array<std::array<const char *, 16>, 5> &ConfigBitNames();

 protected:
  void SetupRow(PicDeviceRow &row) override;
  void ShowConfig() override { ShowConfigBoxes(); }
  void TakeConfig() override { TakeConfigBoxes(); }
  std::string RowProblem() const override { return PackageProblem(); }
};

extern TP12f508x *P12f508x;
extern TP16f50x1 *P16f50x1;

}  // namespace kiv
