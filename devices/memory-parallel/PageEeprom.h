// The page-write EEPROM forms on "kiv4130.bit": 5 V parallel EEPROMs that
// load a whole page (CmdPageData, one byte a command, CE pulsed while WE is
// held low) and write it in one internal cycle, with the JEDEC software data
// protection (AA/55/A0 to enable, AA/55/80/AA/55/20 to disable, each followed
// by a page rewrite of page 0).
//
// TPageEepromForm is the family's one skeleton; a member is a
// PageEepromTraits record (its table, its controls and texts, and how it
// differs as enums and step lists):
//   TP28cx      (key AT28CX)    "AT28c"             28C256 .. 28C040A, AT28C64B, HN58C65
//   TAt28c256x  (key AT28C256)  "AT28c256/AT28C64B" AT28C64B, 28C256, with blank check
//                                                    and the 12 V chip clear
//   TP2816x     (key P2816)     "P2816-64"          2816A .. 28C256 written a byte at a
//                                                    time (a WE pulse a byte) in 64-byte
//                                                    chunks; erase (12 V on OE) with "era="
// The page-write flash members (5 V flash written a whole sector at a time,
// the same software data protection, a 6-byte software chip erase):
//   TP29cx       (key AT29CX)      "AT29c"        29C256 .. 29C040A
//   TSst29eex    (keys P29EEX, SST29EE)          29EE256 .. 29EE040A
//   TW29cx       (key W29C)        "W29C"         W29C256 .. W29C040, a WE strobe a byte
//   TEmtc29sf00x (key EMTC29SF002) "EMTC29SF002"  each page behind the AA/55/A0 command
// A row's WE pin tells its package: 33 for the 28-pin parts (A14 on socket
// pin 7), 35 for the 32-pin parts (the JEDEC layout of the flash forms).
#pragma once

#include <cstdint>
#include <vector>

#include "devices/common/DeviceRow.h"
#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

namespace page_eeprom {
// The two packages, bottom-aligned in the socket.
inline constexpr Package kDip28 = packages::kDip28;
inline constexpr Package kDip32 = packages::kDip32;
inline constexpr SocketPin kCe = kDip28.Socket(20);     // 26 in both
inline constexpr SocketPin kOe = kDip28.Socket(22);     // 28 in both
inline constexpr SocketPin kGnd = kDip28.Socket(14);    // 20 in both
inline constexpr SocketPin kWe28 = kDip28.Socket(27);   // 33
inline constexpr SocketPin kVcc28 = kDip28.Socket(28);  // 34
inline constexpr SocketPin kWe32 = kDip32.Socket(31);   // 35
inline constexpr SocketPin kVcc32 = kDip32.Socket(32);  // 36

// Hook steps of the members' lists.
enum HookId : int {
  kAddressAtDevice = 1,  // SetAddress of the write's first page
  kFlush,
};
}  // namespace page_eeprom

