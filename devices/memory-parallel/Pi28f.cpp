// TPi28fxxx: 12 V bulk-erase flash memories with the Intel command set.
#include "devices/memory-parallel/Pi28f.h"

#include <algorithm>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TPi28fxxx *Pi28fxxx = nullptr;

namespace {

// Contact-tested socket pins: every lead the rows' parts use.  Lead 1 is VPP
// (socket 5) on every row; the 32 KB parts leave leads 2, 3 and 30
// unconnected, the 64 KB ones 2 and 30, the 128 KB ones 30 (AMD Am28F256,
// Am28F512, Intel 28F010 pin configurations), where the 256 KB and larger
// parts take A17.  The rows left VPP out, the 256 KB and 512 KB rows A17
// too, and the 32 KB rows and the 512 KB row had no mask at all (an empty
// socket read, blank-checked, erased, written and verified "OK").
constexpr uint32_t kPins5And8To32 = 0xFFFFFF90, kPins5And7To32 = 0xFFFFFFD0, kPins5To32 = 0xFFFFFFF0;
constexpr uint32_t kPins33_35_36 = 0xD, kPins33To36 = 0xF;

BlockFlashRow Flash(const char *name, uint32_t size, int32_t vppMv, uint32_t maskLow, uint32_t maskHigh,
                    std::vector<FlashBlocks> blocks = {}) {
  BlockFlashRow r;
  static_cast<ParallelRow &>(r) = MakeRow(name, size, 36, 5, 35, maskLow, maskHigh);
  r.VppMillivolts = vppMv;
  r.Blocks = std::move(blocks);
  return r;
}

BlockFlashRow Empty() {
  BlockFlashRow r;
  r.Name = "";
  r.Flags = 0;
  return r;
}

// The program pulse of a byte: the datasheets' 10 us (tWHWH1) before the
// next command write ends it.
constexpr uint64_t kProgramPulseNs = 10'000;

}  // namespace

std::vector<BlockFlashRow> TPi28fxxx::DeviceTable() {
  const uint32_t K = 1024;
  // clang-format off
  return {
      BlockFlashRow{},
      Flash("i28f256", 32 * K, 12000, kPins5And8To32, kPins33_35_36),
      Flash("i28f257", 32 * K, 12000, kPins5And8To32, kPins33_35_36),
      Flash("i28f512", 64 * K, 12000, kPins5And7To32, kPins33_35_36),
      Flash("i28f010", 128 * K, 12000, kPins5To32, kPins33_35_36),
      Flash("i28f020", 256 * K, 12000, kPins5To32, kPins33To36),
      Flash("i28f040", 512 * K, 12000, kPins5To32, kPins33To36),
      Empty(), Empty(), Empty(), Empty(),
      Flash("28f004 BX-T", 512 * K, 5000, 0, 0, {{128, 3}, {96, 1}, {8, 2}, {16, 1}}),
      Flash("28f004 Bx-B", 512 * K, 5000, 0, 0, {{16, 1}, {8, 2}, {96, 1}, {128, 3}}),
      Flash("28f008 Bx-T ", 1024 * K, 5000, 0, 0, {{128, 7}, {96, 1}, {8, 2}, {16, 1}}),
      Flash("28f008 Bx-B ", 1024 * K, 5000, 0, 0, {{16, 1}, {8, 2}, {96, 1}, {128, 7}}),
      Flash("28f008SA", 1024 * K, 12000, 0, 0, {{64, 16}}),
  };
  // clang-format on
}

TPi28fxxx::TPi28fxxx() : ClassicParallelForm("TPi28fxxx", layouts::FlashWe35, RangeStyle::ParsedWhenLeft) {
  SetCaption("Pi28fx");
  table_ = DeviceTable();
  ClassicCaptions c;
  c.write = T("写器件", "Program");
  c.verify = T("校 对", "Verify");
  c.id = T("读厂家", "Read MFG");
  c.checkErase = "擦除";
  c.checkWrite = "写";
  AddStandardDisplays();
  AddLabel("Label4", "厂家标志码：");
  AddStandardButtons(c, true);
  AddAutoGroup(c, true, false, "Achieved!");
  DeclareBufferOperations();
  SetText("Edit1", "000000");
  SetText("Edit2", "000000");
  SetText("Edit3", "000200");
  Ep3->ResetSocket();
}

