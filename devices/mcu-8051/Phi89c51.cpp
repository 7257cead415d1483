// TPhi89c5x: the Philips P89C51 flash family in parallel mode, 12 V on EA/VPP
// (this sequence's value: Philips publishes no parallel programming or read
// voltage for these parts; the 4.5 V sequences of TPhi89new and
// TPhi89c51rx2 keep theirs).
#include "devices/mcu-8051/Phi89c51.h"

#include "devices/mcu-8051/PhilipsModes.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TPhi89c5x *Phi89c5x = nullptr;

namespace {
using philips::LongProgPulse;
using philips::SetModePins;
}  // namespace

std::vector<T51Row> TPhi89c5x::DeviceTable() {
  return {MakeRow("Exit", 0),
          philips::Row("1: P89C51Uxx 4Kx8", 0x0FFF),
          philips::Row("2: P89C52Uxx 8Kx8", 0x1FFF),
          philips::Row("3: P89C54Uxx 16Kx8", 0x3FFF),
          philips::Row("4: P89C58Uxx 32Kx8", 0x7FFF),
          philips::Row("5: P89C51RA+ 8Kx8", 0x1FFF),
          philips::Row("6: P89C51RB+ 16Kx8", 0x3FFF),
          philips::Row("7: P89C51RC+ 32Kx8", 0x7FFF),
          philips::Row("8: P89C51RD+ 64Kx8", 0xFFFF),
          philips::Row("9: P89C51RA2 8Kx8", 0x1FFF),
          philips::Row("10:P89C51RB2 16Kx8", 0x3FFF),
          philips::Row("11:P89C51RC2 32Kx8", 0x7FFF),
          philips::Row("12:P89C51RD2 64Kx8", 0xFFFF)};
}

TPhi89c5x::TPhi89c5x() : Mcu8051Form("TPhi89c5x") {
  SetCaption("Philip P89C51Uxx,P89c51Rx+");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});  // A14 on P3.4, A15 on P3.5
  if (IsEnglish()) SetConnectionErrorText("Comunication failured!");
  AddOperation("Read1", T("读程序", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("ID", T("厂家代码", "MFG"), [this] { IDClick(); });
  AddExitButton(T("退 出", "Exit"));
  AddOperation("Init", "初始化", [this] { InitClick(); });
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckEra", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBla", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写程序", "Program"), true, "GroupBox1");
  AddCheckBox("CheckVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckSec", T("加密", "Security"), true, "GroupBox1");
  AddCheckBox("CheckCon", T("写配置 ", "Config"), true, "GroupBox1");
  AddCheckBox("initial", "初始化", false, "GroupBox1");
  SetAuto8051({{"initial", "Init"},
               {"CheckEra", "Erase"},
               {"CheckBla", "Blank"},
               {"CheckWri", "Write"},
               {"CheckCon", "Config"},
               {"CheckVer", "Verify"},
               {"CheckSec", "Secrity"}},
              "GroupBox1", false, "CheckWri");
  AddGroupBox("GroupBox2", T("加密", "Security"));
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); }, "GroupBox2");
  AddCheckBox("CheckBox1", T("1:禁止再写(保护)", "1:No program"), true, "GroupBox2");
  AddCheckBox("CheckBox2", T("2:禁止读(加密)", "2:Security"), true, "GroupBox2");
  AddCheckBox("CheckBox3", T("3:禁止外部程序", "3:No ext code"), true, "GroupBox2");
  AddGroupBox("GroupBox3", T("配置", "Cortrol byte"));
  AddEdit("Edit1", "Status:", "00", "Label1", "GroupBox3");
  AddEdit("Edit2", "Boot Ver:", T("fc", "00"), "Label2", "GroupBox3");
  AddOperation("Config", T("写配置 ", "Config"), [this] { ConfigClick(); }, "GroupBox3");
  AddOperation("Button2", T("读配置 ", "Read CFG"), [this] { Button2Click(); }, "GroupBox3");
}

