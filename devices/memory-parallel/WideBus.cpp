#include "devices/memory-parallel/WideBus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

namespace {
const WideBusRow kPlaceholder{};
// Data bytes one OUT transfer of block reads asks for (their data come back
// in one IN transfer): eight 8 KB blocks, or as many smaller ones.
constexpr int kBytesPerTransfer = 64 * 1024;
int BlocksPerTransfer(int block) { return std::max(1, kBytesPerTransfer / block); }
bool ReloadsAfterContactTest(int model) { return model == 4140 || model == 4150 || model == 4580; }
}  // namespace

WideBusForm::WideBusForm(std::string formClass, WideBusStyle style)
    : DeviceForm(std::move(formClass)), style_(std::move(style)) {
  SetCaption(style_.caption);
  SetMessageControl("Message");
  // Also in the English edition, where the 28F640 form as first written
  // showed nothing: the line kept an earlier operation's "OK!" although
  // nothing was set up.
  SetConnectionErrorText("通讯失败!");
  if (Ep3 && Ep3->Connected) Ep3->ResetSocket();
}

const WideBusRow &WideBusForm::Row() const { return VariantValid() ? row_ : kPlaceholder; }

bool WideBusForm::VariantValid() const {
  return DeviceVariant >= 1 && DeviceVariant < int(Table().size());
}

// ---- The engine protocol ----------------------------------------------------

void WideBusForm::SetLineHigh(int n) { WriteFpgaRegister(RegControlLine, (n | 0x80) & 0xFF); }
void WideBusForm::SetLineLow(int n) { WriteFpgaRegister(RegControlLine, n & 0xFF); }

void WideBusForm::SelectMode(int k) {
  WriteFpgaRegister(RegControlLine, (k * 16 + 7) & 0xFF);
  SetLineLow(4);
  SetLineHigh(4);
}

void WideBusForm::SetAddress24(uint32_t a) {
  WriteFpgaRegister(RegAddress0, a & 0xFF);
  WriteFpgaRegister(RegAddress1, (a >> 8) & 0xFF);
  WriteFpgaRegister(RegAddress2, (a >> 16) & 0xFF);
}

void WideBusForm::WriteCommand(int v) {
  PutCommand3(CmdLoadWord, uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF));
  SetLineLow(4);
  SetLineHigh(4);
}

void WideBusForm::ReadBlock(uint8_t *dest, int bytes) {
  PutCommand2(CmdReadBlocks, uint8_t(bytes / 64));
  if (FlushAndRead(dest, bytes) != bytes) FatalExit("Read USB bad!");
}

// ---- Power-on and the check before an operation ---------------------------

bool WideBusForm::PowerOn() {
  if (!VariantValid()) {
    Fail(NoSuchVariantText(DeviceVariant));
    return false;
  }
  if (VccMillivolts <= 0) {
    Fail(T("器件参数缺少 vcc=!", "The device line gives no vcc=!"));
    return false;
  }
  if (const std::string fault = WideBusVccFault(Row(), VccMillivolts); !fault.empty()) {
    Fail(fault);
    return false;
  }
  const WideBusRow &r = Row();
  // The chip deselected and the data leads released before VCC comes: the
  // last operation may have left every pin driven low (SetAllPins), and a
  // part without WE# would then power up driving the bus against them.
  SetLineHigh(2);
  SetLineLow(3);
  if (style_.vccOffFirst) {
    Ep3->SelectVccPin(0);
    PutCommand1(CmdWait10ms);
  }
  Ep3->SelectVccPin(r.VccPin);
  PutCommand1(style_.eprom ? CmdWait100ms : CmdWait10ms);
  if (!PowerOk()) return false;
  SelectMode(0);
  SetLineHigh(2);
  SetLineHigh(4);
  if (style_.eprom)
    SetLineLow(3);
  else
    SetLineHigh(3);
  SetLineHigh(5);
  if (style_.line6 == WideBusStyle::Line6::Low) SetLineLow(6);
  if (style_.line6 == WideBusStyle::Line6::High) SetLineHigh(6);
  SetAddress24(0);
  SetLineHigh(1);
  if (!style_.eprom) SetLineLow(3);
  Ep3->SetIoMode(0);
  FlushCommands();
  return true;
}