// Whether SetAddress drives the row's WE pin high after the address (the
// 28-pin layout then ends with pin 33 high, the 32-pin one with pin 35).
enum class PageWeOnAddress : uint8_t { DrivenHigh, LeftAlone };
// The strobe of a protection command cycle: the row's WE pin (CmdWriteStrobe2
// for 33, CmdWriteStrobe for 35), or always pin 33.
enum class PageCycleStrobe : uint8_t { RowWe, Pin33 };
// Which edition's auto run repeats for mass production (the other runs once
// and refuses without a hex window).
enum class PageAuto : uint8_t { RepeatsInChinese, RepeatsInBoth, OnceInBoth };
// How a page is loaded: CmdPageData bytes (CE pulsed while WE is held low),
// a port write, WE strobe and address step a byte, or CmdPageData bytes
// behind the JEDEC byte-program command (AA/55/A0).
enum class PageLoad : uint8_t { PageData, StrobedBytes, JedecPrefixed };
// The command cycles of the protection and erase sequences: each a port
// write and a WE strobe with CE held low, or CmdUnlock5555/CmdUnlock2AAA on
// the 32-pin rows (28-pin rows always use the strobed cycles: the unlock
// commands put A14 on pin 33, their WE).
enum class PageCycles : uint8_t { Strobed, UnlockCommands };
// The Erase button: the 12 V chip clear (CE low, OE at 12 V, a long WE
// pulse), or the protection off and the JEDEC chip erase (AA/55/80/AA/55/10).
enum class PageErase : uint8_t { HighVoltageClear, JedecChipErase };
// The MFG button: none, one without a function, or the signature probe with
// an Exit button (in both editions, or in the English edition only), or the
// JEDEC software product identification with an Exit button in the English
// edition only.
// ExitOnly: the exit button, no MFG (the chips have no identification mode).
enum class PageMfg : uint8_t { None, Inert, ProbeAndExit, ProbeAndExitInEnglish, SoftwareIdInEnglish, ExitOnly };
// Read in the English edition: the ReadButton, or Button2 (ReadButton then
// captioned "ID", without a handler).
enum class PageEnglishRead : uint8_t { ReadButton, Button2 };

// Where socket pin 20 is grounded: at set-up (else the set-up releases the
// socket's supply pins), and by which operations before their VCC step
// ("others": write, verify, protection, byte sum, software ID).
struct PageGround {
  bool atSetup = true;
  bool read = false;
  bool blank = false;
  bool others = false;
};

struct PageEepromTraits {
  const char *formClass;
  const char *caption;
  std::vector<ParallelRow> (*rows)();  // row 0 the placeholder
  int englishRows;                     // rows the English edition's table keeps
  PageWeOnAddress weOnAddress;
  PageCycleStrobe cycleStrobe;
  PageAuto autoRuns;
  PageEnglishRead englishRead;
  bool titleCaption;        // set-up: the caption becomes "0 to %x"
  bool englishVccFixed;     // English edition: 5000 mV whatever "vcc=" says
  bool englishRawRanges;    // English edition: range boxes not page-aligned
  bool blankAndErase;       // Blank and Erase buttons (the 12 V chip clear)
  bool allPinsLowAfterRead; // read and verify end with every pin driver low
  const char *writeCaptionEn;
  const char *unprotectCaptionEn;
  std::vector<const char *> speedItemsEn;
  const char *writeTextEn;
  const char *writeErrorEn;     // the write's read-back failure (English)
  const char *verifyErrorEn;    // the verify's failure (English)
  const char *protectedEn;      // "已加保护!" in English
  const char *unprotectedEn;    // "已解除保护!" in English
  const char *doneEn;           // the auto run's good end in English
  // Step lists, in the order the operations run them.
  StepList writeStart;   // after the power check, before the first page
  StepList sdpRead;      // protection, after CE and OE go low, before the copy is read
  StepList sdpCommands;  // protection, after the write mode, before the command cycles
  std::vector<std::pair<const char *, const char *>> autoBoxes;  // box, caption (Chinese)
  std::vector<const char *> autoBoxesEn;
  std::vector<std::pair<const char *, const char *>> autoSteps;  // box, operation
  // The page-write flash members' differences (the defaults are the
  // EEPROM members').
  PageLoad load = PageLoad::PageData;
  PageCycles cycles = PageCycles::Strobed;
  PageErase erase = PageErase::HighVoltageClear;
  uint32_t readBackEvery = 256;  // the write reads back the page on these boundaries (0: never)
  int setupVppMv = 12000;
  bool vccFixed = false;         // 5000 mV whatever "vcc=" says, both editions
  int vccFloorEnMv = 2500;       // English edition: "vcc=" below it gives 5000 mV
  PageMfg mfg = PageMfg::None;
  const char *mfgCaptionEn = "Read MFG";
  // Rows whose chip gives the maker-code read no way the form's MFG can
  // take: the button is not offered on them.
  std::vector<int> rowsWithoutMfg = {};
  // Rows whose part has no software data protection: their Protect is
  // refused before anything reaches the chip, their Unprotect sends nothing.
  std::vector<int> rowsWithoutSdp = {};
  const char *verifyCaption = "校对";
  const char *verifyText = "校对...";
  const char *verifyTextEn = "Verify...";
  const char *blankCaption = "检查空";
  const char *writeCaption = "写器件";
  const char *readText = "正在读!";
  const char *readTextEn = "Read!";
  const char *readDone = "OK!";
  const char *readDoneEn = "OK!";
  const char *blankOkEn = "空器件";
  const char *blankErrorEn = "%06x:Not a blank chip!%02x";
  const char *verifyOk = "数据正确";
  const char *verifyOkEn = "数据正确";
  int fixedPageWaits = 0;        // 10 ms waits after each page (0: the Speed item + 2)
  bool vccOffBeforeWrite = false;  // the write switches the VCC pin off before it powers the chip
  PageGround ground = {};
  std::vector<const char *> autoUnticked = {};  // boxes of autoBoxes shown unticked
};

