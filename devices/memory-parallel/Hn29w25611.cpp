#include "devices/memory-parallel/Hn29w25611.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"

namespace kiv {

THn29w25611x *Hn29w25611x = nullptr;

namespace {

WideBusStyle Hn29Style() {
  WideBusStyle s;
  s.caption = "Hn29w25611x";
  s.ranges = WideBusStyle::Ranges::Stored;
  s.inclusiveLoop = false;
  s.line6 = WideBusStyle::Line6::Low;
  s.readButtonBlock = 2048;
  s.signatureOnly = true;
  s.autoKind = WideBusStyle::Auto::Once;
  s.autoNeedsHexWindow = true;
  s.autoDoneEnglish = "Achieved";
  s.blankFailEnglish = "%06x:出错! 器件不空=%02x";
  s.readTextEnglish = "Read ...";
  s.verifyTextEnglish = "校对...";
  s.blankTextEnglish = "检查空...";
  return s;
}

}  // namespace

const std::vector<WideBusRow> &THn29w25611x::DeviceTable() {
  static const std::vector<WideBusRow> rows = [] {
    WideBusRow r;
    r.SpareText = "1.HN29V25611 ";
    r.LastAddress = 0x7FFFF;
    r.BusWidth = 16;
    r.VccPin = 34;
    r.HvPin = 0;
    r.GndPin = 31;
    return std::vector<WideBusRow>{WideBusRow{}, r};
  }();
  return rows;
}

namespace {
constexpr uint32_t kTsop48Low = 0xFFFF4CFF, kTsop48High = 0xDFFF;
constexpr uint32_t kSop44Low = 0x7FFFFFFD, kSop44High = 0x0FFF;
}  // namespace

const std::vector<THn29w25611x::Package> &THn29w25611x::Packages() {
  // The word-write opcode of each design: the Intel designs' CmdWriteWord
  // (40h and the word, status polled), the JEDEC designs' CmdWriteWord2
  // (AA/55/A0 and the word, DQ6 polled); the EPROM design has none (its
  // words need a program pulse with VPP).
  static const std::vector<Package> packages = {
      // The 48-lead TSOP of the x16 JEDEC parts (VCC lead 37 on socket pin
      // 34, VSS on 31): A0-A17, DQ0-DQ15, CE#, OE#, WE#, RESET#, BYTE#, the
      // supplies (pins 1-8, 11, 12, 17-45, 47, 48); its 44-lead SO (VCC
      // lead 23 on 34, VSS on 31): pins 3-31, 33-44.  RY/BY# as well (TSOP
      // lead 15, SO lead 1), which the parts of these designs have: a part
      // with it out of contact passed the check.
      {4801, "intel48tsop16.bit", 0, 0, CmdWriteWord},
      {4802, "tsop29cmd2aa.bit", 0x555, 0x2AA, CmdWriteWord2, kTsop48Low, kTsop48High},
      {4803, "tsop29cmd2aaa.bit", 0x5555, 0x2AAA, CmdWriteWord2, kTsop48Low, kTsop48High},
      {4401, "intel48tsop16.bit", 0, 0, CmdWriteWord},
      {4402, "mx44sop02.bit", 0, 0, CmdWriteWord2, kSop44Low, kSop44High},
      {4408, "mbm44sop08.bit", 0, 0, CmdWriteWord2, kSop44Low, kSop44High},
      {4096, "at27c4096dip40.bit", 0, 0, 0},
  };
  return packages;
}

const THn29w25611x::Package *THn29w25611x::FindPackage(int code) {
  for (const Package &p : Packages())
    if (p.code == code) return &p;
  return nullptr;
}

std::string THn29w25611x::LineFault(int, const std::string &params) {
  // Without a package no design is loaded, and without a word-write opcode
  // the form would send data words the design takes for other commands.
  const Package *p = FindPackage(GetParamIn(params, "pkg="));
  if (!p) return T("器件参数 pkg= 不是本窗口的封装设计!", "pkg= names no package design of this form");
  // Without the package's contact mask no operation would sense the socket:
  // an empty one ended "OK" and the auto counted a chip.
  if (!p->maskLow && !p->maskHigh) return T("器件参数 pkg= 的封装没有引脚接触检测!", "pkg= names a package without a contact mask");
  // "era=" names the chip erase (2901) or none (0): any other value left
  // the erase off without a word, under a line that asked for one.
  if (const int era = GetParamIn(params, "era="); era != 0 && era != kChipErase)
    return T("器件参数 era= 只能为 2901 (整片擦除) 或 0!", "era= is 2901 (the chip erase) or 0 only");
  const int we0 = GetParamIn(params, "we0=") & 0xFF;
  if (!p->wordWrite || we0 != p->wordWrite) return T("器件参数 we0= 不是 pkg= 设计的字写入命令!", "we0= is not the word-write opcode of the pkg= design");
  return "";
}

THn29w25611x::THn29w25611x() : WideBusForm("THn29w25611x", Hn29Style()) {
  AddReadOnlyEdit("Message", T("提示信息", "Info"));
  AddReadOnlyEdit("Edit7", "型号");
  SetTypeControl("Edit7");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"));
  AddProgressBar("RdBar");
  // The stored-style range boxes: leaving a box (or Enter) stores its value.
  Control &e1 = AddHexBox("Edit1", "文件开始地址：", "000000", "Label1");
  Control &e2 = AddHexBox("Edit2", "器件开始地址：", "000000", "Label2");
  Control &e3 = AddHexBox("Edit3", "数据长度：", "000200", "Label3");
  e1.onChange = [this] { SetHexValue("Edit1", BufferStart = HexValue("Edit1")); };
  e2.onChange = [this] { SetHexValue("Edit2", DeviceStart = HexValue("Edit2")); };
  e3.onChange = [this] { SetHexValue("Edit3", DataLength = HexValue("Edit3")); };
  AddOperation("ReadButton", "读器件", [this] { ReadClick(); });
  AddOperation("Blank", "检查空", [this] { BlankClick(); });
  AddOperation("Erase", "擦 除", [this] { EraseClick(); });
  AddOperation("Verify", "校 对", [this] { VerifyClick(); });
  AddOperation("Write", "写器件", [this] { WriteClick(); });
  AddOperation("MFG", "读厂家", [this] { IdButtonClick(); });
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckBox1", "擦除", true, "GroupBox1");
  AddCheckBox("CheckBox2", "检查空", true, "GroupBox1");
  AddCheckBox("CheckBox3", "写", true, "GroupBox1");
  AddCheckBox("CheckBox4", "校对", true, "GroupBox1");
  AutoSequence a;
  a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
  a.caption = "自 动";
  a.repeatForMassProduction = false;
  a.refuseWithoutHexWindow = true;
  a.doneText = T("正常结束", "Achieved");
  // The package's contact mask, on the adapter's ground pin: the form's
  // operations checked only the signature, and every one of them ended
  // "OK" on an empty socket (the frame checks the contacts after each).
  a.refPin = [this] { return GndPin; };
  a.mask = [this] { return PackageMask(); };
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); }, {"Blank", "Write", "Verify"});
  CheckEachChip(a);
  SetAutoSequence(a, "GroupBox1");
  DeclareDataAndRange();
  AddGroupBox("GroupBox2", "擦和写方式：");
  AddCheckBox("CheckBox5", "解保护(12V)", false, "GroupBox2");
}