// ---- Set-up, signature and protection register of the package forms ------

bool WideBusForm::SetupPackage() {
  if (!SetupBegin()) return false;
  LoadBitstream(Row().BitstreamName);
  SetupSizes();
  return true;
}

void WideBusForm::SetupSupplies() {
  ShowRanges();
  VccMillivolts = GetParam("vcc=");
  Ep3->SetVcc(VccMillivolts);
  Ep3->SelectGndPin(Row().GndPin);
}

void WideBusForm::WriteLines() {
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
}

void WideBusForm::ShowSignature() {
  for (int i = 0; i < 4; ++i) ReadId[i] = ReplyBuffer[i << Row().WordShift];
  if (Wide())
    SetMessage(Format("MFG ID=%02x,%02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2], ReadId[3]));
  else
    SetMessage(Format("MFG ID=%02x,%02x", ReadId[0], ReadId[1]));
}

std::vector<std::pair<int, int>> WideBusForm::ProgramProtectionWords(int lockWord) {
  std::vector<std::pair<int, int>> sent;
  unsigned r[4];
  for (int k = 0; k < 4; ++k) {
    unsigned v = 0xFFFF;
    std::sscanf(Text("R" + std::to_string(k + 1)).c_str(), "%04x", &v);
    r[k] = v & 0xFFFF;
  }
  for (int k = 0; k < 4; ++k) {
    if (Wide()) {
      sent.push_back({0x85 + k, int(r[k])});
    } else {
      sent.push_back({0x85 + 2 * k, int(r[k] & 0xFF)});
      sent.push_back({0x86 + 2 * k, int(r[k] >> 8)});
    }
  }
  if (Checked("LockStatus")) sent.push_back({0x80, lockWord});
  for (const auto &[address, value] : sent) ProgramProtection(address, value);
  return sent;
}

std::string WideBusForm::TypeErrorText() const {
  if (style_.signatureOnly) return "Type error\nContinue?";
  return T("错误的型号！\n继续吗?", style_.typeErrorEnglish.c_str());
}

int WideBusForm::CheckSignature() {
  if (AutoRunning) return 1;
  if (!VariantValid()) return PowerOn() ? 1 : 0;  // refused with its message
  if (!SocketContactsOk()) return 0;
  if (ExpectedId[0] == 0) return 1;
  return CompareSignature(TypeErrorText());
}

bool WideBusForm::SocketContactsOk() {
  if (!VariantValid()) return PowerOn();  // refused with its message
  const WideBusRow &r = Row();
  if (!style_.signatureOnly) {
    const bool reload = ReloadsAfterContactTest(Ep3->Model);
    if (reload) LoadBitstream("chkpin.bit");
    const int result = Ep3->CheckContact(r.GndPin, 0, 0, r.Mask(MemIndex));
    if (reload) LoadBitstream(r.BitstreamName);
    Ep3->SelectGndPin(r.GndPin);
    return result != 0;
  }
  // The signature-only form checks the socket first as well, with the
  // contact check its package gives the frame: with the frame's check
  // after the operation alone, a write or an erase of a chip with a lead
  // off its contact ran (words programmed at the wrong addresses, the
  // chip erased) before it failed.
  return ContactOk(ContactCheckPin(), ContactCheckMask());
}

WideBusForm::NamedId WideBusForm::LineNamesId() const {
  if (ExpectedId[0] == 0) return NamedId::None;
  const int n = Row().SignatureBytes();
  for (int i = Row().DeviceIdByte(); i < n && i < 4; ++i)
    if (ExpectedId[i] != 0) return NamedId::Device;
  return NamedId::MakerOnly;
}

// The maker and the device codes the line names are compared, not the
// maker's alone: an MX29F1610B (device FBh) answers C2h at both bytes of its
// maker code in byte mode, and an Am29LV400BT or a 2 MB Am29LV160DB the
// AM29LV400BB's maker word, and each was programmed as the line's part with
// no question.  A line that names the maker alone has its maker compared.
int WideBusForm::CompareSignature(const std::string &question) {
  const NamedId named = LineNamesId();
  if (named == NamedId::None) return 1;
  ReadId[3] = 0;
  MFGClick();
  if (ErrorFlag) return 0;  // the identification itself failed (over-current, no answer)
  const size_t n = named == NamedId::Device ? size_t(Row().SignatureBytes()) : size_t(Row().DeviceIdByte());
  if (std::memcmp(ReadId, ExpectedId, n) == 0) return 1;
  if (AskQuestion(question, Buttons::YesNo) == Answer::Yes) return 1;
  ErrorFlag = 1;  // refused: the operation and the auto sequence stop here
  return 0;
}

void WideBusForm::IdButtonClick() {
  if (!SocketContactsOk()) return;
  MFGClick();
  if (ErrorFlag) return;
  switch (LineNamesId()) {
    case NamedId::Device: return;
    case NamedId::MakerOnly:
      SetMessage(Message() + T(" (器件参数没有器件码, 未核对)", " (the device line names no device code: not compared)"));
      return;
    case NamedId::None:
      SetMessage(Message() + T(" (器件参数没有标志码, 未核对)", " (the device line names no ID: not compared)"));
      return;
  }
}

// ---- Set-up -----------------------------------------------------------------

bool WideBusForm::SetupBegin() {
  Ep3->ResetPins();
  if (!ShowConnectionText()) return false;
  if (!VariantValid()) {
    Fail(NoSuchVariantText(DeviceVariant));
    return false;
  }
  row_ = Table()[size_t(DeviceVariant)];
  Shell().FileNew();
  BringToFront();
  return true;
}

void WideBusForm::SetupSizes() {
  MemIndex = GetParam("mem=");
  row_.LastAddress = row_.SizeFor(MemIndex);
  if (row_.LastAddress < 0) row_.LastAddress = 0;
}

void WideBusForm::ShowRanges() {
  Shell().SetEndAddress(uint32_t(row_.LastAddress));
  Shell().UpdateView();
  BringToFront();
  SetProgressMax(row_.LastAddress);
  DataLength = uint32_t(row_.LastAddress);
  SetHexValue("Edit1", BufferStart);
  SetHexValue("Edit2", DeviceStart);
  SetHexValue("Edit3", DataLength);
}

void WideBusForm::ShowWideProgress(int value) { ShowProgress(std::clamp(value, 0, Row().LastAddress)); }

// ---- Building the window ----------------------------------------------------

void WideBusForm::AddDisplays(const std::string &rangeGroupCaption, bool withType) {
  AddReadOnlyEdit("Message", T("提示信息", "Info"));
  // The type box's and the range boxes' labels are the same in both
  // editions, as the forms give them.
  if (withType) AddReadOnlyEdit("Edit7", "型号");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox4", rangeGroupCaption);
  const bool perOp = style_.ranges == WideBusStyle::Ranges::PerOperation;
  Control &e1 = AddHexBox("Edit1", "文件开始地址：", "000000", "Label1", "GroupBox4");
  Control &e2 = AddHexBox("Edit2", "器件开始地址：", "000000", "Label2", "GroupBox4");
  Control &e3 = AddHexBox("Edit3", perOp ? "器件终止地址：" : "数据长度：", "000200", "Label3", "GroupBox4");
  // OnExit2/3 and OnKeyDown2/3 parse their box into the members; Edit1 has
  // handlers only in the stored style.
  if (!perOp) e1.onChange = [this] { SetHexValue("Edit1", BufferStart = HexValue("Edit1")); };
  e2.onChange = [this] { SetHexValue("Edit2", DeviceStart = HexValue("Edit2")); };
  e3.onChange = [this] { SetHexValue("Edit3", DataLength = HexValue("Edit3")); };
}

void WideBusForm::AddReadBlankVerify(const std::string &read, const std::string &blank,
                                     const std::string &verify) {
  AddOperation("ReadButton", read, [this] { ReadClick(); });
  AddOperation("Blank", blank, [this] { BlankClick(); });
  AddOperation("Verify", verify, [this] { VerifyClick(); });
}

void WideBusForm::AddAutoGroup(bool erase) {
  // The step boxes read the same in both editions; the group and its
  // button as the member gives them.
  AddGroupBox("GroupBox1", T("组合操作", style_.autoGroupEnglish.c_str()));
  AutoSequence a;
  if (erase) {
    AddCheckBox("CheckBox1", "擦除", true, "GroupBox1");
    a.steps.push_back({"CheckBox1", "Erase"});
  }
  AddCheckBox("CheckBox2", "检查空", true, "GroupBox1");
  AddCheckBox("CheckBox3", "写", true, "GroupBox1");
  AddCheckBox("CheckBox4", "校对", true, "GroupBox1");
  a.steps.push_back({"CheckBox2", "Blank"});
  a.steps.push_back({"CheckBox3", "Write"});
  a.steps.push_back({"CheckBox4", "Verify"});
  a.caption = T("自 动", style_.autoButtonEnglish.c_str());
  a.refPin = [this] { return int(Row().GndPin); };
  a.mask = [this] { return Row().Mask(MemIndex); };
  a.repeatForMassProduction = style_.autoKind == WideBusStyle::Auto::Repeat;
  a.refuseWithoutHexWindow = style_.autoNeedsHexWindow;
  a.doneText = T("正常结束", style_.autoDoneEnglish.c_str());
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); }, {"Blank", "Write", "Verify"});
  CheckEachChip(a);
  SetAutoSequence(a, "GroupBox1");
  DeclareDataAndRange();
}

