#include "devices/memory-parallel/PageEeprom.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TP28cx *P28cx = nullptr;
TAt28c256x *At28c256x = nullptr;
TP2816x *P2816x = nullptr;

namespace {

using namespace page_eeprom;
constexpr uint32_t K = 1024;
constexpr int kBlock = 1024;

// Contact masks: socket pins 7-34; 6-33, 35-36; 8-31, 33-34.
constexpr uint32_t kLow7to34 = 0xFFFFFFC0, kHigh7to34 = 0x03;
constexpr uint32_t kLow6to33 = 0xFFFFFFE0, kHigh35to36 = 0x0D;
constexpr uint32_t kLow8to31 = 0x7FFFFF80, kHigh33to34 = 0x03;

ParallelRow PageRow(const char *name, uint32_t size, uint32_t page, bool pins32, uint32_t low,
                    uint32_t high) {
  ParallelRow r = MakeRow(name, size, pins32 ? kVcc32 : kVcc28, 0, pins32 ? kWe32 : kWe28, low, high);
  r.PageMask = int32_t(page - 1);
  return r;
}

std::vector<ParallelRow> P28cxRows() {
  return {ParallelRow{},
          PageRow("28C256 (32K)", 32 * K, 64, false, kLow7to34, kHigh7to34),
          PageRow("28C257 (32K)", 32 * K, 64, true, 0, 0),
          PageRow("28C512 (64K)", 64 * K, 128, true, 0, 0),
          PageRow("28C010 (128K)", 128 * K, 128, true, kLow6to33, kHigh35to36),
          PageRow("28C020 (256K)", 256 * K, 128, true, kLow6to33, kHigh35to36),
          PageRow("28C040 (512K)", 512 * K, 256, true, kLow6to33, kHigh35to36),
          PageRow("28C040A (512K)", 512 * K, 256, true, kLow6to33, kHigh35to36),
          PageRow("AT28C64B (8K)", 8 * K, 64, false, 0, 0),
          PageRow("HN58C65 (8K)", 8 * K, 32, false, 0, 0)};
}

std::vector<ParallelRow> At28c256Rows() {
  return {ParallelRow{}, PageRow("AT28C64B (8K)", 8 * K, 64, false, kLow8to31, kHigh33to34),
          PageRow("28C256 (32K)", 32 * K, 64, false, kLow7to34, kHigh7to34)};
}

const PageEepromTraits kP28cx{
    .formClass = "TP28cx",
    .caption = "AT28c",
    .rows = P28cxRows,
    .englishRows = 8,  // the English table ends at row 7
    .weOnAddress = PageWeOnAddress::DrivenHigh,
    .cycleStrobe = PageCycleStrobe::RowWe,
    .autoRuns = PageAuto::RepeatsInChinese,
    .englishRead = PageEnglishRead::ReadButton,
    .titleCaption = true,
    .englishVccFixed = true,
    .englishRawRanges = true,
    .blankAndErase = false,
    .allPinsLowAfterRead = true,
    .protectContactCheck = true,
    .writeCaptionEn = "Program",
    .unprotectCaptionEn = "Unprotect",
    .speedItemsEn = {"Stand", "Mid", "Slow"},
    .writeTextEn = "Programing...",
    .writeErrorEn = "Error!!!",
    .verifyErrorEn = "Error!!!",
    .protectedEn = "已加保护!",
    .unprotectedEn = "已解除保护!",
    .doneEn = "All right",
    .writeStart = {},
    .sdpRead = {},
    .sdpCommands = {},
    .autoBoxes = {{"CheckBox7", "解保护"}, {"CheckBox3", "写器件"}, {"CheckBox4", "校对"}},
    .autoBoxesEn = {"Unprotect", "Program", "Verify"},
    .autoSteps = {{"CheckBox7", "Unprotect"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}},
};

const PageEepromTraits kAt28c256{
    .formClass = "TAt28c256x",
    .caption = "AT28c256/AT28C64B",
    .rows = At28c256Rows,
    .englishRows = 3,
    .weOnAddress = PageWeOnAddress::LeftAlone,
    .cycleStrobe = PageCycleStrobe::Pin33,
    .autoRuns = PageAuto::RepeatsInBoth,
    .englishRead = PageEnglishRead::Button2,
    .titleCaption = false,
    .englishVccFixed = false,
    .englishRawRanges = false,
    .blankAndErase = true,
    .allPinsLowAfterRead = false,
    .protectContactCheck = false,
    .writeCaptionEn = "Programe",
    .unprotectCaptionEn = "Unpro",
    .speedItemsEn = {"Nomal", "Slower"},
    .writeTextEn = "Programming...",
    .writeErrorEn = "%06x:Error (File=%02x,Chip=%02x)",
    .verifyErrorEn = "%06x:Error! (file=%02x,chip=%02x)",
    .protectedEn = "OK!",
    .unprotectedEn = "OK!",
    .doneEn = "Achieved",
    .writeStart = {step::Hook(kAddressAtDevice), step::Wait(WaitKind::Ms100), step::Hook(kFlush)},
    .sdpRead = {step::Wait(WaitKind::Ms100)},
    .sdpCommands = {step::Wait(WaitKind::Ms100)},
    .autoBoxes = {{"CheckBox1", "擦除"}, {"CheckBox2", "检查空"}, {"CheckBox3", "写器件"}, {"CheckBox4", "校对"}},
    .autoBoxesEn = {"Erase", "Blank", "Program", "Verify"},
    .autoSteps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}},
};

