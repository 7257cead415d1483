// The 8051 device-form frame: what the parallel-mode 8051 forms share, as
// blocks a form picks from (not one template: the order of contact check,
// power-up, signature and checks differs from form to form).
//
//   * the socket globals (SocketGndPin ... ContactMaskHigh) and the package
//     rule that writes them ("*P44"/"*Q44" in the device title: PLCC44);
//   * the device row T51Row and the table access with the variant check;
//   * SetAddress / NextAddress with the form's own high address pins;
//   * the 256-byte block loop of read, blank check and verify, and the byte
//     loop of the write;
//   * CheckSignature with its variations (order of the tests, two or three
//     bytes, the 0xFF test on one or both bytes);
//   * the auto sequence over the form's check boxes with the socket globals'
//     reference pin and mask;
//   * the frame's texts in both editions.
//
// A form derives from Mcu8051Form, gives its table, its address pins and its
// bitstreams, builds its controls and writes its handlers from these blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "platform/Edition.h"

namespace kiv {

// Pin levels in the forms' pin lists ({pin, H}, {pin, L}).
inline constexpr bool H = true, L = false;

// The 20-pin parts (AT89Cx051, 97C1051/2051) in the classic design's 20-pin
// use: their ground, supply, RST/VPP, XTAL1 and PROG socket pins.
namespace pins2051 {
inline constexpr int kGnd = 20, kVcc = 30, kRstVpp = 11, kXtal1 = 15, kProg = 16;
}  // namespace pins2051

// ---- Socket globals (rewritten by every 8051 form's SetupDevice) ----------

extern int SocketGndPin;
extern int SocketVccPin;
extern int SocketVppPin;
extern uint32_t ContactMaskLow;   // bit n-1: socket pin n (1..32)
extern uint32_t ContactMaskHigh;  // bit n-33: socket pin n (33..64)
uint64_t SocketContactMask();

enum class Package8051 { Dip40, Plcc44 };

// "*P44" or "*Q44" anywhere in the title: the chip sits in the PLCC44 (or
// QFP44) adapter.
Package8051 PackageOfTitle(const std::string &title);
// Writes the five socket globals for a package.
void WriteSocketGlobals(Package8051 package);

// The bitstreams of a form by package.
struct Bitstreams8051 {
  const char *dip40 = "kiv4130.bit";
  const char *plcc44 = "kiv4130at51plcc44.bit";
};

// ---- The device row -------------------------------------------------------

struct T51Row {
  std::string Label;                   // "1: AT89C51" (the variant's number and chip)
  std::array<uint8_t, 4> Codes{};      // form-specific codes
  int32_t LastAddress = 0;             // last code address (size - 1)
  bool Otp = false;                    // one-time-programmable: no erase
  // Form-specific further fields.
  int32_t AttrOffPin = 0;              // SysPinAttrOff pin of PrepareChip
  int32_t AttrOnPin = 0;               // SysPinAttrOn pin of PrepareChip
  bool ClockOption = false;            // the row offers the 6/12-clock bit
  bool ConfigRead = false;             // the part gives a read of its security bits
  // The part's own last code address where the row uses less of it (an
  // 8 KB use of a 10 KB part): the chip erase clears the whole part, and
  // the blank check reads it whole (-1: LastAddress).
  int32_t ChipLast = -1;
};

// A row of the common kind: label, last address, OTP flag.
T51Row MakeRow(const char *label, int32_t lastAddress, bool otp = false);

// ---- Texts of the frame ---------------------------------------------------

struct Frame8051Texts {
  static std::string NotConnected() { return "通讯失败!"; }
  static std::string Reading() { return T("读...", "Read..."); }
  static std::string Erasing() { return T("擦除...", "Erase..."); }
  static std::string Blanking() { return T("检查空...", "Blank..."); }
  static std::string NotBlank() { return T("不空!", "Not a blank device!"); }
  static std::string Verifying() { return T("校对...", "Verify..."); }
  static std::string Writing() { return T("正在写...", "Programming..."); }
  static std::string Locking() { return T("加密...", "Security..."); }
  static std::string Probing() { return T("探测厂家和型号的代码...", "MFG..."); }
  static std::string ProbeResult() { return T("探测厂家和型号的代码 = %02x,%02x,%02x", "MFG = %02x,%02x,%02x"); }
  static std::string LockedQuestion() { return "可能已经加了密，\n继续吗?"; }
  static std::string TypeQuestion() { return T("型号不对，继续吗?", "Typr Error!\nContinue?"); }
  static std::string Done() { return T("正常结束", "Achieved!"); }
};

// The end texts of the block loop.
struct BlockTexts8051 {
  std::string ok = "OK";
  std::string blankOk = "Blank OK";
  std::string notBlank = Frame8051Texts::NotBlank();
  // A difference: the address, the file's byte and the chip's (a text
  // without conversions names none of them).
  const char *verifyEnglishFormat = "%04x:Error at (File=%02x,Device=%02x)";
  const char *verifyChineseFormat = "%04x:出错! (文件=%02x,器件=%02x)";
};

// ---- The signature check --------------------------------------------------

struct SignaturePolicy {
  int bytes = 2;                 // 2: "R=(%02x,%02x)  S=(...)"; 3: three bytes
  bool matchFirst = false;       // test the match before the 0xFF test
  bool ffBothBytes = true;       // the 0xFF test looks at ReadId[0] and [1]
  // A further reading the form takes as a match (tested with the match).
  std::function<bool()> alsoMatches;
  std::string lockedQuestion = Frame8051Texts::LockedQuestion();
  std::string typeQuestion = Frame8051Texts::TypeQuestion();
};

// ---- The frame ------------------------------------------------------------

class Mcu8051Form : public DeviceForm {
 public:
  explicit Mcu8051Form(std::string formClass);
  // The socket's contact check with the line's reference pin and mask.
  bool SocketContactsOk() { return ContactOk(SocketGndPin, SocketContactMask()); }