// The signature was checked once, before the auto's first wait, and the
// steps skip it while the auto runs: the chips seated at the waits were
// never checked (a part of another type erased, programmed and counted).
// Each pass now checks the chip it is about to program.
void WideBusForm::CheckEachChip(AutoSequence &a) {
  std::function<void()> before = std::move(a.beforePass);
  a.beforePass = [this, before] {
    if (before) before();
    if (ErrorFlag) return;
    const int running = AutoRunning;
    AutoRunning = 0;
    const int good = CheckSignature();
    AutoRunning = running;
    if (!good) ErrorFlag = 1;
  };
}

// Without the hex window the write and the verify (and the auto's steps)
// programmed and compared a buffer no window showed: the auto ended
// "正常结束" and counted the chip.
void WideBusForm::DeclareDataAndRange() {
  DeclareDataOperations({"Write", "Verify"});
  if (style_.ranges == WideBusStyle::Ranges::PerOperation)
    DeclareRange({"Edit1", "Edit2", "Edit3", true, false});
  else
    DeclareRange({"Edit1", "Edit2", "Edit3", false, true});
}

// ---- Ranges -----------------------------------------------------------------

// A range that covers no chip byte (a start past the chip, an end below the
// start, a length of 0) is refused: the loops would run no block and end
// "OK" with nothing read, written or compared.
bool WideBusForm::TakeSpan(Span &span, bool forBlank) {
  const uint64_t size = uint64_t(Row().LastAddress) + 1;
  RangeAsk ask;
  ask.usesBuffer = !forBlank;
  if (style_.ranges == WideBusStyle::Ranges::PerOperation) {
    ask.buffer = forBlank ? 0 : HexValue("Edit1");
    ask.device = HexValue("Edit2");
    ask.bytes = int64_t(HexValue("Edit3")) + 1 - int64_t(ask.device);  // inclusive end address
  } else {
    // The stored range ends at device start + length, taken in as its write
    // takes it: the read, blank check and verify stopped one byte short, and
    // a length of 0 wrote one word.
    ask.buffer = BufferStart;
    ask.device = DeviceStart;
    ask.bytes = DataLength == 0 ? 0 : int64_t(DataLength) + 1;
  }
  if (!RangeAccepted(*this, ask, size)) return false;
  span.buffer = uint32_t(ask.buffer);
  span.device = uint32_t(ask.device);
  span.end = ask.device + RangeBytesOnChip(ask, size);
  return true;
}

