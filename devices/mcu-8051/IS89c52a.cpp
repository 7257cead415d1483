// TIS89c52ax: the IS89C51/52 parts through their command bytes.
#include "devices/mcu-8051/IS89c52a.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TIS89c52ax *IS89c52ax = nullptr;

namespace {

T51Row IsRow(const char *label, int32_t last, int vccMv) {
  T51Row r = MakeRow(label, last);
  r.AttrOnPin = vccMv / 100;
  return r;
}

BlockTexts8051 IsTexts() {
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Blank error!");
  t.verifyEnglishFormat = "Error!!!";
  return t;
}

const char *const kSlowItem = "慢速写 ";
}  // namespace

std::vector<T51Row> TIS89c52ax::DeviceTable() {
  return {MakeRow("Exit", 0), IsRow("IS89C51A", 0x0FFF, 5000), IsRow("IS89C52A", 0x1FFF, 5000),
          IsRow("IS89LV51A 3.3v", 0x0FFF, 3300), IsRow("IS89LV52A 3.3v", 0x1FFF, 3300)};
}

TIS89c52ax::TIS89c52ax() : Mcu8051Form("TIS89c52ax") {
  SetCaption("IS89c52ax");
  SetConnectionErrorText(T("连接错误!", "No find KIV programmer!"));
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25});
  AddOperation("Read1", T("读器件", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写器件", "Program"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", T("加密", "Security"), [this] { SecrityClick(); });
  AddOperation("Signate", T("读ID", "ID"), [this] { SignateClick(); });
  AddExitButton(T("退 出", "Exit"));
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddComboBox("Speed", "", {T("快速写", "Quick"), T(kSlowItem, "Slow")}, T("快速写", "Quick"));
  AddGroupBox("GroupBox2", T("加密位(打勾编程为0)", "Security(Cheokd=0)"));
  AddCheckBox("LB1", "LB1", false, "GroupBox2");
  AddCheckBox("LB2", "LB2", false, "GroupBox2");
  AddCheckBox("LB3", "LB3", false, "GroupBox2");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckBox1", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckBox3", T("写程序", "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckBox5", T("加密", "Security"), false, "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Erase"},
                                 {"CheckBox2", "Blank"},
                                 {"CheckBox3", "Write"},
                                 {"CheckBox4", "Verify"},
                                 {"CheckBox5", "Secrity"}});
  // The Chinese edition runs the steps once; the English one repeats for
  // mass production.
  a.repeatForMassProduction = IsEnglish();
  SetAutoSequence(a, "GroupBox1");
}

void TIS89c52ax::RunAutoSequence() {
  if (LineRefused()) return;
  if (IsEnglish()) {
    ErrorFlag = 0;
    if (!CheckContacts()) return;
  }
  Mcu8051Form::RunAutoSequence();
}

bool TIS89c52ax::Slow() const { return Text("Speed") == T(kSlowItem, "Slow"); }

void TIS89c52ax::SetupDevice() {
  table_ = DeviceTable();
  Bitstreams8051 bits;
  bits.dip40 = "p51dip40.bit";
  bits.plcc44 = "p51plcc44.bit";
  if (!SetupFrame(bits)) return;
  SetTypeText(Row().Label);
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(RowVcc());
  // EA/VPP at 5 V in both editions: at 0 V EA would hold the chip out of
  // programming mode.
  SetVpp(5000);
}

bool TIS89c52ax::CheckContacts() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TIS89c52ax::EnterProgramMode() {
  Ep3->SelectVccPin(0);
  Ep3->PinLow(40);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectVppPin(0);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}, {16, H}, {17, H}});
  PutCommand1(CmdWait10ms);
  Pins({{27, H}, {30, H}, {28, L}});
  Ep3->SelectVccPin(SocketVccPin);
  FlushCommands();
}

void TIS89c52ax::ReadMode() {
  LatchReadCommand(0xC0);
  SetAddress(0);
}

void TIS89c52ax::ReadRom() {
  if (!CheckContacts()) return;
  SetMessage(T("读...", "Read..."));
  EnterProgramMode();
  // The supply checked before the blocks are read, as the write checks it:
  // after an over-current the chip, cut off, read FFh: "OK", "Blank OK".
  if (!PowerOk()) return;
  ReadMode();
  BlockLoop(BlockCheck::Read, IsTexts());
}

