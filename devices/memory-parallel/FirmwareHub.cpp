#include "devices/memory-parallel/FirmwareHub.h"

#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/WideBus.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TI82802ax *I82802ax = nullptr;
TSst49lf008x *Sst49lf008x = nullptr;

namespace {

// Contact-tested socket pins 6-25, 27, 28, 32 and 33-36, and 26: lead 22,
// OE#, which every read drives, was left out, so a chip that lost it read
// FFh and blank-checked clean.  The 82802 rows sense lead 1 too (socket
// pin 5: its VPP, which the SST parts leave unconnected).
constexpr uint32_t kMaskLow = 0x8DFFFFE0 | (1u << 25), kMaskHigh = 0xF;
constexpr uint32_t kVppLead1 = 1u << 4;
constexpr uint32_t kNoStop = 0xFFFFFFFF;

void SetLineHigh(int n) { WideBusForm::SetLineHigh(n); }
void SetLineLow(int n) { WideBusForm::SetLineLow(n); }

FirmwareHubRow Hub(const char *name, uint32_t size) {
  FirmwareHubRow r;
  static_cast<ParallelRow &>(r) = MakeRow(name, size, 36, 5, 0, kMaskLow, kMaskHigh);
  return r;
}

FirmwareHubRow Intel(const char *name, uint32_t size) {
  FirmwareHubRow r = Hub(name, size);
  r.BlockSize = 0x10000;
  r.ContactMaskLow |= kVppLead1;
  return r;
}

FirmwareHubRow Atmel(const char *name, uint32_t size, int32_t altEraseStart, std::vector<int32_t> sectors) {
  FirmwareHubRow r = Intel(name, size);
  r.SectorCount = int32_t(sectors.size());
  r.AltEraseStart = altEraseStart;
  r.SectorTable = std::move(sectors);
  return r;
}

FirmwareHubRow Empty() {
  FirmwareHubRow r;
  r.Name = "";
  r.Flags = 0;
  return r;
}

FirmwareHubRow Sst(const char *name, uint32_t size, int32_t start) {
  FirmwareHubRow r = Hub(name, size);
  r.StartAddress = start;
  return r;
}

void ReadQueued(int blocks, uint8_t *dest) {
  for (int b = 0; b < blocks; ++b) PutCommand1(CmdReadBlock2);
  const int want = blocks * 1024;
  if (FlushAndRead(dest, want) != want) FatalExit("Read USB bad!");
}

}  // namespace

// ---- The skeleton ------------------------------------------------------------

FirmwareHubForm::FirmwareHubForm(const HubStyle &style, std::vector<FirmwareHubRow> table)
    : ClassicParallelForm(style.formClass, layouts::FlashWe35, RangeStyle::ParsedWhenLeft),
      table_(std::move(table)), style_(style) {
  SetCaption(style.caption);
}

const FirmwareHubRow &FirmwareHubForm::HubRow() const {
  return table_[size_t(VariantValid() ? DeviceVariant : 0)];
}

void FirmwareHubForm::SetAddress24(uint32_t a) {
  Ep3->WritePort(3, int(a & 0xFF));
  Ep3->WritePort(4, int((a >> 8) & 0xFF));
  Ep3->WritePort(5, int((a >> 16) & 0xFF));
}

void FirmwareHubForm::ReadMode() {
  SetLineHigh(1);
  SetLineLow(3);
}

void FirmwareHubForm::WriteMode() const {
  if (style_.line3First) {
    SetLineHigh(3);
    SetLineLow(1);
  } else {
    SetLineLow(1);
    SetLineHigh(3);
  }
}

bool FirmwareHubForm::PowerUp() {
  if (!CheckContact()) return false;
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return false;
  for (int n : {7, 2, 4, 3, 5}) SetLineHigh(n);
  SetLineLow(6);  // a low pulse on RST#
  SetLineHigh(6);
  SetAddress24(0);
  SetLineHigh(1);
  SetLineLow(3);
  if (style_.ioModeZero) Ep3->SetIoMode(0);
  FlushCommands();
  return true;
}