bool WideBusForm::TakeStoredWriteRange(uint64_t &first, uint64_t &last) {
  Span span;
  if (!TakeSpan(span)) return false;
  first = span.device;
  last = span.end - 1;
  return true;
}

bool WideBusForm::TakeVerifySpan(Span &span) { return TakeSpan(span); }

bool WideBusForm::RangeReady() {
  const bool usesBuffer = Checked("CheckBox3") || Checked("CheckBox4");
  if (!usesBuffer && !Checked("CheckBox2")) return true;
  Span span;
  return usesBuffer ? TakeVerifySpan(span) : TakeSpan(span, true);
}

std::string WideBusForm::BlankFailText(uint32_t offset, unsigned byte) const {
  return Format(T("%06x:出错! 器件不空=%02x", style_.blankFailEnglish.c_str()), offset, byte);
}

bool WideBusForm::JedecSettled(uint32_t unit, int polls, uint16_t &status) {
  SetLineHigh(1);
  SetLineLow(3);
  // DQ6 toggles with every read cycle (OE# falling) while the part is busy:
  // two reads of one address agree once it is done.
  for (int poll = 0; poll <= polls; ++poll) {
    if (poll) PutCommand1(CmdWait100ms);
    uint8_t two[128];
    SetAddress24(unit);
    PutCommand2(CmdReadBlocks, 1);
    SetLineLow(1);
    SetLineHigh(1);
    SetAddress24(unit);
    PutCommand2(CmdReadBlocks, 1);
    if (FlushAndRead(two, 128) != 128) FatalExit("Read USB bad!");
    status = uint16_t(two[64] | (Wide() ? two[65] << 8 : 0));
    if (((two[0] ^ two[64]) & 0x40) == 0) return true;
  }
  return false;
}