void TIS89c52ax::BlankClick() {
  if (!CheckContacts()) return;
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  if (!PowerOk()) return;  // as the read
  ReadMode();
  BlockLoop(BlockCheck::Blank, IsTexts());
}

void TIS89c52ax::VerifyClick() {
  if (!CheckContacts()) return;
  EnterProgramMode();
  SetMessage(T("校对...", "Verify..."));
  EnterProgramMode();
  if (!PowerOk()) return;  // as the read
  ReadMode();
  BlockLoop(BlockCheck::Verify, IsTexts());
}

void TIS89c52ax::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, 0x40);
  Pins({{27, L}, {27, H}});
  PutCommand2(CmdDataOut, b);
  const int waits = Slow() ? 5 : 3;
  KeepTogether(uint32_t(4 + waits));
  Ep3->PinLow(30);
  for (int i = 0; i < waits; ++i) PutCommand1(CmdWaitShort);
  Ep3->PinHigh(30);
}

void TIS89c52ax::WriteClick() {
  if (!CheckContacts()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("写...", "Programing..."));
  EnterProgramMode();
  SetAddress(0);
  Pins({{SocketVppPin, H}, {28, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

void TIS89c52ax::EraseClick() {
  if (!CheckContacts()) return;
  Ep3->SetAllPins(false);
  SetMessage(T("擦除...", "Erase..."));
  const int passes = IsEnglish() ? 1 : 11;
  SetProgressMax(passes - 1);
  EnterProgramMode();
  SetAddress(0);
  Pins({{SocketVppPin, H}, {28, H}});
  // The bar counts the passes; the address box keeps its address.
  const std::string address = Text("Edit6");
  for (int v = 0; v < passes; ++v) {
    ShowProgress(v);
    SetText("Edit6", address);
    Ep3->PinHigh(28);
    Ep3->SetIoMode(0x0F);
    PutCommand2(CmdDataOut, 0x20);
    Ep3->PinLow(27);
    PutCommand1(CmdWaitShort);
    Ep3->PinHigh(27);
    PutCommand2(CmdDataOut, 0xD0);
    Ep3->SelectVppPin(SocketVppPin);
    // Over-current at the programming voltage: no pulse, the step fails.
    if (!PowerOk()) return;
    Ep3->PinLow(30);
    for (int k = 0; k < (IsEnglish() ? 3 : 2); ++k) PutCommand1(CmdWait100ms);
    Ep3->PinHigh(30);
    PutCommand1(CmdWait1ms);
    Ep3->SelectVppPin(0);
    PutCommand2(CmdDataOut, 0xA0);
    Ep3->PinLow(27);
    PutCommand1(CmdWaitShort);
    Ep3->PinHigh(27);
    Ep3->PinLow(28);
    Ep3->SetIoMode(0x07);
    FlushCommands();
  }
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage(T("擦除结束", "OK"));
}

void TIS89c52ax::WriteLockBit(uint8_t command) {
  PutCommand2(CmdDataOut, command);
  Pins({{27, L}, {27, H}});
  PutCommand2(CmdDataOut, 0xD0);
  Ep3->PinLow(30);
  PutCommand1(CmdWait1ms);
  Ep3->PinHigh(30);
}

// The lock bits of the ticked boxes.  The contact check comes first, as
// before every step that routes VPP.
void TIS89c52ax::SecrityClick() {
  if (!CheckContacts()) return;
  SetMessage(T("加密...", "Security..."));
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  Ep3->PinHigh(28);
  if (Checked("LB1")) WriteLockBit(0x60);
  if (Checked("LB2")) WriteLockBit(0x70);
  if (Checked("LB3")) WriteLockBit(0x80);
  Ep3->SelectClockPin(0);
  SuppliesOff();
  SetMessage(T("加密结束", "OK"));
}

void TIS89c52ax::SignateClick() {
  // The contacts before VCC, as every other step.
  if (!CheckContacts()) return;
  SetMessage(T("读ID...", "Read ID..."));
  EnterProgramMode();
  LatchReadCommand(0x90);
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  Ep3->SelectClockPin(0);
  Ep3->SelectVccPin(0);
  for (int k = 0; k < 3; ++k) ReadId[k] = ReplyBuffer[0x30 + k];
  SetMessage(Format(T("厂家和型号的代码 = %02x,%02x,%02x", "ID = %02x,%02x,%02x"), ReadId[0], ReadId[1], ReadId[2]));
}

}  // namespace kiv
