// The classic byte-wide parallel memory form: the skeleton that the EPROM,
// erasable EPROM, NV-SRAM, EEPROM and flash forms on the "kiv4130.bit" design
// share.  A family form derives from ClassicParallelForm, gives its device
// table (row 0 the placeholder) and its address layout, builds its controls
// with the helpers below and writes only what is its own (program, erase,
// identification, protection); read, blank check and verify loops, range
// boxes, contact policy, set-up steps and the auto sequence are here.
//
// Socket: a chip sits bottom-aligned in the 40-pin socket (chip pin n on
// socket pin n + (40 - pins) / 2): GND 20, CE 26, OE 28, PGM/WE of 32-pin
// parts 35.  Port 1 takes the low address byte bit-reversed, port 2 the data
// byte; address bits 8 upward go to single pins in the order of the form's
// AddressLayout.
//
// Transfers: a read or compare queues the commands of up to kBlocksPerTransfer
// 1 KB blocks (SetAddress + CmdReadBlock each) in one OUT transfer and takes
// their data with one IN transfer; the command bytes are those of one block
// after the other.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/Com.h"

#include "devices/common/DeviceForm.h"
#include "devices/memory-parallel/RangeCheck.h"
#include "platform/Edition.h"

namespace kiv {

// One device variant (TParallelRow and the fields of its variants TEpromRow
// and TNvRamRow).  Fields a form does not use stay 0.
struct ParallelRow {
  const char *Name = "???";
  int32_t LastAddress = 0;   // size - 1
  int32_t PageMask = 0;      // page size - 1 (page-write families)
  int32_t AddressMask = 0;   // -size: the address lines above the chip held high
  uint8_t VccPin = 0;
  uint8_t VppPin = 0;
  uint8_t StrobePin = 0;     // PGM, CE or WE of the chip
  uint8_t Flags = 4;
  int32_t Millivolts = 0;
  uint32_t ContactMaskLow = 0;   // bit j-1: socket pin j (1..32)
  uint32_t ContactMaskHigh = 0;  // bit k: socket pin 33+k (33..48)
  // TEpromRow
  uint8_t PulseClass = 0;
  int32_t VppMillivolts = 0;
  // The datasheet's program pulse and programming VCC of an EPROM row (the
  // stream adds waits up to the pulse; 0: the form's own pulse and 5 V).
  uint32_t PulseNs = 0;
  int32_t ProgramVccMv = 0;
  // TNvRamRow
  uint8_t WePin = 0;
  // A plain static RAM, whose data live only while VCC is on: its form keeps
  // VCC on it between operations.  A battery-backed one (NV-SRAM) keeps its
  // data unpowered, and its socket is let go after each operation as any
  // chip's.
  bool LosesDataUnpowered = false;
  // The windows of the device-line keys a form reads on this row, from the
  // row's parts' datasheets: the socket pin that takes the programming
  // voltage on every part of the row (a RESET# at VID; 0: none, so a line
  // that names a pin is refused), and the longest chip erase of the row's
  // parts in seconds (an erase wait the line gives past it is refused).
  uint8_t VidPin = 0;
  int EraseMaxSeconds = 0;

