// TPhi875x: the 87C5x and 97C5x EPROM/OTP parts in parallel mode.
#include "devices/mcu-8051/Phi87c58.h"

#include <set>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TPhi875x *Phi875x = nullptr;

namespace {

// Codes: the table's 13, 19, 0 and the fast-pulse byte (1: the 87xx rows).
T51Row Row87(const char *label, int32_t last, bool fast) {
  T51Row r = MakeRow(label, last, true);
  r.Codes = {13, 19, 0, uint8_t(fast ? 1 : 0)};
  return r;
}
}  // namespace

std::vector<T51Row> TPhi875x::DeviceTable() {
  return {MakeRow("Exit", 0),
          Row87("1: 8751", 0x0FFF, true),
          Row87("2: 87C51", 0x0FFF, true),
          Row87("3: 8752", 0x1FFF, true),
          Row87("4: 87C52", 0x1FFF, true),
          Row87("5: 87C54", 0x3FFF, true),
          Row87("6: 87C58", 0x7FFF, true),
          Row87("7: 87C51FA", 0x1FFF, true),
          Row87("8: 87C51FB", 0x3FFF, true),
          Row87("9: 87C51FC", 0x7FFF, true),
          Row87("10: 87C51RA+", 0x1FFF, true),
          Row87("11: 87C51RB+", 0x3FFF, true),
          Row87("12: 87C51RC+", 0x7FFF, true),
          // The 87C51RD+ holds 64 KB.
          Row87("13: 87C51RD+", 0xFFFF, true),
          Row87("14: 97C51", 0x0FFF, false),
          Row87("15: 97C52", 0x1FFF, false),
          Row87("16: 97C54", 0x3FFF, false),
          Row87("17: 97C58", 0x7FFF, false)};
}

TPhi875x::TPhi875x() : Otp87Form("TPhi875x") {
  SetCaption("87c5x");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  // GND stays from the set-up and PrepareChip; RST high, PSEN low, PROG and
  // EA high, read code.  PROG pulses of CmdWaitPulse.
  ground_ = Ground::None;
  enterPins_ = {{9, H}, {29, L}, {30, H}, {31, H}, {27, L}, {28, L}, {16, H}, {17, H}};
  pulseWait_ = CmdWaitPulse;
  AddOperation("ID", T("厂家代码", "  MFG"), [this] { IDClick(); });
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  AddOperation("Secrity", T("加  密", "Security"), [this] { SecrityClick(); });
  AddOperation("Button3", T("读配置", "Read cfg"), [this] { Button3Click(); });
  AddOperation("Config", T("写配置", "Config"), [this] { ConfigClick(); });
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", T("检查空", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("写器件", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox8", T("写配置", "Config"), false, "GroupBox1");
  AddCheckBox("CheckBox4", T("加密 ", "Security"), false, "GroupBox1");
  SetAuto8051({{"CheckBox1", "Blank"},
               {"CheckBox2", "Write"},
               {"CheckBox3", "Verify"},
               {"CheckBox8", "Config"},
               {"CheckBox4", "Secrity"}},
              "GroupBox1", false, "CheckBox2");
  AddGroupBox("GroupBox2", T("加密方式", "Security mode"));
  AddCheckBox("CheckBox5", T("禁止再编程", "No write again"), true, "GroupBox2");
  AddCheckBox("CheckBox6", T("禁止读（加密）", "No read"), true, "GroupBox2");
  AddCheckBox("CheckBox7", T("禁止外部程序", "No ext code"), true, "GroupBox2");
  AddRadioGroup("RadioGroup1", T("配置", "Config"), {T("6  Clock(快)", "6  Clock"), "12 Clock"}, -1);
}

