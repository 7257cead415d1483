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
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/mcu-pic/PicIcsp.h"

namespace kiv {

// The contact mask of a DIP18 PIC: socket pins 12-29.
inline constexpr uint64_t kDip18Mask = 0x1FFFF800;
// Every lead of the chip is sensed, the one programming puts VPP on and
// the programming data lead too (a chip with either out of contact was
// worked through nothing): a DIP28 PIC on socket pins 7-34 (MCLR/VPP, lead
// 1, on pin 7; the PIC18's RB7/PGD, lead 28, on 34); the DIP14 turned over
// socket rows 8-14, pins 8-14 and 27-33 (RA3/MCLR/VPP, lead 4, on pin 30);
// a PIC18 DIP40's high pins 33-40 (RB7/PGD, lead 40, on pin 40).
inline constexpr uint32_t kDip28MaskLow = 0xFFFFFFC0, kDip28MaskHigh = 0x3;
inline constexpr uint32_t kDip14MaskLow = 0xFC003F80, kDip14MaskHigh = 0x1;
inline constexpr uint32_t kDip40MaskHigh = 0xFF;

// A text in both editions: {Chinese, English}.
using PicText = std::pair<const char *, const char *>;

struct PicProfile {
  IcspCoding coding = IcspCoding::Plain;
  // How the supplies come on at every entry: GND and VCC pins (GndVcc), the
  // same and a 10 ms wait (GndVccWait), or VPP before VDD (VppFirst: engine
  // step, GND, VPP pin and serial mode, then VCC; callers select VPP only
  // where the profile says so).  With gndAtSetup the entries leave the GND
  // pin out: the form selects it once, at set-up.
  enum class Entry { GndVcc, GndVccWait, VppFirst } entry = Entry::GndVccWait;
  bool gndAtSetup = false;
  // SetPicSerialMode after the VPP pin (a form that never writes the
  // engine's mode register leaves it at its power-on serial mode).
  bool serialMode = true;
  int vppMv = 12700;
  // The device-ID mask of the read-only ID box after a configuration read,
  // and the mask of the configuration word as read.
  int idBoxMask = 0x3FF0;
  int configReadMask = 0xFFFF;
  // Configuration-space words a configuration read fetches (8 or 9), and
  // the data word of its Load Configuration.
  int configSpaceWords = 8;
  int configReadLoad = 0x00FF;
  // Verify: the VeriyVolt supply choice and an over-current check.
  bool verifyVoltage = false;
  bool verifyPowerCheck = false;
  // Program: VCC released at the end too (else only VPP).
  bool writeReleasesVcc = true;
  // Data EEPROM read loop: n <= 2 x EepromLast (else n < 2 x EepromLast).
  bool dataReadInclusive = false;
  // Data EEPROM write: the programming command of each byte, and End
  // Programming after its increment.
  int dataProgramCommand = 0x18;
  bool dataWriteEnds = false;
  // Blank check: the configuration bits that must read 1, and the
  // over-current check of the second entry.
  int blankConfigMask = 0x3FFF;
  bool blankSecondPowerCheck = true;
  // Blank check: the four user-ID words must read 3FFFh too (a one-time
  // part: its IDs are programmed once, so a used chip is not blank).
  bool blankIds = false;
  // Program: VPP pin 0 before the entry, the over-current check after it,
  // and a flush (with the progress) every so many words.
  bool writeVppOffFirst = true;
  bool writePowerCheck = true;
  int writeFlushWords = 8;
  // Blank check, read and verify: words per reply (32 or 16).
  int blockWords = 32;
  // Read: a hex view on the data EEPROM or beyond moves to the start of the
  // buffer.
  bool readShowsStart = true;
  // Which handlers run the signature check after the contact check, by
  // button name; a handler not listed runs otherPrologue.  Every handler
  // checks the contacts first (the configuration write of some forms, and
  // the data write and auto of others, checked none, and put the
  // programming voltage on a chip whose supply lead was out of contact).
  struct Prologue {
    bool signature = true;
  };
  std::vector<std::pair<std::string, Prologue>> prologues;
  // ... and the handlers not listed.
  Prologue otherPrologue;
  // A device line without signature bytes passes the signature check
  // without reading the chip.
  bool signatureShortcut = false;

