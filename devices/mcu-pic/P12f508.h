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
//   TP16c505x (key "P16C505")    the one-time-programmable PIC16C505 in DIP14:
//                                no erase, one 100 us pulse a word at 5.0 V
//                                and 13.0 V, seven boxes, the ".CON" flags
//   TP12c508x (key "P12C508")    the one-time-programmable PIC12C508(A)/509(A)
//                                in DIP8: no erase, one to three 100 us
//                                pulses a word by the speed choice at 5.0 V
//                                and 13.0 V, named boxes, the ".CON" flags
//   TP16f5x   (key "PIC16F5X")   the flash PIC16F54/57 (no calibration word:
//                                every word is the user's) from the device
//                                line (fla=, pkg= 18 or 29, vcc=), commands
//                                with their spare high bits set, 16 words a
//                                reply, the configuration word in a two-byte
//                                ".CON"
#pragma once

#include <array>

#include "devices/mcu-pic/PicForm.h"

namespace kiv {

class PicBaselineForm : public PicForm {
 public:
  using PicForm::PicForm;

  // The 8-pin forms' configuration group: the oscillator in RadioGroup1
  // (bits 1-0) and a box per bit, ticked meaning 0 or 1; unused bits stay
  // at `base`.
  struct ConfigBox {
    const char *name;
    int bit;
    bool tickedIsZero;
  };
  struct OscConfigBoxes {
    uint16_t base;
    std::vector<ConfigBox> boxes;
  };

 protected:
  int ProgramBytesMax() const override { return static_cast<int>(kPicEepromBase); }
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void ProgramWord(int w) override;
  void EraseChip() override;
  // Programming waits of 1 ms per word.
  virtual int ProgramWaits() const { return 2; }
  // The operation buttons and the auto group of the baseline forms.
  void AddBaselineOperations(bool erase = true, const char *eraseBox = "chkErase1");
  // Increment Address, times over.
  void Increment(int times);
  // Word N-1 holds the factory calibration on these parts: blank check,
  // write and verify leave it alone (on the PIC16C505 too, whose sequence
  // writes it: the buffer's word there would replace the factory value for
  // good, the part being one-time programmable).
  bool KeepsLastWord() const override { return true; }
  uint8_t CodeWordBits() const override { return 12; }
  EepromHexMap EepromFile() const override { return PicBaselineHexFile(Row().LastAddress); }
  // Program words of the selected row.
  int Words() const { return (Row().LastAddress + 1) / 2; }
  // VDD, then VPP, after the engine step (read: the entry of a program read).
  virtual void EnterBaseline(bool read = false);
  bool PowerUpBaseline(bool read = false);
  // Configuration word (low byte, as read), user ID and the backup OSCCAL;
  // false when the supply check at the entry failed.
  bool ReadConfigAndId(int &backupOsccal);
  bool WriteConfigAndId();
  // The configuration word read at 12 V (false: the supply check failed).
  virtual bool ReadConfigWord(uint16_t &config);
  // ReadConfigWord as the frame's read-back of the written words, and the
  // four user-ID words after it where five words were noted.
  std::function<bool(std::vector<WrittenWord> &)> ReadBackConfigWord();
  // The configuration word (w[0]) and the four user-ID words (w[1..4]), all
  // twelve bits, in one read entry; false when the supply check failed.
  bool ReadConfigIdWords(uint16_t (&w)[5]);
  // The part has user-ID words (the PIC16F54/57 form keeps none).
  virtual bool HasUserIds() const { return true; }
  // The blank check reads the user IDs (the parts whose erase clears them).
  virtual bool BlankChecksIds() const { return HasUserIds(); }
  // The blank check's reads after the prologue: false, the failure on the
  // message line, where the chip is not blank (also the erase's read-back).
  bool BlankChip();
  // The erase checks itself (BlankChip after it).
  ErasedAreaSet ErasedAreas() const override { return {}; }

  void ShowOscConfig(const OscConfigBoxes &config);
  void TakeOscConfig(const OscConfigBoxes &config);

  void BaselineBlank();
  void BaselineWrite();
  void BaselineVerify();
  void BaselineRead();
  virtual void BaselineRdConfig();
  virtual void BaselineWtConfig();
  virtual std::string RdConfigMessage(int backupOsccal) const;

  // Engine steps at the entry, and the mask the read leaves on the high byte
  // of each word (the chip drives 0s past its 12 bits).
  int entrySteps_ = 1;
  uint8_t readHighMask_ = 0x0F;
};

class TP12f508x : public PicBaselineForm {
 public:
  TP12f508x();

 protected:
  void SetupRow(PicDeviceRow &row) override;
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
  // PackageProblem, or a vcc= outside 4.5-5.5 V: the parts' bulk erase
  // needs VDD 4.5 V at least (DS41227), and the form erases at the line's
  // level (a PIC16F505 line at 3.3 V erased nothing with "OK").
  std::string RowProblem() const override;
};

class TP16c505x : public PicBaselineForm {
 public:
  TP16c505x();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void BaselineWtConfig() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void EnterBaseline(bool read) override;
  void ShowConfig() override;
  void TakeConfig() override;
};

class TP12c508x : public PicBaselineForm {
 public:
  TP12c508x();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void BaselineWtConfig() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void ShowConfig() override;
  void TakeConfig() override;
};

class TP16f5x : public PicBaselineForm {
 public:
  TP16f5x();

 protected:
  std::vector<PicDeviceRow> FillDeviceTable() override;
  void SetupRow(PicDeviceRow &row) override;
  void ProgramWord(int w) override;
  void EraseChip() override;
  void EnterBaseline(bool read) override;
  void EnterAtVpp(bool serialMode);
  bool KeepsLastWord() const override { return false; }
  void ShowConfig() override {}
  void TakeConfig() override;
  std::string RowProblem() const override { return PackageProblem(); }
  void BaselineRdConfig() override;
  bool HasUserIds() const override { return false; }
  // The IDs after the program memory: its erase's second bulk erase, from
  // them, clears them, so a chip with one programmed is not blank.
  bool BlankChecksIds() const override { return true; }
  void BaselineWtConfig() override;
  bool ReadConfigWord(uint16_t &config) override;
};

extern TP12f508x *P12f508x;
extern TP12c508x *P12c508x;
extern TP16f5x *P16f5x;
extern TP16c505x *P16c505x;
extern TP16f50x1 *P16f50x1;

}  // namespace kiv
