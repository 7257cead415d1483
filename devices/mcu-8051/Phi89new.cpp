// TPhi89new: the Philips P89C5xBP, P89C51Rx+, P89C51Rx2 and P89C5xX2 parts in
// parallel mode, EA/VPP routed at 4.5 V in every operation (kVppMv).
#include "devices/mcu-8051/Phi89new.h"

#include "devices/mcu-8051/PhilipsModes.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TPhi89new *Phi89new = nullptr;

namespace {
using philips::SetModePins;

// The Rx+ and Rx2 parts read their security bits, status byte and boot
// vector back in the configuration read; the BP and X2 parts give no read
// of them.
T51Row RxRow(const char *label, int32_t last) {
  T51Row r = philips::Row(label, last);
  r.ConfigRead = true;
  return r;
}

T51Row X2Row(const char *label, int32_t last) {
  T51Row r = philips::Row(label, last);
  r.ClockOption = true;
  return r;
}
}  // namespace

std::vector<T51Row> TPhi89new::DeviceTable() {
  std::vector<T51Row> t = {MakeRow("Exit", 0),
                           philips::Row("1: P89C51BP  4Kx8", 0x0FFF),
                           philips::Row("2: P89C52BP  8Kx8", 0x1FFF),
                           philips::Row("3: P89C54BP 16Kx8", 0x3FFF),
                           philips::Row("4: P89C58BP 32Kx8", 0x7FFF),
                           RxRow("5: P89C51RA+ 8Kx8", 0x1FFF),
                           RxRow("6: P89C51RB+ 16Kx8", 0x3FFF),
                           RxRow("7: P89C51RC+ 32Kx8", 0x7FFF),
                           RxRow("8: P89C51RD+ 64Kx8", 0xFFFF),
                           RxRow("9: P89C51RA2 8Kx8", 0x1FFF),
                           RxRow("10:P89C51RB2 16Kx8", 0x3FFF),
                           RxRow("11:P89C51RC2 32Kx8", 0x7FFF),
                           RxRow("12:P89C51RD2 64Kx8", 0xFFFF)};
  if (IsEnglish()) return t;
  t.push_back(X2Row("13: P89C51X2  4Kx8", 0x0FFF));
  t.push_back(X2Row("14: P89C52X2  8Kx8", 0x1FFF));
  t.push_back(X2Row("15: P89C54X2 16Kx8", 0x3FFF));
  t.push_back(X2Row("16: P89C58X2 32Kx8", 0x7FFF));
  return t;
}

TPhi89new::TPhi89new() : Mcu8051Form("TPhi89new") {
  SetCaption("Philip P89C58/54/52/51Bx Da020720");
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
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckEra", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBla", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写程序", "Program"), true, "GroupBox1");
  AddCheckBox("CheckVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckSec", T("写配置", "Security"), !IsEnglish(), "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckEra", "Erase"},
                                 {"CheckBla", "Blank"},
                                 {"CheckWri", "Write"},
                                 {"CheckVer", "Verify"},
                                 {"CheckSec", "Secrity"}},
                                false, "CheckWri");
  if (IsEnglish()) a.beforePass = [this] {
      if (Contact()) PrepareChip();  // (the contacts before VCC; a failure ends the pass)
    };
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox2", T("配置", "Sec"));
  AddCheckBox("CheckBox1", T("1:禁止再写(保护)", "1.No program"), true, "GroupBox2");
  AddCheckBox("CheckBox2", T("2:禁止读(加密)", "2:Security"), true, "GroupBox2");
  AddCheckBox("CheckBox3", T("3:禁止外部程序", "3:No ext code"), true, "GroupBox2");
  if (!IsEnglish()) AddCheckBox("CheckBox4", "6/12 clock", false, "GroupBox2");
  AddOperation("Secrity", T("写配置", "Sec"), [this] { SecrityClick(); }, "GroupBox2");
  if (IsEnglish()) AddExitButton("Exit");
}

void TPhi89new::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupFrame(Bitstreams8051{})) return;
  // No level here: EnterProgramMode sets both in every operation.  The
  // line's supplies are judged against those at the selection (the levels
  // an earlier form left said nothing of this form's).
  DeclareOperationLevels(kVccMv, kVppMv);
  SetEnabled("Erase", Row().Label.find("OTP") == std::string::npos);
  if (!IsEnglish()) SetEnabled("CheckBox4", Row().ClockOption);
  Ep3->SelectGndPin(SocketGndPin);
}

// Sets both voltages every time and ends with EA/VPP routed.  VPP leaves
// the chip before VCC does: the handlers enter twice (PrepareChip, then
// their own entry), and switching VCC with VPP still routed put 4.5 V on EA
// of an unpowered chip.
void TPhi89new::EnterProgramMode() {
  SuppliesOff();
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(kVppMv);
  SetVcc(kVccMv);
  Ep3->SetAllPins(false);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  Ep3->SelectVccPin(SocketVccPin);
  SetModePins(L, L, L, L);
  Pins({{9, H}, {29, L}, {31, H}});
  SetAddress(0);
  Pins({{30, H}, {13, H}, {28, L}});
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
}

