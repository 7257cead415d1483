// TPhi89c51rx2: the Philips P89C51RA2 to RD2 in parallel mode, 4.5 V on
// EA/VPP (kVppMv: the sequence's own value, no maker's table being published).
#include "devices/mcu-8051/Phi89c51rx2.h"

#include "devices/mcu-8051/PhilipsModes.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TPhi89c51rx2 *Phi89c51rx2 = nullptr;

void TPhi89c51rx2::ModePins(bool p27, bool p17, bool p11, bool p10) { philips::SetModePins(p27, p17, p11, p10); }

void TPhi89c51rx2::LongPulse() { philips::LongProgPulse(); }

std::vector<T51Row> TPhi89c51rx2::DeviceTable() {
  return {MakeRow("Exit", 0), philips::Row("1: P89C51RA2 8Kx8", 0x1FFF), philips::Row("2:P89C51RB2 16Kx8", 0x3FFF),
          philips::Row("3:P89C51RC2 32Kx8", 0x7FFF), philips::Row("4:P89C51RD2 64Kx8", 0xFFFF)};
}

TPhi89c51rx2::TPhi89c51rx2(std::string formClass, const char *caption, EnglishTexts english)
    : Mcu8051Form(std::move(formClass)), english_(english) {
  SetCaption(caption);
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  if (IsEnglish()) SetConnectionErrorText("Comunication failured!");
  AddOperation("Read1", T("读程序", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("ID", T("厂家代码", "MFG"), [this] { IDClick(); });
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Addr"));
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckEra", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBla", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写程序", "Program"), true, "GroupBox1");
  AddCheckBox("CheckVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckSec", T("加密", "Security"), true, "GroupBox1");
  AddCheckBox("CheckCon", T("写配置", "Config"), true, "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckEra", "Erase"},
                                 {"CheckBla", "Blank"},
                                 {"CheckWri", "Write"},
                                 {"CheckCon", "Config"},
                                 {"CheckVer", "Verify"},
                                 {"CheckSec", "Secrity"}},
                                false, "CheckWri");
  if (IsEnglish()) {
    a.beforePass = [this] {
      if (Contact()) PrepareChip();  // (the contacts before VCC; a failure ends the pass)
    };
    a.doneText = english.done;
  }
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox3", T("配置", "Cortrol byte"));
  AddEdit("Edit1", "Status:", "00", "Label1", "GroupBox3");
  AddEdit("Edit2", "Boot Ver:", T("fc", "00"), "Label2", "GroupBox3");
  AddCheckBox("CheckBox4", T("12/6 Clk", "12/6 Clk(OTP)"), false, "GroupBox3");
  AddCheckBox("CheckBox1", T("1:禁止再写(保护)", "No program"), true, "GroupBox3");
  AddCheckBox("CheckBox2", T("2:禁止读(加密)", "Security"), true, "GroupBox3");
  AddCheckBox("CheckBox3", T("3:禁止外部程序", "No ext mode"), true, "GroupBox3");
  AddOperation("Config", T("写配置", "Config"), [this] { ConfigClick(); }, "GroupBox3");
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); }, "GroupBox3");
  AddOperation("Button2", T("读配置 ", "Read CFG"), [this] { Button2Click(); }, "GroupBox3");
  if (IsEnglish() && english.exitButton) AddExitButton("Exit");
}

void TPhi89c51rx2::SetupDevice() {
  table_ = DeviceTable();
  // A line value the form cannot give the chip (the RX2XX form's "vcc="):
  // nothing loaded or powered.
  if (const std::string why = LineValueFault(); !why.empty()) {
    Refuse(why);
    return;
  }
  if (!SetupFrame(Bitstreams8051{})) return;
  SetEnabled("Erase", Row().Label.find("OTP") == std::string::npos);
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(kVppMv);
  SetVcc(SetupVccMv());
}

void TPhi89c51rx2::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(kVppMv);
  SetVcc(5000);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  Ep3->SelectVccPin(0);
  Ep3->SelectVccPin(SocketVccPin);
  ModePins(L, L, L, L);
  if (IsEnglish())
    Pins({{29, L}, {9, H}, {31, H}});
  else
    Pins({{29, H}, {9, H}, {31, H}, {29, L}});
  SetAddress(0);
  Pins({{30, H}, {13, H}, {28, L}, {16, H}});
  FlushCommands();
}

bool TPhi89c51rx2::PrepareChip() {
  EnterProgramMode();
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetPinAttr(Row().AttrOffPin ? Row().AttrOffPin : 19, false);
  Ep3->SetPinAttr(Row().AttrOnPin ? Row().AttrOnPin : 18, true);
  return true;
}

void TPhi89c51rx2::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  ProgPulse(CmdWaitShort);
}

bool TPhi89c51rx2::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TPhi89c51rx2::ReadRom() {
  if (!Contact() || !PrepareChip()) return;
  // The security bits first (the configuration read's byte 0): a chip whose
  // security hides the code read FFH throughout and the read said "OK".
  if (!ReadConfigBytes()) return;
  if (philips::ReadsHidden(ReplyBuffer[0])) {
    Fail(philips::SecuredReadText());
    return;
  }
  SetMessage(Frame8051Texts::Reading());
  EnterProgramMode();
  if (!PowerOk()) return;
  ModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
  Ep3->SelectVppPin(SocketVppPin);
  Ep3->SetIoMode(7);
  BlockLoop(BlockCheck::Read);
}

