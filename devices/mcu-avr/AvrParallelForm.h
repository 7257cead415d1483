// The AVR high-voltage parallel form skeleton: one form frame for every AVR
// parallel form (TAt90s8515x, TAt90s8535x, TAt90s2333x, ...).  A form is this
// skeleton plus its data: the device table, the part profile of the bus
// driver (AvrBus.h), the programming-mode entry as a step list, the package
// rule, the fuse layout and the order of its auto run.  The operations (read,
// erase, blank check, program, verify, EEPROM, fuses, lock, signature) are
// written once here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/mcu-avr/AvrBus.h"
#include "devices/mcu-avr/AvrKeptWrites.h"

namespace kiv {

class AvrParallelForm;

// How SetupDevice picks the bitstream and the pins of the selected row.
enum class AvrPackageRule : uint8_t {
  // "*P44"/"*Q44" in the title: picture, "at90s8515plcc44.bit", pins 8/42/20;
  // otherwise "at90s8515dip40.bit", pins 9/40/20.
  Title8515,
  // "*P44"/"*Q44": "at90s8535plcc44.bit", pins 8/42/10, every pin of the
  // adapter checked; otherwise the socket drawing, "at90s8535dip40.bit",
  // pins 29/30/31.
  Title8535,
  // One bitstream for every row; the table's pins as they stand.
  Fixed,
  // By the device line's "pkg=": 0 and 40 "at90s8515dip40.bit", 28
  // "atmega8dip28.bit", 41 the socket drawing and "at90s8535dip40.bit", 44
  // and 50 the 44-pin adapters (as the titles above); any other keeps the
  // design loaded before.
  ByPkgParam,
  // By the row's GndPin: 20 "at90s8515dip40.bit", 14 "atmega8dip28.bit",
  // any other the socket drawing and "at90s8535dip40.bit"; the row's pins
  // as they stand.
  ByRowGnd,
  // "pkg=28": "atmega8dip28.bit"; any other is refused.
  Pkg28,
};

// How the data EEPROM is written.
enum class AvrWrites : uint8_t {
  Words,  // byte by byte
  Pages,  // page by page with PAGEL
  None,   // the part has no such memory (no EEPROM buttons, step or note)
};

// The RC calibration read into the buffer.
enum class AvrCalibration : uint8_t {
  None,
  ByFrequency,  // ComboBox1 "1MH".."8MH" picks byte 0..3; Edit1 the buffer address
  FirstByte,    // bytes 0-3 read, byte 0 kept; Edit1 the buffer address
};

// A text of both editions (none: the skeleton's own text).
struct AvrText {
  const char *zh = nullptr;
  const char *en = nullptr;
  bool Given() const { return zh != nullptr; }
};

// The message-line texts where a form differs from the skeleton's own.
struct AvrMessages {
  AvrText readDone;     // "OK"
  AvrText eraseStart;   // given: shown before the power-up; else "擦除..." / "Erase..." after it
  AvrText eraseDone;    // "Erase OK" (or "OK")
  AvrText blankStart;   // given: shown before the power-up
  AvrText blankChecking;  // after the power-up: "检查..." / "Blank..."
  AvrText blankFail;    // "器件不空!" / "Blank error!"
  AvrText blankOk;      // "OK!"
  AvrText verifyStart;  // "校对..." / "Verify..."
  AvrText verifyFail;   // "校对出错！" / "Error！"
  AvrText verifyOk;     // "正确!" / verifyOkEnglish
  AvrText writeDone;    // "OK"
  AvrText eepromReadStart;   // "读EEPROM..." / "Read EEPROM..."
  AvrText eepromWriteStart;  // "写EEPROM..." / "Write EEPROM..."
  AvrText fuseStart;    // "Fuse..." then "OK!"; given: this, and no text after
  AvrText autoDone;     // "正常结束" / "Achieved!"
  AvrText misplaced;    // "没有正确安放器件！" / "Error of device placed!"
  AvrText connectionError;  // "通讯失败!" / "Comunication failured!"
  AvrText calibrationZero;  // "校准地址不能等于0" / "Can't be 0000" (or "Error!")
  // "读RC震荡校准..." / "Read RC..." (the ATtiny28 English form: none); an
  // empty text shows none.
  AvrText calibrationStart;
  // The lock write's last text, after the pins go off: "OK"; an empty text
  // leaves the "OK!" of the write.
  AvrText lockDone;
};

// The fuse bits a form shows and writes, and how it reads them back.
enum class AvrFuseLayout : uint8_t {
  // CheckBox1 = bit 0 (RCEN/FSTRT), CheckBox2 = bit 5 (SPIEN); command 04H
  // read with BS1 high gives the fuses and the lock bits (7-6) together.
  RcenSpi,
  // CheckBox1..6 = bits 0-5; command 04H read with BS1 low gives the fuses.
  SixBits,
  // CheckBox1..8 fuse low, CheckBox9..16 fuse high, CheckBox17..24 the lock
  // byte (LB1, LB2, boot lock bits); fuse low, high and lock read back.
  LowHighLock,
  // CheckBox1..8 the one fuse byte, CheckBox17..22 the lock bits 0-5; fuse
  // (BS1 low) and lock (BS1 high) read back.
  OneByteLock,
  // Fuse low, high, extended and the lock byte as 32 bits: StringGrid1
  // (names and "0"/"1" values, kept in the ".c48" side file) in the Chinese
  // edition, CheckBox1..16 (fuse low, high), CheckBox17..22 (lock bits 0-5)
  // and CheckBox23..26 (extended bits 1-4) in the English one.  Each fuse
  // byte is written in a power cycle of its own.
  Grid32,
  // CheckBox1..8 fuse low, CheckBox9..16 fuse high, CheckBox17..24 the lock
  // byte, CheckBox25..27 extended bits 0-2; the three fuse bytes written
  // in one power cycle; read back: low, high, extended, lock.
  LowHighExtLock,
};

// What the lock write asks before it sends anything.
enum class AvrLockRule : uint8_t {
  Any,             // the boxes as they stand
  NeedsLb1OrLb2,   // LB1 or LB2 ticked, else a dialog and nothing sent
};

// When the auto run waits for the next chip in mass production.
enum class AvrAutoOrder : uint8_t {
  WaitBeforeEachChip,  // before every chip, the first too
  WaitAfterEachChip,   // the first chip at once, the next after a wait
  Once,                // one chip, no mass production
};

// How the lock read-back sets RadioGroup1.
enum class AvrLockRead : uint8_t {
  AnyLockBit,  // item 0 when a lock bit (7-6) is programmed, else item 1
  Bits76,      // the item is bits 7-6 of the byte read
};

// An item of the verify-voltage box and the VCC it verifies at.
struct AvrVerifyVolt {
  const char *zh;
  const char *en;
  int mv;
};

// What a form is, as data.
struct AvrFormSpec {
  std::string caption;
  std::function<std::vector<AvrDeviceRow>()> table;  // row 0 "Exit"
  AvrPartProfile profile;
  std::vector<AvrEntryStep> entry;
  AvrPackageRule package = AvrPackageRule::Title8515;
  std::string bitstream;  // AvrPackageRule::Fixed
  // Whether the line's "pkg=" seats the row's chip ("" when it does): a
  // value that does not is refused at set-up, before anything is loaded.
  std::function<std::string(int row, int pkg)> packageProblem;
  // Whether the form's pins and designs seat the chip of table row `row`
  // (empty: every row of the table): a row they do not is refused as one
  // off the table.
  std::function<bool(int row)> seatsRow;
  AvrFuseLayout fuses = AvrFuseLayout::RcenSpi;
  AvrAutoOrder autoOrder = AvrAutoOrder::WaitBeforeEachChip;
  std::vector<std::string> fuseCaptions;  // SixBits: CheckBox1..6
  std::string fuseGroupEnglish = "Fuse(Cheohed=0)";
  std::string lockGroupEnglish = "Security Mode";
  std::string readFuseCaption = "读Fuse";
  std::string verifyOkEnglish = "OK";
  std::vector<std::string> speedItemsEnglish = {"Quit", "Slow", " "};
  std::string autoButtonEnglish = "Run";  // Button1
  AvrWrites eepromWrites = AvrWrites::Words;  // data EEPROM (the flash: pages when the row has FlashPage)
  AvrCalibration calibration = AvrCalibration::None;
  std::vector<std::string> lockCaptions;  // LowHighLock: CheckBox17..24
  AvrText writeStart = {"写...", "Programing..."};
  AvrText readStart = {"读...", "Read..."};
  // Fuse-high captions of CheckBox9..16 by row (LowHighLock), or none.
  std::function<std::vector<std::string>(int row)> fuseHighCaptions;
  // LowHighLock: the read-back line and the text after a fuse write.
  std::string fuseReadFormat = "Fuse low=%02x,  Fuse Hi=%02x,  Lock=%02x";
  std::string fuseDone = "Fuse OK!";
  // LowHighLock: each fuse byte written in a power cycle of its own, each
  // with "Fuse..." (else both in one cycle, 100 ms apart).
  bool fuseCyclePerByte = false;
  // LowHighLock, OneByteLock: the English lock group's caption.
  std::string lockBoxGroupEnglish = "Security Lock(Cheched=0)";
  // The verify shows "校对..." / "Verify..." when it starts.
  bool verifyStartText = true;
  // The erase reads the three signature bytes (and drops them) before the
  // erase command.
  bool eraseReadsSignature = false;
  // The signature button's name.
  std::string idButton = "Button2";
  // Grid32: the grid's row names, the English extended-fuse boxes and the
  // side file's first line.
  std::vector<std::string> gridNames;
  std::vector<std::string> extCaptions;
  std::string sideFileName;
  // LowHighExtLock: CheckBox25..27 by row (none: extCaptions as they
  // stand), the lock rule, lock boxes ticked at start and boxes shown
  // disabled.
  std::function<std::vector<std::string>(const AvrDeviceRow &)> extCaptionsByRow;
  AvrLockRule lockRule = AvrLockRule::Any;
  std::vector<std::string> tickedAtStart;
  std::vector<std::string> disabledBoxes;
  // ByFrequency: the ComboBox1 items, item k reading calibration byte k;
  // the first is the box's text at start.  The English edition may list
  // more items (none: these); an item not in calibrationItems names no byte.
  std::vector<std::string> calibrationItems = {"1MH", "2MH", "4MH", "8MH"};
  std::vector<std::string> calibrationItemsEnglish;
  // The verify-voltage box (VeriyVolt), none when empty.
  std::vector<AvrVerifyVolt> verifyVolts;
  // The lock choice of RadioGroup1 (RcenSpi): its items, the lock byte each
  // writes (no item: the first byte), and how a read-back picks the item.
  std::vector<std::string> lockItems = {"禁止读写(加密) ", "禁止再写"};
  std::vector<std::string> lockItemsEnglish = {"Security ", "No Write"};
  std::vector<uint8_t> lockBytes = {0x00, 0x04};
  // The lock bits of lockBytes (0 programs): bit 1 LB1 and bit 2 LB2 of the
  // AT90S and ATtiny28 parts, bits 0-1 of the ATtiny26 and ATtiny2313, bits
  // 0-5 (LB1, LB2 and the boot lock bits) of the ATmega parts, whose lock
  // write reads back the boxes' bits and whose blank check reads these
  // (command 04H, BS1 high, BS2 low).  SixBits parts read
  // them back in the same places (command 04H, BS1 high); RcenSpi parts in
  // bits 7 (LB1) and 6 (LB2) of the fuse and lock read.
  uint8_t lockBits = 0x06;
  AvrLockRead lockRead = AvrLockRead::AnyLockBit;
  std::string fuseReadFormat1 = "Fuse=%02x";  // RcenSpi, SixBits
  AvrMessages texts;
  // English captions this form gives its controls where the skeleton's
  // differ (by control name; an edit's or a combo box's label by the
  // label's name).
  std::map<std::string, std::string> englishCaptions;
  std::string fuseGroup = "Fuse(打勾编程为0)";
  std::string readFuseCaptionEnglish = "Read Fuse";
  std::string writeCaption = "写程序";
  std::string noteEnglish = "File buffer%xh=EEPROM 0000h";
  bool speedChoice = true;       // the Speed box
  // Without a Speed box: the byte, fuse and lock writes wait as slow ones do.
  bool slowWritesWithoutSpeed = false;
  bool connectionText = true;    // SetupDevice shows the connection state
  bool signatureShown = true;    // the ID button is visible
  bool exitButton = true;        // CancelBtn "退 出" / "Exit"
  // The device-name and address boxes' names (none: the form has no such
  // box).
  std::string typeBox = "Edit7";
  std::string addressBox = "Edit6";
  // SetupDevice, before the supplies (the 310's wiring message).
  std::function<void(const AvrDeviceRow &)> afterShow;
  // The flash read also reads the fuses and lock into the controls.
  bool readFusesAfterRead = false;
  // The lock write enters programming mode again after the operation's own
  // power-up.
  bool lockEntersAgain = true;
  // The signature read checks the supply after its power-up.
  bool signatureChecksPower = true;
  int setupVccMv = 5000;
  // Fuse bits the check boxes do not show, written with the shown ones
  // (SixBits) and read back with them: bits of the part, written 1.
  uint8_t fuseFixedBits = 0;
  // LowHighExtLock: 100 ms between the power-up and the first fuse write.
  bool fusePauseFirst = false;
  // A failed blank check shows the bar at the flash's end (else at the
  // block that was not blank).
  bool blankFailBarAtEnd = false;
  // The whole chip checked, where the part's chip erase clears all of it
  // (the AT90S parts: flash, data EEPROM and lock bits): the blank check
  // reads the data EEPROM and the lock bits after the flash, the EEPROM
  // write reads back what it wrote, and the verify compares the EEPROM
  // after the flash (the auto's verify then runs after its EEPROM step).
  bool wholeChipChecks = false;
  // The fuse byte (ReadFuseBytes' index: 1 the high byte) and the bit of
  // EESAVE, on the parts that have it (mask 0: none).  While EESAVE is
  // programmed the chip erase keeps the data EEPROM, so the blank check
  // (wholeChipChecks) does not claim it; otherwise the erase clears it and
  // the blank check reads it.
  int eesaveFuse = 1;
  uint8_t eesaveMask = 0;
  // The last byte of a data EEPROM the form neither reads nor writes (its
  // row names none) but the part's chip erase clears: the blank check
  // (wholeChipChecks) reads it too (-1: none).
  int erasedOnlyEepromLast = -1;
};

class AvrParallelForm : public DeviceForm {
 public:
  AvrParallelForm(const std::string &formClass, AvrFormSpec spec);
  void SetupDevice() override;

