// The wide-bus form skeleton: the forms of the large 8- and 16-bit parallel
// memories that load one bitstream per package (TF640x, TMx29x161x1,
// Ti27cx, TP29f640x, THn29w25611x).  The chip address goes into three FPGA
// registers (SetAddress24, in bus units: words on a 16-bit bus), the chip's
// strobes are numbered control lines of the design (SetLineHigh/Low,
// SelectMode, WriteCommand), and data come back in blocks of 64 bytes
// (CmdReadBlocks n).  A form derives from WideBusForm, gives its table
// (rows by package, sizes and contact masks by "mem="), its WideBusStyle
// (the member differences of the family) and its own program, erase,
// identification and protection handlers; power-on, the contact and
// signature check, read, verify, blank check, range boxes and the auto
// frame are here.
//
// Transfers: reads, verifies and blank checks queue block reads for up to 64 KB
// in one OUT transfer and take their data with one IN transfer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/memory-parallel/RangeCheck.h"

namespace kiv {

// One package variant of a chip family (the rows of TF640Row, TMx161Row,
// TI27cRow, TP29f640Row, THn29Row).  Fields a form does not use stay 0.
struct WideBusRow {
  const char *BitstreamName = "";
  const char *SpareText = "";
  int32_t LastAddress = 0;   // size - 1 in bytes (set from SizeByMem)
  int BusWidth = 16;         // 16 or 8
  uint8_t VccPin = 0;        // socket pin, or an adapter code (101)
  uint8_t VppPin = 0;
  uint8_t HvPin = 0;
  uint8_t GndPin = 0;        // socket pin, or an adapter code (100, 101)
  // The two pins that take VPP together in the programming-equipment
  // protection (TP29f640Row), and the protection register's unlock
  // addresses (3: 555h/2AAh, else 5555h/2AAAh).
  uint8_t HvPin2 = 0;
  uint8_t HvPin3 = 0;
  uint8_t UnlockSet = 0;
  // The byte mode of an x8/x16 part, whose lowest address input is A-1:
  // the word address bits (the identification codes' places, a protect
  // cycle's A6 and A1) sit this many bus bits up, and the row's command
  // cycles go to its own addresses (0, 0: those "cm3=" selects).
  int WordShift = 0;
  std::array<uint32_t, 2> Unlock{};
  // The programming voltage of the row's parts (the EPROM rows), in mV.
  int VppMillivolts = 0;
  // The highest supply a part of the row's package takes on VCC, in mV: the
  // flash packages hold 5 V parts (their datasheets' 5 V +-10 %); the EPROM
  // rows program at VCC 6.25 V or 6.5 V +-0.25 V, which the row's parts give.
  // A line's "vcc=" above it is refused.
  int VccMaxMillivolts = 5500;
  // The lowest supply the row's parts work at, in mV (0: the line's own).
  int VccMinMillivolts = 0;
  std::array<int32_t, 8> SizeByMem{};
  std::array<std::array<uint32_t, 2>, 8> MaskByMem{};  // pins 1..32, pins 33..48
  // Page-write parts: the chip rewrites whole sectors of this many bytes,
  // loaded within its byte-load window (0: the design's word or byte
  // program opcodes, one unit at a time).
  int32_t PageBytes = 0;
  // The part's erase leaves it reading its status register (the MXIC page
  // flash: ready and failure bits); else the JEDEC way, DQ6 toggling until
  // the erase ends.
  bool StatusAfterErase = false;
  // The part takes the chip-unprotect command (the MXIC page flash); the
  // JEDEC parts unprotect only with VID on their leads.
  bool CommandUnprotect = false;
  // Block layout of the block-erase families, in bus units.
  int32_t SmallBlock = 0;
  int32_t MainBlock = 0;
  // The "mem=" sizes the row's parts come in, lo..hi (0: every size the
  // row's table gives).
  int MemMin = 0, MemMax = 0;
  // The "dly=" the row's parts take, in the form's units of that key (0: no
  // bound beyond the form's own): the longest a wait may run before the
  // part's own time is past (an erase's waits before its poll), and the
  // shortest a program pulse may be.
  int DlyMin = 0, DlyMax = 0;
  // The "oth=" bits the row's parts take (the 28F640 form's: 2 the block
  // unlock, 4 the protection register).
  int OptionBits = 0;
  // The signature bytes (ReadId, as MFGClick reads them) that hold the
  // maker and device codes; the line's bytes after "#" are compared with
  // them.  0: the maker and device words of a 16-bit row (4), the maker
  // and device bytes of an 8-bit one (2).  An x8/x16 part read in byte mode
  // without WordShift answers each code at two bytes (the maker at 0 and
  // 1, the device at 2): 3.
  int IdBytes = 0;
  int SignatureBytes() const { return IdBytes ? IdBytes : BusWidth == 16 ? 4 : 2; }
  // The first of them that holds the device code.
  int DeviceIdByte() const { return SignatureBytes() - (BusWidth == 16 && !IdBytes ? 2 : 1); }