void TPhi89c51rx2::BlankClick() {
  if (!Contact() || !PrepareChip()) return;
  // The security bits first (the configuration read's byte 0): the erase
  // clears them, and a secured chip whose code reads FFH passed "Blank OK".
  if (!ReadConfigBytes()) return;
  if (!philips::LockBitsAre(ReplyBuffer[0], 0xFF)) {
    Fail(philips::LockedText());
    return;
  }
  SetMessage(Frame8051Texts::Blanking());
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(14, false);
  ModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Blank, philips::BlockTexts());
}

void TPhi89c51rx2::VerifyClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(T("校对数据...", "Verify..."));
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(14, false);
  ModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
  if (!PowerOk()) return;
  // The status byte, boot vector and clock byte a configuration write put
  // on the chip are compared too.
  if (BlockLoop(BlockCheck::Verify, philips::BlockTexts()))
    WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); }, philips::ConfigErrorText());
}

void TPhi89c51rx2::WriteClick() {
  if (!Contact() || !PrepareChip()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  if (!CheckRx2Signature()) return;
  SetMessage(T("正在写...", "Programing..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}});
  SetAddress(0);
  Pins({{28, H}, {13, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ModePins(L, L, H, H);
  Pins({{28, H}, {13, L}});
  FlushCommands();
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

bool TPhi89c51rx2::CheckRx2Signature() {
  SignaturePolicy policy;
  policy.bytes = 3;
  policy.matchFirst = true;
  policy.ffBothBytes = false;
  policy.lockedQuestion = T("已经加了密，或者是空插座，\n继续吗?", english_.lockedQuestion);
  policy.typeQuestion = T("型号不对，继续吗?", english_.typeQuestion);
  return CheckSignature([this] { return Probe(); }, policy);
}

void TPhi89c51rx2::EraseClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ModePins(L, L, L, H);
  LongPulse();
  LongPulse();
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads: the security bits clear and every
  // code byte FFH (an erase that did not take said "END").
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("END");
}

void TPhi89c51rx2::SecrityClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Locking());
  Ep3->SetIoMode(7);
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  Pins({{28, H}, {13, L}});
  ModePins(L, H, H, L);
  const char *boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!Checked(boxes[k])) continue;
    SetAddress(k);
    ProgramByte(0xFF);
  }
  FlushCommands();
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

void TPhi89c51rx2::ConfigClick() {
  if (!Contact() || !PrepareChip()) return;
  // Both boxes are checked before the clearing pulse: a box that is no hex
  // byte programmed an undefined byte after it.
  const auto status = HexBoxByte("Edit1", "Status:");
  if (!status) return;
  const auto vector = HexBoxByte("Edit2", "Boot Ver:");
  if (!vector) return;
  SetMessage(T("写配置...", "Config..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  philips::WriteStatusAndVector(*this, [this](uint8_t b) { ProgramByte(b); }, *status, *vector);
  const bool sixClock = Checked("CheckBox4");
  if (sixClock) {
    ModePins(H, H, L, H);
    SetAddress(1);
    ProgramByte(0x80);
  }
  FlushCommands();
  SuppliesOff();
  // Read back: the bytes as asked, the clock byte 80H with the 6-clock box
  // ticked and erased (12-clock) without it.  A chip whose clock bit or
  // vector bits a chip before had programmed ended "OK" holding them.
  if (!WrittenWordsTaken(philips::ConfigWordsAsked(*status, *vector, sixClock ? 0x80 : 0xFF),
                         [this](std::vector<WrittenWord> &w) { return ReadConfigWords(w); },
                         philips::ConfigErrorText()))
    return;
  SetMessage("OK");
}

bool TPhi89c51rx2::ReadConfigWords(std::vector<WrittenWord> &words) {
  if (!ReadConfigBytes()) return false;
  philips::TakeConfigRead(ReplyBuffer, words);
  return true;
}

void TPhi89c51rx2::Button2Click() {
  if (!ReadConfigBytes()) return;
  SetMessage(Format("Lock=%02x,Stat=%02x,Vect=%02x,Clock=%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2],
                    ReplyBuffer[3]));
}

bool TPhi89c51rx2::ReadConfigBytes() {
  if (!Contact()) return false;
  EnterProgramMode();
  ModePins(H, L, H, H);
  Pins({{30, H}, {28, L}, {13, L}});
  Ep3->SetIoMode(7);
  Ep3->SelectVppPin(SocketVppPin);
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  SuppliesOff();
  return true;
}

bool TPhi89c51rx2::Probe() {
  if (!Contact()) return false;
  SetMessage(T("探测厂家和型号的代码...", "ID..."));
  PrepareChip();
  EnterProgramMode();
  Ep3->SetIoMode(7);
  ModePins(H, H, H, H);
  SetAddress(0);
  Pins({{13, L}, {28, L}});
  Ep3->SelectVppPin(SocketVppPin);
  ReadReply256(ReplyBuffer);
  for (int k = 0; k < 3; ++k) ReadId[k] = ReplyBuffer[k];
  Pins({{28, H}, {13, H}});
  SuppliesOff();
  SetMessage(Format(T("探测厂家和型号的代码 = %02x,%02x,%02x", "ID= %02x,%02x,%02x"), ReadId[0], ReadId[1],
                    ReadId[2]));
  return true;
}

}  // namespace kiv