// The table of the running edition.
std::vector<ParallelRow> EditionRows(const PageEepromTraits &t) {
  std::vector<ParallelRow> rows = t.rows();
  if (IsEnglish()) rows.resize(size_t(t.englishRows));
  return rows;
}

// The byte-write rows: 24-pin parts (VCC 32, WE 29) and 28-pin parts (VCC
// 34, WE 33), all written in chunks of 64 bytes.  Row 1 names no WE pin
// (255) and gets no 21 V: it has no device line.
constexpr uint8_t kNoPin = 255;
constexpr uint32_t kLow9to32 = 0xFFFFFF00;
std::vector<ParallelRow> P2816Rows() {
  const SocketPin vcc24 = packages::kDip24.Socket(24), we24 = packages::kDip24.Socket(21);
  auto row = [](const char *name, uint32_t size, uint8_t vcc, uint8_t we, uint32_t low, uint32_t high) {
    ParallelRow r = MakeRow(name, size, vcc, 0, we, low, high);
    r.PageMask = 63;
    return r;
  };
  return {ParallelRow{},
          row("2816    21v", 2 * K, vcc24, kNoPin, kLow9to32, 0),
          row("2816A   5v", 2 * K, vcc24, we24, kLow9to32, 0),
          row("28c16   5v", 2 * K, vcc24, we24, kLow9to32, 0),
          row("2817A   5v", 2 * K, kVcc28, kWe28, kLow9to32, 0),
          row("28c17   5v", 2 * K, kVcc28, kWe28, 0, 0),
          row("2864A   5v", 8 * K, kVcc28, kWe28, kLow8to31, kHigh33to34),
          row("28c64   5v", 8 * K, kVcc28, kWe28, kLow8to31, kHigh33to34),
          row("28c256   5v", 32 * K, kVcc28, kWe28, kLow8to31, kHigh33to34)};
}

