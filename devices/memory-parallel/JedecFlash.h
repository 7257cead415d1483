// The JEDEC flash forms: 5 V byte-wide flash memories that take the JEDEC
// command set (unlock cycles AA at 5555h and 55 at 2AAAh before every
// command, chip erase AA/55/80/AA/55/10, byte program AA/55/A0 + byte), in
// the 32-pin layout of the classic socket (GND 20, VCC 36, CE 26, OE 28,
// WE 35, chip pin n on socket pin n + 4).
//
// TJedecFlashForm is the family's one skeleton: range boxes parsed when left,
// 1 KB block reads through "kiv4130.bit", the JEDEC erase and program, and
// the 12 V protection and identification sequences.  A member is a
// JedecFormTraits record: its table, what its window shows, and how it
// differs as data (enums and step lists, never a flag tested in the
// handlers):
//   TP29fxxx     (key P29F)       "AM29F"
//   TAMD29f040x  (key AMD29f040)  "AMD 29F010/020/040"
//   TMx29fxxx1   (key MX29F)      "Mx29F010/040/001/004"
//   Tv29c51004x  (key V29C51004)  "MOSEL VITELIC "
//   Tsst29xf1    (key SST29XF)    "AM29F", with a write speed choice
//   TAt49fx      (key AT49F)      "ATMEL/WINBOND49f010/020"
// The 12 V sequences of every member (the "upr=" unprotects, protect, the
// MX29F and V29C51004 unprotect/protect) are step lists in namespace jedec.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "devices/common/DeviceRow.h"
#include "devices/memory-parallel/ClassicParallel.h"