// The empty rows (no size) ran a chip of one byte.  The 28F004 boot-block
// rows have no contact mask (their 40- and 44-lead packages fit no 32-pin
// seat), so a line naming them ran every operation without a contact check,
// with the bulk-erase commands their write state machine does not take.
// Such a line is refused.  (The 1 MB rows and the 512 KB row, whose A18 is
// the pin VPP is switched onto, lie past the address lines: the frame's
// line check refuses them, AddressReach.)
bool TPi28fxxx::LineRowOk(int variant) {
  const std::vector<BlockFlashRow> table = DeviceTable();
  if (variant < 1 || variant >= int(table.size())) return false;
  const ParallelRow &row = table[size_t(variant)];
  return row.LastAddress > 0 && row.ContactMask() != 0;
}

void TPi28fxxx::SetupDevice() {
  if (!SetupBegin()) return;
  table_ = DeviceTable();  // FillDeviceTable
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(20);
  SetVpp(12000);
  const int vcc = GetParam("vcc=");
  SetVcc(vcc >= 2500 ? vcc : 5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  ShowDeviceInfo(DeviceTitle);
  ResetRangeBoxes(false);
}

void TPi28fxxx::ReadClick() {
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block whose start reaches the length
  ReadBlocks(s);
}

ClassicParallelForm::BlankSpec TPi28fxxx::BlankCheck() const {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  s.strobeHighPin = 35;
  s.stopAtLength = true;
  return s;
}

void TPi28fxxx::BlankClick() { BlankBlocks(BlankCheck()); }

void TPi28fxxx::VerifyClick() {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = "Error!!!";
  s.strobeHighPin = 35;
  VerifyBlocks(s);
}

// The write's span: the range boxes, the starts rounded down to the page.
ClassicParallelForm::Span TPi28fxxx::WriteSpan() const {
  return AlignedSpan(0x100);
}

// Program: 40h and the byte at each address, the program pulse before the
// next command write ends it; every block that starts on a 1 KB boundary is
// read back with VPP off (the register then reads the array).
void TPi28fxxx::WriteClick() {
  const Span span = WriteSpan();
  if (!SpanFits(span) || !CheckContact()) return;
  SetMessage(T("写...", "Programing..."));
  PowerChip();
  Ep3->PinHigh(28);  // OE high before the data lines are driven
  if (!PowerOk()) return;
  ProgramSpec p;
  p.pulseNs = kProgramPulseNs;
  p.endProgressFromBuffer = true;
  p.byteCycle = [](uint8_t b) {
    Ep3->PinLow(26);
    Ep3->StrobeBytes(0x40, b);
    QueueWait(kProgramPulseNs);
  };
  ProgramBlocks(p, span);
}

bool TPi28fxxx::ProgramAllZero() {
  const uint32_t size = Row().Size();
  for (uint32_t d = 0; d < size; d += 1024) {
    Ep3->PinHigh(28);
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(d);
    ShowRowProgress(int(d));
    Ep3->PinLow(26);
    for (uint32_t i = 0; i < 1024 && d + i < size; ++i) {
      Ep3->StrobeBytes(0x40, 0x00);
      QueueWait(kProgramPulseNs);
      PutCommand1(CmdNextAddress);
    }
    FlushCommands();
    if (!PowerOk()) return false;
  }
  return true;
}

// Bulk erase: every byte programmed to 00h first (the datasheets' erase
// algorithm: erase pulses on cells still at 1 over-erase them), then 100 ms
// erase pulses (20h 20h), each followed by the erase verify (A0h) of
// address 0, until it reads FFh or 101 pulses have passed.
void TPi28fxxx::EraseClick() {
  const ParallelRow &row = Row();
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  PowerChip();  // VCC on with the data lines released
  Ep3->PinHigh(28);
  Ep3->SelectVppPin(row.VppPin);
  if (!PowerOk()) return;
  if (!ProgramAllZero()) return;
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  bool erased = false;
  passes_ = 0;
  for (int r = 0; r <= 100 && !erased; ++r) {
    ++passes_;
    SetMessage(Format(" %d%%", r));
    Ep3->PinHigh(28);
    Ep3->SetIoMode(0x0F);
    Ep3->PinLow(26);
    Ep3->StrobeBytes(0x20, 0x20);
    PutCommand1(CmdWait100ms);
    Ep3->WritePort(2, 0xA0);
    Ep3->PinHigh(28);
    Ep3->PinLow(26);
    Ep3->PinLow(35);
    Ep3->PinHigh(35);
    Ep3->PinHigh(26);
    Ep3->PinLow(28);
    Ep3->SetIoMode(0x0C);
    // The design lets the data lines go at a port write: with them still
  // driven from the erase confirm, the status read the programmer's own
  // D0h against the chip's output.
  Ep3->WritePort(2, 0xFF);
    Ep3->PinLow(26);
    PutCommand1(CmdReadPort3);
    uint8_t reply[64] = {};
    ReadReply64(reply);
    erased = reply[0] == 0xFF;
  }
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  if (!erased) {
    Fail("Bad!!!");
    return;
  }
  // The erase verify looks at address 0 alone: the whole chip is read back.
  ErasedReadsBlank(BlankCheck(), "OK");
}

}  // namespace kiv

