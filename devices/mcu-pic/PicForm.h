// The one skeleton of the serial 14-bit PIC forms.
//
// Every PIC form (TP16f87xa1, TP16c8x, ...) is this skeleton with a profile
// (entry order, command coding, prologue of each handler, the form's texts,
// voltages, verify supply, end-of-write release, EEPROM loop bounds) and a few
// hooks (device table, ProgramWord, erase, configuration controls, the
// configuration-area write, set-up, side file).  The skeleton holds the
// operations the family shares: the signature check on the device ID, read,
// blank check, verify, program (flushed every 8 words), configuration read
// and write, data-EEPROM read and write with read-back, and the auto
// sequence with mass production.
//
// Buffer layout: program word w at bytes 2w (low 8 bits) and 2w+1 (bits
// 13-8); data EEPROM byte k at 0x4200 + k.  The configuration word and the
// user ID live in the form (ConfigWord, UserId, the boxes and the side file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/mcu-pic/PicIcsp.h"

namespace kiv {

// A text in both editions: {Chinese, English}.
using PicText = std::pair<const char *, const char *>;

struct PicProfile {
  IcspCoding coding = IcspCoding::Plain;
  // How VDD comes on at every entry: GND and VCC pins (GndVcc), the same and
  // a 10 ms wait (GndVccWait).
  enum class Entry { GndVcc, GndVccWait } entry = Entry::GndVccWait;
  int vppMv = 12700;
  // The device-ID mask of the read-only ID box after a configuration read.
  int idBoxMask = 0x3FF0;
  // Verify: the VeriyVolt supply choice and an over-current check.
  bool verifyVoltage = false;
  bool verifyPowerCheck = false;
  // Program: VCC released at the end too (else only VPP).
  bool writeReleasesVcc = true;
  // Data EEPROM read loop: n <= 2 x EepromLast (else n < 2 x EepromLast).
  bool dataReadInclusive = false;
  // Data EEPROM write: End Programming after the increment of each byte.
  bool dataWriteEnds = false;
  // Which handlers run the contact check (C) and the signature check (S)
  // first, by button name; a handler not listed runs both.
  struct Prologue {
    bool contact = true;
    bool signature = true;
  };
  std::vector<std::pair<std::string, Prologue>> prologues;

  // Texts.
  PicText connectionError{"连接出错!", "连接出错!"};
  PicText typeError{"型号不对，继续吗?", "Typr Error!\nContinue?"};
  PicText blanking{"检查空...", "Blank..."};
  PicText configNotBlank{"CONFIG 不空!", "Config not blank!"};
  PicText codeNotBlank{"器件不空!", "Code not blank!"};
  PicText blankOk{"OK", "OK"};
  PicText writing{"正在写...", "Programming..."};
  PicText writeEnd{"终止", "OK"};
  PicText reading{"读...", "Reading..."};
  PicText verifying{"校对...", "Verify..."};
  PicText verifyError{"校对出错!", "Error!"};
  PicText erasing{"擦除器件...", "Erase..."};
  PicText readingData{"读数据...", "Read data..."};
  PicText writingData{"写数据...", "Write data..."};
  PicText dataError{"写数据出错！", "Error!"};
  PicText configWriting{"写ID...", "Config..."};
  PicText configWriteEnd{"", ""};  // "": the message line keeps TakeConfig's text
  PicText autoDone{"正常结束", "Achieved"};
};

class PicForm : public DeviceForm {
 public:
  PicForm(std::string formClass, PicProfile profile);

  void SetupDevice() override;
  void OnClose() override;

  // The form's state, for the widget and tests.
  int ConfigWord = 0;
  int UserId = 0;
  const PicDeviceRow *SelectedRow() const;
  const std::vector<PicDeviceRow> &Table() const { return table_; }

 protected:
  // -- Hooks --
  // Rows of the device table (row 0 "Exit").
  virtual std::vector<PicDeviceRow> FillDeviceTable() = 0;
  // The form's own set-up between FillDeviceTable and the supply levels:
  // device-line keys, package and bitstream, labels, EndAddress.
  virtual void SetupRow(PicDeviceRow &row) = 0;
  // VCC and VPP levels of the form (SetupDevice's last step).
  virtual int NormalVccMv() const { return 5000; }
  // One program (or ID) word at the current address, address stepped.
  virtual void ProgramWord(int w) = 0;
  // The erase button's body (after the prologue).
  virtual void EraseChip() = 0;
  // Configuration controls <-> ConfigWord / UserId.
  virtual void ShowConfig() = 0;
  virtual void TakeConfig() = 0;
  // The configuration-area write after Load Configuration (the IDs, the
  // reserved words, the configuration word).
  virtual void WriteConfigArea();
  // Side file: read at creation, written at close.
  virtual void ReadSideFile() {}
  virtual void WriteSideFile() {}
  // Why the selected row cannot be worked ("" when it can).
  virtual std::string RowProblem() const;

  // -- Building --
  // The operation buttons, ID boxes, auto group and display of the family.
  void AddOperations(bool withData);
  void AddIdBoxes();
  void AddAutoGroup();
  void AddDisplay();

  // -- Steps --
  PicDeviceRow &Row();
  const PicDeviceRow &Row() const;
  const PicProfile &Profile() const { return profile_; }
  std::string Text(const PicText &t) const;
  int Code(int command) const { return IcspCode(command, profile_.coding); }
  // EnterProgramMode: ErrorFlag := 0, VDD on in the profile's order,
  // CmdEngineStep, flush.
  void EnterProgramMode();
  // EnterProgramMode, VPP pin, SetPicSerialMode, and (checkPower) the
  // over-current check; false when it fails.
  bool PowerUp(bool checkPower = true);
  // VPP pin 0, then (vcc) VCC pin 0.
  void PowerDown(bool vcc = true);
  // The handler's prologue (contact check, signature check).
  bool Prologue(const std::string &button);
  bool CheckSignature();
  // The row's contact check.
  bool Contact();
  // Reads the eight configuration-space words into w[0..7].
  bool ReadConfigSpace(uint16_t w[8], bool checkPower = true);
  void ShowRowProgress(int a);
  // A clear refusal of an operation (message line, ErrorFlag := 1).
  void Refuse(const std::string &text);
  // The user-ID box parsed into UserId (unchanged when it holds no hex digit).
  void ParseUserId();
  bool Slow() const;  // Speed on its second item

  // -- The family's handlers --
  void BlankClick();
  void WriteClick();
  void VerifyClick();
  void ReadToFileClick();
  void EraseClick();
  void RdConfigClick();
  void WtConfigClick();
  void RdDataClick();
  void WrDataClick();

  std::vector<PicDeviceRow> table_;
  int variant_ = 0;
  std::string rowProblem_;

 private:
  PicProfile profile_;
};

// Side files named after the buffer file with the extension replaced.
std::string SideFileName(const std::string &extension);
std::optional<std::vector<uint8_t>> ReadSideFileBytes(const std::string &extension);
bool WriteSideFileBytes(const std::string &extension, const std::vector<uint8_t> &bytes);

}  // namespace kiv