void TPhi89c5x::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupFrame(Bitstreams8051{})) return;
  SetEnabled("Erase", Row().Label.find("OTP") == std::string::npos);
  // Status byte and boot vector: the Rx+ and Rx2 rows only.
  const bool rx = DeviceVariant > 4;
  SetEnabled("Config", rx);
  SetEnabled("CheckCon", rx);
  SetChecked("CheckCon", rx);
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(12000);
  SetVcc(5000);
}

void TPhi89c5x::EnterProgramMode() {
  Ep3->SelectVccPin(0);
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetAllPins(false);
  Ep3->SetPinAttr(18, true);
  Ep3->SelectClockPin(19);
  PutCommand1(CmdWait100ms);
  Ep3->SetIoMode(7);
  Ep3->SelectVccPin(SocketVccPin);
  SetModePins(L, L, L, L);
  Pins({{9, H}, {29, L}, {31, H}});
  SetAddress(0);
  Pins({{30, H}, {13, H}, {28, L}});
  FlushCommands();
}

void TPhi89c5x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinLow(30);
  PutCommand1(CmdWaitTiny);
  PutCommand1(CmdWaitTiny);
  Ep3->PinHigh(30);
}

bool TPhi89c5x::ContactFirst() { return ContactOk(SocketGndPin, SocketContactMask()); }

// Read code with EA high (verify: pin 31 driven high again).  EA is pin 31
// of the design's own numbering in both packages: the 44-lead design maps it
// to the adapter's socket pin itself, so the socket's VPP pin number (33 on
// the PLCC44 adapter) would drive P0.6 against the chip's output.
void TPhi89c5x::ReadMode(bool eaHigh) {
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(14, false);
  SetModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
  if (eaHigh) Ep3->PinHigh(31);
  FlushCommands();
}

void TPhi89c5x::ReadRom() {
  if (!ContactFirst()) return;
  // The security bits first (the configuration read's byte 0): a chip whose
  // security hides the code read FFH throughout and the read said "OK".
  if (!ReadConfigBytes()) return;
  if (philips::ReadsHidden(ReplyBuffer[0])) {
    Fail(philips::SecuredReadText());
    return;
  }
  SetMessage(Frame8051Texts::Reading());
  EnterProgramMode();
  SetModePins(L, L, L, L);
  Ep3->PinHigh(31);
  Pins({{30, H}, {28, L}, {13, L}});
  FlushCommands();
  if (!PowerOk()) return;
  Ep3->SetIoMode(7);
  BlockLoop(BlockCheck::Read);
}

void TPhi89c5x::BlankClick() {
  if (!ContactFirst()) return;
  // The security bits first (the configuration read's byte 0): the erase
  // clears them, and a secured chip whose code reads FFH passed "Blank OK".
  if (!ReadConfigBytes()) return;
  if (!philips::LockBitsAre(ReplyBuffer[0], 0xFF)) {
    Fail(philips::LockedText());
    return;
  }
  SetMessage(Frame8051Texts::Blanking());
  EnterProgramMode();
  ReadMode(false);
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Blank, philips::BlockTexts());
}

void TPhi89c5x::VerifyClick() {
  if (!ContactFirst()) return;
  SetMessage(Frame8051Texts::Verifying());
  EnterProgramMode();
  ReadMode(true);
  if (!PowerOk()) return;
  // The status byte and boot vector a configuration write put on the chip
  // are compared too (and the clock byte it found erased).
  if (BlockLoop(BlockCheck::Verify, philips::BlockTexts()))
    WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); }, philips::ConfigErrorText());
}