  // Texts.
  PicText connectionError{"连接出错!", "连接出错!"};
  PicText typeError{"型号不对，继续吗?", "Typr Error!\nContinue?"};
  PicText blanking{"检查空...", "Blank..."};
  PicText configNotBlank{"CONFIG 不空!", "Config not blank!"};
  PicText codeNotBlank{"器件不空!", "Code not blank!"};
  PicText idNotBlank{"ID 不空!", "ID not blank!"};
  PicText dataNotBlank{"数据不空!", "Data not blank!"};
  PicText eraseFailed{"擦除失败!", "Erase failed!"};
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
  PicText configWriting{"写ID...", "Config..."};  // "": none of its own
  // The configuration write shows configWriting after its prologue (else
  // before it).
  bool configTextAfterPrologue = false;
  PicText configWriteEnd{"", ""};  // "": the message line keeps TakeConfig's text
  PicText autoDone{"正常结束", "Achieved"};
  PicText dataReadDone{"OK,Data 存放在文件缓冲区4200h开始", "OK,Data buffer at 4200h"};
  // The English edition's text of a data write read back good.
  const char *dataWriteOk = "OK";
};

// One entry of a form's package rule (pkg= code -> bitstream, supply pins,
// contact masks, the package label and the placement shown).
struct PicPackage {
  int code = 0;
  const char *bitstream = "";
  int vpp = 0, vcc = 0, gnd = 0;
  uint32_t maskLow = 0, maskHigh = 0;
  PicText label{"", ""};
  const char *picture = nullptr;  // ShowPlacementPicture before the load
  int picturePin1 = 0;  // a DIP's picture: the socket pin under lead 1 (0: the 44-lead adapters)
  bool pictureAfterLoad = false;  // the picture once the design is loaded
  // ShowSocketPlacement(firstRow, pins, 0, pin1Side) before or after the
  // load (pins 0: none).
  int placeBefore[3] = {0, 0, 0};
  int placeAfter[3] = {0, 0, 0};
};

// The mid-range toolchains' layout in HEX files of a data EEPROM whose last
// byte is eepromLast (none for 0 or less): words at 0x4200 + 2k for the
// forms' byte k at 0x4200 + k; the configuration space at 0x4000..0x41FF.
EepromHexMap PicMidrangeEepromFile(int eepromLast);
// The 12-bit parts' configuration space in HEX files: from the end of the
// program memory (buffer byte lastAddress + 1: the IDs) to the configuration
// word at 0x1FFE..0x1FFF.
EepromHexMap PicBaselineHexFile(int lastAddress);

class PicForm : public DeviceForm {
 public:
  PicForm(std::string formClass, PicProfile profile);

  void SetupDevice() override;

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
  // The areas the erase as the boxes stand clears, which the erase then
  // reads back blank (none: the form's erase checks itself, or it has none).
  // By default the RadioGroup2 item as EraseByMode takes it (without the
  // group: the program, the configuration word and the user IDs, from the
  // configuration space).  An erase that goes out with the address in the
  // configuration space clears the user IDs with the configuration word on
  // every part of the family (DS30262, DS30324, DS39025, DS39589, DS41046,
  // DS41191, DS41196): `ids` goes with such a mode.
  struct ErasedAreaSet {
    bool program = false, data = false, config = false, ids = false;
  };
  virtual ErasedAreaSet ErasedAreas() const;
  // Configuration controls <-> ConfigWord / UserId.
  virtual void ShowConfig() = 0;
  virtual void TakeConfig() = 0;
  // The configuration-area write after Load Configuration (the IDs, the
  // reserved words, the configuration word).
  virtual void WriteConfigArea();
  // After the configuration write: the words written read back (the
  // configuration word, and the word ExtraConfigWord names at 0x2008 where
  // the configuration read fetches nine words); false (the failure on the
  // message line) when one did not take.
  bool ConfigWordsTaken();
  // The verify's check of the words ConfigWordsTaken noted.
  bool ConfigWordsHeld();
  // Reads the configuration words back into the written words (with the
  // supply check after the write's read, `checkPower`; without at the verify).
  std::function<bool(std::vector<WrittenWord> &)> ConfigReadBack(bool checkPower);
  // The second configuration word written, ~0u for none.
  virtual uint32_t ExtraConfigWord() const { return ~0u; }
  // The bits of that word (2008h) an erase that clears the configuration
  // leaves at 1: those the form writes (0: the part has no second word).
  virtual int ExtraConfigBlankMask() const { return 0; }
  // The words of the configuration space a blank check or an erase's
  // read-back reads: through 2008h where the part has the second word.
  int ConfigWordsRead() const;
  // Whether the configuration word (w[7]) and the second one (w[8]) read
  // as erased.
  bool ConfigWordsBlank(const uint16_t *w) const;
  // User-ID word k (0-3) as WriteConfigArea writes it: a byte of UserId
  // (bits 15-12, 15-8, 11-4, 7-0).
  uint32_t IdWord(int k) const { return uint32_t(UserId >> (12 - 4 * k)) & 0xFFu; }
  // The VCC of a verify by the VeriyVolt item (item 1: 3.3 V, 2: 2.5 V,
  // else the normal level).
  virtual int VerifyVccMv(int item) const;
  // The last program word holds the factory calibration: program, blank
  // check and verify leave it alone.
  virtual bool KeepsLastWord() const { return false; }
  // The bits of a program word (the buffer holds each in two bytes, low
  // byte first): a mass-production stamp byte the word cannot hold is
  // refused (the write masks the buffer's high bytes to them).
  virtual uint8_t CodeWordBits() const { return 14; }
  // That word's bytes: a mass-production stamp on them is refused.
  std::vector<KeptBytes> StampKeptBytes() const override {
    return KeepsLastWord() ? std::vector<KeptBytes>{{uint32_t(Row().LastAddress - 1), uint32_t(Row().LastAddress),
                                                     "振荡校准字", "the chip's oscillator calibration word"}}
                           : std::vector<KeptBytes>{};
  }
  // The configuration bits a blank check wants at 1.
  virtual int BlankConfigMask() const { return profile_.blankConfigMask; }
  // A configuration read beyond the IDs and the configuration word (words
  // 0..configSpaceWords-1 of the profile), and its message line.
  virtual void ConfigRead(const uint16_t *w) {}
  virtual std::string ConfigMessage() const;
  // Why the selected row cannot be worked ("" when it can).
  virtual std::string RowProblem() const;
  // The program bytes the chip's address counter reaches: 8K words on the
  // 14-bit serial parts (the counter goes from 1FFFh into the configuration
  // space: a larger fla= wrote words that went nowhere, "OK"); the forms of
  // other cores give the buffer's code area (kPicEepromBase).
  virtual int ProgramBytesMax() const { return 0x4000; }
  // The data EEPROM and the configuration space in HEX files (declared at
  // set-up): PicMidrangeEepromFile of the row.
  virtual EepromHexMap EepromFile() const;
  // RowProblem, or the missing package of a form whose pkg= places the chip.
  std::string PackageProblem() const;
  // A supply level the device line gives (key "vcc=" or "vpp="; 0: none
  // given, the form's own level) outside low..high mV, the row's parts'
  // programming range: the refusal, naming the line's key and value ("" when
  // it is within).
  std::string LineLevelProblem(const char *key, int low, int high) const;

