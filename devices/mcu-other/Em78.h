// The EM78 OTP forms: one skeleton for TEm78p156 (key EMC78P156E),
// TEm78p447 (EMC78P447), TEm78p153x (EMC78P153), TEm78p458x (EMC78P458) and
// TEm78p451x (EMC78P451).
//
// Program word k (13 bits) sits at buffer bytes 2k (bits 7..0) and 2k+1
// (bits 12..8).  The skeleton runs blank check, write, verify, read and the
// configuration read and write, the ".CDS" question and the auto sequence;
// each form gives it
//   * its device table (Em78DeviceRow) and its program-mode entry as a list of
//     steps (Em78Entry);
//   * a word path: the serial aux-line path (Em78SerialForm: EnterProgramMode,
//     IncrementAddress, ProgramWord, ReadNextWord over AuxLineHigh/Low and
//     TEp3::ShiftOut/ShiftIn) or the parallel halves on port 0
//     (TEm78p451x: control lines 1-4, FetchWords);
//   * a configuration model: option controls giving one word (Em78OptionBit
//     rows, TakeConfig/ShowConfig, ".EMC" side file), or a grid of named bits
//     giving two words and the ID (Em78GridConfig, ".c48" side file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"

namespace kiv {

struct Em78DeviceRow {
  const char *Name;
  uint8_t VppPin;
  uint8_t VccPin;  // 8: one more address step at program-mode entry
  uint8_t GndPin;
  uint8_t SignalPins[7];  // the chip's further programming signals (documentation)
  int32_t LastAddress;    // 2 x words - 1
  uint64_t ContactMask;
};

// A step of a program-mode entry.
struct Em78EntryStep {
  enum Op {
    High,            // line high
    Low,             // line low
    AreaHigh,        // line high for the configuration area, low for program memory
    AreaCode,        // port 0 := 2 for the configuration area, 0 for program memory
    VccPin,          // TEp3::SelectVccPin(row VccPin)
    VppPin,          // TEp3::SelectVppPin(row VppPin)
    Wait10ms,
    Step,            // IncrementAddress
    StepWhenVccPin8, // IncrementAddress when the row's VCC pin is 8
    Flush,
    Supplies,        // VCC 5000 mV, VPP 12000 mV, the row's GND pin
  };
  Op op;
  int line = 0;
};
using Em78Entry = std::vector<Em78EntryStep>;

// A bit of the configuration word that an option control clears: a check box
// when ticked (items 0), a radio group when one of `items` (bit i = item i)
// is chosen.
struct Em78OptionBit {
  int bit;
  const char *control;
  unsigned items;
};

// The English edition's texts, which differ from form to form ("" = the
// English edition shows none there).
struct Em78English {
  const char *connection = "连接错误!";
  const char *configNotBlank = "Config error!";
  const char *codeNotBlank = "Blank error!";
  const char *verifyError = "Error!";
  const char *writing = "Programing...";
  const char *reading = "Read...";
  const char *readConfig = "Read config...";
  const char *configWrite = "Config";  // "" with configWriteText ""
  const char *configDone = "终止";
  const char *autoDone = "Achieved!";
  const char *cdsQuestion = "Not a *.CDS file,\nContinue?\n";
};

class Em78Form : public DeviceForm {
 public:
  const Em78DeviceRow &Row() const { return table_[row_]; }
  int Words() const { return (Row().LastAddress + 1) / 2; }
  uint32_t ConfigWord = 0x1FFF;

  void BlankClick();
  void WriteClick();
  void VerifyClick();
  // The code read in a session of its own (at `vcc` where not 0, VCC back
  // at 5 V after it) against the buffer: false, with the verify's failure
  // text and the progress at the first differing block, where it differs
  // (or the supply failed).
  bool CodeMatches(int vcc);
  void ReadToFileClick();
  void RdConfigClick();
  void WtConfigClick();
  // The first words.size() configuration words as the chip reads them, into
  // each word's `read` (false: the supply check failed).
  bool ReadConfigWords(std::vector<WrittenWord> &words);
  // "文件后缀不是“*.CDS”..." unless the buffer file is a ".CDS" file; false
  // when the user answers No.
  bool ConfirmCdsFile();
  virtual void TakeConfig() = 0;
  virtual void ShowConfig() = 0;
  void SetupDevice() override;

 protected:
  struct Spec {
    const char *formClass;
    const char *caption;
    const char *bitstream;
    std::vector<Em78DeviceRow> table;
    const char *placementPicture;  // "" = none
    bool checksContact;            // every operation starts with the contact check
    bool suppliesAtSetup;          // SetupDevice sets VCC, VPP and the GND pin
    Em78Entry powerOn;             // PowerOn
    Em78Entry entry;               // EnterProgramMode
    const char *configWriteText;   // "写配置位" / "写配置字"; "": the write shows no texts
    Em78English en = {};
    int verifyVccWithoutChoice = 0;  // the verify's VCC (mV) where the edition has no choice; 0 = as set
  };
  explicit Em78Form(Spec spec);
  void FillDeviceTable();
  // Builds the common controls; the form adds its own between.
  void AddOperationButtons();
  void AddAutoGroup(bool verifyTicked, bool massProduction);
  void AddVerifyVoltage();
  // An option control: a change rebuilds the configuration word.
  Control &Option(Control &c) {
    c.onChange = [this] { TakeConfig(); };
    return c;
  }

