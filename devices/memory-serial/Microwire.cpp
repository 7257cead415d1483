#include "devices/memory-serial/Microwire.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"

namespace kiv {

// ---- The 93C instruction frames ------------------------------------------

void Microwire93Protocol::ShiftBits(uint32_t value, int count) const {
  for (int i = count - 1; i >= 0; --i) {
    PinWire::Set(pins_.di, (value >> i) & 1);
    PinWire::High(pins_.clk);
    PinWire::Low(pins_.clk);
  }
}

void Microwire93Protocol::SendOpcode(int code) const { ShiftBits(st93s_ ? (code | 4) : code, 3); }

void Microwire93Protocol::SendControlCommand(int code) const {
  PinWire::High(pins_.cs);
  ShiftBits(0x10 + code, 5);
  ShiftBits(0, row_.addressBits - 2);
  PinWire::Low(pins_.cs);
}

uint32_t Microwire93Protocol::ReadWord(int address) const {
  QueueRead(address);
  ReadReply64(ReplyBuffer);
  return WordOf(ReplyBuffer);
}

void Microwire93Protocol::QueueRead(int address) const {
  if (orgBeforeFrame_) PinWire::High(pins_.org);
  PinWire::High(pins_.cs);
  SendOpcode(6);
  ShiftBits(static_cast<uint32_t>(address), row_.addressBits);
  for (int k = 0; k < row_.width; ++k) {
    PinWire::High(pins_.clk);
    PinWire::Low(pins_.clk);
    PinWire::Sample(pins_.sampleOpcode);
  }
  PinWire::Low(pins_.cs);
}

uint32_t Microwire93Protocol::WordOf(const uint8_t *reply) const {
  uint32_t v = 0;
  for (int k = 0; k < row_.width; ++k) v = (v << 1) | ((reply[k] & pins_.sampleBit) ? 1 : 0);
  return v;
}

bool Microwire93Protocol::Ready() const {
  PinWire::Low(pins_.cs);  // CS low between the instruction and the status
  PinWire::High(pins_.cs);
  PinWire::Sample(pins_.sampleOpcode);
  PinWire::Low(pins_.cs);
  ReadReply64(ReplyBuffer);
  return (ReplyBuffer[0] & pins_.sampleBit) != 0;
}

void Microwire93Protocol::WriteFrame(int address, uint32_t value) const {
  if (orgBeforeFrame_ || st93s_) PinWire::High(pins_.org);  // 93S: program enable
  PinWire::High(pins_.cs);
  SendOpcode(5);
  ShiftBits(static_cast<uint32_t>(address), row_.addressBits);
  ShiftBits(value, row_.width);
  PinWire::Low(pins_.cs);
  if (st93s_) PinWire::Low(pins_.org);
}

// ---- Device tables ----------------------------------------------------------

namespace {

// A device row without its pins: name, address bits, cell width, last cell.
struct Cells {
  const char *name;
  int bits, width, last;
};

// The "Exit" row and the rows of `cells` on the socket pins of the form.
// FPGA forms: DI 19, DO 20, CLK 18, VCC 24, GND 21, pin 7 23, ORG 22, CS 17;
// model-310 forms: CS 15, CLK 16, DI 17, DO 18, GND 23, ORG 24, pin 7 25,
// VCC 26.
std::vector<TMicrowireRow> Table(bool model310, const std::vector<Cells> &cells) {
  std::vector<TMicrowireRow> t{{"Exit", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const Cells &c : cells) {
    if (model310) t.push_back({c.name, c.bits, c.width, c.last, 17, 18, 16, 26, 23, 25, 24, 15});
    else t.push_back({c.name, c.bits, c.width, c.last, 19, 20, 18, 24, 21, 23, 22, 17});
  }
  return t;
}

// Both 93Cxx forms: rows 1 to 8, then their own row 9.
std::vector<TMicrowireRow> P93cxxTable(bool model310, Cells row9) {
  std::vector<Cells> cells = {
    {"1: 93c46    128x8", 7, 8, 127},  {"2: 93c56  256x8", 9, 8, 255},   {"3: 93c66    512x8", 9, 8, 511},
    {"4: 93c46    64x16", 6, 16, 63},  {"5: 93c56  128x16", 8, 16, 127}, {"6: 93c66    256x16", 8, 16, 255},
    {"7: 93c57  256x8", 8, 8, 255},    {"8: 93c86   2Kx8", 11, 8, 2047}};
  cells.push_back(row9);
  return Table(model310, cells);
}

std::vector<TMicrowireRow> P93x16Table() {
  return Table(false, {{"1: 93c46    64x16", 6, 16, 127},
                        {"2: 93c56  128x16", 8, 16, 255},
                        {"3: 93c66    256x16", 8, 16, 511},
                        {"4: 93c76   512x16", 10, 16, 1023},
                        {"5: 93c86   1Kx16", 10, 16, 2047}});
}

std::vector<TMicrowireRow> St93sTable() {
  return Table(false, {{"1: 93S46    64x16", 6, 16, 127},
                        {"2: 93S56  128x16", 8, 16, 255},
                        {"3: 93S66    256x16", 8, 16, 511}});
}

std::vector<TMicrowireRow> P93x16x310Table() {
  return Table(true, {{"1: 93c46    64x16", 6, 16, 127},
                       {"2: 93c56/7  128x16", 8, 16, 255},
                       {"3: 93c66    256x16", 8, 16, 511},
                       {"4: 93c76    512x16", 10, 16, 1023},
                       {"5: 93c86    1Kx16", 10, 16, 2047}});
}

// The texts and switches TP93cxx has; the other forms start from it.
MicrowireFormSpec Base(const char *cls) {
  MicrowireFormSpec s;
  s.formClass = cls;
  s.caption = "P93c x 8 ";
  s.table = P93cxxTable(false, {"9 93c76 1x8", 11, 8, 1023});
  s.cellsInBytes = false;
  s.model310 = false;
  s.st93s = false;
  s.vccViaVpp = false;
  s.orgBeforeFrame = false;
  s.voltageGroup = !IsEnglish();
  s.speedDefault = 2;
  s.readProgressStep = 1;
  s.checkProgressStep = 1;
  s.writeCaption = T("写器件", "Program");
  s.verifyCaption = T("校对", "Verify");
  s.speedCaption = T("选择写速度", "Speed");
  s.runItemCaption = T("组合操作", "Run Item");
  s.checkProgramCaption = T("写", "Program");
  s.positionPicture = false;
  s.connectError = T("连接错误!", "No find KIV programmer!");
  s.readStart = T("读数据...", "Read...");
  s.readEnd = T("已读进器件缓冲区", "OK!");
  s.verifyStart = T("校对...", "Verify...");
  s.verifyError = T("校对出错！", "Error！");
  s.verifyGood = T("校对正确!", "OK!");
  s.writeStart = T("正在写...", "Programing...");
  s.writeEnd = T("完成", "OK");
  s.eraseStart = T("擦除...", "Erase...");
  s.blankStart = T("检查空...", "Blank...");
  s.notBlank = T("器件不空!", "Blank error!");
  s.blankGood = T("OK,空", "OK");
  s.autoDone = T("正常结束", "Achieved!");
  return s;
}

// The texts the four later forms changed alike.
MicrowireFormSpec Later(const char *cls) {
  MicrowireFormSpec s = Base(cls);
  s.writeCaption = T("写器件", "Programe");
  s.runItemCaption = T("组合操作", "Run item");
  s.writeStart = T("正在写...", "Programming...");
  return s;
}

MicrowireFormSpec P93x16Spec() {
  MicrowireFormSpec s = Later("TP93x16");
  s.caption = "P93c x 16 ";
  s.table = P93x16Table();
  s.cellsInBytes = true;
  s.voltageGroup = true;
  s.speedCaption = T("选择写速度", "Delay");
  s.connectError = "连接错误!";
  s.readEnd = "OK";
  s.verifyError = T("校对出错！", "Verify error!");
  s.notBlank = T("器件不空!", "Not blank chip!");
  return s;
}

MicrowireFormSpec St93sSpec() {
  MicrowireFormSpec s = Later("TSt93sxx");
  s.caption = "";
  s.table = St93sTable();
  s.cellsInBytes = true;
  s.st93s = true;
  s.voltageGroup = false;
  s.speedDefault = -1;
  s.checkProgramCaption = T("写", "Programe");
  s.connectError = "";
  s.readStart = T("读...", "Read...");
  s.readEnd = "OK";
  s.verifyError = T("校对出错！", "error!");
  s.writeEnd = "OK";
  s.notBlank = T("器件不空!", "Not a blank chip!");
  s.autoDone = "正常结束";
  return s;
}

MicrowireFormSpec P93cxx310Spec() {
  MicrowireFormSpec s = Later("TP93cxx310");
  s.table = P93cxxTable(true, {"9: 93c86   1Kx16", 10, 16, 1023});
  s.model310 = true;
  s.vccViaVpp = true;
  s.voltageGroup = false;
  s.checkProgramCaption = T("写", "Programe");
  s.positionPicture = true;
  s.connectError = "连接错误!";
  s.readStart = T("读数据...", "Readding...");
  s.verifyError = T("校对出错！", "Error!");
  s.notBlank = T("器件不空!", "No blank device!");
  return s;
}

MicrowireFormSpec P93x16x310Spec() {
  MicrowireFormSpec s = Later("TP93x16x310x");
  s.caption = T("P93  16 位", "P93 x 16");
  s.table = P93x16x310Table();
  s.cellsInBytes = true;
  s.model310 = true;
  s.orgBeforeFrame = true;
  s.voltageGroup = false;
  s.speedDefault = 3;
  s.readProgressStep = 16;
  s.checkProgressStep = 32;
  s.verifyCaption = T("较对", "Verify");
  s.speedCaption = T("选择写速度", "Delay");
  s.checkProgramCaption = T("写", "Programe");
  s.positionPicture = true;
  s.connectError = "连接出错!";
  s.verifyError = T("校对错误！", "error!");
  s.verifyGood = "OK!";
  s.writeEnd = "OK";
  s.notBlank = T("器件不空!", "Not a blank chip!");
  s.blankGood = "OK";
  s.autoDone = "正常结束";
  return s;
}

}  // namespace

// ---- The form -----------------------------------------------------------------

MicrowireForm::MicrowireForm(MicrowireFormSpec spec) : SerialForm(spec.formClass), spec_(std::move(spec)) {
  if (spec_.model310) FormRegistry::Instance().RegisterFixedPortForm(FormClass());
  SetCaption(spec_.caption);
  SetConnectionErrorText(spec_.connectError);
  if (spec_.positionPicture) {
    AddLabel("Label1", T("位置如下:", "Position"));
    // Where the chip goes on the model 310: drawn from the rows' pins (every
    // row has the same), lead 1 (CS) at the top.
    AddImage("Image1");
    const TMicrowireRow &r = spec_.table.at(1);
    uint64_t used = 0;
    for (int pin : {r.csPin, r.clkPin, r.diPin, r.doPin, r.orgPin, r.pin7}) used |= uint64_t{1} << (pin - 1);
    SetPlacementPicture("Image1", DipPlacement(310, 8, r.csPin).Row(r.vccPin, r.gndPin, 0, used));
  }
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", spec_.writeCaption, [this] { WriteClick(); });
  AddOperation("Verify", spec_.verifyCaption, [this] { VerifyClick(); });
  AutoSequence a;
  a.repeatForMassProduction = false;
  a.doneText = spec_.autoDone;
  if (spec_.st93s) {
    AddOperation("Blank", T("检查空", "Blank"), [this] { BlankClick(); });
    AddGroupBox("GroupBox1", spec_.runItemCaption);
    AddCheckBox("CheckBox3", spec_.checkProgramCaption, true, "GroupBox1");
    AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
    a.steps = {{"CheckBox3", "Write"}, {"CheckBox4", "Verify"}};
    SetSerialAutoSequence(a, "GroupBox1", "CheckBox3");
    AddOperation("Button4", T("擦除", "Erase"), [this] { EraseClick(); });
    AddOperation("Button5", T("读保护地址", "Read Protect"), [this] { ReadProtectClick(); });
    // Created disabled; nothing enables them.
    AddOperation("Button2", T("加保护地址", "Protect"), [] {}).enabled = false;
    AddOperation("Button3", T("擦除保护地址", "Unprotect"), [] {}).enabled = false;
  } else {
    AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
    AddOperation("Blank", T("检查空", "Blank"), [this] { BlankClick(); });
    AddSpeedGroup(spec_.speedCaption, spec_.speedDefault);
    AddGroupBox("GroupBox1", spec_.runItemCaption);
    AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
    AddCheckBox("CheckBox2", T("检查空", "Blank"), true, "GroupBox1");
    AddCheckBox("CheckBox3", spec_.checkProgramCaption, true, "GroupBox1");
    AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
    a.steps = {{"CheckBox1", "Erase"}, {"CheckBox2", "Blank"}, {"CheckBox3", "Write"},
               {"CheckBox4", "Verify"}};
    SetSerialAutoSequence(a, "GroupBox1", "CheckBox3");
    if (spec_.voltageGroup) AddVoltageGroup("RadioGroup1", T("电压", "Voltage"));
  }
  AddDisplay();
}

int MicrowireForm::LastBufferByte() const {
  const TMicrowireRow &r = Row();
  if (spec_.cellsInBytes || r.width == 8) return r.lastCell;
  return 2 * (r.lastCell + 1) - 1;
}

int MicrowireForm::BufferOf(int i) const {
  if (spec_.cellsInBytes) return i;
  return Row().width == 16 ? 2 * i : i;
}

uint32_t MicrowireForm::BufferWord(int i) const {
  int b = BufferOf(i);
  if (Row().width == 16) return DataBuffer[b] | (DataBuffer[b + 1] << 8);
  return DataBuffer[b];
}

void MicrowireForm::SetupDevice() {
  Ep3->ResetPins();
  // FillDeviceTable: the row of DeviceVariant; a variant outside the table
  // selects the placeholder row, with which no operation touches the chip.
  row_ = DeviceVariant > 0 && DeviceVariant < static_cast<int>(spec_.table.size()) ? DeviceVariant : 0;
  SetTypeText(Row().name);
  SetProgressMax(LoopEnd());
  if (spec_.st93s) {
    int vcc = GetParam("vcc=");
    SetVcc(vcc > 0 ? vcc : 5000);
    LoadBitstream("p93cxxx.bit");
    wrtParam_ = GetParam("wrt=");
    writeMs_ = wrtParam_ > 0 ? wrtParam_ : kSt93sWriteMs;
    OpenBuffer(static_cast<uint32_t>(LastBufferByte()));
    SetTypeText(SelectedDeviceName);
    return;
  }
  if (!spec_.model310) {
    SetVcc(5000);  // RadioGroup1 is not consulted here
    LoadBitstream("p93cxxx.bit");
  }
  ShowConnectionText();
  if (spec_.orgBeforeFrame) {
    // TP93x16x310x sets no level of its own and runs at the 5000 mV of the
    // connection; recorded here, since every operation ends with the
    // supplies off and the form's levels are put back before the next one.
    OpenBuffer(static_cast<uint32_t>(LastBufferByte()), false);
    SetVcc(5000);
    return;
  }
  OpenBuffer(static_cast<uint32_t>(LastBufferByte()));
  SetTypeText(SelectedDeviceName);
  if (spec_.model310) {
    SetVpp(0);
    SetVcc(5000);
  }
}

MicrowirePins MicrowireForm::Pins() const {
  const TMicrowireRow &r = Row();
  return {r.diPin, r.doPin, r.clkPin, r.vccPin, r.gndPin, r.pin7, r.orgPin, r.csPin,
          spec_.model310 ? CmdReadPort3 : CmdReadPort1, static_cast<uint8_t>(spec_.model310 ? 2 : 1)};
}

Microwire93Protocol MicrowireForm::Protocol() const {
  return Microwire93Protocol(Row(), Pins(), spec_.st93s, spec_.orgBeforeFrame);
}

bool MicrowireForm::Usable() {
  if (!KnownRow(row_)) return false;
  const std::string problem = LineProblem(spec_.st93s, wrtParam_);
  return problem.empty() || Refuse(problem);
}

std::string MicrowireForm::LineProblem(bool st93s, int wrt) {
  // Each word is written blind, "wrt=" ms apart (0 or less takes the 10 ms
  // default).  ST's M93S46/56/66 sheet (April 2004) gives the parts a write
  // time of 10 ms at most (5 ms for process letters W and G): a longer wait
  // is refused rather than slept through on every word.
  return st93s ? LineValueProblem("wrt=", std::max(wrt, 0), kSt93sWriteMs) : "";
}

bool MicrowireForm::PowerOn() {
  const TMicrowireRow &r = Row();
  // The socket's contact first, as the SPI, I2C and X5045 forms of the
  // same DIP8 position do: without it an empty socket read as a blank
  // chip, and a write to nothing ended "完成".  The model 310 has no
  // contact test.
  if (!spec_.model310 && !ContactOk(r.gndPin, PinMaskOf({17, 18, 19, 20, 21, 22, 23, 24}))) return false;
  if (!spec_.st93s) Ep3->SelectVppPin(0);
  Ep3->SetAllPins(true);
  Ep3->SetPinAttr(r.diPin, false);
  Ep3->SetPinAttr(r.doPin, true);  // DO is read, not driven
  PinWire::Set(r.pin7, !spec_.st93s);
  PinWire::Low(r.clkPin);
  PinWire::Low(r.csPin);
  if (spec_.st93s) PinWire::Low(r.orgPin);
  Ep3->SelectGndPin(r.gndPin);
  if (spec_.vccViaVpp) Ep3->SelectVppPin(r.vccPin);
  else Ep3->SelectVccPin(r.vccPin);
  if (!spec_.st93s) PinWire::Set(r.orgPin, r.width == 16);
  FlushCommands();
  return true;
}

void MicrowireForm::SuppliesOff() {
  VccOff();
  if (spec_.vccViaVpp) Ep3->SelectVppPin(0);
}

int MicrowireForm::ReadCells(const std::function<bool(int, uint32_t)> &each) {
  Microwire93Protocol p = Protocol();
  // Each cell's frame and reply request go out in a transfer of their own,
  // as ReadWord sends them; their replies come back together, up to a reply
  // buffer of them in one IN transfer.
  int first = 0;  // the cell of the first reply due
  int stop = -1;  // where `each` said no
  auto take = [&](int end) {
    ReadReplies(ReplyBuffer);
    for (int i = first, k = 0; i < end && stop < 0; i += CellStep(), ++k)
      if (!each(i, p.WordOf(ReplyBuffer + 64 * k))) stop = i;
    first = end;
  };
  for (int i = 0; i <= LoopEnd() && stop < 0; i += CellStep()) {
    if (i % spec_.readProgressStep == 0) ShowProgress(i);
    p.QueueRead(CellOf(i));
    SendReply64();
    if (RepliesDue() + 64 > kReplyBufferBytes) take(i + CellStep());
  }
  if (stop < 0 && RepliesDue() > 0) take(LoopEnd() + 1);
  return stop < 0 ? LoopEnd() + 1 : stop;
}

void MicrowireForm::ReadRom() {
  if (!Usable()) return;
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  SetMessage(spec_.readStart);
  const bool w16 = Row().width == 16;
  ReadCells([&](int i, uint32_t v) {
    const int b = BufferOf(i);
    DataBuffer[b] = v & 0xFF;
    if (w16) DataBuffer[b + 1] = (v >> 8) & 0xFF;
    NoteRead(uint32_t(w16 ? b + 1 : b));
    return true;
  });
  ShowProgress(LoopEnd());
  SuppliesOff();
  SetMessage(spec_.readEnd);
  Shell().UpdateView();
  BringToFront();
}

void MicrowireForm::VerifyClick() {
  if (!NeedBufferToVerify()) return;
  if (!Usable()) return;
  SetMessage(spec_.verifyStart);
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  Microwire93Protocol p = Protocol();
  for (int i = 0; i <= LoopEnd(); i += CellStep()) {
    if (i % spec_.checkProgressStep == 0) ShowProgress(i);
    if (p.ReadWord(CellOf(i)) != BufferWord(i)) {
      SetMessage(spec_.verifyError);
      ShowProgress(i);  // the failing address stays visible
      ErrorFlag = 1;
      SuppliesOff();
      BringToFront();
      return;
    }
  }
  SetMessage(spec_.verifyGood);
  ErrorFlag = 0;
  ShowProgress(LoopEnd());
  SuppliesOff();
  BringToFront();
}

void MicrowireForm::WriteClick() {
  if (!NeedBufferToWrite()) return;
  if (!Usable()) return;
  SetMessage(spec_.writeStart);
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  Microwire93Protocol p = Protocol();
  const int waitMs = spec_.st93s ? writeMs_ : SpeedMs();
  p.EnableWrite();
  for (int i = 0; i <= LoopEnd(); i += CellStep()) {
    ShowProgress(i);
    p.WriteFrame(CellOf(i), BufferWord(i));
    for (int n = 0; n < waitMs; ++n) PutCommand1(CmdWait1ms);
    FlushCommands();
    if (spec_.model310 && !WordWritten(p, waitMs)) {
      SuppliesOff();
      Fail(T("写出错! 器件忙", "Write error: chip busy!"));
      ShowProgress(i);
      return;
    }
  }
  p.DisableWrite();
  // Read back: the cells a 93S part's protect register guards (from its
  // address up, protection on) are refused without a word, and the write
  // ended "完成" with them as they were.
  const int end = ReadCells([this](int i, uint32_t v) { return v == BufferWord(i); });
  if (end <= LoopEnd()) {
    std::string why;
    if (spec_.st93s) {
      PinWire::High(Row().pin7);  // protect register select
      why = Format(T(" 保护寄存器=%04x", " Protect register=%04x"), unsigned(p.ReadWord(255)));
    }
    SuppliesOff();
    WriteDiffers(BufferOf(end), why);
    return;
  }
  if (spec_.orgBeforeFrame) ErrorFlag = 0;
  SetMessage(spec_.writeEnd);
  ShowProgress(LoopEnd());
  SuppliesOff();
}

// The model-310 forms wait for each word: the Speed's time alone could be
// shorter than the chip's write cycle (1 and 2 ms/byte against a 93C46's
// 4 ms), and every word sent while it was busy was ignored, the write still
// ending "完成".  After the Speed's wait the chip's ready signal is read (DO
// while CS is high once the cycle began), 1 ms apart, until the longest write
// cycle of the 93C46-93C86 sheets has passed.
bool MicrowireForm::WordWritten(const Microwire93Protocol &p, int waitedMs) const {
  for (;;) {
    if (p.Ready()) return true;
    if (waitedMs >= kLongestWordWriteMs) return false;
    PutCommand1(CmdWait1ms);
    ++waitedMs;
  }
}

void MicrowireForm::EraseClick() {
  if (!Usable()) return;
  SetMessage(spec_.eraseStart);
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  Microwire93Protocol p = Protocol();
  const TMicrowireRow &r = Row();
  if (spec_.st93s) {
    // Erase by writing all ones (WRAL 0xFFFF) with program enable high.
    PinWire::High(r.csPin);
    p.EnableWrite();
    PinWire::High(r.orgPin);
    PinWire::High(r.csPin);
    p.SendOpcode(4);
    if (r.addressBits == 6) p.ShiftBits(0x10, 6);
    else p.ShiftBits(0x40, r.addressBits);
    p.ShiftBits(0xFFFF, 16);
    PinWire::Low(r.orgPin);
    PinWire::Low(r.csPin);
    p.DisableWrite();
    for (int n = 0; n < 10; ++n) PutCommand1(CmdWait100ms);
    FlushCommands();
  } else {
    p.EnableWrite();
    p.EraseAll();
    p.DisableWrite();
    for (int n = 0; n < 3; ++n) PutCommand1(CmdWait100ms);
  }
  SuppliesOff();  // its system command sends the waits first
  SetMessage("OK");
}

void MicrowireForm::BlankClick() {
  if (!Usable()) return;
  SetMessage(spec_.blankStart);
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  Microwire93Protocol p = Protocol();
  const uint32_t ones = Row().width == 16 ? 0xFFFF : 0xFF;
  for (int i = 0; i <= LoopEnd(); i += CellStep()) {
    if (i % spec_.checkProgressStep == 0) ShowProgress(i);
    if (p.ReadWord(CellOf(i)) != ones) {
      SuppliesOff();
      NotBlank(spec_.notBlank);
      return;
    }
  }
  SetMessage(spec_.blankGood);
  ShowProgress(LoopEnd());
  SuppliesOff();
}

void MicrowireForm::ReadProtectClick() {
  if (!Usable()) return;
  if (!PowerOn()) return;
  if (!PowerOk()) return;
  PinWire::High(Row().pin7);  // protect register select
  uint32_t w = Protocol().ReadWord(255);
  SetMessage(Format("Register=%04x", w >> 8));
  VccOff();
}

TP93cxx::TP93cxx() : MicrowireForm(Base("TP93cxx")) {}
TP93x16::TP93x16() : MicrowireForm(P93x16Spec()) {}
TSt93sxx::TSt93sxx() : MicrowireForm(St93sSpec()) {}
TP93cxx310::TP93cxx310() : MicrowireForm(P93cxx310Spec()) {}
TP93x16x310x::TP93x16x310x() : MicrowireForm(P93x16x310Spec()) {}

}  // namespace kiv
