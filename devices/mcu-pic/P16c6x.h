// The forms of the one-time-programmable and windowed 14-bit PICs
// (PIC16C61, 16C62x, 16C6x, 16C7x): no erase, no data EEPROM, no device ID;
// plain command codes, VDD before VPP, and programming by pulses: Load Data,
// Begin Programming (0x08), the pulses, End Programming (0x0E), Increment.
// The parts program at VDD 5.0 V and VPP 13.0 V (their programming
// specification's VDDP and VIHH) and are verified at the form's verify
// supply.
//
//   TP16c6x   (key "P16C61")   its own table of packages (DIP18/28/40, the
//                              PLCC44 and QFP44 adapters from the device
//                              title), check boxes and oscillator group,
//                              1-3 pulses per word, verify at 4.4, 3.3 or
//                              2.5 V, a serial number stamped by the auto
//                              sequence (add=), the ".CON" flag text
//   TP16cxxx1 (key "P16CXXX")  sizes (fla=), package (pkg=) and captions
//                              (cfg=) from the device line, the configuration
//                              word as a grid of bits, the ".c48" side file
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class Pic16cOtpForm : public PicForm {
 public:
  using PicForm::PicForm;

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void ProgramWord(int w) override;
  void EraseChip() override {}
  void RunAutoSequence() override;
  // Program pulses per word.
  virtual int Pulses() const = 0;
  // Write, Verify, Read, configuration and blank buttons, and the auto
  // group of Blank, Write, Verify and Config.
  void AddOtpOperations();
};

class TP16c6x : public Pic16cOtpForm {
 public:
  TP16c6x();

  // Stamps the serial number of the device line's add= into the buffer.
  void SNClick();

 protected:
  void SetupRow(PicDeviceRow &row) override;
  int VerifyVccMv(int item) const override;
  int Pulses() const override;
  void ShowConfig() override;
  void TakeConfig() override;
  std::string RowProblem() const override;
};

class TP16cxxx1 : public Pic16cOtpForm {
 public:
  TP16cxxx1();

  static const std::array<std::array<const char *, 16>, 5> &ConfigBitNames();

 protected:
  void SetupRow(PicDeviceRow &row) override;
  int Pulses() const override { return 1; }
  void ShowConfig() override;
  void TakeConfig() override;
  void RdConfigClick() override;
  std::string RowProblem() const override;

 private:
  int cfgRow_ = 0;
};

extern TP16c6x *P16c6x;
extern TP16cxxx1 *P16cxxx1;

}  // namespace kiv