  uint64_t ContactMask() const { return kiv::ContactMask(ContactMaskLow, ContactMaskHigh); }
  uint32_t Size() const { return uint32_t(LastAddress) + 1; }
};

// Builds a row of a device of `size` bytes with the usual derived fields.
// The socket pins a part of `size` bytes in the JEDEC 32-pin byte-wide
// pinout (bottom-aligned, socket pins 5-36) has leads on: every pin but
// those of the address lines past its top one (lead 3 A15, 2 A16, 30 A17,
// 1 A18: sockets 7, 6, 34, 5), which the smaller parts leave unconnected
// (Xicor X28C512: leads 1, 2 and 30 NC, 3 A15; Atmel AT28C010: 1 and 30 NC;
// AT28C040 and SST28SF040: 1 A18, 30 A17).  Bit j-1: socket pin j.
uint64_t Jedec32Leads(uint32_t size);

ParallelRow MakeRow(const char *name, uint32_t size, uint8_t vccPin, uint8_t vppPin,
                    uint8_t strobePin, uint32_t maskLow, uint32_t maskHigh);

// Address bits 8 upward, one socket pin each (pins[0] is A8), then pins
// driven high after the list.
struct AddressLayout {
  std::vector<uint8_t> pins;
  std::vector<uint8_t> heldHigh;
};

// The bytes a row's device may span on a layout: the eight low address
// lines of port 1, then the layout's pins in order up to the first that is
// the row's VCC, VPP or strobe lead (a lead that carries a supply or a
// strobe carries no address, nor do the pins after it).
uint64_t AddressReach(const AddressLayout &layout, const ParallelRow &row);

namespace layouts {
extern const AddressLayout Eprom27;     // TP27x: ... A18 35, A19 5
extern const AddressLayout Erasable27;  // TPW27x: ... A18 35, pin 5 high
extern const AddressLayout Flash27sf;   // TP27sfx: ... A17 34, A18 5
extern const AddressLayout FlashWe35;   // JEDEC and Intel-command forms: A18 5, pin 35 high
extern const AddressLayout Sram32;      // TDsRAM: A14 7, A15 35, ..., pin 33 high
extern const AddressLayout Eeprom28We;  // 28-pin page EEPROM: A14 7, WE 33 high
extern const AddressLayout Eeprom28;    // 28-pin page EEPROM: A14 7, WE left alone
}  // namespace layouts

// How a form's range boxes Edit1 (buffer start), Edit2 (device start) and
// Edit3 (length) are read.
enum class RangeStyle {
  PerOperation,    // parsed with "%x" when an operation starts
  ParsedWhenLeft,  // parsed into BufferStart/DeviceStart/DataLength on leaving (or Enter)
  // ParsedWhenLeft, the starts aligned down to the row's page and the length
  // ORed with page size - 1 (the page-write EEPROM forms)
  PageAligned,
};

// Captions of the standard controls; the defaults are the EPROM forms'.
struct ClassicCaptions {
  std::string read = T("读器件", "Read");
  std::string blank = T("检查空", "Blank");
  std::string write = T("烧 写", "Program");
  std::string verify = T("较 对", "Verify");
  std::string erase = T("擦 除", "Erase");
  std::string id = T("读ID", "Read ID");
  std::string exit = T("退出", "Exit");
  std::string checkErase = T("先擦除", "Erase");
  std::string checkBlank = T("检查空", "Blank");
  std::string checkWrite = T("烧写", "Program");
  std::string checkVerify = T("校对", "Verify");
};

class ClassicParallelForm : public DeviceForm {
 public:
  // Read and compare transfers carry this many 1 KB blocks at most.
  static constexpr int kBlocksPerTransfer = 64;

  ClassicParallelForm(std::string formClass, const AddressLayout &layout, RangeStyle ranges);

  // The table: row 0 is the placeholder.
  virtual int RowCount() const = 0;
  virtual const ParallelRow &RowAt(int index) const = 0;
  // The row of DeviceVariant; the placeholder when the variant is no row of
  // the table (SetupBegin refuses such a variant with a message).
  const ParallelRow &Row() const;
  bool VariantValid() const;

  // Range members (ParsedWhenLeft forms; PerOperation forms read the boxes).
  uint32_t BufferStart = 0;
  uint32_t DeviceStart = 0;
  uint32_t DataLength = 0;
  int WriteIoMode = 0x0F;
  int ReadIoMode = 0x0C;

  const AddressLayout &Layout() const { return *layout_; }
  // Forms whose rows differ in package choose the layout of the row.
  void SetLayout(const AddressLayout &layout) { layout_ = &layout; }
  RangeStyle Ranges() const { return ranges_; }

  // The current range: buffer start, device start, length, as the form's
  // style gives them.
  struct Range {
    uint32_t buffer = 0;
    uint32_t device = 0;
    uint32_t length = 0;
  };
  Range CurrentRange() const;

 protected:
  // -- Building the window (constructor) --
  // Message ("提示信息"), Edit7 ("型号"), Edit6 ("地址"), RdBar, the three
  // range boxes and their labels, Edit4 (ID result, when withId).  The
  // third box's label is "数据长度：" unless lengthLabel gives another.
  void AddStandardDisplays(bool withId = true, const std::string &lengthLabel = "");
  // ReadButton, Blank, Write, Verify, Erase (when erasable), MFG, CancelBtn,
  // bound to ReadClick, BlankClick, WriteClick, VerifyClick, EraseClick,
  // MFGClick and closing.  Buttons whose caption is empty are left out.
  void AddStandardButtons(const ClassicCaptions &c, bool erasable, bool withId = true);
  // GroupBox1 "组合操作" with CheckBox1 (erase, when erasable) .. CheckBox4 and
  // Button1.  massProduction: the Chinese edition's loop; English: one run
  // that refuses without a hex window and ends with englishDoneText.
  void AddAutoGroup(const ClassicCaptions &c, bool erasable, bool massProduction,
                    const std::string &englishDoneText = "All right");