  // The form's table (row 0 the placeholder) and the selected row; the
  // placeholder stands in while the variant names no row (set-up refuses it).
  virtual const std::vector<T51Row> &Table() const = 0;
  const T51Row &Row() const;
  // The last address a blank check reads: the whole part's code.
  int64_t BlankLast() const { return std::max<int64_t>(Row().LastAddress, Row().ChipLast); }
  bool VariantValid() const;

  // Why the selected line leaves the form nothing to run (empty: nothing):
  // the selection's variant is no row of the table (a line the dispatcher
  // refused, leaving this form on screen), or the frame's set-up refused the
  // line (a package the programmer has no socket for).  Forms with further
  // line values of their own refuse them in their handlers too.
  std::string LineRefusal() const;
  // The selected line's further values the form cannot run (a size past
  // its addressing, a missing parameter): "" when none.  Asked at every
  // operation, so a line refused by the dispatcher, whose set-up never ran,
  // is refused too.
  virtual std::string LineValueFault() const { return {}; }
  // True after failing the operation with LineRefusal's text.
  bool LineRefused();
  // Every operation button of an 8051 form refuses while LineRefusal says so:
  // a table indexed by a refused variant, or a placeholder row, drives no chip.
  // A write that ends without an error is read back by the form's verify
  // operation (WriteTaken).
  Control &AddOperation(const std::string &button, const std::string &caption, std::function<void()> handler,
                        const std::string &group = "");

  // Address bits 8 upward, one DIP40 pin each (21..26 and the form's A14/A15).
  const std::vector<uint8_t> &AddressPins() const { return addressPins_; }
  void SetAddressPins(std::vector<uint8_t> pins) { addressPins_ = std::move(pins); }
  // Pins driven high whatever the address (the RC2 form's pin 15).
  void SetAddressPinsHeld(std::vector<uint8_t> pins) { heldHigh_ = std::move(pins); }