class TPageEepromForm : public ClassicParallelForm {
 public:
  explicit TPageEepromForm(const PageEepromTraits &traits);

  void SetupDevice() override;
  int RowCount() const override { return int(rows_.size()); }
  const ParallelRow &RowAt(int index) const override { return rows_[size_t(index)]; }

  void ReadClick() override;
  void BlankClick() override;
  BlankSpec BlankCheck() const override;
  void EraseClick() override;
  void WriteClick() override;
  void VerifyClick() override;
  void ProtectClick();
  void UnprotectClick();
  // The signature probe, or the member's software product identification.
  void MFGClick() override;

  const PageEepromTraits &Traits() const { return traits_; }
  uint32_t PageSize() const { return uint32_t(Row().PageMask) + 1; }
  SocketPin WePin() const { return Row().StrobePin; }

 protected:
  // For a member that builds its own window.
  TPageEepromForm(const PageEepromTraits &traits, RangeStyle ranges);
  // The write's read-back of the chunk at dev: false (with the compare
  // failure) when it differs.
  bool ReadBackChunk(uint32_t dev, uint32_t file, uint32_t count, const char *englishFormat);
  // The write's range: chunks of `chunk` bytes from the starts rounded down
  // to the chunk, up to the range's end.
  RangeAsk WriteAsk(uint32_t chunk) const;
  // The write's range check (RangeAccepted of WriteAsk): false, with the
  // failure, before any supply is switched on.
  bool StartsInside(uint32_t chunk);
  bool RangeReady() override;
  // Loads one page at dev from DataBuffer + file, as the member loads it.
  void LoadPage(uint32_t dev, uint32_t file, uint32_t page);

 private:
  // One command cycle of the protection sequences: address, byte, strobe.
  void WriteCycle(uint32_t address, uint8_t data);
  // One JEDEC command cycle as the member sends them (PageCycles).
  void CommandCycle(uint32_t address, uint8_t data);
  // The strobe of a command cycle or strobed byte: CmdWriteStrobe2 (pin 33)
  // or CmdWriteStrobe (pin 35).
  uint8_t StrobeCommand() const;
  void JedecChipErase();
  // AA@5555 55@2AAA code@5555 with CE low and OE high, then 20 ms.
  void SoftwareIdCommand(uint8_t code);
  // The protection sequences: save the first 1 KB, the command cycles, then
  // page 0 written back whole from the copy; then the check that the chip
  // took the protection (ProtectionTaken).
  void Protection(bool enable);
  // The page's bytes from `bytes`, a WE strobe and an address step each,
  // from the address last set.
  void StrobePage(const uint8_t *bytes);
  // A plain load of page 0 (no command before it), the write time, and a
  // read of the page: true when it holds `expect`.
  bool PlainPageZero(const uint8_t *load, const uint8_t *expect);
  // Whether the chip behaves as protected (enable) or unprotected, by the
  // effect of a plain write of page 0 with its first byte changed; page 0
  // holds the copy again after it.
  bool ProtectionTaken(bool enable, const uint8_t *copy);
  bool RunPageSteps(const StepList &steps, uint32_t device = 0);