uint64_t THn29w25611x::PackageMask() const {
  const Package *p = FindPackage(PackageCode);
  return p ? ContactMask(p->maskLow, p->maskHigh) : 0;
}

void THn29w25611x::SetupDevice() {
  if (!SetupBegin()) return;
  PackageCode = GetParam("pkg=");
  // Any other code loads nothing: the operations run on the design the
  // programmer holds (the line check refuses such lines in the lists).
  if (const Package *p = FindPackage(PackageCode)) LoadBitstream(p->bitstream);
  WriteOpcode = GetParam("we0=") & 0xFF;
  EraseWaits = GetParam("dly=");
  GndPin = 31;
  EraseMode = GetParam("era=");
  // The chip erase exists only with "era=" 2901: otherwise the button and
  // the auto step are off (the erase would report "OK" having done nothing).
  const bool erase = EraseMode == kChipErase;
  SetEnabled("Erase", erase);
  SetEnabled("CheckBox1", erase);
  SetChecked("CheckBox1", erase);
  const bool hv = Row().HvPin != 0;
  SetVisible("GroupBox2", hv);
  SetVisible("CheckBox5", hv);
  Ep3->SetVpp(hv ? 12000 : 5000);
  SetCaption(Format("0 to %x", Row().LastAddress));
  SetTypeText(DeviceTitle);
  ShowRanges();
  VccMillivolts = 3300;
  Ep3->SetVcc(VccMillivolts);
  Ep3->SelectGndPin(GndPin);
}

void THn29w25611x::SupplyOff() {
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
}

void THn29w25611x::ShowEraseTime(int n) {
  SetProgressMax(EraseWaits);
  ShowProgress(n);
  SetText("Edit6", std::to_string(n / 10 + 1) + " Sec");
}