bool WideBusForm::JedecEraseSettled(int polls) {
  uint16_t status = 0;
  return JedecSettled(0, polls, status) && ChipReadsErased();
}

// The whole chip, not a sample: an erase that left a sector programmed
// (one the chip kept protected, one that did not take) passed where the
// 64 bytes read in each 8 KB were erased.
bool WideBusForm::ChipReadsErased() {
  SetLineHigh(1);
  SetLineLow(3);
  SetLineLow(2);
  SetAddress24(0);
  const uint64_t size = uint64_t(Row().LastAddress) + 1;
  const int block = style_.readBlock;
  const int perTransfer = BlocksPerTransfer(block);
  std::vector<uint8_t> chunk(size_t(block) * size_t(perTransfer));
  for (uint64_t a = 0; a < size;) {
    const int blocks = int(std::min<uint64_t>(uint64_t(perTransfer), (size - a + uint64_t(block) - 1) / uint64_t(block)));
    for (int b = 0; b < blocks; ++b) PutCommand2(CmdReadBlocks, uint8_t(block / 64));
    const int bytes = blocks * block;
    if (FlushAndRead(chunk.data(), bytes) != bytes) FatalExit("Read USB bad!");
    const size_t n = size_t(std::min<uint64_t>(uint64_t(bytes), size - a));
    if (!std::all_of(chunk.begin(), chunk.begin() + long(n), [](uint8_t b) { return b == 0xFF; })) return false;
    a += uint64_t(bytes);
  }
  return true;
}