  void PowerOn() { RunEntry(spec_.powerOn, false); }
  void EnterProgramMode(bool configArea) { RunEntry(spec_.entry, configArea); }
  // EnterProgramMode, then the supply check; false (pins off) when it fails.
  bool EnterChecked(bool configArea);
  // The word path.
  // Powers the chip for the program memory's entry, at verifyVcc when it is
  // not 0: the serial forms first read the configuration word once (at that
  // voltage, 100 ms after it is set) and let the chip go.
  virtual void PrepareRead(int verifyVcc) {
    PowerOn();
    if (verifyVcc) {
      SetVcc(verifyVcc);
      PowerOn();
    }
  }
  virtual void WriteMode() = 0;  // after entry, before ProgramWord
  virtual void ReadMode() = 0;   // after entry, before ReadNextWord
  virtual void ProgramWord(unsigned w) = 0;
  virtual void ReadNextWord() = 0;
  // A reply of 32 words as the path gives it -> low byte first, bits 12..8
  // in the odd byte.
  virtual void Unpack(const uint8_t *reply, uint8_t *dest) const = 0;
  // The configuration words WtConfig programs, and how many RdConfig reads.
  virtual std::vector<unsigned> ConfigWords() const { return {ConfigWord & 0x1FFF}; }
  virtual int ConfigReadWords() const { return 1; }
  // RdConfig: the words read (low byte first).
  virtual void ShowReadConfig(const uint8_t *words);

  // Steps shared by the paths.
  bool Begin();        // the contact check where the form makes it
  void PinsOff();
  int VerifyVcc() const;  // the verify-voltage choice in mV (5000 without one)
  // Reads the chip's words from the area's start into dest (whole words);
  // the progress follows every 32 words.
  void ReadWords(uint8_t *dest, int words, bool showProgress);
  void RunEntry(const Em78Entry &entry, bool configArea);
  virtual void LineHigh(int line) = 0;
  virtual void LineLow(int line) = 0;
  virtual void IncrementAddress() = 0;

  Spec spec_;
  std::vector<Em78DeviceRow> table_;
  int row_ = 0;
};

// The serial aux-line path of TEm78p156, TEm78p447, TEm78p153x, TEm78p458x.
class Em78SerialForm : public Em78Form {
 protected:
  explicit Em78SerialForm(Spec spec) : Em78Form(std::move(spec)) {}
  void PrepareRead(int verifyVcc) override;
  void WriteMode() override;
  void ReadMode() override;
  void ProgramWord(unsigned w) override;
  void ReadNextWord() override;
  void Unpack(const uint8_t *reply, uint8_t *dest) const override;
  void LineHigh(int line) override;
  void LineLow(int line) override;
  void IncrementAddress() override;
};

// The option controls of the one-word forms, with the ".EMC" side file.
class Em78OptionConfig {
 public:
  Em78OptionConfig(Em78Form &form, std::vector<Em78OptionBit> bits) : form_(form), bits_(std::move(bits)) {}
  uint32_t Take() const;
  void Show(uint32_t word);
  // The ".EMC" side file (call it last in the constructor).
  void AddSideFile();

 private:
  Em78Form &form_;
  std::vector<Em78OptionBit> bits_;
};

class TEm78p156 : public Em78SerialForm {
 public:
  TEm78p156();
  static const std::vector<Em78DeviceRow> &DeviceTable();
  void TakeConfig() override;
  void ShowConfig() override;

 protected:
  TEm78p156(Spec spec, std::vector<Em78OptionBit> bits);
  Em78OptionConfig options_;
};

class TEm78p447 : public TEm78p156 {
 public:
  TEm78p447();
  static const std::vector<Em78DeviceRow> &DeviceTable();
};

// The two grid forms: names of the bits, the two words they give.
struct Em78GridConfig {
  std::vector<const char *> names;  // row r = bit r of ConfigWord
  struct Word {
    int shift;
    unsigned ones;  // bits forced to 1
  };
  Word words[2];
  int readWords;           // RdConfig reads this many words
  const char *sideFile;    // ".EMC" (written, never read) or ".c48"
};

class Em78GridForm : public Em78SerialForm {
 public:
  void TakeConfig() override;
  void ShowConfig() override;
  std::vector<unsigned> ConfigWords() const override;

 protected:
  Em78GridForm(Spec spec, Em78GridConfig grid);
  int ConfigReadWords() const override { return grid_.readWords; }
  void ShowReadConfig(const uint8_t *words) override;
  Em78GridConfig grid_;
};

class TEm78p153x : public Em78GridForm {
 public:
  TEm78p153x();
  static const std::vector<Em78DeviceRow> &DeviceTable();
};

class TEm78p458x : public Em78GridForm {
 public:
  TEm78p458x();
  static const std::vector<Em78DeviceRow> &DeviceTable();
};

// The parallel path: halves on port 0 steered by control lines 1-4.
class TEm78p451x : public Em78Form {
 public:
  TEm78p451x();
  static const std::vector<Em78DeviceRow> &DeviceTable();
  void TakeConfig() override;
  void ShowConfig() override;
  // FetchWords: a reply of 32 words of two samples -> low byte first.
  static void FetchWords(const uint8_t *reply, uint8_t *dest);

 protected:
  void WriteMode() override;
  void ReadMode() override;
  void ProgramWord(unsigned w) override;
  void ReadNextWord() override;
  void Unpack(const uint8_t *reply, uint8_t *dest) const override { FetchWords(reply, dest); }
  void LineHigh(int line) override;
  void LineLow(int line) override;
  void IncrementAddress() override;

 private:
  Em78OptionConfig options_;
};

extern TEm78p156 *Em78p156;
extern TEm78p447 *Em78p447;
extern TEm78p153x *Em78p153x;
extern TEm78p458x *Em78p458x;
extern TEm78p451x *Em78p451x;

}  // namespace kiv