  // The contact mask of a "mem=" size.  A size the row takes without a mask
  // of its own gets the mask of the row's largest smaller size that has one
  // (the same package and adapter: a larger part's leads include a smaller
  // one's): the table gives the MX29F1610 row's mask at 1 MB while its
  // lines select 2 MB, so those lines ran with no contact check.
  uint64_t Mask(int mem) const {
    if (mem < 0 || mem > 7) return 0;
    for (int m = mem; m >= 0; --m) {
      const uint64_t mask = ContactMask(MaskByMem[size_t(m)][0], MaskByMem[size_t(m)][1]);
      if (mask != 0 || SizeByMem[size_t(mem)] <= 0) return mask;
    }
    return 0;
  }
  int32_t SizeFor(int mem) const { return mem < 0 || mem > 7 ? 0 : SizeByMem[size_t(mem)]; }
};

// What the parts a row's lines name take (the line check's bounds of the
// row): the "mem=" sizes they come in, their VCC, the "dly=" they take.
struct WideBusRowParts {
  int memMin = 0, memMax = 0;
  int vccMinMv = 0, vccMaxMv = 5500;
  int dlyMin = 0, dlyMax = 0;
};
inline WideBusRow ServedBy(WideBusRow r, const WideBusRowParts &p) {
  r.MemMin = p.memMin;
  r.MemMax = p.memMax;
  r.VccMinMillivolts = p.vccMinMv;
  r.VccMaxMillivolts = p.vccMaxMv;
  r.DlyMin = p.dlyMin;
  r.DlyMax = p.dlyMax;
  return r;
}

// What differs between the members of the family.
struct WideBusStyle {
  std::string caption;
  // Range boxes: the inclusive end address parsed per operation, or the
  // buffer start, device start and length the boxes' handlers stored.
  enum class Ranges { PerOperation, Stored } ranges = Ranges::PerOperation;
  // Read, verify and blank loops: v <= LastAddress (else v < LastAddress).
  bool inclusiveLoop = false;
  // Read and blank check stop at the range end (Ti27cx: they run to the end).
  bool readStopsAtRangeEnd = true;
  // Line 6 at power-on: low, high, or left as set-up put it.
  enum class Line6 { Low, High, Untouched } line6 = Line6::Low;
  bool vccOffFirst = true;     // PowerOn starts with VCC off for 10 ms
  bool eprom = false;          // Ti27cx: 100 ms after VCC, line 3 low
  int readBlock = 8192;        // bytes per data block read
  int readButtonBlock = 0;     // the read button's block when it differs (0: readBlock)
  // CheckSignature compares the signature without the row's contact test
  // (the form's own package mask, ContactCheckMask, is checked instead).
  bool signatureOnly = false;
  bool allPinsLowAfterVerify = true;
  bool blankPowersTwice = true;
  std::string typeErrorEnglish = "Type error\nContinue?";
  // Auto: a single run with the mass-production wait first, a single run,
  // or the mass-production repetition.
  enum class Auto { WaitThenOnce, Once, Repeat } autoKind = Auto::Once;
  bool autoNeedsHexWindow = false;
  std::string autoDoneEnglish = "Achieved";
  // The English edition's captions of the auto group and its button (the
  // step boxes and the range labels read as in the Chinese edition).
  std::string autoGroupEnglish = "组合操作";
  std::string autoButtonEnglish = "自 动";
  std::string blankFailEnglish = "%06x:Error at =%02x";
  // The verify failure in the English edition (empty: the Chinese text).
  std::string compareFailEnglish;
  // The English edition's progress texts of the read, verify and blank check.
  std::string readTextEnglish = "Reading...";
  std::string verifyTextEnglish = "Verify...";
  std::string blankTextEnglish = "Blank...";
};

class WideBusForm : public DeviceForm {
 public:
  WideBusForm(std::string formClass, WideBusStyle style);

  virtual const std::vector<WideBusRow> &Table() const = 0;
  // The row of DeviceVariant (the placeholder when the variant is no row).
  const WideBusRow &Row() const;
  bool VariantValid() const;
  bool Wide() const { return Row().BusWidth == 16; }
  // The bus unit of a byte address (words on a 16-bit row).
  uint32_t Units(uint32_t byteAddress) const { return Wide() ? byteAddress / 2 : byteAddress; }