// ---- Read, verify, blank check ---------------------------------------------

void WideBusForm::ReadClick() {
  Span span;
  if (!TakeSpan(span) || !CheckSignature()) return;
  SetMessage(T("读...", style_.readTextEnglish.c_str()));
  if (!PowerOk() || !PowerOn()) return;
  const uint32_t last = uint32_t(Row().LastAddress);
  const int block = style_.readButtonBlock ? style_.readButtonBlock : style_.readBlock;
  const BusStart at = BusStartOf(span.device);
  SetAddress24(at.unit);
  SetLineHigh(1);
  SetLineLow(3);
  SetLineLow(2);
  // Whole blocks from the start up (the buffer gets up to a block beyond the
  // range end), never past the chip's end, never past the data buffer.
  const uint64_t bytesPerBlock = uint64_t(block);
  auto blocksFor = [&](uint64_t n) { return (n + bytesPerBlock - 1) / bytesPerBlock; };
  const uint64_t first = uint64_t(span.device) - at.skip;  // the chip byte the first block starts with
  uint64_t count = style_.inclusiveLoop ? last / bytesPerBlock + 1 : blocksFor(last);
  count = std::min(count, blocksFor(uint64_t(last) + 1 - first));
  if (style_.readStopsAtRangeEnd) count = std::min(count, std::max<uint64_t>(1, blocksFor(span.end - first)));
  const int perTransfer = BlocksPerTransfer(block);
  std::vector<uint8_t> chunk(size_t(block) * size_t(perTransfer));
  uint64_t device = first, filledEnd = 0;
  const uint64_t bufferEnd = DataBufferSize();
  while (count > 0) {
    // Each chip byte from the range's start on lands at its own place.
    const uint64_t from = std::max<uint64_t>(device, span.device);
    const uint64_t buffer = span.buffer + (from - span.device);
    if (buffer >= bufferEnd) break;
    ShowWideProgress(int(device));
    const int blocks = int(std::min<uint64_t>(count, uint64_t(perTransfer)));
    for (int b = 0; b < blocks; ++b) PutCommand2(CmdReadBlocks, uint8_t(block / 64));
    const int bytes = blocks * block;
    if (FlushAndRead(chunk.data(), bytes) != bytes) FatalExit("Read USB bad!");
    const uint64_t chipLeft = uint64_t(last) + 1 - from;
    const uint64_t inChunk = device + uint64_t(bytes) - from;
    const size_t n = size_t(std::min<uint64_t>({inChunk, bufferEnd - buffer, chipLeft}));
    std::memcpy(DataBuffer + buffer, chunk.data() + (from - device), n);
    if (n > 0) filledEnd = buffer + n;
    device += uint64_t(bytes);
    count -= uint64_t(blocks);
  }
  Ep3->SelectVccPin(0);
  ShowWideProgress(int(std::min<uint64_t>(device, last + 1ull)) - 1);
  ShowDeviceRead(filledEnd ? uint32_t(filledEnd - 1) : 0, last);
  SetMessage("OK!");
}

void WideBusForm::VerifyClick() {
  Span span;
  if (!TakeVerifySpan(span) || !CheckSignature() || !BeforeVerify()) return;
  SetMessage(T("校对...", style_.verifyTextEnglish.c_str()));
  if (!PowerOn()) return;
  ErrorFlag = 0;
  if (!SpanReadsBack(span)) return;
  SetMessage(T("正确", "OK"));
  ShowWideProgress(int(span.end) - 1);
  // VCC off before the drivers go low: an enabled chip still drives the bus.
  Ep3->SelectVccPin(0);
  if (style_.allPinsLowAfterVerify) Ep3->SetAllPins(false);
}