  // SetAddress: the low byte on port 0, the high bits on the address pins.
  void SetAddress(uint32_t a);
  // NextAddress: the low byte + 1 (wrapping within 8 bits) on port 0.
  void NextAddress();
  uint8_t LowAddress() const { return lowAddress_; }

  // ShowProgress over 0..the row's last address (or `max`).
  void ShowRowProgress(int value, int max = -1);

  // Queued pin levels: {pin, high} in order.
  static void Pins(std::initializer_list<std::pair<int, bool>> levels);

  // Set-up steps 1 to 7 of the frame: ResetPins, the table (the form fills
  // it before), the variant check, the package rule (bitstream and socket
  // globals; a PLCC44 title on a programmer without the 48-pin socket is
  // refused), the type box, the connection text, FileNew, the end address.
  // False when the set-up was refused (message line says why).  The 20-pin
  // forms, and the forms with supply pins and masks of their own, leave the
  // 40-pin forms' socket globals as they are (GndOnly: SocketGndPin := 20
  // alone; Untouched), since another 8051 form still open works with them.
  enum class SocketGlobals { Package, GndOnly, Untouched };
  bool SetupFrame(const Bitstreams8051 &bits, bool plcc44Allowed = true,
                  SocketGlobals globals = SocketGlobals::Package);
  Package8051 Package() const { return package_; }

  // The block loop of read, blank check and verify, after the form's read
  // mode is set: blocks a = 0, 256, ... while a < the row's last address and
  // a <= EndAddress (a blank check: every block), fetched in batches; ends
  // with the VPP and VCC pins off and the frame's messages.  A read stores
  // nothing past EndAddress; verify compares up to EndAddress.  Returns
  // false on a difference.
  enum class BlockCheck { Read, Blank, Verify };
  bool BlockLoop(BlockCheck check, const BlockTexts8051 &texts = BlockTexts8051());

  // How a batched block read reaches the chip's blocks.
  enum class BlockStep {
    Addressed,  // `address` sends each block's address; no block starts at
                // or past `limit`, nor past `end`
    Counter,    // the chip's own counter steps from `from` (the byte hook
                // clocks it): no address goes out, and the blocks run up to
                // `lastByte` whatever `end`
  };
  // A batched block read: each block addressed (or not, by `step`), then
  // either a 256-byte reply that reads the block itself (`byte` empty) or 64
  // times `byte` (the commands that put one chip byte into the pending reply
  // and step the chip to the next) and a 64-byte reply; `perBatch` replies
  // to an IN transfer, the batch flushed every `perPiece` blocks (0: whole).
  // Bytes past `lastByte` are neither stored nor compared; a read stores
  // nothing past `end` and verify compares up to it; a blank check reads
  // every block up to `limit` whatever `end`.
  struct BlockRead {
    int64_t from = 0, limit = 0, lastByte = -1, end = 0;
    BlockStep step = BlockStep::Addressed;
    int perBatch = 16;
    int perPiece = 0;
    std::function<void(int64_t a)> address = nullptr;
    std::function<void(int64_t at)> byte = nullptr;
    std::function<void()> close = nullptr;  // after a block's bytes, before its reply
  };
  // The one loop of every block read: the batches, the progress at each
  // batch (up to the progress end), and CheckFetched's rules on a fault.
  bool ReadBlocks(BlockCheck check, const BlockRead &read, const BlockTexts8051 &texts = BlockTexts8051());