namespace kiv {

// One device variant of a JEDEC flash form: the classic row, of which these
// forms read LastAddress, AddressMask, VccPin (36), VppPin (the erase VPP
// pin: 5 on the boot-block rows, else 0), the contact masks and Name.
using TSectorFlashRow = ParallelRow;

constexpr int kSectorFlashRows = 20;  // row 0 "???" plus the variants, the rest empty
using TSectorFlashTable = std::array<TSectorFlashRow, kSectorFlashRows>;

// The device tables (JedecFlash_devices.cpp).
const TSectorFlashTable &P29fxxxTable();
const TSectorFlashTable &Amd29f040Table();
const TSectorFlashTable &Mx29fTable();
const TSectorFlashTable &V29c51004Table();
const TSectorFlashTable &Sst29xfTable();  // TSst29xfRow: Millivolts is the row's VCC
const TSectorFlashTable &At49fTable();

namespace jedec {

// The 32-pin package in the socket, and its pins the handlers name.
inline constexpr Package kPkg = packages::kDip32;
inline constexpr SocketPin kPin1 = kPkg.Socket(1);   // A18 / RESET# / VPP of the boot-block parts
inline constexpr SocketPin kA6 = kPkg.Socket(6);
inline constexpr SocketPin kGnd = kPkg.Socket(16);
inline constexpr SocketPin kCe = kPkg.Socket(22);
inline constexpr SocketPin kOe = kPkg.Socket(24);
inline constexpr SocketPin kA9 = kPkg.Socket(26);
inline constexpr SocketPin kWe = kPkg.Socket(31);
inline constexpr SocketPin kVcc = kPkg.Socket(32);

// The family's hook steps (step::Hook values).
enum HookId : int {
  kPowerChip = 1,    // VCC on the row's pin, the data lines released first
  kFlush,            // the queued commands go out
  kReleaseData,      // the data lines let go (read mode at address 0)
  kAllPinsLow,       // every pin driver low
  kVppOfRow,         // VPP onto the row's erase VPP pin (0: none)
  kVppPin1WithTmp5,  // VPP onto socket pin 5 when the device line says "tmp=5"
  kVppPinFromTmp,    // VPP onto the socket pin the device line's "tmp=" names (0: none)
  kData = 0x100,     // + byte: the byte on the data lines (output port 2)
};
constexpr Step Data(uint8_t b) { return step::Hook(kData + b); }

// 12 V sequences.
extern const StepList kUnprotectP0;    // TP29fxxx "upr=" 0: 12 V on A9, CE pulse
extern const StepList kUnprotectP1;    // TP29fxxx "upr=" 1: 12 V on OE and WE
extern const StepList kUnprotectA1;    // TAMD29f040x "upr=" 1
extern const StepList kUnprotectA2;    // TAMD29f040x "upr=" 2: 12 V on A9, CE pulse
extern const StepList kUnprotectA3;    // TAMD29f040x "upr=" 3: 12 V on A9, OE, CE, WE pulse
extern const StepList kProtectA1;      // TAMD29f040x protect: 12 V on A9 and OE, WE pulse
extern const StepList kIdByA9;         // 12 V on A9, the chip's codes on the bus
extern const StepList kUnprotectMU;    // TMx29fxxx1 unprotect
extern const StepList kProtectVP;      // Tv29c51004x boot-block protect
extern const StepList kUnprotectVU;    // Tv29c51004x boot-block unprotect

// The sequence a "upr=" value selects (kAnyUpr: whatever the line says).
inline constexpr int kAnyUpr = -1;
struct UprSequence {
  int upr;
  const StepList *steps;
};

// A 12 V operation of a member (unprotect, protect): the sequence of the
// stored "upr=" value (none matching: only the closing steps), then the
// closing steps and text.
struct ProtectOp {
  std::span<const UprSequence> sequences;
  const char *startText;         // nullptr: the message line keeps its text
  const StepList *closing;
  const char *endTextZh;         // nullptr: no end text
  const char *endTextEn;
  // What the sectors' protection codes must read after it (the autoselect
  // code at a sector's address + 2, A9 at 12 V): ProtectRead.
  enum class Reads : uint8_t { Nothing, FirstSectorProtected, NoSectorProtected };
  Reads reads = Reads::Nothing;
};

}  // namespace jedec

// What set-up shows: "0 to %x" and Edit7 with the title, or the end address only.
enum class JedecTitle : uint8_t { CaptionAndTypeBox, EndAddressOnly, RowNameCaption };
// Where VCC comes from: 5000 mV, or "vcc=" when above 0.
enum class JedecVcc : uint8_t {
  Fixed5V,
  FromLine,          // "vcc=" when above 0
  FromLineAbove1800, // "vcc=" when at least 1800 mV, else 5000
  FromRow,           // the row's supply (Millivolts)
};
// How the ID button works: the selection dialog's signature probe into
// Edit4, or 12 V on A9 and the three codes on the message line.
// The ID button: the selection dialog's signature probe into Edit4, the same
// probe with its three codes (maker, device, A1 high) on the message line, or
// the form's own 12 V read.
enum class JedecId : uint8_t { SignatureProbe, ProbeCodesMessage, HighVoltageOnA9 };
// What an erase runs first.
enum class JedecEraseStart : uint8_t { Direct, UnprotectFirst };
// Whether the protection buttons follow "upr=" (enabled when not 0).
enum class JedecUprButtons : uint8_t { AlwaysOn, EnabledByUpr };
// Which edition's auto run repeats for mass production; the other edition
// runs once and refuses without a hex window.
enum class JedecAuto : uint8_t {
  RepeatsInChinese,  // English: one run, needs a hex window
  RepeatsInBoth,     // Chinese: needs a hex window
  OnceNeedsFileInEnglish,  // one run in both; the English one needs a hex window
  OnceNeedsFile,           // one run in both, each needing a hex window
};

// How long the erase waits before its confirmation: a fixed count of 100 ms
// waits, or "era=" seconds (10 when absent).
enum class JedecEraseTime : uint8_t { Fixed, EraSeconds };
// The erase wait of an EraSeconds form whose line gives no "era=".
constexpr int kJedecDefaultEraSeconds = 10;
// What each programmed byte waits after its strobe: `count` commands `op`
// (CmdNop 10 us, CmdWaitShort 10 us); a count of kBySpeed takes 1 + 2 x (the
// speed choice + 1) CmdNops.
struct JedecByteDelay {
  static constexpr int kBySpeed = -1;
  uint8_t op;
  int count;
};

// What a member makes of the line's "tmp=": nothing, VPP onto chip pin 1
// when it is 5, or VPP onto the socket pin it names.
enum class JedecTmp : uint8_t { Unread, Pin1WhenFive, Pin };

// Which editions show a button (the exit button CancelBtn, the ID button MFG).
enum class JedecShown : uint8_t { None, Both, EnglishOnly };

// What differs between the members.
struct JedecFormTraits {
  const char *formClass;
  const char *caption;
  const TSectorFlashTable *table;
  // The window.
  bool typeBox;        // Edit7
  JedecShown exitButton;  // CancelBtn
  bool protectButton;  // "加保护", named by protectName
  const char *protectName = "Button2";
  JedecAuto autoRuns;
  // The operations.
  JedecTitle title;
  JedecVcc vcc;
  JedecId id;
  JedecEraseStart eraseStart;
  JedecUprButtons uprButtons;
  const char *verifyEnglishFormat;
  // Supply steps, in the order the operations run them.
  const StepList *powerReset;   // before PowerReset's own steps
  const StepList *eraseSupply;  // after VCC is on, before the power check
  const StepList *eraseSetup;   // after the power check, before the write mode
  const StepList *eraseEnd;     // after the erase's "OK"
  const StepList *writeSupply;  // with CE low and OE high, before the blocks
  const StepList *writeEnd;     // after the write's "OK!", before OE and CE low
  jedec::ProtectOp unprotect;
  jedec::ProtectOp protect;     // Button2 (when there is one)
  // The later members' differences; the defaults are the first two members'.
  int setupVppMv = 12000;
  bool resetSocketAtSetup = false;  // set-up releases the socket's supplies (then VPP and GND again)
  bool cePulseBeforeReads = false;  // read, blank check, verify: pin 35 high and a CE pulse first
  bool groundReads = true;          // read, blank check, verify: GND pin 20 selected before VCC
  bool groundWrite = false;         // the write: GND pin 20 selected before VCC
  JedecEraseTime eraseTime = JedecEraseTime::Fixed;
  JedecTmp tmp = JedecTmp::Unread;
  int eraseWaits = 30;                 // 100 ms waits of a fixed erase
  const char *eraseCountText = nullptr;  // "擦除... %d" per wait (nullptr: progress only)
  JedecByteDelay byteDelay = {0x00, 3};
  JedecShown idButton = JedecShown::Both;  // MFG
  bool unprotectButton = true;
  bool speedChoice = false;           // RadioGroup1 "写速度": 快, 正常, 慢
  const char *blankCaption = nullptr; // nullptr: "检查空"
  const char *verifyCaption = nullptr;  // nullptr: "校对"
  const char *writeCaption = nullptr;   // nullptr: "写器件"
  bool eraseBlankTicked = true;       // CheckBox1 and CheckBox2 at creation
  const char *autoUnprotectBox = nullptr;  // CheckBox5, run first (nullptr: none)
  const char *autoProtectBox = nullptr;    // CheckBox6, run last (nullptr: none)
  // The auto boxes' captions (nullptr: "先擦除", and the write caption).
  const char *autoEraseBox = nullptr;
  const char *autoWriteBox = nullptr;
  // Message-line texts: Chinese, English (nullptr: the family's own).
  const char *readText = nullptr;        // "读..." / "Read..."
  const char *readTextEnglish = nullptr;
  const char *readDoneText = "OK!";      // both editions
  const char *blankText = nullptr;       // "检查空..." / "Blank..."
  const char *blankOkText = "OK";        // both editions
  const char *verifyText = nullptr;      // "校对..." / "Verify..."
  const char *verifyOkText = "正确";     // Chinese; English "OK"
  const char *writeTextEnglish = "Programing...";
  const char *autoDoneEnglish = nullptr;  // nullptr: "All right"
  // The erase's power step (nullptr: PowerReset).
  const StepList *erasePower = nullptr;
  // The message once the supply check passed, before the erase cycles
  // (nullptr: none): Chinese, English.
  const char *eraseRunText = nullptr;
  const char *eraseRunTextEnglish = nullptr;
};

class TJedecFlashForm : public ClassicParallelForm {
 public:
  explicit TJedecFlashForm(const JedecFormTraits &traits);