bool WideBusForm::SpanReadsBack(const Span &span) {
  SetLineHigh(1);
  SetLineLow(3);
  SetLineLow(2);
  const BusStart at = BusStartOf(span.device);
  SetAddress24(at.unit);
  const int block = style_.readBlock;
  const int perTransfer = BlocksPerTransfer(block);
  std::vector<uint8_t> chunk(size_t(block) * size_t(perTransfer));
  // Up to the range's end (the inclusive end address, or the stored
  // start + length), from its first byte.
  uint64_t device = uint64_t(span.device) - at.skip;
  const uint64_t bufferEnd = DataBufferSize();
  while (device < span.end) {
    ShowWideProgress(int(device));
    const uint64_t left = span.end - device;
    const int blocks = int(std::min<uint64_t>(uint64_t(perTransfer), (left + uint64_t(block) - 1) / uint64_t(block)));
    for (int b = 0; b < blocks; ++b) PutCommand2(CmdReadBlocks, uint8_t(block / 64));
    const int bytes = blocks * block;
    if (FlushAndRead(chunk.data(), bytes) != bytes) FatalExit("Read USB bad!");
    const uint64_t n = std::min<uint64_t>(uint64_t(bytes), left);
    for (uint64_t i = device < span.device ? span.device - device : 0; i < n; ++i) {
      const uint64_t buffer = span.buffer + (device + i - span.device);
      if (buffer >= bufferEnd) break;
      if (DataBuffer[buffer] != chunk[i]) {
        CompareFailure(uint32_t(buffer), DataBuffer[buffer], chunk[i],
                       style_.compareFailEnglish.empty() ? nullptr : style_.compareFailEnglish.c_str());
        return false;
      }
    }
    device += uint64_t(bytes);
  }
  return true;
}

void WideBusForm::BlankClick() {
  Span span;
  if (!TakeSpan(span, true) || !CheckSignature()) return;
  SetMessage(T("检查空...", style_.blankTextEnglish.c_str()));
  if (!PowerOn() || !PowerOk()) return;
  if (style_.blankPowersTwice && !PowerOn()) return;
  SetLineHigh(1);
  SetLineLow(3);
  SetLineLow(2);
  const BusStart at = BusStartOf(span.device);
  SetAddress24(at.unit);
  ErrorFlag = 0;
  const uint64_t last = uint64_t(Row().LastAddress);
  const uint64_t end = style_.readStopsAtRangeEnd ? span.end : last + 1;
  const int block = style_.readBlock;
  const int perTransfer = BlocksPerTransfer(block);
  std::vector<uint8_t> chunk(size_t(block) * size_t(perTransfer));
  // Every byte of every block read from the range's start is checked, also
  // beyond the range end inside the last block (never beyond the chip).
  uint64_t device = uint64_t(span.device) - at.skip;
  while (device < end) {
    ShowWideProgress(int(device));
    const uint64_t left = end - device;
    const int blocks = int(std::min<uint64_t>(uint64_t(perTransfer), (left + uint64_t(block) - 1) / uint64_t(block)));
    for (int b = 0; b < blocks; ++b) PutCommand2(CmdReadBlocks, uint8_t(block / 64));
    const int bytes = blocks * block;
    if (FlushAndRead(chunk.data(), bytes) != bytes) FatalExit("Read USB bad!");
    const uint64_t n = std::min<uint64_t>(uint64_t(bytes), last + 1 - device);
    for (uint64_t i = device < span.device ? span.device - device : 0; i < n; ++i) {
      if (chunk[i] != 0xFF) {
        Ep3->SelectVccPin(0);
        Fail(BlankFailText(uint32_t(device + i - span.device), chunk[i]));
        return;
      }
    }
    device += uint64_t(bytes);
  }
  ErrorFlag = 0;
  SetMessage("OK");
  ShowWideProgress(int(std::min(device, last + 1)) - 1);
  // VCC off before the drivers go low: an enabled chip still drives the bus.
  Ep3->SelectVccPin(0);
  if (style_.allPinsLowAfterVerify) Ep3->SetAllPins(false);
}