  // 256-byte blocks at SetAddress: from `from` while below `limit` and not
  // above `end`, sixteen to an IN transfer (4 KB, 33 ms of programmer time).
  static constexpr int kBlocksPerBatch = 16;
  bool ScanBlocks(BlockCheck check, int64_t from, int64_t limit, int64_t lastByte, int64_t end,
                  const BlockTexts8051 &texts = BlockTexts8051());
  // 64-byte blocks at SetAddress: each byte put into the reply by `sample`
  // and followed by NextAddress; kBlocks64PerBatch replies to an IN transfer.
  static constexpr int kBlocks64PerBatch = 32;
  BlockRead Port0Blocks64(int64_t from, int64_t limit, int64_t lastByte, int64_t end, std::function<void()> sample);
  // The chips read through a counter or a strobe, a byte at a time: bytes
  // from..lastByte as 64-byte replies, sixteen to an IN transfer, where
  // `queueByte` queues the read of one byte and steps the chip to the next;
  // checked against EndAddress.
  static BlockRead CounterBlocks64(int64_t from, int64_t lastByte, std::function<void()> queueByte);
  // The check of bytes already fetched: `count` bytes from address `first`;
  // bytes beyond `lastByte` are neither stored nor compared.  On a fault:
  // the message, ErrorFlag, the progress at the address, VPP and VCC pins
  // off, false.
  bool CheckFetched(BlockCheck check, int64_t first, const uint8_t *bytes, int64_t count, int64_t lastByte,
                    int64_t end, const BlockTexts8051 &texts = BlockTexts8051());
  // Command-byte modes (the parts driven through a command register): P2.7
  // high, the command on P0, a low pulse on P2.6.  The read form ends with
  // P2.7 low and P0 an input, kept in one packet so that the chip's outputs
  // never meet the programmer's.
  static void LatchCommand(uint8_t command);
  static void LatchReadCommand(uint8_t command);
  // The multiplexed bus of the parts that latch the low address byte from
  // the data port: A8 upward on `highPins` (pin commands), the low byte by
  // CmdDataOut, latched by a high pulse on `latchPin`.
  static void LatchedAddress(uint32_t a, const std::vector<uint8_t> &highPins, uint8_t latchPin = 8);
  // One byte read on that bus into the pending reply: the low byte latched,
  // the data port an input, `enablePin` low around CmdDataIn.
  static void LatchedReadByte(uint8_t low, uint8_t latchPin = 8, uint8_t enablePin = 25);
  // The 64-byte read of the parts whose outputs a strobe pin enables: one
  // chip byte into the pending reply (strobe low, CmdDataIn, strobe high).
  static void LatchDataByte(uint8_t strobePin = 28);
  // Blocks a = 0, 64, ... while a < the row's last address and a <=
  // EndAddress: SetAddress(a), 64 times LatchDataByte and NextAddress, a
  // 64-byte reply; kReplies64PerBatch replies to an IN transfer, flushed in
  // pieces of kBlocksPerPiece (the replies of a piece leave while the next
  // one streams in: a transfer's packets hold the bus until its last one).
  // Checked as ScanBlocks does; then EndBlocks.
  static constexpr int kReplies64PerBatch = 64;
  static constexpr int kBlocksPerPiece = 8;
  bool ScanStrobed64(BlockCheck check, const BlockTexts8051 &texts = BlockTexts8051(), uint8_t strobePin = 28);
  // The read-back of an erase: `blank` is the form's own check of every
  // area the erase clears over the whole device (its blank check, or the
  // effect the datasheet gives where the part has no read), run after the
  // erase's supplies are off.  A chip that still holds something fails the
  // erase ("擦除失败!" and what the check found), with ErrorFlag set and the
  // supplies off; true when the check passed (its end text is the caller's
  // to replace).
  bool EraseTaken(const std::function<void()> &blank);
  // The read-back of a write: `verify` is the form's own compare of the
  // buffer with the chip over the span the write programmed (its verify:
  // every byte up to the row's end and EndAddress, every area the write
  // reached), run after the write's supplies are off.  A chip that does not
  // hold it (a lock that forbids programming, a cell that did not take)
  // fails the write ("写入失败! " and the difference the compare found),
  // with ErrorFlag set and the supplies off; on a match the write's own end
  // text stands.  Every write operation of the frame runs it (AddOperation),
  // the button and the auto's step alike.
  bool WriteTaken(const std::function<void()> &verify);
  // The compare WriteTaken runs after every write (none set: the form's
  // verify operation); a form whose verify also compares what its write
  // does not program (a setting its own step writes) names its code compare.
  void SetWriteReadBack(std::function<void()> compare) { writeReadBack_ = std::move(compare); }
  // The loop's end: progress, VPP and VCC pins off, the end text.
  void EndBlocks(BlockCheck check, int progressEnd, const BlockTexts8051 &texts = BlockTexts8051());
  // The progress bar's end for forms whose buffer runs past the row's last
  // address (-1: the row's last address).
  void SetProgressEnd(int max) { progressMax_ = max; }
  // An area walk: the buffer in areas, each with the commands that reach it
  // first (LDROM select, SST block select) and the range it covers:
  // blocks from `from` while below `limit`, bytes up to `lastByte`.  The
  // block reads, the byte write and the checks run area by area, all
  // bounded by EndAddress.
  struct Area8051 {
    int64_t from = 0, limit = 0, lastByte = -1;
    std::function<void()> enter;
  };
  // One area's blocks through the form's own reads (nullptr: ScanBlocks).
  using AreaScan = std::function<bool(BlockCheck, const Area8051 &, int64_t end)>;
  bool WalkAreas(BlockCheck check, const std::vector<Area8051> &areas, int progressEnd,
                 const BlockTexts8051 &texts = BlockTexts8051(), const AreaScan &scan = nullptr);
  // The byte write over areas: each area's enter commands, then its bytes
  // up to lastByte and EndAddress, a flush, the progress and SetAddress at
  // each 256-byte boundary; then the VPP and VCC pins off and okText.
  void WriteAreas(const std::vector<Area8051> &areas, const std::function<void(uint8_t)> &programByte,
                  int progressEnd, const std::string &okText = "OK");
  // Forms whose table has a device in row 0 (no placeholder).
  void SetFirstRow(int row) { firstRow_ = row; }
  // The byte loop of the write: every byte up to the row's last address and
  // EndAddress, a flush and SetAddress at each 256-byte boundary; then
  // `beforeOff` (the form's closing lines, sent while the chip is still
  // powered), the VPP and VCC pins off and "OK".
  void ByteLoop(const std::function<void(uint8_t)> &programByte, const std::string &okText = "OK",
                const std::function<void()> &beforeOff = nullptr);