  void SetupDevice() override;
  int RowCount() const override { return kSectorFlashRows; }
  const ParallelRow &RowAt(int index) const override { return (*traits_.table)[size_t(index)]; }

  // Operation handlers (published names of the forms).
  void ReadClick() override;
  void BlankClick() override;
  void EraseClick() override;
  void WriteClick() override;
  void VerifyClick() override;
  void MFGClick() override;
  void UnProtectChipClick();
  void Button2Click();  // protect

  uint64_t Mask() const { return Row().ContactMask(); }

  // Supplies and pin drivers to a known state before an erase.
  void PowerReset();
  // Every operation ends with the VCC pin's driver low before the supplies
  // go off: a driver left high there would put 5 V on a 3.3 V chip once VCC
  // is switched off.
  void EndOperationPower() override;

  // Runs a step list with the family's address set-up, power check and
  // hooks; false when its power check failed.
  bool RunJedecSteps(const StepList &steps);

 protected:
  // The write's and verify's range: the boxes' span, where a length box of
  // 0 covers nothing (the write programs whole blocks while their count
  // stays below the length: a length of 0 wrote nothing and ended "OK!").
  Span DataSpan() const;
  bool RangeReady() override { return SpanFits(DataSpan()); }

  const JedecFormTraits &traits_;
  int upr_ = 0;