// The shared parts of the byte-write member's record (its window and
// operations are its own).
const PageEepromTraits kP2816{
    .formClass = "TP2816x",
    .caption = "P2816-64",
    .rows = P2816Rows,
    .englishRows = 9,
    .weOnAddress = PageWeOnAddress::DrivenHigh,
    .cycleStrobe = PageCycleStrobe::RowWe,
    .autoRuns = PageAuto::RepeatsInChinese,
    .englishRead = PageEnglishRead::ReadButton,
    .titleCaption = true,
    .englishVccFixed = true,
    .englishRawRanges = true,
    .blankAndErase = true,
    .allPinsLowAfterRead = true,
    .protectContactCheck = true,
    .writeCaptionEn = "Program",
    .unprotectCaptionEn = "",
    .speedItemsEn = {},
    .writeTextEn = "Programing...",
    .writeErrorEn = "Error!!!",
    .verifyErrorEn = "Error!!!",
    .protectedEn = "",
    .unprotectedEn = "",
    .doneEn = "All right!",
    .writeStart = {},
    .sdpRead = {},
    .sdpCommands = {},
    .autoBoxes = {},
    .autoBoxesEn = {},
    .autoSteps = {},
};

// TP2816x's SetAddress: A8..A14 on pins 31, 30, 27, 29, 8, 32, 7, then pins
// 34 and 33 high.
const AddressLayout kByteLayout{{31, 30, 27, 29, 8, 32, 7}, {34, 33}};
constexpr int kByteDelaysMs[] = {1, 2, 5, 10, 20};

RangeStyle RangesOf(const PageEepromTraits &t) {
  return IsEnglish() && t.englishRawRanges ? RangeStyle::ParsedWhenLeft : RangeStyle::PageAligned;
}

}  // namespace

TPageEepromForm::TPageEepromForm(const PageEepromTraits &traits, RangeStyle ranges)
    : ClassicParallelForm(traits.formClass, layouts::FlashWe35, ranges), traits_(traits) {
  rows_ = EditionRows(traits);
}