  // CheckSignature: probe (through `probe`, false when its power-up failed),
  // compare with ExpectedId, ask.  A No sets ErrorFlag so that the auto
  // sequence stops.
  bool CheckSignature(const std::function<bool()> &probe, const SignaturePolicy &policy);

  // The frame's controls in their order: ID, Read1, Write, Blank, Erase,
  // Verify, Secrity, Msg, Edit6, Edit7, RdBar and GroupBox1 with CheckBox1
  // (erase) .. CheckBox5 (lock, unticked); the handlers are the form's.
  struct FrameHandlers {
    std::function<void()> id, read, write, blank, erase, verify, secrity;
  };
  void AddFrameControls(const FrameHandlers &h);
  // CheckBox1 erase, CheckBox2 blank check, CheckBox3 write, CheckBox4
  // verify, CheckBox5 lock.
  static std::vector<AutoSequence::Step> FrameAutoSteps();
  // The frame's auto steps: CheckBox1 erase .. CheckBox5 lock; a good pass
  // shows `doneText` (empty: the frame's "正常结束" / "Achieved!").
  void SetFrameAuto(bool refuseWithoutHexWindow = false, const std::string &doneText = "");

  // The signature of the parts that keep it at 000H, 100H and 200H, in the
  // signature mode the form has set: one block read that is not used, then
  // a block at each of the three addresses, ReadId[0..2] := their first bytes.
  void ProbeSignature256Apart();

  // A PROG pulse (30 L, the wait opcode, 30 H) kept inside one USB packet,
  // so that its width is the wait's alone.
  static void ProgPulse(uint8_t waitOpcode);

  // The auto sequence: the steps' check boxes and operations in order, the
  // mass-production wait on the socket globals.
  void SetAuto8051(std::vector<AutoSequence::Step> steps, const std::string &group = "GroupBox1",
                   bool refuseWithoutHexWindow = false, const std::string &programCheckBox = "CheckBox3");