void THn29w25611x::MFGClick() {
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (!PowerOk()) return;
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  // The identify command of the package's command set (the other packages
  // read the array at 0).
  if (const Package *p = FindPackage(PackageCode); p && p->unlock1) {
    for (const auto &[address, value] : {std::pair<int, int>{p->unlock1, 0xAA}, {p->unlock2, 0x55}, {p->unlock1, 0x90}}) {
      SetAddress24(uint32_t(address));
      WriteCommand(value);
    }
  }
  FlushCommands();
  SetAddress24(0);
  SetLineHigh(1);
  SetLineLow(3);
  FlushCommands();
  ReadBlock(ReplyBuffer, 64);
  Ep3->SelectVccPin(0);
  for (int i = 0; i < 4; ++i) ReadId[i] = ReplyBuffer[i];
  SetMessage(Format("MFG ID=%02x,%02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2], ReadId[3]));
}

void THn29w25611x::EraseClick() {
  if (!CheckSignature()) return;
  if (EraseMode != kChipErase) {
    Fail(T("本器件没有擦除功能 (era=)", "This device line has no erase (era=)"));
    return;
  }
  SetMessage(T("擦除...", "Erase..."));
  if (!PowerOn()) return;
  if (Checked("CheckBox5") && Row().HvPin) {
    Ep3->SelectVppPin(Row().HvPin);
    if (!PowerOk()) return;
  }
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  for (int k : {1, 2, 4, 1, 2, 5}) SelectMode(k);
  for (int i = 0; i < EraseWaits; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
    ShowEraseTime(i);
  }
  SetProgressMax(Row().LastAddress);
  // The erase is confirmed (DQ6 settled, the chip read back erased): the
  // waits alone reported an erase that failed or had not finished as done.
  const bool erased = JedecEraseSettled(kErasePolls);
  SetLineHigh(2);
  FlushCommands();
  SupplyOff();
  if (!erased) {
    Fail("擦除失败!");
    return;
  }
  SetMessage("OK");
}

void THn29w25611x::WriteClick() {
  Span span;
  if (!TakeSpan(span) || !CheckSignature()) return;
  const uint64_t first = span.device, last = span.end - 1;
  SetMessage(T("写...", "Programming..."));
  if (!PowerOn()) return;
  Ep3->SelectVccPin(Row().VccPin);
  if (Checked("CheckBox5") && Row().HvPin) Ep3->SelectVppPin(Row().HvPin);
  if (!PowerOk()) return;
  // Whole words from the one holding the start up to the one holding
  // DeviceStart + DataLength (inclusive); a byte of a word outside that
  // range goes out as FFh and programs nothing, and every byte keeps its
  // place against the buffer.
  uint64_t device = first & ~uint64_t(1);
  SetAddress24(Units(uint32_t(device)));
  ErrorFlag = 0;
  SetLineLow(1);
  SetLineHigh(3);
  SetLineLow(2);
  auto byteAt = [&](uint64_t d) -> uint8_t {
    return d >= first && d <= last ? DataBuffer[BufferStart + (d - first)] : 0xFF;
  };
  for (uint64_t i = 0; device <= last; device += 2, i += 2) {
    if ((i & 0x3FFF) == 0) ShowWideProgress(int(device));
    PutCommand3(uint8_t(WriteOpcode), byteAt(device), byteAt(device + 1));
    if (((i + 2) & 0xFF) == 0) FlushCommands();
  }
  FlushCommands();
  ShowWideProgress(int(last));
  // What the part says of the last word: still toggling DQ6 (with DQ5, past
  // its timing limit) it halted on a word it could not program and took
  // none after it; the write ended "OK!" over it.
  uint16_t status = 0;
  const bool settled = JedecSettled(Units(uint32_t(last & ~uint64_t(1))), kWritePolls, status);
  // Settled, the words are read back: a program command to a protected
  // sector is ignored (the part returns to reading with no DQ5 failure),
  // and the write ended "OK!" with none of its words held.
  const bool held = settled && SpanReadsBack(span);
  SupplyOff();
  Ep3->PinLow(28);
  Ep3->PinLow(26);
  if (!settled) {
    Fail(Format(T("写失败! 器件状态=%04x", "Program failed! Chip status %04x"), status));
    return;
  }
  if (held) SetMessage("OK!");
}

void THn29w25611x::RunAutoSequence() {
  // No check of its own: each step runs its signature check.
  DeviceForm::RunAutoSequence();
}

}  // namespace kiv