TPageEepromForm::TPageEepromForm(const PageEepromTraits &traits)
    : ClassicParallelForm(traits.formClass, layouts::FlashWe35, RangesOf(traits)), traits_(traits) {
  SetCaption(traits.caption);
  SetConnectionErrorText("没有连接!");
  rows_ = EditionRows(traits);
  AddStandardDisplays(false);
  const bool english = IsEnglish();
  if (english && traits.englishRead == PageEnglishRead::Button2) {
    AddButton("ReadButton", "ID", [] {});
    AddOperation("Button2", "Read", [this] { ReadClick(); });
  } else {
    AddOperation("ReadButton", T("读器件", "Read"), [this] { ReadClick(); });
  }
  AddOperation("Write", T("写器件", traits.writeCaptionEn), [this] { WriteClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  AddOperation("Protect", T("加保护", "Protect"), [this] { ProtectClick(); });
  AddOperation("Unprotect", T("解保护", traits.unprotectCaptionEn), [this] { UnprotectClick(); });
  if (traits.blankAndErase) {
    AddOperation("Blank", T("检查空", "Blank"), [this] { BlankClick(); });
    AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  }
  std::vector<std::string> speed = {"标准速度", "中速", "慢速"};
  if (english) speed.assign(traits.speedItemsEn.begin(), traits.speedItemsEn.end());
  AddRadioGroup("Speed", T("写速度", "Speed"), speed, 0);
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  for (size_t i = 0; i < traits.autoBoxes.size(); ++i) {
    AddCheckBox(traits.autoBoxes[i].first, T(traits.autoBoxes[i].second, traits.autoBoxesEn[i]), true,
                "GroupBox1");
  }
  AutoSequence a;
  for (const auto &[box, op] : traits.autoSteps) a.steps.push_back({box, op});
  const bool both = traits.autoRuns == PageAuto::RepeatsInBoth;
  a.repeatForMassProduction = both || !english;
  a.refuseWithoutHexWindow = !both && english;
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = english ? std::string(traits.doneEn) : std::string("正常结束");
  SetAutoSequence(a, "GroupBox1");
  if (traits.titleCaption) {
    // The manufacturer box of the form, without a function.
    AddButton("MFG", T("读厂家", "MFG"), [] {});
  }
  AddReadOnlyEdit("Edit4", T("厂家标志码：", "ID:"));
}

void TPageEepromForm::SetupDevice() {
  if (!SetupBegin()) return;
  const ParallelRow &row = Row();
  if (traits_.weOnAddress == PageWeOnAddress::LeftAlone)
    SetLayout(layouts::Eeprom28);
  else
    SetLayout(row.StrobePin == kWe28 ? layouts::Eeprom28We : layouts::FlashWe35);
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(kGnd);
  const int vcc = IsEnglish() && traits_.englishVccFixed ? 0 : GetParam("vcc=");
  SetVcc(vcc >= 2500 ? vcc : 5000);
  SetVpp(12000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  if (traits_.titleCaption) SetCaption(Format("0 to %x", unsigned(row.LastAddress)));
  Shell().SetEndAddress(uint32_t(row.LastAddress));
  Shell().UpdateView();
  BringToFront();
  ResetRangeBoxes(false);
  SetTypeText(SelectedDeviceName);
}

bool TPageEepromForm::RunPageSteps(const StepList &steps, uint32_t device) {
  StepContext ctx;
  ctx.setAddress = [this](uint32_t a) { SetAddress(a); };
  ctx.powerOk = [this] { return PowerOk(); };
  ctx.hook = [this, device](int id) {
    switch (id) {
      case kAddressAtDevice: SetAddress(device); return true;
      case kFlush: FlushCommands(); return true;
      default: return false;
    }
  };
  return RunSteps(steps, ctx);
}

// ---- Read, blank check, verify ----------------------------------------------

void TPageEepromForm::ReadClick() {
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block in which the length falls
  s.allPinsLowAtEnd = traits_.allPinsLowAfterRead;
  s.strobeHighPin = WePin();  // WE inactive (33 on the 28-pin rows)
  ReadBlocks(s);
}

void TPageEepromForm::BlankClick() {
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = "空器件";
  s.stopAtLength = true;
  s.englishFormat = "%06x:Not a blank chip!%02x";
  s.strobeHighPin = WePin();
  BlankBlocks(s);
}

void TPageEepromForm::VerifyClick() {
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = traits_.verifyErrorEn;
  s.strobeHighPin = WePin();
  s.allPinsLowAtEnd = traits_.allPinsLowAfterRead;
  VerifyBlocks(s);
}

// ---- Page write -------------------------------------------------------------------

void TPageEepromForm::WriteClick() {
  if (!CheckContact()) return;
  SetMessage(T("写...", traits_.writeTextEn));
  const ParallelRow &row = Row();
  const uint32_t page = PageSize();
  const uint32_t size = row.Size();
  const uint32_t start = DeviceStart & ~(page - 1);
  uint32_t dev = start;
  uint32_t file = BufferStart & ~(page - 1);
  if (!StartsInside(dev, file, page)) return;
  PowerChip();  // VCC on with the data lines released
  if (!PowerOk()) return;
  ErrorFlag = 0;
  RunPageSteps(traits_.writeStart, dev);
  const int waits = ItemIndex("Speed") + 2;  // 20, 30 or 40 ms a page
  for (uint32_t done = 0; done < DataLength;) {
    // Never past the chip, never past the data buffer.
    if (dev > size - 1 || file + page > DataBufferSize()) break;
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(dev);
    ShowRowProgress(int(file));
    Ep3->PinHigh(kCe);
    Ep3->PinHigh(kOe);
    Ep3->PinLow(WePin());
    FlushCommands();
    for (uint32_t k = 0; k < page; ++k) PutCommand2(CmdPageData, DataBuffer[file + k]);
    FlushCommands();
    Ep3->PinHigh(WePin());
    FlushCommands();
    for (int w = 0; w < waits; ++w) PutCommand1(CmdWait10ms);
    FlushCommands();
    // The page is read back at every 256-byte boundary.
    if (dev % 256 == 0 && !ReadBackChunk(dev, file, page, traits_.writeErrorEn)) return;
    dev += page;
    file += page;
    if (dev >= DeviceStart + DataLength) break;
    done += page;
  }
  ShowRowProgress(int(file) - 1);
  SetMessage("OK!");
  PowerDownChip();  // VCC off and its pin low: the chip is unpowered before OE and CE go low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

bool TPageEepromForm::StartsInside(uint32_t device, uint32_t buffer, uint32_t chunk) {
  if (device <= uint32_t(Row().LastAddress) && uint64_t(buffer) + chunk <= DataBufferSize()) return true;
  // Nothing would be written: a failure, not "OK!".
  Fail(Format(T("开始地址超出器件或缓冲区! (器件=%x, 文件=%x)",
                "The start lies past the chip or the buffer! (device=%x, file=%x)"),
              device, buffer));
  return false;
}

bool TPageEepromForm::ReadBackChunk(uint32_t dev, uint32_t file, uint32_t count,
                                    const char *englishFormat) {
  ReleaseDataLines(dev);  // the read mode, applied before OE goes low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  ReadQueuedBlock(ReplyBuffer);
  const int bad = FirstDifference(ReplyBuffer, file, int(count));
  if (bad >= 0) {
    CompareFailure(file + uint32_t(bad), DataBuffer[file + uint32_t(bad)], ReplyBuffer[bad], englishFormat);
    return false;
  }
  Ep3->PinHigh(kCe);
  Ep3->PinLow(kOe);
  return true;
}

// ---- Software data protection ---------------------------------------------------

void TPageEepromForm::WriteCycle(uint32_t address, uint8_t data) {
  SetAddress(address);
  Ep3->WritePort(2, data);
  const bool pin33 = traits_.cycleStrobe == PageCycleStrobe::Pin33 || WePin() == kWe28;
  PutCommand1(pin33 ? CmdWriteStrobe2 : CmdWriteStrobe);
}

void TPageEepromForm::Protection(bool enable) {
  if (traits_.protectContactCheck && !CheckContact()) return;
  PowerChip();  // VCC on with the data lines released
  if (!PowerOk()) return;
  // The first 1 KB, to write page 0 back after the commands.
  uint8_t copy[kBlock];
  ReleaseDataLines(0);  // the read mode, applied before OE goes low
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
  RunPageSteps(traits_.sdpRead);
  ReadQueuedBlock(copy);
  if (enable) {
    Ep3->PinHigh(kOe);
    Ep3->SetIoMode(WriteIoMode);
  } else {
    Ep3->SetIoMode(WriteIoMode);
    Ep3->PinHigh(kOe);
    Ep3->PinLow(kCe);
  }
  RunPageSteps(traits_.sdpCommands);
  WriteCycle(0x5555, 0xAA);
  WriteCycle(0x2AAA, 0x55);
  if (enable) {
    WriteCycle(0x5555, 0xA0);
    SetAddress(0);
    Ep3->PinLow(kCe);
  } else {
    WriteCycle(0x5555, 0x80);
    WriteCycle(0x5555, 0xAA);
    WriteCycle(0x2AAA, 0x55);
    WriteCycle(0x5555, 0x20);
    Ep3->PinLow(kCe);
    SetAddress(0);
  }
  // The whole of page 0 goes back: a page write of the commands' load
  // changes only the bytes loaded, and every byte of the page is loaded.
  const bool pin33 = traits_.cycleStrobe == PageCycleStrobe::Pin33 || WePin() == kWe28;
  for (uint32_t k = 0; k < PageSize(); ++k) {
    Ep3->WritePort(2, copy[k]);
    PutCommand1(pin33 ? CmdWriteStrobe2 : CmdWriteStrobe);
    PutCommand1(CmdNextAddress);
  }
  Ep3->PinHigh(kCe);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  Ep3->PinLow(kOe);
  if (enable)
    SetAddress(0);
  else
    FlushCommands();
  PowerDownChip();
  SetMessage(enable ? T("已加保护!", traits_.protectedEn) : T("已解除保护!", traits_.unprotectedEn));
}

void TPageEepromForm::ProtectClick() { Protection(true); }

void TPageEepromForm::UnprotectClick() { Protection(false); }

// ---- Chip clear -----------------------------------------------------------------

void TPageEepromForm::EraseClick() {
  if (!CheckContact()) return;
  // The protection goes first; a failed unprotect stops the erase.
  UnprotectClick();
  if (ErrorFlag) return;
  SetMessage(T("擦除...", "Erase..."));
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(kCe);
  PowerChip();
  Ep3->SelectVppPin(kOe);  // the 12 V of set-up on OE
  if (!PowerOk()) return;
  PutCommand1(CmdWait100ms);
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kCe);
  Ep3->PinLow(WePin());
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(WePin());
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(kCe);
  Ep3->PinLow(kCe);
  Ep3->SelectVppPin(0);
  PowerDownChip();
  SetMessage("OK");
}

// ---- The two forms ----------------------------------------------------------------

TP28cx::TP28cx() : TPageEepromForm(kP28cx) {}
TAt28c256x::TAt28c256x() : TPageEepromForm(kAt28c256) {}

// ---- The byte-write member ---------------------------------------------------------

TP2816x::TP2816x() : TPageEepromForm(kP2816, RangeStyle::ParsedWhenLeft) {
  SetCaption("P2816-64");
  AddStandardDisplays(false);
  AddOperation("ReadButton", T("读器件", "Read"), [this] { ReadClick(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddButton("CancelBtn", T("退出", "Exit"), [this] { OnClose(); });
  AddRadioGroup("Speed", T("写延时(mS/byte)", "Delay(mS/byte)"),
                {"  1mS", "  2mS", "  5mS", "  10mS", "  20mS"}, 2);
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), false, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空", "Blank"), false, "GroupBox1");
  AddCheckBox("CheckBox3", T("写", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.caption = T("自 动", "Run");
  a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"},
             {"CheckBox4", "Verify"}};
  a.repeatForMassProduction = false;  // runs once, whatever the setting
  a.refuseWithoutHexWindow = true;
  a.mask = [this] { return Row().ContactMask(); };
  a.doneText = T("正常结束", "All right!");
  SetAutoSequence(a, "GroupBox1");
}

void TP2816x::SetupDevice() {
  if (!SetupBegin()) return;
  SetLayout(kByteLayout);
  LoadBitstream("kiv4130.bit");
  SetVcc(5000);
  ReadIoMode = 0x0C;
  WriteIoMode = 0x0F;
  ShowDeviceInfo(DeviceTitle);
  BringToFront();
  Ep3->SetVpp(0);
  Ep3->ResetSocket();
  ResetRangeBoxes(false);
  if (!IsEnglish()) {
    const bool erase = GetParam("era=") != 0;
    for (const char *c : {"Erase", "CheckBox1", "CheckBox2"}) SetVisible(c, erase);
  }
}

// Every operation grounds socket pin 20 itself (set-up grounds nothing).
void TP2816x::ReadClick() {
  Ep3->SelectGndPin(kGnd);
  ReadSpec s;
  s.text = T("正在读!", "Read!");
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;
  s.strobeHighPin = WePin() == kNoPin ? 0 : WePin();
  ReadBlocks(s);
  Park();
}

void TP2816x::BlankClick() {
  Ep3->SelectGndPin(kGnd);
  BlankSpec s;
  s.text = T("检查空...", "Blank...");
  s.okText = T("空器件", "OK!");
  s.stopAtLength = true;
  BlankBlocks(s);
  Park();
}

void TP2816x::VerifyClick() {
  Ep3->SelectGndPin(kGnd);
  VerifySpec s;
  s.text = T("校对...", "Verify...");
  s.okText = "数据正确";
  s.englishFormat = "Error!!!";
  VerifyBlocks(s);
  Park();
}

void TP2816x::WriteByte(uint8_t b, int delayMs) {
  Ep3->WritePort(2, b);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kCe);
  Ep3->PinLow(WePin());
  Ep3->PinHigh(WePin());
  Ep3->PinHigh(kCe);
  Ep3->PinLow(kOe);
  for (int i = 0; i < delayMs; ++i) PutCommand1(CmdWait1ms);
}

void TP2816x::WriteClick() {
  Write();
  Park();
}

void TP2816x::EraseClick() {
  Erase();
  Park();
}

void TP2816x::Write() {
  if (!CheckContact()) return;
  SetMessage(T("写...", "Programing..."));
  const ParallelRow &row = Row();
  constexpr uint32_t kChunk = 64;
  const uint32_t size = row.Size();
  uint32_t dev = DeviceStart & ~(kChunk - 1);
  uint32_t file = BufferStart & ~(kChunk - 1);
  if (!StartsInside(dev, file, kChunk)) return;
  // Ground first, then VCC with the data lines released: the chip's 5 ms
  // power-on write delay then lies inside VCC's switching wait.
  Ep3->SelectGndPin(kGnd);
  PowerChip();
  if (!PowerOk()) return;
  ErrorFlag = 0;
  const int speed = std::clamp(ItemIndex("Speed"), 0, 4);
  for (uint32_t done = 0; done < DataLength;) {
    if (dev > size - 1 || file + kChunk > DataBufferSize()) break;
    Ep3->SetIoMode(WriteIoMode);
    SetAddress(dev);
    ShowRowProgress(int(file));
    // OE goes high before CE goes low: the chip must not drive the data
    // lines the last byte left driven.
    Ep3->PinHigh(kOe);
    Ep3->PinLow(kCe);
    for (uint32_t k = 0; k < kChunk; ++k) {
      WriteByte(DataBuffer[file + k], kByteDelaysMs[speed]);
      PutCommand1(CmdNextAddress);
    }
    for (int w = 0; w < speed + 2; ++w) PutCommand1(CmdWait10ms);
    FlushCommands();
    // The chunks on a 1 KB boundary are read back.
    if (dev % 1024 == 0 && !ReadBackChunk(dev, file, kChunk, "Error!!!")) return;
    dev += kChunk;
    file += kChunk;
    if (dev >= DeviceStart + DataLength) break;
    done += kChunk;
  }
  ShowRowProgress(int(file) - 1);
  SetMessage("OK!");
  PowerDownChip();
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

void TP2816x::Erase() {
  if (!CheckContact()) return;
  SetMessage(T("擦除...", "Erase..."));
  Ep3->SetIoMode(WriteIoMode);
  SetAddress(0);
  Ep3->SelectGndPin(kGnd);
  PowerChip();
  Ep3->SetVpp(12000);
  Ep3->PinHigh(kOe);
  Ep3->SelectVppPin(kOe);
  if (!PowerOk()) return;
  Ep3->PinLow(kCe);
  Ep3->PinLow(WePin());
  PutCommand1(CmdWait100ms);
  Ep3->PinHigh(WePin());
  Ep3->PinHigh(kCe);
  Ep3->SelectVppPin(0);
  Ep3->PinLow(kOe);
  for (int i = 0; i < 10; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
  }
  SetMessage("OK");
}

void TP2816x::Park() {
  if (!Ep3 || !Ep3->Connected) return;
  Ep3->SetIoMode(ReadIoMode);
  Ep3->WritePort(2, 0xFF);
  Ep3->SelectVccPin(0);
  Ep3->PinLow(Row().VccPin);
  Ep3->SelectGndPin(0);
}

void TP2816x::EndOperationPower() {
  Park();
  TPageEepromForm::EndOperationPower();
}

std::vector<ParallelRow> TP2816x::DeviceTable() { return EditionRows(kP2816); }

std::vector<ParallelRow> TP28cx::DeviceTable() { return EditionRows(kP28cx); }
std::vector<ParallelRow> TAt28c256x::DeviceTable() { return EditionRows(kAt28c256); }

}  // namespace kiv