  // -- Operations the buttons call (override what the form does its own way) --
  virtual void ReadClick();
  virtual void BlankClick();
  virtual void WriteClick() = 0;
  virtual void VerifyClick();
  virtual void EraseClick() {}
  // The EPROM signature probe of the selection dialog (TTypeDlg::MFRClick)
  // after the row's contact check; Edit4 := its result text.
  virtual void MFGClick();
  // The probe alone (MFGClick without the contact check), for a form that
  // checks the socket its own way first.
  void ProbeMakerCodes();
  // Edit4 := "maker,device"; no reading, or a maker code of 00 or FF (the
  // idle data lines of an empty socket or a part that gave no codes), fails
  // with "No maker code read!".
  void ShowMakerCodes(bool read, uint8_t maker, uint8_t device);
  // An ID read's contact check; Edit4 is emptied first, so that a read
  // refused for the socket does not leave the previous chip's codes shown.
  bool MakerCodesContactOk(const std::function<bool()> &check);

  // -- Skeleton pieces --
  // SetAddress: a OR AddressMask; the low byte bit-reversed to port 1; bits 8
  // upward on the layout's pins; the held pins high.  Queued, not flushed.
  void SetAddress(uint32_t address);
  // The data lines let go before a chip is powered with CE and OE low, or
  // before OE goes low after a write: the read mode, the address, and a
  // data-port write at which the design applies the mode (the lines the last
  // step drove stop fighting the chip's outputs).
  void ReleaseDataLines(uint32_t address = 0);
  // VCC onto the row's VCC pin, the data lines released first.
  void PowerChip();
  // VCC off and the VCC pin driven low, so the chip is unpowered before the
  // pins go low (a pin driver left high on the VCC pin would keep it powered
  // with CE and OE low while the data lines go low against its outputs).
  void PowerDownChip();
  // TEp3::CheckContact(20, the row's masks) != 0.
  bool CheckContact();
  // Progress bar range 0..LastAddress, position and Edit6.
  void ShowRowProgress(int value);

  // SetupDevice's first steps: ResetPins; not connected -> the connection
  // text and false; a variant outside the table -> its message and false;
  // else "OK ", FileNew, Show (BringToFront).
  bool SetupBegin();
  // Caption "0 to %x" of LastAddress, Edit7 := title, EndAddress :=
  // LastAddress, UpdateView.
  void ShowDeviceInfo(const std::string &title);
  // The EPROM-type set-up: "kiv4130.bit", VCC, the write and read I/O modes,
  // ShowDeviceInfo(DeviceTitle).
  void LoadEpromDesign(int vccMillivolts);
  // Edit3 := "%x" of size (PerOperation forms), or BufferStart/DeviceStart
  // written back and DataLength := LastAddress (ParsedWhenLeft forms).
  void ResetRangeBoxes(bool lengthIsSize);

  // Read: reads 1 KB blocks from device address 0 into DataBuffer + a.
  struct ReadSpec {
    std::string text;            // message while reading
    bool contactCheck = true;
    bool wait10ms = true;        // CmdWait10ms before the first block
    uint8_t strobeHighPin = 35;  // pin raised before the blocks (PGM/WE inactive)
    bool inclusiveBound = false; // a <= LastAddress (else a < LastAddress)
    bool stopAtLength = false;   // stop after the block that reaches DataLength
    bool allPinsLowAtEnd = true;
    bool cePulse = false;        // CE (26) high and low again before the blocks
    std::string doneText = "OK!";
    uint8_t groundPin = 0;       // selected before VCC (0 = none)
  };
  void ReadBlocks(const ReadSpec &spec);