  // -- Building --
  // The operation buttons, ID boxes, auto group and display of the family.
  void AddOperations(bool withData);
  // The operations that write or compare the buffer (Write, Verify, WrData,
  // those the form has) need the hex window: without it the frame refuses
  // them, and the auto's steps, as failures before they run.
  void DeclareBufferOperations();
  void AddIdBoxes();
  void AddAutoGroup();
  void AddDisplay();

  // -- The parts the PIC16F87xA-type forms share --
  // CheckBox1..CheckBox16 (configuration bits 0-15, ticked = 0; 15 and 16
  // disabled) and Label3 in GroupBox1.
  void AddConfigBoxes(const char *const captions[16]);
  void ShowConfigBoxes();
  void TakeConfigBoxes();
  // Side files (read at once and written at close: call last in the
  // constructor).  The configuration word in two bytes, high first (".CON"
  // of the flash forms, ".fee"); ShowConfig after a read.
  void AddConfigWordSideFile(const char *extension);
  // The flag text ".CON" of the older forms: '0'/'1' for CheckBox1 to
  // CheckBox3, '0' + the RadioGroup1 item, four user-ID characters (NUL for
  // a missing one); bytes 0-3 are read back.
  void AddFlagSideFile();
  // Set-up: ee=, fla=, dly= into the row (the data controls follow ee=);
  // the cfg= row (0-9; others count as 0).
  int ApplySizeKeys(PicDeviceRow &row);
  // Set-up: the package's pins, masks and bitstream into the row.
  void PlacePackage(PicDeviceRow &row, int vpp, int vcc, int gnd, uint32_t maskLow, uint32_t maskHigh,
                    const char *bitstream);
  // Set-up: the entry of `rule` for pkg (pins, masks and bitstream into the
  // row, the package label, the placement); false when the rule has none.
  bool PlacePackageCode(PicDeviceRow &row, int pkg, const std::vector<PicPackage> &rule);
  // ShowPlacementPicture(name) drawn for the package code (44 PLCC44 and 45
  // QFP44 on their adapters, else a DIP with lead 1 on socket pin pin1) and
  // the pins the package's row will use.
  void ShowPackagePicture(const char *name, int code, int pin1, int vpp, int vcc, int gnd, uint32_t maskLow,
                          uint32_t maskHigh);
  // Set-up: default user ID, VPP pin off, connection text, window, type box,
  // the GND pin (a form that selects it at set-up: gndPin not 0) and the
  // supply levels.
  void FinishSetup(int vccMv, int gndPin = 0);
  bool packageLoaded_ = false;