// The 87C5x EPROM parts program at VCC 5 V +-10 % (their datasheet's
// EPROM characteristics).
// "clk=" names the part's clock: 6 (an X2 part, whose 6-clock bit the form
// then offers) or 12; any other value took the 12-clock path unsaid.
// The 6-clock parts of the family are the P87C51X2/52X2/54X2/58X2, of the
// 87C51, 87C52, 87C54 and 87C58 rows; on another row "clk=6" programmed a
// configuration bit its part has not.  Only the P87C52X2 and P87C58X2 rows
// offer it: the 6-clock bit is known for those two (their device lines), and
// on the 87C51 and 87C54 rows "clk=6" programmed a bit no chip the program
// knows there holds.
std::string TPhi875x::LineFault(int variant, const std::string &params) {
  const int clk = GetParamIn(params, "clk=");
  if (params.find("clk=") != std::string::npos && clk != 6 && clk != 12)
    return Format(T("器件行的 clk=%d 不是 6 或 12!", "The device line's clk=%d is neither 6 nor 12!"), clk);
  static const std::set<int> kX2Rows = {4, 6};
  if (clk == 6 && !kX2Rows.count(variant))
    return Format(T("器件行的 clk=6: 第 %d 行没有 6 时钟器件!", "The device line's clk=6: row %d has no 6-clock part!"),
                  variant);
  return VccLineFault(params, 4500, 5500);
}

std::string TPhi875x::LineValueFault() const { return LineFault(DeviceVariant, DeviceParams); }

void TPhi875x::SetupDevice() {
  table_ = DeviceTable();
  // A "vcc=" the parts do not program at: nothing loaded or powered.
  if (const std::string why = LineValueFault(); !why.empty()) {
    Refuse(why);
    return;
  }
  if (!SetupOtp()) return;
  pulsesPerByte_ = Pulses();
  SetCaption(Format("51 MPU 0 to %x", unsigned(Row().LastAddress)));
  SetEnabled("CheckBox7", Row().Codes[3] != 0);
  SetVpp(12500);
  const int vcc = GetParam("vcc=");
  SetVcc(vcc > 0 ? vcc : 5000);
  Ep3->SelectGndPin(SocketGndPin);
  const bool sixClock = GetParam("clk=") == 6;
  SetVisible("RadioGroup1", sixClock);
  SetEnabled("RadioGroup1", sixClock);
  SetEnabled("CheckBox8", sixClock);
  if (!sixClock) SetChecked("CheckBox8", false);
}

bool TPhi875x::PrepareChip() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, H}, {9, L}});
  return true;
}

bool TPhi875x::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TPhi875x::ReadModePins() { Pins({{27, L}, {28, L}, {16, H}, {17, H}, {11, H}, {13, L}}); }

void TPhi875x::ReadRom() {
  if (!Contact() || !PrepareChip()) return;
  EnterProgramMode();
  Ep3->SetIoMode(7);
  SetMessage(T("读...", "Reading..."));
  ReadModePins();
  Ep3->SetIoMode(7);
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Read);
}

bool TPhi875x::Probe() {
  if (!Contact()) return false;
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Pins({{27, L}, {28, L}, {16, L}, {17, L}});
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0x30];
  ReadId[1] = ReplyBuffer[0x31];
  ReadId[2] = ReplyBuffer[0x60];
  SetMessage(Format("%02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2]));
  SuppliesOff();
  return true;
}

namespace {
SignaturePolicy Policy87() {
  SignaturePolicy p;
  p.bytes = 2;
  p.matchFirst = true;
  p.ffBothBytes = false;
  p.lockedQuestion = "可能已经加了密，继续吗?";
  return p;
}
}  // namespace

void TPhi875x::BlankClick() {
  if (!Contact() || !PrepareChip()) return;
  if (!CheckSignature([this] { return Probe(); }, Policy87())) return;
  // An X2 part ("clk=6") has its one-time 6-clock bit: programmed, the chip
  // is no blank chip, whatever its code reads (it passed "Blank OK").
  if (GetControl("RadioGroup1").visible) {
    const uint8_t clock = ReadClockByte();
    if (!(clock & 0x10)) {
      Fail(Format(T("6 Clock(%02x): 不是空器件!", "6 Clock(%02x): not blank!"), clock));
      return;
    }
  }
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  Ep3->SetIoMode(7);
  ReadModePins();
  Ep3->SetIoMode(7);
  SetAddress(0);
  ErrorFlag = 0;
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  BlockTexts8051 texts;
  texts.notBlank = "不空!";
  BlockLoop(BlockCheck::Blank, texts);
}

void TPhi875x::VerifyClick() {
  if (!Contact()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse("必须打开文件才能执行操作！");
    return;
  }
  SetMessage(T("校对...", "Verify..."));
  PrepareChip();
  EnterProgramMode();
  ReadModePins();
  Ep3->SetIoMode(7);
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  BlockTexts8051 texts;
  texts.verifyEnglishFormat = "%04x:Error at(File=%02x,Device=%02x)";
  BlockLoop(BlockCheck::Verify, texts);
}

void TPhi875x::WriteClick() {
  if (!Contact()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  if (!IsEnglish()) PrepareChip();
  if (!CheckSignature([this] { return Probe(); }, Policy87())) return;
  SetMessage(T("写...", "Programming..."));
  Ep3->SetIoMode(0x0F);
  EnterProgramMode();
  Pins({{27, L}, {28, H}, {16, H}, {17, H}, {11, H}, {13, H}});
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

bool TPhi875x::WriteLockBit(bool p27, bool p28, bool p16, bool p17) {
  EnterProgramMode();
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}});
  PutCommand2(CmdDataOut, 0xFF);
  FlushCommands();
  Pins({{27, p27}, {28, p28}, {16, p16}, {17, p17}, {11, H}, {13, H}});
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  PutCommand1(CmdWait10ms);
  PulseTrain(25, CmdWaitPulse);
  FlushCommands();
  SuppliesOff();
  return true;
}