bool TPhi89new::PrepareChip() {
  EnterProgramMode();
  Ep3->SelectClockPin(0);
  Ep3->SetPinAttr(Row().AttrOffPin ? Row().AttrOffPin : 19, false);
  Ep3->SetPinAttr(Row().AttrOnPin ? Row().AttrOnPin : 18, true);
  return true;
}

// PROG low for 2 us with P3.3 low around it: two CmdWaitTiny, as the P89C51
// form's byte pulse for the same parts (see the header), since one left the
// pulse under that 2 us and the byte unprogrammed.
void TPhi89new::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{13, L}, {30, L}});
  PutCommand1(CmdWaitTiny);
  PutCommand1(CmdWaitTiny);
  Pins({{30, H}, {13, H}});
}

bool TPhi89new::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TPhi89new::ReadRom() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(T("读数据...", "Read..."));
  EnterProgramMode();
  if (!PowerOk()) return;
  SetModePins(L, L, L, L);
  Ep3->PinLow(13);
  Ep3->SetIoMode(7);
  BlockLoop(BlockCheck::Read);
}

void TPhi89new::BlankClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  Ep3->SetIoMode(7);
  SetModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Blank, philips::BlockTexts());
}

void TPhi89new::VerifyClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(T("校对数据...", "Verify..."));
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(14, false);
  SetModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Verify, philips::BlockTexts());
}

void TPhi89new::WriteClick() {
  if (!Contact() || !PrepareChip()) return;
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
  // The P89C58BP's third byte reads F8 or FE.
  policy.alsoMatches = [] {
    return DeviceVariant == 4 && ReadId[0] == ExpectedId[0] && ReadId[1] == ExpectedId[1] &&
           (ReadId[2] == 0xF8 || ReadId[2] == 0xFE);
  };
  if (!CheckSignature([this] { return Probe(); }, policy)) return;
  SetMessage(T("正在写...", "Programing..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Pins({{28, H}, {13, L}});
  SetModePins(L, L, H, H);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ByteLoop([](uint8_t b) { ProgramByte(b); });
}

void TPhi89new::EraseClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Erasing());
  Ep3->SetIoMode(0x0F);
  EnterProgramMode();
  SetAddress(0);
  SetModePins(L, L, L, H);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Pins({{28, H}, {13, L}, {30, L}});
  // PROG low for 500 ms, the chip-erase pulse of the P89C51 form's sequence
  // for the same parts (see the header): two 100 ms waits cut the erase
  // short and it still ended "END".
  for (int i = 0; i < 5; ++i) PutCommand1(CmdWait100ms);
  Pins({{30, H}, {13, H}});
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("END");
}

// The contact check first, as every other handler: without it EA/VPP and the
// security pulses went to an empty or badly seated socket, then "OK".
void TPhi89new::SecrityClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Locking());
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Pins({{28, H}, {13, L}});
  SetModePins(L, H, H, L);
  const char *boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  for (uint32_t k = 0; k < 3; ++k) {
    if (!Checked(boxes[k])) continue;
    SetAddress(k);
    ProgramByte(0xFF);
  }
  // The clock bit exists on the X2 rows only: a tick left from an X2 row in
  // the disabled box, which the user can no longer clear, sent a pulse in
  // the clock mode to a part that has none.
  if (!IsEnglish() && Row().ClockOption && Checked("CheckBox4")) {
    SetModePins(H, L, H, L);
    SetAddress(0);
    ProgramByte(0xFF);
  }
  FlushCommands();
  SuppliesOff();
  // Read back where the part gives the read: the three security bits as
  // the boxes ask, whole (the step ended "OK" unread, on a chip that had
  // not taken them or held more).
  if (!Row().ConfigRead) {
    SetMessage("OK");
    return;
  }
  EnterProgramMode();
  philips::ReadConfigReply(*this);
  SuppliesOff();
  if (!philips::LockBitsAre(ReplyBuffer[0], philips::LockByteAsked(*this))) {
    Fail(philips::LockErrorText());
    return;
  }
  SetMessage("OK");
}

bool TPhi89new::Probe() {
  if (!Contact()) return false;
  SetMessage(T("探测厂家和型号的代码...", "ID..."));
  EnterProgramMode();
  SetModePins(H, H, H, H);
  Ep3->PinLow(13);
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[5];
  ReadId[1] = ReplyBuffer[6];
  ReadId[2] = ReplyBuffer[4];
  Pins({{28, H}, {13, H}});
  SuppliesOff();
  SetMessage(Format(T("探测厂家和型号的代码 = %02x,%02x,%02x", "ID= %02x,%02x,%02x"), ReadId[0], ReadId[1],
                    ReadId[2]));
  return true;
}

}  // namespace kiv