  int MemIndex = 0;
  int AutoRunning = 0;
  // The supply the device line gives ("vcc="); PowerOn refuses a chip at 0 V.
  int VccMillivolts = 0;
  uint32_t BufferStart = 0;
  uint32_t DeviceStart = 0;
  uint32_t DataLength = 0;
  const WideBusStyle &Style() const { return style_; }

  // The engine protocol.
  static void SetLineHigh(int n);
  static void SetLineLow(int n);
  static void SelectMode(int k);
  static void SetAddress24(uint32_t a);
  static void WriteCommand(int v);
  // CmdReadBlocks of `bytes` (a multiple of 64) into dest; a short read is
  // a transport failure (the program ends with its message).
  static void ReadBlock(uint8_t *dest, int bytes);

  bool PowerOn();
  // The row's contact test alone (CheckSignature's first step): false when
  // it failed, its message shown.  The buttons that power the chip with no
  // check of their own (the signature, the protection reads and the
  // command steps) run after it.
  bool SocketContactsOk();
  int CheckSignature();
  // The signature step alone (no contact test): the line's signature, when
  // it gives one, against MFGClick's; a mismatch asks `question`.
  int CompareSignature(const std::string &question);
  // What the line's signature names (its bytes after "#"): nothing, the
  // maker's code alone, or the device's code too.
  enum class NamedId { None, MakerOnly, Device };
  NamedId LineNamesId() const;
  // The ID button: MFGClick after the contact test; where the line names no
  // device code, the message line says that the codes read were compared
  // with none.
  void IdButtonClick();

 protected:
  // -- Building the window --
  // Message, Edit6, RdBar, Edit7 (withType), GroupBox4 with the three range boxes.
  void AddDisplays(const std::string &rangeGroupCaption, bool withType);
  // Buttons by name and caption, bound to the handlers of the skeleton.
  void AddReadBlankVerify(const std::string &read, const std::string &blank, const std::string &verify);
  // GroupBox1 with CheckBox1 (erase, when given) .. CheckBox4 and Button1.
  void AddAutoGroup(bool erase);
  // What the frame checks of every member (call once the Write, Verify and
  // auto buttons exist): the write and the verify take the buffer the hex
  // window shows, and the range boxes Edit1..Edit3 (an inclusive end
  // address, or the stored length).
  void DeclareDataAndRange();
  // Each pass of the auto (after its mass-production wait) checks the chip
  // in the socket: its contacts and signature (call after the range check
  // is chained, before SetAutoSequence).
  void CheckEachChip(AutoSequence &a);

  // -- Handlers --
  virtual void ReadClick();
  virtual void VerifyClick();
  virtual void BlankClick();
  virtual void MFGClick() = 0;
  // Run by VerifyClick after CheckSignature (a second check of the family).
  virtual bool BeforeVerify() { return true; }
  void RunAutoSequence() override;

  // -- Set-up pieces --
  // ResetPins; not connected: the connection text and false; a variant
  // outside the table: its message and false; else "OK ", FileNew, Show.
  bool SetupBegin();
  // MemIndex := "mem="; LastAddress := SizeByMem[MemIndex]; the bitstream
  // was loaded by the form.  Hex window end, the range boxes.
  void SetupSizes();
  void ShowRanges();
  // The row as this selection sized it.
  WideBusRow row_;

  // -- Shared by the package forms --
  // SetupBegin, the row's bitstream and the sizes by "mem=" (false: the
  // set-up ends there).
  bool SetupPackage();
  // The range boxes, VCC from "vcc=" and the row's ground.
  void SetupSupplies();
  // The bus set for command and data writes: line 1 low (OE# high), line 3
  // high (the data leads driven), line 2 low (CE#).
  static void WriteLines();
  // ReadId from the signature bytes in ReplyBuffer and the "MFG ID=" text
  // (four bytes on a 16-bit row, two on an 8-bit one).
  void ShowSignature();
  // The protection register's user words R1..R4 (hex; FFFFh where a box
  // holds none), word by word on a 16-bit row, low byte then high byte on
  // an 8-bit one, from 85h up; then, when LockStatus is ticked, `lockWord`
  // at 80h (after the user words: the lock bars them for good, and with the
  // lock word first the register refused the words that followed while the
  // write said "OK!").  Returns the (address, value) pairs programmed, in
  // that order.
  std::vector<std::pair<int, int>> ProgramProtectionWords(int lockWord);
  // One protection-register cycle of the family's command set.
  virtual void ProgramProtection(int address, int value) {}