// Security bit 3 whenever its box is ticked (the box is off on the 97C5x
// rows); an unticked box warns that external code still runs.
void TPhi875x::SecrityClick() {
  if (!Contact()) return;
  if (!IsEnglish()) SetMessage("加密...");
  PrepareChip();
  if (Checked("CheckBox7") && Row().Codes[3]) {
    if (!WriteLockBit(H, L, H, L)) return;
  } else if (!IsEnglish()) {
    ShowMessageBox("没有设置“禁止外部程序”，程序可能不能运行！");
  }
  if (Checked("CheckBox6") && !WriteLockBit(H, H, L, L)) return;
  if (Checked("CheckBox5") && !WriteLockBit(H, H, H, H)) return;
  SetMessage("OK");
}

void TPhi875x::Button3Click() {
  if (!GetControl("RadioGroup1").visible) {
    SetMessage("");
    return;
  }
  if (!Contact()) return;
  const uint8_t b = ReadClockByte();
  SetMessage(Format((b & 0x10) ? "12 Clock(%02x)" : "6 Clock(%02x)", b));
}

uint8_t TPhi875x::ReadClockByte() {
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Pins({{27, L}, {28, L}, {16, H}, {17, L}, {13, H}});
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  SuppliesOff();
  return ReplyBuffer[0];
}

void TPhi875x::ConfigClick() {
  // The contact check first, as every other handler: without it 12.75 V and
  // five PROG pulses went to an empty or badly seated socket, then "Config 6
  // Clock OK"; and with 12 clock chosen the button ended without a failure
  // on an empty socket.
  if (!Contact()) return;
  // 12 clock chosen: nothing is written, but the bit is one-time: a chip
  // whose 6-clock bit is already programmed can never run at 12 clocks, so
  // the choice fails there (it said the step did not apply, and the auto
  // counted the chip).
  if (GetControl("RadioGroup1").enabled && ItemIndex("RadioGroup1") == 1) {
    const uint8_t b = ReadClockByte();
    if (!(b & 0x10)) {
      Fail(Format(T("6 Clock(%02x): 不能改为12 Clock!", "6 Clock(%02x): 12 Clock impossible!"), b));
      return;
    }
    // The chip runs at 12 clocks, as asked: read back, nothing to write.
    SetMessage("");
    return;
  }
  if (!GetControl("RadioGroup1").enabled || ItemIndex("RadioGroup1") != 0) {
    SetMessage("");
    StepNotApplicable();  // 12 clock on a 12-clock chip: the chip keeps its bit
    return;
  }
  EnterProgramMode();
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}});
  PutCommand2(CmdDataOut, 0xFF);
  FlushCommands();
  Pins({{27, L}, {28, L}, {16, L}, {17, H}, {11, H}, {13, L}});
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  PutCommand1(CmdWait10ms);
  PulseTrain(5, CmdWaitPulse);
  FlushCommands();
  SuppliesOff();
  SetMessage("Config 6 Clock OK");
}

}  // namespace kiv