// ---- Auto -------------------------------------------------------------------

void WideBusForm::RunAutoSequence() {
  // The range before the signature read: nothing runs for a range the
  // blank check, write or verify would refuse.
  ErrorFlag = 0;
  if (!RangeReady()) return;
  AutoRunning = 1;
  struct Clear {
    int &flag;
    ~Clear() { flag = 0; }
  } clear{AutoRunning};
  if (style_.autoKind == WideBusStyle::Auto::WaitThenOnce && CurrentLinkUi().MassProduction()) {
    // No lead live while the hand seats the chip.
    if (!WaitForNextChip(Row().GndPin, Row().Mask(MemIndex))) return;
  }
  DeviceForm::RunAutoSequence();
}

void WideBusForm::OnClose() {
  DeviceForm::OnClose();
  if (!Ep3 || !Ep3->Connected || AnyOperationRunning()) return;
  Ep3->PowerOff();
  Ep3->SetVpp(0);
  Ep3->SelectVppPin(0);
  Ep3->SetAllPins(false);
}

std::string WideBusMemFault(const std::vector<WideBusRow> &rows, int variant, const std::string &params) {
  if (variant < 0 || variant >= int(rows.size())) return "";  // the row check refuses it
  const WideBusRow &row = rows[size_t(variant)];
  const int mem = GetParamIn(params, "mem=");
  if (row.SizeFor(mem) <= 0 || (row.MemMin && mem < row.MemMin) || (row.MemMax && mem > row.MemMax))
    return T("器件参数 mem= 不是该型号的容量!", "mem= names no size of the row");
  return "";
}

std::string WideBusVccFault(const WideBusRow &row, int millivolts) {
  if (millivolts == 0 || (millivolts >= std::max(1, row.VccMinMillivolts) && millivolts <= row.VccMaxMillivolts)) return "";
  return T("器件参数 vcc= 错误, 不能操作!", "The device line's vcc= is out of range: refused!");
}

// A size without a contact mask (the 28F001BX DIP32 row, the 28F640 byte-
// wide rows at 128 KB, the MXIC rows below 1 MB, ...) ran every operation
// and the auto on an empty socket and ended "OK"; a "vcc=" above the row's
// parts' supply went onto their VCC lead as given (9000 on a 3.3 V or 5 V
// flash, 7500 on an EPROM programmed at 6.25 V).
std::string WideBusLineFault(const std::vector<WideBusRow> &rows, int variant, const std::string &params) {
  if (std::string fault = WideBusMemFault(rows, variant, params); !fault.empty()) return fault;
  if (variant < 0 || variant >= int(rows.size())) return "";
  const WideBusRow &row = rows[size_t(variant)];
  if (row.Mask(GetParamIn(params, "mem=")) == 0) return T("器件参数 mem= 的容量没有引脚接触检测!", "mem= names a size the row has no contact mask for");
  if (std::string fault = WideBusDlyFault(row, GetParamIn(params, "dly=")); !fault.empty()) return fault;
  return WideBusVccFault(row, GetParamIn(params, "vcc="));
}

// A wait longer than the parts' own time was slept through with the chip
// powered (the frame's bound is every form's, 10 s a wait), and a program
// pulse shorter than the parts' shortest programmed nothing that held.
std::string WideBusDlyFault(const WideBusRow &row, int dly) {
  if (dly == 0 || ((row.DlyMin == 0 || dly >= row.DlyMin) && (row.DlyMax == 0 || dly <= row.DlyMax))) return "";
  return Format(T("器件参数 dly= 超出该型号器件的范围 (%d..%d)!", "dly= is outside what the row's parts take (%d..%d)"),
                row.DlyMin, row.DlyMax);
}

}  // namespace kiv