  // The range of an operation in bytes, the one every step of the form
  // takes (read, blank check, write, verify, the auto's check): device
  // [device, end) and the buffer address of device; false (with a message
  // naming the range) when it covers no chip byte or (not for the blank
  // check) its bytes run past the buffer's end.  The per-operation style's
  // end is the inclusive end address; the stored style's is DeviceStart +
  // DataLength, taken in (a length of 0 covers nothing).
  struct Span {
    uint32_t buffer = 0;
    uint32_t device = 0;
    uint64_t end = 0;  // exclusive
  };
  bool TakeSpan(Span &span, bool forBlank = false);
  // The stored-style write's bytes `first` to `last` (inclusive): TakeSpan's.
  bool TakeStoredWriteRange(uint64_t &first, uint64_t &last);
  // The verify's range: TakeSpan's, as every step's.
  bool TakeVerifySpan(Span &span);
  // The chip read over the span (read mode, from the bus unit holding its
  // first byte) and compared with the buffer, the verify's compare: false
  // after CompareFailure at the first byte that differs.  The writes read
  // back what they wrote with it: an AMD-command part ignores a program
  // command to a protected sector and returns to reading with no DQ5
  // failure, so nothing else shows the bytes that did not take.
  bool SpanReadsBack(const Span &span);
  // Where the bus reads of a span start: the bus unit holding its first
  // byte, and the bytes of that unit before it (the low byte of a word
  // that an odd start on a 16-bit row leaves out).  The reads, verifies
  // and blank checks take every byte from its own address, as the writes
  // put it there.
  struct BusStart {
    uint32_t unit = 0;
    uint32_t skip = 0;
  };
  BusStart BusStartOf(uint32_t device) const { return Wide() ? BusStart{device / 2, device & 1} : BusStart{device, 0}; }
  // The auto's range check before its first step: TakeSpan when the blank
  // check, write or verify is ticked, with the buffer when the write or
  // verify is.
  virtual bool RangeReady();
  void ShowWideProgress(int value);
  // Blank-check failure text (English per form).
  std::string BlankFailText(uint32_t offset, unsigned byte) const;
  // After a JEDEC chip erase and its waits: DQ6 polled (two reads of one
  // address agree) for up to `polls` more 100 ms waits, then the chip read
  // back erased (ChipReadsErased).  False when either fails (the caller
  // reports it).
  bool JedecEraseSettled(int polls);
  // The JEDEC status at bus unit `unit`: DQ6 polled (two reads agree) for
  // up to `polls` 100 ms waits.  True once it settles; otherwise false with
  // the last read word in `status` (DQ5 set: the part passed its timing
  // limit, a program or erase that did not take).
  bool JedecSettled(uint32_t unit, int polls, uint16_t &status);
  // Every byte of the chip (the row's size) reads FFh, read in the form's
  // data blocks from address 0 with the chip in read mode.
  bool ChipReadsErased();
  std::string TypeErrorText() const;

  void OnClose() override;

 private:
  WideBusStyle style_;
};

// A JEDEC maker code (JEP106): seven bits and odd parity.  FFh (an erased
// array) and 00h are none: what a part that did not enter its
// identification mode reads.
constexpr bool IsJedecMakerCode(uint8_t b) {
  int ones = 0;
  for (int i = 0; i < 8; ++i) ones += (b >> i) & 1;
  return ones % 2 == 1;
}

// The line check of the forms sized by "mem=": "" when it names a size of
// the line's row, else the reason (the form would run a chip of one byte,
// LastAddress 0, with no contact mask, and end "OK" on it).
std::string WideBusMemFault(const std::vector<WideBusRow> &rows, int variant, const std::string &params);

// The line check of the forms that take "vcc=" and size by "mem=": "" when
// the line can run, else the reason: a "mem=" that names no size of the
// row (WideBusMemFault), a size the row has no contact mask for (every
// operation and the auto ran on an empty socket and ended in success), or
// a "dly=" outside what the row's parts take (WideBusDlyFault), or a
// "vcc=" above what the row's parts take on VCC (the set-up put it on the
// chip's VCC lead as given).
std::string WideBusLineFault(const std::vector<WideBusRow> &rows, int variant, const std::string &params);
// A "vcc=" of `millivolts` on the row: "" when the row's parts take it,
// else the refusal text.
std::string WideBusVccFault(const WideBusRow &row, int millivolts);
// A "dly=" on the row: "" when the row's parts take it (DlyMin, DlyMax),
// else the refusal text.
std::string WideBusDlyFault(const WideBusRow &row, int dly);

// Registers the wide-bus forms with the dispatcher (with their line checks).
void RegisterWideBusForms();

}  // namespace kiv