  const AvrDeviceRow &Row() const { return row_; }
  int EepromBase() const { return eepromBase_; }
  // The fuse byte the check boxes ask for, and the lock byte of RadioGroup1.
  uint8_t FuseByte() const;
  uint8_t LockByte() const;
  // The calibration byte the auto's first step reads from each chip into
  // the buffer (its step ticked, its address taken).
  std::vector<KeptBytes> StampKeptBytes() const override;

 protected:
  // The set-up's package step: bitstream and the selected row's pins.
  // False refuses the selection (the message line says why).
  bool ApplyPackage();
  void ShowAdapterPicture(bool plcc, bool t8515);

 private:
  // The English caption of a control: the form's own, else the skeleton's.
  const char *En(const char *control, const char *skeleton) const;
  bool PowerUp();
  bool PowerUpChecked();
  AvrBusDriver Bus() const;
  void ShowRowProgress(int v);
  bool FlashBlocks(int block, const std::function<bool(int, const uint8_t *)> &each);
  // The data EEPROM in blocks of up to 64 bytes, many replies per transfer:
  // `each` gets a block's first address, its bytes and their count, and
  // stops the run with false.
  bool EepromBlocks(const std::function<bool(int, const uint8_t *, int)> &each);
  bool EepromBlocks(int last, const std::function<bool(int, const uint8_t *, int)> &each);
  // The data EEPROM against the buffer's image behind the flash (the
  // verify's failure text and ErrorFlag on a difference).
  bool EepromMatches();
  // The blank check's reads past the flash (wholeChipChecks): every EEPROM
  // byte FFh and the lock bits erased; `fail` shown (ErrorFlag 1) where not.
  bool RestBlank(const std::string &fail);
  // The flash all FFh, then RestBlank, in the session of the caller.
  bool ReadsErased(const std::string &fail);