void FirmwareHubForm::MFGClick() {
  if (!PowerUp()) return;
  IdentifyCommands();
  ReadMode();
  ReadQueued(1, ReplyBuffer);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  ReadId[0] = ReplyBuffer[0];
  ReadId[1] = ReplyBuffer[1];
  ReadId[2] = 0;
  SetMessage(Format("MFG ID=%02x,%02x", ReplyBuffer[0], ReplyBuffer[1]));
}

bool FirmwareHubForm::CheckSignature() {
  if (ExpectedId[0] == 0) return true;
  MFGClick();
  if (ErrorFlag) return false;  // the identification itself failed (contact, over-current)
  if (ReadId[0] == ExpectedId[0] && ReadId[1] == ExpectedId[1]) return true;
  if (AskQuestion(T("型号不对，继续吗?", "Type error!\nContinue?"), Buttons::YesNo) == Answer::Yes) return true;
  ErrorFlag = 1;  // refused: the operation and the auto sequence stop here
  return false;
}

void FirmwareHubForm::SetupDevice() {
  if (!SetupBegin()) return;
  table_ = FillDeviceTable();
  // The empty rows of the table (82802 rows 4 to 7) name no chip: every
  // operation ran on a 0-byte device and ended with its success text.
  if (Row().LastAddress <= 0) {
    Fail(NoSuchVariantText(DeviceVariant));
    return;
  }
  LoadBitstream("i82802.bit");
  SetVcc(3300);
  Ep3->SelectGndPin(20);
  SetVpp(style_.vppMillivolts);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  SetTypeText(DeviceTitle);
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
  DataLength = uint32_t(Row().LastAddress);
  ShowRangeBoxes();
}

bool FirmwareHubForm::ForBlocks(uint32_t from, uint32_t last, uint32_t stopAt,
                                const std::function<bool(uint32_t, const uint8_t *)> &block) {
  std::vector<uint32_t> plan;
  const uint32_t limit = DataBufferSize();
  for (uint64_t a = from; a <= last && a + 1024 <= limit; a += 1024) {
    plan.push_back(uint32_t(a));
    if (a >= stopAt) break;
  }
  for (size_t i = 0; i < plan.size();) {
    const int n = int(std::min<size_t>(plan.size() - i, size_t(kBlocksPerTransfer)));
    ShowRowProgress(int(plan[i]));
    ReadQueued(n, ReplyBuffer);
    for (int b = 0; b < n; ++b)
      if (!block(plan[i + size_t(b)], ReplyBuffer + b * 1024)) return false;
    i += size_t(n);
  }
  return true;
}

bool FirmwareHubForm::ReadsErased(uint32_t from, uint32_t last) {
  SetAddress24(from);
  ReadMode();
  return ForBlocks(from, last, last, [&](uint32_t a, const uint8_t *d) {
    const uint32_t n = std::min<uint32_t>(1024, last - a + 1);
    return std::all_of(d, d + n, [](uint8_t b) { return b == 0xFF; });
  });
}

bool FirmwareHubForm::BlankBody(uint32_t from, uint32_t offset, const char *englishFormat,
                                const std::string &okText, uint32_t last, bool wholeChip) {
  ErrorFlag = 0;
  if (last == kNoStop) last = uint32_t(Row().LastAddress);
  const bool good = ForBlocks(from, last, wholeChip ? kNoStop : DataLength, [&](uint32_t a, const uint8_t *d) {
    const uint32_t n = std::min<uint32_t>(1024, last - a + 1);
    for (uint32_t i = 0; i < n; ++i) {
      if (d[i] == 0xFF) continue;
      SetMessage(Format(IsEnglish() ? englishFormat : "%06x:出错! 器件不空=%02x", a + i - offset, d[i]));
      Ep3->SelectVccPin(0);
      ErrorFlag = 1;
      return false;
    }
    return true;
  });
  if (!good) return false;
  SetMessage(okText);
  ShowRowProgress(Row().LastAddress);
  PowerDownChip();  // VCC off before the pins go low: the chip may be driving its outputs
  Ep3->SetAllPins(false);
  return true;
}

// ---- TI82802ax -----------------------------------------------------------------