 private:
  // Confirms a finished erase: waits while the chip's toggle bit runs, then
  // reads the chip back; false (with the message and ErrorFlag) when it is
  // not erased.
  bool ConfirmErase();
  bool RunHook(int id);
  void RunProtectOp(const jedec::ProtectOp &op);
  bool ProtectionHolds(jedec::ProtectOp::Reads reads);
};

// The device-line keys a member reads ("tmp=", "era=") against the windows
// of the line's row (ParallelRow::VidPin, EraseMaxSeconds): "" when the
// row's parts take them, else the reason.  Checked before anything is
// powered: "tmp=" 5 put 12 V on the AT49F040's A18 and the erase ended
// "OK", "era=" 26000 held the chip powered for seven hours.
std::string JedecKeyFault(const JedecFormTraits &traits, int variant, const std::string &params);

class TP29fxxx : public TJedecFlashForm {
 public:
  TP29fxxx();
  // The line check: "" when the line's "upr=" names one of the unprotect
  // sequences (or is absent), else the reason.
  static std::string LineFault(int variant, const std::string &params);
};

class TAMD29f040x : public TJedecFlashForm {
 public:
  TAMD29f040x();
  // As TP29fxxx::LineFault (0, or absent, keeps the 12 V buttons disabled).
  static std::string LineFault(int variant, const std::string &params);
};

class TMx29fxxx1 : public TJedecFlashForm {
 public:
  TMx29fxxx1();
};

class Tv29c51004x : public TJedecFlashForm {
 public:
  Tv29c51004x();
};

class Tsst29xf1 : public TJedecFlashForm {
 public:
  Tsst29xf1();
};

class TAt49fx : public TJedecFlashForm {
 public:
  TAt49fx();
  // The line check: JedecKeyFault ("tmp=" names the pin of the row's parts
  // that take VID, "era=" within their longest chip erase).
  static std::string LineFault(int variant, const std::string &params);
};

extern TP29fxxx *P29fxxx;
extern TAMD29f040x *AMD29f040x;
extern TMx29fxxx1 *Mx29fxxx1;
extern Tv29c51004x *v29c51004x;
extern Tsst29xf1 *sst29xf1;
extern TAt49fx *At49fx;

// Registers both form classes with the dispatcher.
void RegisterJedecFlashForms();

}  // namespace kiv