  const PageEepromTraits &traits_;
  std::vector<ParallelRow> rows_;
};

class TP28cx : public TPageEepromForm {
 public:
  TP28cx();
  static std::vector<ParallelRow> DeviceTable();  // of the running edition
};

class TAt28c256x : public TPageEepromForm {
 public:
  TAt28c256x();
  static std::vector<ParallelRow> DeviceTable();
};

// The byte-write member: a chunk of 64 bytes, one WE pulse and the chosen
// delay a byte; every chunk on a 1 KB boundary read back.
class TP2816x : public TPageEepromForm {
 public:
  TP2816x();
  static std::vector<ParallelRow> DeviceTable();
  // The line check: "era=" turns the chip clear on (1) or off (0), on a row
  // whose parts have one; any other value, or 1 on the AT28C17's row, is
  // refused.
  static std::string LineFault(int variant, const std::string &params);
  void SetupDevice() override;
  void ReadClick() override;
  void BlankClick() override;
  void VerifyClick() override;
  void WriteClick() override;
  void EraseClick() override;
  void OnClose() override { CloseEpromForm(); }
  // The write's range check: the range boxes' span, as the write takes it.
  bool RangeReady() override;

 protected:
  // Every operation ends with the data lines released, the VCC pin low and
  // the ground let go, as set-up leaves the socket: the next operation's
  // address lines (A13 is the VCC pin of a 24-pin part, pin 34 that of a
  // 28-pin part) then power no chip against driven data lines.
  void EndOperationPower() override;

 private:
  void WriteByte(uint8_t b, int delayMs);
  void Write();
  void Erase();
  // The socket as set-up leaves it (see EndOperationPower); also after each
  // step of the auto run.
  void Park();
};

// The page-write flash members.
class TP29cx : public TPageEepromForm {
 public:
  TP29cx();
  static std::vector<ParallelRow> DeviceTable();
};
class TSst29eex : public TPageEepromForm {
 public:
  TSst29eex();
  static std::vector<ParallelRow> DeviceTable();
};
class TW29cx : public TPageEepromForm {
 public:
  TW29cx();
  static std::vector<ParallelRow> DeviceTable();
};
class TEmtc29sf00x : public TPageEepromForm {
 public:
  TEmtc29sf00x();
  static std::vector<ParallelRow> DeviceTable();
};

// TP29c256 (key AT29C256): the 29C256 alone, with the 12 V chip erase
// (CE low, OE at 12 V, WE held low for 20 ms) and no protection buttons.
class TP29c256 : public TPageEepromForm {
 public:
  TP29c256();
  static std::vector<ParallelRow> DeviceTable();
  void EraseClick() override;
};

// TX28cx1 (key X28C): the Xicor EEPROMs.  Read, blank check, verify and the
// byte sum move 1 KB blocks; a page write waits (Speed + 1) x 100 ms and
// reads every page back; Erase stays disabled.
class TX28cx1 : public TPageEepromForm {
 public:
  TX28cx1();
  static std::vector<ParallelRow> DeviceTable();
  void SetupDevice() override;
  void BlankClick() override;
  void WriteClick() override;
  void SumClick();
};

extern TP29cx *P29cx;
extern TP29c256 *P29c256;
extern TX28cx1 *X28cx1;
extern TSst29eex *Sst29eex;
extern TW29cx *W29cx;
extern TEmtc29sf00x *Emtc29sf00x;
extern TP28cx *P28cx;
extern TAt28c256x *At28c256x;
extern TP2816x *P2816x;

}  // namespace kiv