  void ReadRom();
  void EraseClick();
  void BlankClick();
  void WriteClick();
  void VerifyClick();
  void RdDataClick();
  void WrDataClick();
  void WtFuseClick();
  void ReadFuseClick();
  void SecrityClick();
  void Button2Click();
  void RdCalibrateClick();
  // The whole hexadecimal text of Edit1 as the calibration's buffer
  // address; 0 when it is not one, or lies past the flash.
  uint32_t CalibrationAddress() const;
  void PageWriteFlash();
  // The flash reads as the buffer (in the session: the caller powers up
  // and lets go); false, the verify failure on the message line and the
  // progress at the first differing block, where it does not.
  bool FlashMatches();
  void PageWriteEeprom();
  uint8_t BoxBits(int firstBox, int count) const;
  // Grid32: fuse low (bits 0-7), high, extended and lock (bits 24-31).
  uint32_t ConfigBits() const;
  void AddConfigGrid();
  using FuseCheck = AvrFuseCheck;
  uint8_t UsedBoxBits(int firstBox, int count) const { return AvrUsedBoxBits(*this, firstBox, count); }
  // The read that gives a written fuse or lock byte back (queued).
  using FuseRead = std::function<void(const AvrBusDriver &)>;
  // Compares the reply of the read queued after a fuse or lock write (Fail
  // on a difference); the bytes as written, and `reread`, are kept for the
  // verify, beside those of the other kind (`lock`: the lock write's).
  bool FusesReadBack(const std::vector<FuseCheck> &checks, FuseRead reread, bool lock = false);
  // The kept bytes read again (a power-up for each write kept): true when
  // none are kept or all read as written, else the verify's failure text.
  bool WrittenFusesHeld();
  // The read that gives a kept write's bytes back, and where each sits in
  // its reply.
  struct KeptRead {
    FuseRead reread;
    std::vector<int> replies;
  };
  AvrKeptWrites<KeptRead> kept_;
  void WriteConfigFuses();
  void ReadConfigFuses();
  void WriteFuses3();
  void ReadFuses4();
  void SetBoxBits(int firstBox, int count, uint8_t v);

  AvrFormSpec spec_;
  std::vector<AvrDeviceRow> table_;
  AvrDeviceRow row_;
  int eepromBase_ = 0;
  bool ready_ = false;  // SetupDevice accepted the variant
  // Why SetupDevice refused the selection: every operation fails with it.
  std::string refusal_;
};

// The sockets' contacts of the 40- and 28-pin DIP parts.
inline constexpr uint64_t kDip40Mask = 0xFFFFFFFFFFull;               // pins 1-40
inline constexpr uint64_t kDip28Mask = ContactMask(0xFFFFFFC0, 0x3);  // pins 7-34

// The "Exit" row that heads the parallel forms' tables.
inline AvrDeviceRow Exit() {
  AvrDeviceRow r;
  r.Name = "Exit";
  return r;
}

}  // namespace kiv