std::vector<FirmwareHubRow> TI82802ax::DeviceTable() {
  std::vector<FirmwareHubRow> t;
  t.push_back(FirmwareHubRow{});
  t.push_back(Intel("N82802AA", 0x40000));
  t.push_back(Intel("N82802AB", 0x80000));
  t.push_back(Intel("N82802AC", 0x100000));
  for (int k = 4; k <= 7; ++k) t.push_back(Empty());
  t.push_back(Atmel("AT49LL020", 0x40000, 0x30000, {0, 0x10000, 0x20000, 0x30000, 0x38000, 0x3A000, 0x3C000}));
  t.push_back(Atmel("AT49LL040", 0x80000, 0x70000,
                    {0, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000, 0x70000, 0x74000, 0x76000, 0x78000}));
  std::vector<int32_t> uniform;
  for (int32_t a = 0; a < 0x100000; a += 0x10000) uniform.push_back(a);
  t.push_back(Atmel("AT49LL080", 0x100000, -1, uniform));
  return t;
}

TI82802ax::TI82802ax() : FirmwareHubForm({"TI82802ax", "intel 82802", false, false, 12000}, DeviceTable()) {
  ClassicCaptions c;
  c.write = T("写器件", "Program");
  c.verify = T("校 对", "Verify");
  c.id = T("读厂家", "Read MFG");
  AddStandardDisplays(false);
  AddStandardButtons(c, true, true);
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  // One run, no mass production; the English edition refuses without a hex window.
  AutoSequence a;
  a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  a.repeatForMassProduction = false;
  a.refuseWithoutHexWindow = IsEnglish();
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = IsEnglish() ? "Achieved!" : "正常结束";
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
  // The write and the verify take the buffer the hex window shows (without
  // it the auto ended "正常结束" and counted the chip).  Edit3 holds the
  // last offset from the device start.
  DeclareDataOperations({"Write", "Verify"});
  DeclareRange({"Edit1", "Edit2", "Edit3", false, true});
  Ep3->ResetSocket();
}

void TI82802ax::WriteCommand(uint8_t v) {
  Ep3->WritePort(0, v);
  SetLineHigh(2);
  WriteFpgaRegister(RegControlLine, 0x19);
  SetLineLow(2);
  SetLineLow(4);
  WriteFpgaRegister(RegControlLine, 0x09);
  SetLineHigh(2);
  SetLineHigh(4);
}

void TI82802ax::ShowRangeBoxes() {
  SetCaption(Format("0 to %x", unsigned(Row().LastAddress)));
  SetText("Edit1", Format("%x", BufferStart));
  SetText("Edit2", Format("%x", DeviceStart));
  SetText("Edit3", Format("%x", DataLength));
}

void TI82802ax::IdentifyCommands() {
  Ep3->SelectVppPin(Row().VppPin);
  WriteMode();
  SetAddress24(0);
  WriteCommand(0x90);
}

void TI82802ax::ReadClick() {
  if (!CheckSignature()) return;
  SetMessage(T("读!", "Read!"));
  // PowerUp checks the contacts, then switches VCC on and checks the
  // supply: VCC went onto the socket before the contact check, an empty
  // or misplaced chip's socket powered.
  if (!PowerUp()) return;
  WriteMode();
  WriteCommand(0xFF);  // read array
  ReadMode();
  uint32_t filled = 0;
  ForBlocks(0, uint32_t(Row().LastAddress), DataLength, [&filled](uint32_t a, const uint8_t *d) {
    std::memcpy(DataBuffer + a, d, 1024);
    filled = a + 1023;
    return true;
  });
  PowerDownChip();  // VCC off before the pins go low: the chip may be driving its outputs
  Ep3->SetAllPins(false);
  ShowRowProgress(Row().LastAddress);
  ShowDeviceRead(filled, uint32_t(Row().LastAddress));
  SetMessage("OK!");
}