  // The device and buffer span an operation covers: device addresses
  // [device, end) with buffer address buffer + (d - device).  From the range
  // boxes: end = device start + length (PerOperation), or device start +
  // length inclusive (ParsedWhenLeft: set-up puts size - 1 into the length);
  // always bounded by the device's end and by the data buffer's end.
  struct Span {
    uint32_t device = 0;
    uint32_t buffer = 0;
    uint32_t end = 0;
    RangeAsk ask;  // what the boxes asked, before the chip's and the buffer's ends bounded it
  };
  Span RangeSpan() const;
  // The bytes a length box asks for: the count itself where the box is
  // parsed per operation; in the parsed forms the box holds the last offset
  // (set-up fills in size - 1), so n asks for n + 1 bytes, and 0 for none,
  // as those forms' loops (`count < DataLength`) took it.
  uint64_t LengthBytes(uint32_t box) const;
  // The operations that write or compare the buffer (no hex window: the
  // frame refuses them) and the range boxes Edit1 to Edit3 as the frame's
  // range sweep drives them; `bufferBox` false: Edit1 places nothing.
  void DeclareBufferOperations(std::initializer_list<std::string> dataOperations = {"Write", "Verify"},
                               bool bufferBox = true);
  Span ClipSpan(uint64_t device, uint64_t buffer, uint64_t end) const;
  // The range boxes' span with both starts rounded down to a multiple of
  // `align` (a power of two): from there up to device start + length; a
  // length of 0 asks for no byte (the rounding does not make one).
  Span AlignedSpan(uint32_t align) const;
  // The range check of every operation that takes the range boxes: false,
  // with the message naming the range and ErrorFlag, when the span asked
  // covers no chip byte (a start past the chip, a length of 0) or its bytes
  // in the buffer would run past its end: the operation would end "OK" over
  // bytes it never handled.
  bool SpanFits(const Span &span);
  // The range check of the form's write (the auto runs it before its first
  // step when the write or verify is ticked): SpanFits of RangeSpan(); forms
  // whose write takes another span give theirs.
  virtual bool RangeReady() { return SpanFits(RangeSpan()); }

  // Verify: the span's bytes against DataBuffer, read in 1 KB blocks from the
  // span's start; the compare failure message with the buffer address on the
  // first difference (englishFormat for the English edition, nullptr = the
  // shared text).
  struct VerifySpec {
    std::string text;            // "校对..."
    std::string okText;          // "数据正确"
    bool contactCheck = true;
    const char *englishFormat = "%06x:Error! (file=%02x,chip=%02x)";
    uint8_t strobeHighPin = 0;   // raised before the blocks (0 = none)
    bool keepPowered = false;    // good end: pins and VCC left as they are
    bool allPinsLowAtEnd = true; // good end: every pin driver low after VCC off
    bool cePulse = false;        // CE (26) high and low again before the blocks
    uint8_t groundPin = 0;       // selected before VCC (0 = none)
  };
  bool VerifyBlocks(const VerifySpec &spec, const Span &span);
  // The start of a verify or blank pass: the contact check (when asked), the
  // message, CE and OE low, the ground pin when one is given, VCC on and the
  // over-current test, read mode.
  bool StartReadPass(bool contactCheck, const std::string &text, uint8_t groundPin = 0);
  bool VerifyBlocks(const VerifySpec &spec) { return VerifyBlocks(spec, RangeSpan()); }

  // Blank check: every byte 0xFF from `start` over the device.
  struct BlankSpec {
    std::string text;            // "检查空..."
    std::string okText;          // "空器件"
    bool contactCheck = true;
    uint32_t start = 0;
    bool offsetFromStart = false;  // the failure shows the offset from start
    // Stop after the first block whose start reaches DataLength (the block
    // at or past the length is still checked, as the read reads it).
    bool stopAtLength = false;
    // Bytes checked from `start`: the device's size, wrapping past its end to
    // address 0 (the address lines above the chip are held high, so address
    // start + k reads the chip at (start + k) mod size); else from start to
    // the device's end.
    bool wholeSizeFromStart = false;
    uint8_t groundPin = 0;       // selected before VCC (0 = none)
    bool allPinsLowAtEnd = true; // good end: every pin driver low after VCC off
    uint64_t endLimit = ~uint64_t(0);  // no byte at or past it is checked
    const char *englishFormat = nullptr;  // "%06x...%02x" (address, byte); nullptr: "Error!!!"
    const char *chineseFormat = "%06x:出错! 器件不空=%02x";
    uint8_t strobeHighPin = 0;   // raised before the blocks (0 = none)
    bool cePulse = false;        // OE low, CE (26) high and low again before the blocks
  };
  bool BlankBlocks(const BlankSpec &spec);
  // After an erase: the bytes it claims to clear, [0, end) (the whole device
  // when end is 0), read back as the form's blank check reads them (`spec`:
  // its strobe, ground and failure texts), with no contact check of its own
  // and with VPP off; false with the first byte that is not FFh named and
  // ErrorFlag set, else `okText` on the message line.  An erase that did not
  // take (a cell that does not erase, a pulse the chip did not feel) ended
  // "OK" with the chip unread.
  bool ErasedReadsBlank(BlankSpec spec, const std::string &okText, uint64_t end = 0);
  // How the form's blank check reads (its BlankClick's spec; the erases'
  // read-back too).
  virtual BlankSpec BlankCheck() const;