// ---- TPi28f001x ---------------------------------------------------------------

namespace kiv {

TPi28f001x *Pi28f001x = nullptr;

namespace {

// Every operation tests socket pins 5 to 36: every lead of the boot-block
// parts (VPP on lead 1, RP# on lead 30 of the 28F001BX, A17 there on the
// 28F002BC).  The rows left out VPP and lead 30, and a part with either out
// of contact passed the contact check.
BlockFlashRow BootRow(const char *name, uint32_t size, uint8_t bootPin, std::vector<FlashBlocks> blocks,
                      int32_t bootStart, int32_t bootEnd) {
  BlockFlashRow r;
  static_cast<ParallelRow &>(r) = MakeRow(name, size, 36, 5, 35, kPins5To32, kPins33To36);
  r.VppMillivolts = 12000;
  r.BootPin = bootPin;
  r.Blocks = std::move(blocks);
  r.BootStart = bootStart;
  r.BootEnd = bootEnd;
  return r;
}

// The longest block erase of these chips (the main block): a boot block
// erase keeps 12 V on OE this long before the status can be read.
constexpr uint64_t kBootEraseHoldNs = 3'000'000'000;
// The write state machine's byte program time.
constexpr uint64_t kWsmProgramNs = 10'000;

}  // namespace

std::vector<BlockFlashRow> TPi28f001x::DeviceTable() {
  const uint32_t K = 1024;
  BlockFlashRow placeholder;
  placeholder.ContactMaskLow = kPins5To32;
  placeholder.ContactMaskHigh = kPins33To36;
  return {
      placeholder,
      BootRow("i28f001 BX-T ", 128 * K, 28, {{112, 1}, {4, 1}, {4, 1}, {8, 1}}, 0x1E000, 0x1FFFF),
      BootRow("i28f001 BX-B ", 128 * K, 28, {{8, 1}, {4, 1}, {4, 1}, {112, 1}}, 0x0, 0x1FFF),
      BootRow("i28f002 BC-T ", 256 * K, 0, {{128, 1}, {96, 1}, {8, 1}, {8, 1}, {16, 1}}, -1, -1),
      BootRow("i28f002 BC-B ", 256 * K, 0, {{16, 1}, {8, 1}, {8, 1}, {96, 1}, {128, 1}}, -1, -1),
  };
}

TPi28f001x::TPi28f001x() : ClassicParallelForm("TPi28f001x", layouts::FlashWe35, RangeStyle::ParsedWhenLeft) {
  SetCaption("Pi28f001");
  table_ = DeviceTable();
  ClassicCaptions c;
  c.write = T("写器件", "Program");
  c.verify = T("校 对", "Verify");
  c.blank = T("检查空片", "Blank");
  c.id = T("读ID", "ID");
  AddStandardDisplays();
  AddLabel("Label4", "厂家标志码：");
  AddStandardButtons(c, true);
  AddAutoGroup(c, true, false, "All right");
  DeclareBufferOperations();
  SetText("Edit1", "000000");
  SetText("Edit2", "000000");
  SetText("Edit3", "000200");
  Ep3->ResetSocket();
}

void TPi28f001x::Ep3PowerOff() { Ep3->PowerOff(); }

void TPi28f001x::SetupDevice() {
  if (!SetupBegin()) return;
  table_ = DeviceTable();  // FillDeviceTable
  LoadBitstream("kiv4130.bit");
  SetVcc(5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  ShowDeviceInfo(DeviceTitle);
  SetVpp(0);
  Ep3->ResetSocket();
  ResetRangeBoxes(false);
}

const BlockFlashRow &TPi28f001x::BlockRow() const {
  return table_[size_t(VariantValid() ? DeviceVariant : 0)];
}

bool TPi28f001x::InBoot(uint32_t address) const {
  const BlockFlashRow &r = BlockRow();
  return r.BootStart >= 0 && int64_t(address) >= r.BootStart && int64_t(address) <= r.BootEnd;
}

void TPi28f001x::ReadClick() {
  Ep3->SelectGndPin(20);
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block whose start reaches the length
  ReadBlocks(s);
}

ClassicParallelForm::BlankSpec TPi28f001x::BlankCheck() const {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  // The contact check, as the 28F010 form's blank check has it: an empty
  // socket read FFh and ended "空器件".
  s.strobeHighPin = 35;
  s.stopAtLength = true;
  s.groundPin = 20;
  return s;
}

void TPi28f001x::BlankClick() {
  Ep3->SelectGndPin(20);
  BlankBlocks(BlankCheck());
}

void TPi28f001x::VerifyClick() {
  Ep3->SelectGndPin(20);
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = "Error!!!";
  s.strobeHighPin = 35;
  VerifyBlocks(s);
}

void TPi28f001x::PowerReset() {
  Ep3->SelectVppPin(0);
  PowerDownChip();
  Ep3->SetAllPins(false);
  Ep3->SetAllPins(true);
}

// The cycle ends with WE and OE high: OE going low with CE low would turn the
// chip's outputs on against the driven data lines.
void TPi28f001x::WriteCycle(uint32_t address, uint8_t data) {
  Ep3->SetIoMode(0x0F);
  SetAddress(address);
  Ep3->WritePort(2, data);
  Ep3->PinHigh(28);
  Ep3->PinLow(26);
  Ep3->PinLow(35);
  PutCommand1(CmdWaitShort);
  Ep3->PinHigh(35);
}

uint8_t TPi28f001x::ReadStatus() {
  PutCommand1(CmdWait100ms);
  Ep3->SetIoMode(0x0C);
  // The design lets the data lines go at a port write: with them still
  // driven from the erase confirm, the status read the programmer's own
  // D0h against the chip's output.
  Ep3->WritePort(2, 0xFF);
  uint8_t status = 0;
  for (int p = 0; p <= 20; ++p) {
    SetMessage(Format("%d", p));
    Ep3->PinLow(28);
    PutCommand1(CmdReadPort3);
    Ep3->PinHigh(28);
    uint8_t reply[64] = {};
    ReadReply64(reply);
    status = reply[0];
    if ((status & 0xB8) == 0x80) break;
    PutCommand1(CmdWait100ms);
    PutCommand1(CmdWait100ms);
  }
  Ep3->SetIoMode(0x0F);
  return status;
}

std::optional<uint8_t> TPi28f001x::EraseBlock(uint32_t address) {
  const BlockFlashRow &r = BlockRow();
  PowerReset();
  SetVpp(r.VppMillivolts);
  Ep3->SelectGndPin(20);
  PutCommand1(CmdWait100ms);
  Ep3->SelectVccPin(r.VccPin);
  Ep3->SelectVppPin(r.VppPin);
  const bool boot = InBoot(address) && r.BootPin != 0;
  if (boot) Ep3->SelectVppPin(r.BootPin);
  // The erase command only once the supply holds at the programming voltage.
  if (!PowerOk()) return std::nullopt;
  Ep3->SetIoMode(0x0F);
  Ep3->PinHigh(28);
  Ep3->PinLow(26);
  WriteCycle(address, 0x20);
  WriteCycle(address, 0xD0);
  // 12 V stays on OE until a boot block's erase has ended, as the chip
  // requires; the status can be read only once OE is a logic pin again.
  if (boot) QueueWait(kBootEraseHoldNs);
  if (r.BootPin != 0) Ep3->ReleasePin(r.BootPin);
  return ReadStatus();
}

// Block erase: every block of the row's list, each confirmed by its status.
void TPi28f001x::EraseClick() {
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  ErrorFlag = 0;
  uint32_t address = 0;
  const BlockFlashRow &r = BlockRow();
  for (size_t e = 0; e < r.Blocks.size() && e < 16 && r.Blocks[e].BlockCount != 0; ++e) {
    ShowRowProgress(int(address));
    for (int k = 0; k < r.Blocks[e].BlockCount; ++k) {
      const std::optional<uint8_t> erased = EraseBlock(address);
      if (!erased || !PowerOk()) return;
      const uint8_t status = *erased;
      if ((status & 0xB8) != 0x80) {
        Ep3->SelectVppPin(0);
        Fail(Format(T("%06x:擦除失败! 状态=%02x", "%06x:Erase failed! status=%02x"), address, status));
        PowerDownChip();
        return;
      }
      PutCommand1(CmdWait100ms);
      address += uint32_t(r.Blocks[e].BlockKb) * 1024;
    }
  }
  ShowRowProgress(r.LastAddress);
  Ep3->SelectVppPin(0);
  PowerDownChip();
  // Each block's status said erased; the chip is read back as well.
  ErasedReadsBlank(BlankCheck(), "终止");
}

void TPi28f001x::SelectBootVpp(uint32_t address) {
  const BlockFlashRow &r = BlockRow();
  if (!bootVpp_ && InBoot(address)) {
    Ep3->SelectVppPin(r.BootPin);
    bootVpp_ = true;
    bootPinOn_ = true;
    PutCommand1(CmdWait10ms);
  } else if (bootVpp_ && r.BootEnd >= 0 && int64_t(address) > r.BootEnd) {
    Ep3->SelectVppPin(0);
    Ep3->SelectVppPin(r.VppPin);
    bootVpp_ = false;
    bootPinOn_ = false;
  }
}

// The write's span: the range boxes.
ClassicParallelForm::Span TPi28f001x::WriteSpan() const {
  return ClipSpan(DeviceStart, BufferStart, uint64_t(DeviceStart) + LengthBytes(DataLength));
}

// Program: 40h and the byte at each address, each byte given the write state
// machine's program time before the next command; each block is read back,
// as the 28F010 form's write does: without it a write that did not take (a
// chip not erased, whose bytes can only lose bits) ended "OK!".
void TPi28f001x::WriteClick() {
  const Span span = WriteSpan();
  if (!SpanFits(span) || !CheckContact()) return;
  SetMessage(T("写...", "Programing..."));
  const BlockFlashRow &r = BlockRow();
  PowerReset();
  Ep3->PinHigh(35);
  Ep3->PinHigh(28);
  Ep3->PinLow(26);
  Ep3->SelectGndPin(20);
  SetVpp(r.VppMillivolts);
  Ep3->SelectVccPin(r.VccPin);
  Ep3->SelectVppPin(r.VppPin);
  // 12 V on the boot pin (OE) for the whole write where the row has one: it
  // only unlocks the boot block, and OE stays high in every write cycle.
  if (r.BootPin != 0) Ep3->SelectVppPin(r.BootPin);
  bootVpp_ = false;
  bootPinOn_ = r.BootPin != 0;
  if (!PowerOk()) return;
  PutCommand1(CmdWait100ms);
  ErrorFlag = 0;
  uint32_t d = span.device, f = span.buffer;
  while (d < span.end) {
    Ep3->SetIoMode(0x0F);
    SetAddress(d);
    if (r.BootPin != 0) SelectBootVpp(d);
    ShowRowProgress(int(f));
    Ep3->PinLow(26);
    Ep3->PinHigh(28);
    Ep3->SelectVppPin(r.VppPin);
    // Up to the next 1 KB boundary: the address is put on the socket again
    // there, so no counter carry is relied on.
    const uint32_t blockEnd = std::min<uint32_t>((d | 0x3FF) + 1, span.end);
    const uint32_t blockStart = d, bufferStart = f;
    for (; d < blockEnd; ++d, ++f) {
      Ep3->WritePort(2, 0x40);
      PutCommand1(CmdWriteStrobe);
      Ep3->WritePort(2, DataBuffer[f]);
      PutCommand1(CmdWriteStrobe);
      // The next 40h would reach a chip still programming and be refused.
      QueueWait(kWsmProgramNs);
      PutCommand1(CmdNextAddress);
    }
    FlushCommands();
    // The read-back: VPP off (OE a logic pin again), read array (FFh: after
    // a program the chip reads its status), the block's bytes compared; then
    // VPP back on the pins the write had it on.
    Ep3->SelectVppPin(0);
    WriteCycle(blockStart, 0xFF);
    if (!ReadBackBlock(blockStart, bufferStart, int(blockEnd - blockStart), "Error!!!")) return;
    Ep3->PinHigh(28);
    Ep3->SelectVppPin(r.VppPin);
    if (bootPinOn_) Ep3->SelectVppPin(r.BootPin);
  }
  Ep3->SelectVppPin(0);
  ReleaseDataLines(d - 1);
  ShowRowProgress(int(f) - 1);
  SetMessage("OK!");
  PowerDownChip();
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

}  // namespace kiv