// From the device start over the length box, never past the chip's end: a
// start past the chip checked the address space above it (the chip's start
// again, through the leads it has) and a range running past the end
// wrapped round to it; a start past the chip could end "空器件" with no
// byte of the chip checked.  A range that covers no chip byte is refused,
// as the write's and the verify's are.
void TI82802ax::BlankClick() {
  RangeAsk ask = VerifyAsk();
  ask.usesBuffer = false;
  if (!RangeAccepted(*this, ask, Row().Size()) || !CheckSignature()) return;
  SetMessage(T("检查空...", "Blank..."));
  if (!PowerUp() || !PowerOk()) return;
  WriteMode();
  WriteCommand(0xFF);
  SetAddress24(DeviceStart);
  ReadMode();
  BlankBody(0, 0, "Error!!!", T("空器件", "OK!"), uint32_t(Row().LastAddress) - DeviceStart);
}

// Compares the inclusive range DeviceStart .. DeviceStart + DataLength with
// the buffer from BufferStart, read in whole 1 KB blocks from DeviceStart;
// bytes past the range or the buffer are not compared (a good chip would
// fail on bytes the user left out).
// A length box of 0 covers nothing: the write and the verify of a length of
// 0 handled one byte (a block) and ended "OK!" and "正确".
RangeAsk TI82802ax::VerifyAsk() const {
  RangeAsk ask;
  ask.buffer = BufferStart;
  ask.device = DeviceStart;
  ask.bytes = DataLength == 0 ? 0 : int64_t(DataLength) + 1;
  return ask;
}

RangeAsk TI82802ax::WriteAsk() const {
  RangeAsk ask;
  ask.buffer = BufferStart & ~0xFFu;
  ask.device = DeviceStart & ~0xFFu;
  ask.bytes = DataLength == 0 ? 0 : int64_t(uint64_t(DeviceStart) + DataLength + 1 - ask.device);
  return ask;
}

bool TI82802ax::RangeReady() {
  return RangeAccepted(*this, WriteAsk(), Row().Size()) && RangeAccepted(*this, VerifyAsk(), Row().Size());
}

void TI82802ax::VerifyClick() {
  // A start past the chip compared nothing and ended "正确"; bytes past the
  // buffer's end would be compared with nothing.
  if (!RangeAccepted(*this, VerifyAsk(), Row().Size())) return;
  if (!CheckSignature()) return;
  SetMessage(T("校对...", "Verify..."));
  if (!PowerUp()) return;
  WriteMode();
  WriteCommand(0xFF);
  ErrorFlag = 0;
  const uint64_t last = uint64_t(DeviceStart) + DataLength;  // the range's last device address
  const uint32_t bufferStart = BufferStart;
  SetAddress24(DeviceStart);
  ReadMode();
  // count runs over the blocks as the device's size allows; the range's end stops it.
  const uint64_t blocks = std::min<uint64_t>((uint64_t(uint32_t(Row().LastAddress)) + 1024) / 1024,
                                             (last - DeviceStart) / 1024 + 1);
  const bool good = ForBlocks(0, uint32_t((blocks - 1) * 1024), kNoStop, [&](uint32_t count, const uint8_t *d) {
    const uint64_t f = uint64_t(bufferStart) + count;
    const int n = int(std::min<uint64_t>(1024, last - (DeviceStart + uint64_t(count)) + 1));
    if (f >= DataBufferSize()) return true;
    const int bad = FirstDifference(d, uint32_t(f), n);
    if (bad < 0) return true;
    CompareFailure(uint32_t(f) + uint32_t(bad), DataBuffer[f + uint32_t(bad)], d[bad], "Error!!!");
    return false;
  });
  if (!good) return;
  SetMessage(T("正确", "OK"));
  ShowRowProgress(Row().LastAddress);
  PowerDownChip();  // VCC off before the pins go low: the chip may be driving its outputs
  Ep3->SetAllPins(false);
}