  // Program (EPROM-type forms): the span in 1 KB blocks, one strobe pulse a
  // byte; every block is read back and compared, from an unaligned start
  // as well.  Good end: VPP off, "OK!", VCC off, OE and CE low.
  //
  // Transfers: a block goes out in one transfer, unless its pulses take more
  // than kProgramBatchNs of programmer time (a long pulse splits it over
  // several), and is read back before the next block is sent.
  struct ProgramSpec {
    std::function<void()> pulse;         // the program pulse wait
    uint64_t pulseNs = 10'000;           // what pulse() queues, in programmer time
    bool strobeHighFirst = false;        // strobe raised before CE and OE in each block
    bool powerCheckPerBlock = false;     // over-current test once VPP is on in each block
    bool endProgressFromBuffer = false;  // last progress at the buffer (not device) address
    const char *englishFailFormat = "%06x:Error! (file=%02x,chip=%02x)";  // read-back failure
    // A byte's whole write cycle where the chip takes more than one strobe a
    // byte (command-register flash); replaces data, CE low, strobe and pulse.
    std::function<void(uint8_t data)> byteCycle;
  };
  void ProgramBlocks(const ProgramSpec &spec, const Span &span);
  // Read-back of the `count` bytes just programmed from `device`: VPP off,
  // read mode, the 1 KB blocks they fall in read (each from its own start)
  // and compared; the compare failure message on the first difference.
  bool ReadBackBlock(uint32_t device, uint32_t buffer, int count, const char *englishFormat);

  // The programmer time one transfer of a program loop may carry.
  static constexpr uint64_t kProgramBatchNs = kTransferBatchNs;
  // Queues waits that add up to at least `ns` (100 ms, 10 ms, 1 ms and 10 us
  // waits); returns what they add up to.
  static uint64_t QueueWait(uint64_t ns);

  // Queues and reads `count` 1 KB blocks from device address `device` into
  // dest (count <= kBlocksPerTransfer): SetAddress + CmdReadBlock per block,
  // one flush, one read.  A short read is a transport failure (fatal).
  void ReadBlockRun(uint32_t device, int count, uint8_t *dest, int progressBase);

  // CmdReadBlock at the address already queued, one flush, one 1 KB read.
  void ReadQueuedBlock(uint8_t *dest);

  // The first byte that differs, or -1 (buffer indexes are bounded by the buffer).
  static int FirstDifference(const uint8_t *chip, uint32_t bufferAddress, int count);

  // OnClose of the EPROM-type forms: PowerOff, SetVpp(0), SelectVppPin(0),
  // SetAllPins(low).
  void CloseEpromForm();

  void OnClose() override;

 private:
  void ParseRangeBox(const std::string &box);
  const AddressLayout *layout_;
  RangeStyle ranges_;
};

// The highest "vcc=" of a device line the forms that read it take: the
// 5 V parts' highest working supply (5 V + 10 %).
inline constexpr int kMaxLineVccMv = 5500;
// The lowest supply of the 5 V parts (5 V - 10 %).
inline constexpr int kMinFiveVoltVccMv = 4500;
// "" when the line's "vcc=" (or none) is one the form can give the chip;
// else the reason the line is refused.  A form whose rows are all 5 V parts
// gives its lowest applied value (set-up takes "vcc=" from appliedFromMv
// on, 5 V below it): a value it applies below 4.5 V is refused too.
std::string LineVccProblem(const std::string &params, int appliedFromMv = 0);
// "" when the line names no "vcc=", for a form that gives its parts 5 V
// whatever the line says; else the reason the line is refused (with the
// value).
std::string LineVccUnusedProblem(const std::string &params);

// The form classes of this library, as the dispatcher names them.
void RegisterParallelMemoryForms();


}  // namespace kiv