  // -- The erase of the older forms --
  // By the RadioGroup2 item: 0 program, 1 data, 2 program and data, 3 from
  // the configuration word (program, data and configuration), each in a
  // program-mode entry of its own; the bulk-erase commands where the part
  // has them (HasBulkCommands), else the set-up sequence 0x01, 0x07.  Each
  // entry checks the supply before the erase; false: an over-current ended
  // the erase (no further area is erased).
  bool EraseByMode(int item);
  virtual bool HasBulkCommands() const { return false; }

  // -- Steps --
  PicDeviceRow &Row();
  const PicDeviceRow &Row() const;
  const PicProfile &Profile() const { return profile_; }
  std::string Text(const PicText &t) const;
  int Code(int command) const { return IcspCode(command, profile_.coding); }
  // EnterProgramMode: ErrorFlag := 0, VDD on in the profile's order,
  // CmdEngineStep, flush.
  void EnterProgramMode();
  // EnterProgramMode, VPP pin, SetPicSerialMode (a VPP-first entry has done
  // both; reselectVpp does them once more), and (checkPower) the
  // over-current check; false when it fails.
  bool PowerUp(bool checkPower = true, bool reselectVpp = false);
  // VPP pin 0, then (vcc) VCC pin 0.
  void PowerDown(bool vcc = true);
  // The handler's prologue: the contact check, then the signature check
  // where the profile asks for it.
  bool Prologue(const std::string &button);
  bool CheckSignature();
  // The row's contact check.
  bool Contact();
  // Queues Load Configuration and `words` reads of the configuration space;
  // TakeConfigWords fetches them from the reply.
  void QueueConfigRead(int words = 8, int loadWord = 0x00FF);
  void TakeConfigWords(uint16_t *w, int words);
  // Reads the configuration-space words into w (8, or the profile's
  // configSpaceWords).
  bool ReadConfigSpace(uint16_t *w, bool checkPower = true, int words = 8, int loadWord = 0x00FF);
  // Reads the data EEPROM bytes 0..EepromLast into `bytes` (in program
  // mode: the caller powers up and down).
  void ReadDataBytes(std::vector<uint8_t> &bytes);
  // The data EEPROM reads FFh throughout (verify false) or as the buffer
  // from kPicEepromBase (verify true); true where the part has none; false,
  // the failure on the message line, where it does not.
  bool DataEepromAs(bool verify, const PicText &failure);
  bool DataEepromBlank(const PicText &failure) { return DataEepromAs(false, failure); }
  // After an erase: each area ErasedAreas names reads blank (false, the
  // failure on the message line, where one does not).
  bool ErasedAreasBlank();
  // The configuration bits a write reads back: by default those a blank
  // check wants at 1.
  virtual int ConfigTakenMask() const { return BlankConfigMask(); }
  // Reads the program memory in blocks of the profile's size for byte
  // addresses a = 0, 2 x blockWords, ... while a < end, each block's words
  // (low byte first) to visit; false from visit stops the scan (and is
  // returned).
  bool ScanProgram(int end, const std::function<bool(int a, const uint8_t *reply)> &visit);
  // One word of a scan: the word at the chip's counter into the pending
  // reply (two bytes, low first), the counter stepped.
  virtual void QueueWordRead() { ReadNextWord(profile_.coding); }
  // The program memory below CheckedEnd reads as the buffer (in program
  // mode, the address at 0: the caller powers up and down); false, the
  // failure on the message line and the progress at the first difference,
  // where it does not.
  bool ProgramMatches(const PicText &failure);
  // The byte address below which program, blank check and verify work.
  int CheckedEnd() const;
  void ShowRowProgress(int a);
  // One 64-byte reply of a byte scan from byte p (bytes from count on are not
  // looked at): each byte must be FFh (blank check) or the buffer's (verify).
  // On the first difference: the failure text, the progress at its address,
  // and false.
  bool CheckReply(int p, const uint8_t *reply, int count, bool verify, const PicText &failure);
  // The writes' hex-window test: without the window the message box, and
  // the write refused as a failure (it returned with ErrorFlag 0, and an
  // auto run with verify unticked counted a chip never written).
  bool HexWindowThere();
  // The user-ID box parsed into UserId (unchanged when it holds no hex digit).
  void ParseUserId();
  bool Slow() const;  // Speed on its second item

  // -- The family's handlers --
  void BlankClick();
  void WriteClick();
  void VerifyClick();
  void ReadToFileClick();
  void EraseClick();
  virtual void RdConfigClick();
  void WtConfigClick();
  void RdDataClick();
  void WrDataClick();

  std::vector<PicDeviceRow> table_;
  int variant_ = 0;
  std::string rowProblem_;

 private:
  PicProfile profile_;
};

// The device table of the PIC16F87x-type forms (rows 0-8 of 20), with the
// names of rows 7 and 8.
std::vector<PicDeviceRow> Pic87xTable(const char *row7, const char *row8);

}  // namespace kiv