  static AutoSequence MakeAuto8051(std::vector<AutoSequence::Step> steps, bool refuseWithoutHexWindow = false,
                                   const std::string &programCheckBox = "CheckBox3");

  // The buffer's end address (FileWin->EndAddress) as a signed value.
  static int64_t EndAddress();
  // The last address a block check reads: EndAddress for a read and a
  // verify, none for a blank check, which reads the whole device whatever
  // the buffer holds (a HEX load sets the end address to the file's last
  // byte, and a chip programmed past it passed as blank).
  static int64_t CheckEnd(BlockCheck check);

  // XTAL1 (pin 19) clocked by pin commands, n high-low pulses: the parts
  // whose form routes no clock to them.
  static void ClockXtalByPins(int n);

  // The flash bus of the parts driven like a flash memory chip: A0..A7 by
  // CmdDataOut, A8..A15 on pins 21..28, the data on port 0 (back through
  // CmdReadPort1).  FlashAddress sends `port0` to port 0 first.
  void FlashAddress(uint32_t a, uint8_t port0 = 0);
  // The low address byte + 1 (wrapping within 8 bits) by CmdDataOut.
  void FlashNext();
  // One command cycle: the byte on port 0 and a write strobe (PROG low,
  // `strobe` pulsed low, PROG high).
  void FlashCycle(uint32_t a, uint8_t b, uint8_t strobe = 17);
  void FlashCommand(uint8_t b, uint8_t strobe = 17);

 protected:
  // The auto sequence refuses as every operation does (LineRefusal).
  void RunAutoSequence() override;
  // VPP pin 0, VCC pin 0.
  static void SuppliesOff();
  // The byte in a configuration box, or nothing after a message that names
  // the box by `label`.
  std::optional<uint8_t> HexBoxByte(const char *edit, const char *label);

 private:
  // The operations' handlers by button: the write's read-back runs the
  // verify's.
  std::map<std::string, std::function<void()>> handlers_;
  std::function<void()> writeReadBack_;
  std::vector<uint8_t> addressPins_ = {21, 22, 23, 24, 25, 26};
  std::vector<uint8_t> heldHigh_;
  int progressMax_ = -1;
  int firstRow_ = 1;
  std::string setupRefusal_;  // the last SetupFrame's refusal ("" when it passed)
  uint8_t lowAddress_ = 0;
  Package8051 package_ = Package8051::Dip40;
};

// Mcu8051Form::EraseTaken for the 8051 forms outside that frame (the ICP
// forms): `off` switches the supplies off after a failed check.
bool EraseTaken(DeviceForm &form, const std::function<void()> &blank, const std::function<void()> &off);
// Mcu8051Form::WriteTaken for the 8051 forms outside that frame.
bool WriteTaken(DeviceForm &form, const std::function<void()> &verify, const std::function<void()> &off);

// A configuration box's byte: one or two hex digits, blanks around them
// allowed; nothing for any other text.
std::optional<uint8_t> ParseHexByteText(const std::string &text);

// A line key's window, from the datasheets of every part of a row: a value
// outside [min, max] is refused before anything is powered.  A row keeps
// its windows as data; LineWindowsFault is the one check (a key the line
// does not name is left to the form: its own default, or its refusal).
struct LineWindow {
  const char *key;  // "vcc=", "len=", "ee=" ...
  int min, max;
  const char *unit = "";  // " mV", " bytes" in the refusal
};
std::string LineWindowsFault(const std::string &params, const std::vector<LineWindow> &windows);

// The refusal of a table row (`label`) that no part programs on its form.
std::string RowWithoutPartText(const std::string &label);

// The supply a line's "vcc=" gives the chip, outside the parts' programming
// supply [minMv, maxMv]: the refusal, naming the parameter and its value
// ("" when it lies within, or when the line has none and the form gives
// its own 5 V).  Asked by the line check and by every operation, before
// anything is powered.
std::string VccLineFault(const std::string &params, int minMv, int maxMv);

}  // namespace kiv