void TPhi89c5x::WriteClick() {
  if (!ContactFirst()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SignaturePolicy policy;
  policy.bytes = 3;
  policy.matchFirst = true;
  policy.ffBothBytes = false;
  policy.lockedQuestion = T("已经加了密，或者是空插座，\n继续吗?", "Protected or no devoice on socket!\nContinue?");
  policy.typeQuestion = T("型号不对，继续吗?", "Type error!\nContinue?");
  if (!CheckSignature([this] { return Probe(); }, policy)) return;
  SetMessage(T("正在写...", "Programing..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetModePins(L, L, H, H);
  FlushCommands();
  Pins({{28, H}, {13, L}});
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

void TPhi89c5x::EraseClick() {
  if (!ContactFirst()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  SetAddress(0);
  SetProgressMax(3);
  for (int pass = 0; pass < 3; ++pass) {
    if (IsEnglish()) SetMessage(Format("Erase... %d秒", pass));
    SetModePins(L, L, L, H);
    LongProgPulse();
    FlushCommands();
    if (!IsEnglish()) ShowProgress(pass + 1);
  }
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

void TPhi89c5x::SecrityClick() {
  if (!ContactFirst()) return;
  SetMessage(Frame8051Texts::Locking());
  EnterProgramMode();
  Pins({{28, H}, {13, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  const char *boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!Checked(boxes[k])) continue;
    SetModePins(L, H, H, L);
    SetAddress(k);
    ProgPulse(CmdWaitPulse);
    FlushCommands();
  }
  SuppliesOff();
  // Read back: the three security bits as the boxes ask, whole (the step
  // ended "OK" unread, on a chip that had not taken them or held more).
  if (!ReadConfigBytes()) return;
  if (!philips::LockBitsAre(ReplyBuffer[0], philips::LockByteAsked(*this))) {
    Fail(philips::LockErrorText());
    return;
  }
  SetMessage("OK");
}

void TPhi89c5x::ConfigClick() {
  if (!ContactFirst()) return;
  // Both boxes are checked before anything is cleared on the chip: a box
  // that is no hex byte programmed an undefined byte after the clearing.
  const auto status = HexBoxByte("Edit1", "Status:");
  if (!status) return;
  const auto vector = HexBoxByte("Edit2", "Boot Ver:");
  if (!vector) return;
  SetMessage(T("写配置...", "Config..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at 12 V: no clearing pulse, the step fails (it went on to
  // "OK" on a chip whose supply had failed).
  if (!PowerOk()) return;
  philips::WriteStatusAndVector(*this, [this](uint8_t b) { ProgramByte(b); }, *status, *vector);
  SuppliesOff();
  // Read back: the two bytes as asked, and the 6/12-clock byte erased (this
  // form sets no clock bit: a chip a programmer had put into 6-clock mode
  // ended "OK" and ran at another speed).
  if (!WrittenWordsTaken(philips::ConfigWordsAsked(*status, *vector, 0xFF),
                         [this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); },
                         philips::ConfigErrorText()))
    return;
  SetMessage("OK");
}

bool TPhi89c5x::ReadConfigWords(std::vector<WrittenWord> &words) {
  if (!ReadConfigBytes()) return false;
  philips::TakeConfigRead(ReplyBuffer, words);
  return true;
}

void TPhi89c5x::Button2Click() {
  if (!ReadConfigBytes()) return;
  SetMessage(Format("Lock=%02x,Stat=%02x,Vect=%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2]));
}

bool TPhi89c5x::ReadConfigBytes() {
  if (!ContactFirst()) return false;
  EnterProgramMode();
  philips::ReadConfigReply(*this);
  SuppliesOff();
  return true;
}

void TPhi89c5x::InitClick() {
  if (!ContactFirst()) return;
  SetMessage("初始化...");
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  SetAddress(0);
  SetModePins(H, H, H, L);
  LongProgPulse();
  SuppliesOff();
  SetMessage("OK");
}

bool TPhi89c5x::Probe() {
  if (!ContactFirst()) return false;
  SetMessage(T("探测厂家和型号的代码...", "ID..."));
  EnterProgramMode();
  SetModePins(H, H, H, H);
  Ep3->PinLow(13);
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  for (int k = 0; k < 3; ++k) ReadId[k] = ReplyBuffer[k];
  Pins({{28, H}, {13, H}});
  SuppliesOff();
  SetMessage(Format(T("厂家和型号的代码 = %02x,%02x,%02x", "ID= %02x,%02x,%02x"), ReadId[0], ReadId[1],
                    ReadId[2]));
  return true;
}

}  // namespace kiv