// Program without read-back: 40h and the byte for each address from the
// range's 256-byte page, the queue flushed every 256 bytes.
void TI82802ax::WriteClick() {
  // A start past the chip or the buffer wrote nothing and ended "OK!"; every
  // byte up to the range's end (within the chip) comes from the buffer.
  if (!RangeAccepted(*this, WriteAsk(), Row().Size()) || !CheckSignature()) return;
  uint32_t a = DeviceStart & ~0xFFu;
  uint32_t f = BufferStart & ~0xFFu;
  const uint32_t last = uint32_t(Row().LastAddress);
  SetMessage(T("写...", "Programing..."));
  if (!PowerUp()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  ErrorFlag = 0;
  WriteMode();
  Ep3->SelectVppPin(Row().VppPin);
  // The supply checked once VPP holds at 12 V, before the first byte (as
  // the block erase does): an over-current at 12 V programmed the range
  // and ended "OK!".
  if (!PowerOk()) return;
  const uint64_t end = uint64_t(DeviceStart) + DataLength;  // the last byte written
  const uint32_t limit = DataBufferSize();
  for (uint32_t count = 0; count <= last && a <= last && f < limit; ++count) {
    if ((count & 0xFF) == 0) {
      ShowRowProgress(int(f));
      FlushCommands();
    }
    if ((a & 0xFF) == 0) SetAddress24(a);
    PutCommand2(CmdFwhWrite2, DataBuffer[f]);
    ++f;
    if (a++ >= end) break;
  }
  FlushCommands();
  Ep3->SelectVppPin(0);
  ShowRowProgress(Row().LastAddress);
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
  // The data lines let go before OE# goes low: the next power-up would
  // find the chip's outputs enabled against them.
  SetLineLow(3);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

bool TI82802ax::EraseBlock(uint32_t a, uint32_t bytes) {
  WriteMode();
  Ep3->SelectVppPin(Row().VppPin);
  // The erase pulse only once the supply holds at 12 V.
  if (!PowerOk()) return false;
  SetAddress24(a);
  WriteCommand(0x20);
  WriteCommand(0xD0);
  for (int k = 0; k < 5; ++k) PutCommand1(CmdWait100ms);
  FlushCommands();
  Ep3->SelectVppPin(0);
  WriteCommand(0xFF);
  // The whole block read back (its first 1 KB alone passed a block whose
  // other cells kept their data).
  return ReadsErased(a, a + bytes - 1);
}

void TI82802ax::EraseClick() {
  if (!CheckSignature()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerUp()) return;
  WriteMode();
  const FirmwareHubRow &row = HubRow();
  const uint32_t last = uint32_t(row.LastAddress);
  if (DeviceVariant < 8) {
    const uint32_t step = row.BlockSize > 0 ? uint32_t(row.BlockSize) : last + 1;
    for (uint32_t a = 0; a < last; a += step) {
      ShowRowProgress(int(a));
      bool erased = false;
      for (int k = 0; k < 5 && !erased && !SupplyFailed(); ++k) erased = EraseBlock(a, std::min(step, last + 1 - a));
      // An over-current ends the erase with its own message, not a retry.
      if (SupplyFailed()) return;
      if (!erased) {
        SetMessage(T("擦除失败!", "Error!"));
        Ep3->SelectVccPin(0);
        ErrorFlag = 1;
        return;
      }
    }
  } else {
    WriteMode();
    Ep3->SelectVppPin(row.VppPin);
    if (!PowerOk()) return;
    for (int k = 0; k < row.SectorCount && k < int(row.SectorTable.size()); ++k) {
      const int32_t s = row.SectorTable[size_t(k)];
      ShowRowProgress(s);
      SetAddress24(uint32_t(s));
      WriteCommand(s < row.AltEraseStart ? 0x20 : 0x21);
      WriteCommand(0xD0);
      for (int w = 0; w < 5; ++w) PutCommand1(CmdWait100ms);
      FlushCommands();
    }
    // The sectors' erase read back: the whole chip (it was not read).
    Ep3->SelectVppPin(0);
    WriteMode();
    WriteCommand(0xFF);
    if (!ReadsErased(0, last)) {
      SetMessage(T("擦除失败!", "Error!"));
      Ep3->SelectVccPin(0);
      ErrorFlag = 1;
      return;
    }
  }
  ShowRowProgress(int(last));
  SetLineLow(3);
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

// ---- TSst49lf008x --------------------------------------------------------------

std::vector<FirmwareHubRow> TSst49lf008x::DeviceTable() {
  std::vector<FirmwareHubRow> t;
  t.push_back(FirmwareHubRow{});
  t.push_back(Sst("SST49LF002A", 0x40000, 0));
  t.push_back(Sst("SST49LF003A", 0x80000, 0x20000));
  t.push_back(Sst("SST49LF004A", 0x80000, 0));
  t.push_back(Sst("SST49LF008A", 0x100000, 0));
  return t;
}

TSst49lf008x::TSst49lf008x()
    : FirmwareHubForm({"TSst49lf008x", "SST49 FWH/LPC ", true, true, 0}, DeviceTable()) {
  ClassicCaptions c;
  c.write = T("写器件", "Program");
  c.verify = T("校 对", "Verify");
  c.id = T("读厂家", "Read MFG");
  c.exit = "";
  c.checkErase = T("擦除", "Erase");
  c.checkBlank = T("检查空", "Blank");
  c.checkWrite = T("写", "Program");
  c.checkVerify = T("校对", "Verify");
  AddStandardDisplays(false, T("终止地址：", "Data end"));
  AddStandardButtons(c, true, true);
  AddComboBox("Speed", "", {T("快速写", "Quick"), T("慢速写", "Slow")}, T("快速写", "Quick"));
  AddCheckBox("CheckBox5", T("逐字校对", "Verify each byte"), true);
  AddAutoGroup(c, true, true, "Achieved!");
  DeclareDataOperations({"Write", "Verify"});
  DeclareRange({"Edit1", "Edit2", "Edit3", true, false});
  Ep3->ResetSocket();
}

void TSst49lf008x::WriteUnlock1(uint8_t v) {
  SetLineHigh(2);
  WriteFpgaRegister(RegControlLine, 0x39);
  SetLineLow(2);
  WriteFpgaRegister(RegControlLine, 0x29);
  SetLineHigh(2);
  Ep3->WritePort(0, v);
  SetLineLow(4);
  SetLineHigh(4);
}

void TSst49lf008x::WriteUnlock2(uint8_t v) {
  SetLineHigh(2);
  WriteFpgaRegister(RegControlLine, 0x59);
  SetLineLow(2);
  WriteFpgaRegister(RegControlLine, 0x49);
  SetLineHigh(2);
  Ep3->WritePort(0, v);
  SetLineLow(4);
  SetLineHigh(4);
}

void TSst49lf008x::ShowRangeBoxes() {
  // The boxes show the row's start, and the members take what they show:
  // the members kept their old values until a box was left, so the write
  // ran from a start the boxes did not show.
  BufferStart = DeviceStart = uint32_t(HubRow().StartAddress);
  SetText("Edit1", Format("%x", BufferStart));
  SetText("Edit2", Format("%x", DeviceStart));
  SetText("Edit3", Format("%x", DataLength));
}

void TSst49lf008x::IdentifyCommands() {
  SetAddress24(0);
  WriteMode();
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x90);
}

void TSst49lf008x::ReadClick() {
  if (!CheckSignature()) return;
  SetMessage(T("读!", "Read!"));
  if (!PowerUp()) return;
  const uint32_t start = uint32_t(HubRow().StartAddress);
  SetAddress24(start);
  ReadMode();
  std::memset(DataBuffer, 0xFF, std::min(start, DataBufferSize()));
  uint32_t filled = 0;
  ForBlocks(start, uint32_t(Row().LastAddress), kNoStop, [&filled](uint32_t a, const uint8_t *d) {
    std::memcpy(DataBuffer + a, d, 1024);
    filled = a + 1023;
    return true;
  });
  Ep3->SelectVccPin(0);
  ShowRowProgress(Row().LastAddress);
  ShowDeviceRead(filled, uint32_t(Row().LastAddress));
  SetMessage("OK!");
}

void TSst49lf008x::BlankClick() {
  if (!CheckSignature()) return;
  SetMessage(T("检查空...", "Blank..."));
  if (!PowerUp()) return;
  const uint32_t start = uint32_t(HubRow().StartAddress);
  SetAddress24(start);
  ReadMode();
  // The whole array, what the chip erase clears: up to the data end box
  // alone it passed a chip programmed above it, and the auto counted it.
  BlankBody(start, 0, "%06x:error! chip=%02x", T("空器件", "OK"), kNoStop, true);
}

// The range the boxes show, as the write programs it: the whole chip from
// the row's start compared bytes the write left out.
void TSst49lf008x::VerifyClick() {
  if (!RangeReady() || !CheckSignature()) return;
  SetMessage(T("校对...", "Verify..."));
  if (!PowerUp()) return;
  ErrorFlag = 0;
  if (!CompareRange("%06x:error! (file=%02x,chip=%02x)")) return;
  SetMessage(T("正确", "OK"));
  ShowRowProgress(Row().LastAddress);
  PowerDownChip();  // VCC off before the pins go low: the chip may be driving its outputs
  Ep3->SetAllPins(false);
}

// Program 1 KB at a time (the design's JEDEC byte program and one or two
// tiny waits a byte), each block read back and compared.
// The range of the write and the verify: from the device start box (the
// chip's first address in use at least) up to the end box, inclusive, from
// the buffer start box on.  The write took only the end from the boxes and
// programmed from the row's start whatever Edit2 showed.
RangeAsk TSst49lf008x::WriteAsk() const {
  RangeAsk ask;
  const uint32_t first = uint32_t(HubRow().StartAddress);
  ask.device = std::max(DeviceStart, first);
  ask.buffer = uint64_t(BufferStart) + (ask.device - DeviceStart);
  ask.bytes = int64_t(DataLength) + 1 - int64_t(ask.device);
  return ask;
}

bool TSst49lf008x::RangeReady() { return RangeAccepted(*this, WriteAsk(), Row().Size()); }

// The range in 1 KB blocks from its start: each block programmed first when
// a writer is given, then read back and compared with the buffer.
bool TSst49lf008x::CompareRange(const char *englishFormat,
                                const std::function<void(uint64_t, uint32_t)> &writeBlock) {
  const RangeAsk ask = WriteAsk();
  const uint64_t end = ask.device + RangeBytesOnChip(ask, Row().Size());  // exclusive
  for (uint64_t a = ask.device; a < end; a += 1024) {
    const uint64_t f = ask.buffer + (a - ask.device);
    const uint32_t n = uint32_t(std::min<uint64_t>(1024, end - a));
    ShowRowProgress(int(a));
    if (writeBlock) {
      SetAddress24(uint32_t(a));
      WriteMode();
      writeBlock(f, n);
    }
    SetAddress24(uint32_t(a));
    ReadMode();
    ReadQueued(1, ReplyBuffer);
    const int bad = FirstDifference(ReplyBuffer, uint32_t(f), int(n));
    if (bad >= 0) {
      CompareFailure(uint32_t(f) + uint32_t(bad), DataBuffer[f + uint32_t(bad)], ReplyBuffer[bad], englishFormat);
      return false;
    }
  }
  return true;
}

void TSst49lf008x::WriteClick() {
  if (!RangeReady() || !CheckSignature()) return;
  SetMessage(T("写...", "Programing..."));
  if (!PowerUp()) return;
  ErrorFlag = 0;
  const bool slow = Text("Speed") == T("慢速写", "Slow");
  // Each block read back and compared as it is written.
  const bool good = CompareRange("%06x:error! (file=%02x,chip=%02x)", [slow](uint64_t f, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      PutCommand2(CmdFwhWrite, DataBuffer[f + i]);
      PutCommand1(CmdWaitTiny);
      if (slow) PutCommand1(CmdWaitTiny);
    }
  });
  if (!good) return;
  FlushCommands();
  ShowRowProgress(Row().LastAddress);
  SetMessage("OK!");
  Ep3->SelectVccPin(0);
  Ep3->PinLow(28);
  Ep3->PinLow(26);
}

// Chip erase, then the first block read back: a chip that did not erase
// fails here instead of reporting "OK".
void TSst49lf008x::EraseClick() {
  if (!CheckSignature()) return;
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerUp()) return;
  WriteMode();
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x80);
  WriteUnlock1(0xAA);
  WriteUnlock2(0x55);
  WriteUnlock1(0x10);
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  // The whole chip read back (its first 1 KB alone passed a chip whose
  // other cells kept their data).
  if (!ReadsErased(uint32_t(HubRow().StartAddress), uint32_t(Row().LastAddress))) {
    SetMessage(T("擦除失败!", "Error!"));
    Ep3->SelectVccPin(0);
    ErrorFlag = 1;
    return;
  }
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

}  // namespace kiv
