// TAt89x8252x: the AT89LS8252 and AT89LS53 in parallel mode, 12 V on EA/VPP.
#include "devices/mcu-8051/At89x8252.h"

#include "devices/mcu-8051/AtmelModes.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TAt89x8252x *At89x8252x = nullptr;

namespace {
void ReadCodeMode8252() { Mcu8051Form::Pins({{27, L}, {28, L}, {16, H}, {17, H}}); }
}  // namespace

std::vector<T51Row> TAt89x8252x::DeviceTable() {
  // Rows 1 and 2 carry one label: the 10 KB array and its 8 KB flash part.
  // Row 2 uses the AT89LS8252's 8 KB code alone; its chip erase clears the
  // data EEPROM behind it too, which the blank check reads.
  T51Row flashOnly = MakeRow("2: AT89LS8252", 0x1FFF);
  flashOnly.ChipLast = 0x27FF;
  return {MakeRow("Exit", 0), MakeRow("1: AT89LS8252", 0x27FF), flashOnly, MakeRow("3: AT89LS53", 0x2FFF)};
}

TAt89x8252x::TAt89x8252x() : Mcu8051Form("TAt89x8252x") {
  SetCaption("AT89x8252/89x53");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26});  // A14 is not driven
  AddFrameControls({[this] { IDClick(); }, [this] { ReadRom(); }, [this] { WriteClick(); }, [this] { BlankClick(); },
                    [this] { EraseClick(); }, [this] { VerifyClick(); }, [this] { SecrityClick(); }});
  SetFrameAuto(false, T("正常结束", "Achieved"));
  AddRadioGroup("RadioGroup1", T("加密方式", "Security mode"),
                IsEnglish() ? std::vector<std::string>{"1 No ext MOVC  ", "2 + No read ", "3 + No ext code "}
                            : std::vector<std::string>{"1 禁止外部MOVC指令   ", "2 加上禁止读(加密) ",
                                                       "3 再加禁止外部程序 "},
                0);
  AddExitButton(T("退 出", "Exit"));
}

void TAt89x8252x::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupFrame(Bitstreams8051{})) return;
  SetEnabled("Erase", true);
  SetEnabled("CheckBox1", true);
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(5000);
  SetVpp(12000);
}

bool TAt89x8252x::ContactFirst() { return ContactOk(SocketGndPin, SocketContactMask()); }

bool TAt89x8252x::PrepareChip() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, H}, {9, L}});
  return true;
}

void TAt89x8252x::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(5000);
  SetVpp(12000);
  Ep3->SetIoMode(0x0F);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SelectVppPin(0);
  atmel5::BaseLevels();
  FlushCommands();
}

// After the entry: read-code mode with VPP on, then the supply check.
bool TAt89x8252x::ReadSetup() {
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  atmel5::BaseLevels();
  ReadCodeMode8252();
  Ep3->SelectVppPin(SocketVppPin);
  return PowerOk();
}

void TAt89x8252x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinHigh(28);
  ProgPulse(CmdWaitShort);
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdWait1ms);
  Ep3->PinLow(28);
}

bool TAt89x8252x::Probe() {
  SetMessage(Frame8051Texts::Probing());
  PrepareChip();
  EnterProgramMode();
  SetVpp(12000);
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  atmel5::BaseLevels();
  Pins({{27, L}, {28, L}, {16, L}, {17, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  SetVpp(4500);
  Ep3->SelectVppPin(0);
  for (int k = 0; k < 3; ++k) ReadId[k] = ReplyBuffer[0x30 + k];
  Ep3->SetAllPins(true);
  Ep3->SelectVccPin(0);
  SetMessage(Format(Frame8051Texts::ProbeResult().c_str(), ReadId[0], ReadId[1], ReadId[2]));
  return true;
}

void TAt89x8252x::ReadRom() {
  if (!ContactFirst()) return;
  PrepareChip();
  EnterProgramMode();
  SetVpp(12000);
  SetMessage(T("读...", "Reading..."));
  if (!ReadSetup()) return;
  BlockTexts8051 texts;
  texts.ok = T("已读进器件缓冲区", "OK");
  BlockLoop(BlockCheck::Read, texts);
}

void TAt89x8252x::EraseClick() {
  if (!ContactFirst()) return;
  EnterProgramMode();
  SetVpp(12000);
  SetMessage(T("擦除器件...", "Erase..."));
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Pins({{27, H}, {28, L}, {13, H}, {16, L}, {17, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->PinLow(30);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(30);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  SuppliesOff();
  // Read back: the whole array reads FFH and the signature shows again (the
  // lock bits that hide it cleared).  An erase that did not take said "结束".
  if (!EraseTaken([this] {
        PrepareChip();
        EnterProgramMode();
        SetVpp(12000);
        if (!ReadSetup()) return;
        BlockTexts8051 texts;
        texts.notBlank = T("不空!", "Not blank!");
        if (!BlockLoop(BlockCheck::Blank, texts)) return;
        if (SignatureHidden()) Fail(T("加了密的器件!", "Secured device!"));
      }))
    return;
  ErrorFlag = 0;
  SetMessage(T("结束", "OK"));
}

bool TAt89x8252x::SignatureHidden() {
  if (!Probe()) return false;
  return ReadId[0] == 0xFF && ReadId[1] == 0xFF;
}

void TAt89x8252x::BlankClick() {
  if (!ContactFirst()) return;
  if (!Probe()) return;
  // The English edition asks nothing here.
  if (!IsEnglish() && ReadId[0] == 0xFF && ReadId[1] == 0xFF &&
      AskQuestion("可能已经加了密，检查结果会不准确。\n继续吗?", Buttons::YesNo) != Answer::Yes) {
    ErrorFlag = 1;
    return;
  }
  SetMessage(Frame8051Texts::Blanking());
  EnterProgramMode();
  SetVpp(12000);
  if (!ReadSetup()) return;
  BlockTexts8051 texts;
  texts.notBlank = T("不空!", "Not blank!");
  BlockLoop(BlockCheck::Blank, texts);
}

void TAt89x8252x::VerifyClick() {
  if (!ContactFirst()) return;
  PrepareChip();
  SetMessage(Frame8051Texts::Verifying());
  EnterProgramMode();
  SetVpp(12000);
  if (!ReadSetup()) return;
  BlockTexts8051 texts;
  texts.verifyEnglishFormat = "%04x:Error of (file=%02x,device=%02x)";
  BlockLoop(BlockCheck::Verify, texts);
}

void TAt89x8252x::WriteClick() {
  if (!ContactFirst()) return;
  if (!CheckSignature([this] { return Probe(); }, SignaturePolicy{})) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Frame8051Texts::Writing());
  EnterProgramMode();
  SetVpp(12000);
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  atmel5::BaseLevels();
  Pins({{27, L}, {28, H}, {16, H}, {17, H}});
  Ep3->SetPinAttr(14, true);
  SetAddress(0);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  // P0 released before VPP drops: the last byte leaves the chip in the
  // read-code levels, in which it drives P0 once EA/VPP is no longer at 12 V.
  ByteLoop([this](uint8_t b) { ProgramByte(b); }, "OK", [this] {
    Ep3->SetIoMode(0x07);
    SetVpp(4500);
  });
  // Lock bit 1 refuses every byte and no read shows it: the frame reads the
  // write back (a locked chip's write said "OK").
}

bool TAt89x8252x::WriteLockBit(uint8_t code) {
  PutCommand2(CmdDataOut, code);
  PutCommand1(CmdWaitShort);
  Pins({{27, H}, {28, L}, {16, H}, {17, L}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  Ep3->PinLow(30);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(30);
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdWait1ms);
  Ep3->SelectVppPin(0);
  return true;
}

void TAt89x8252x::SecrityClick() {
  if (!ContactFirst()) return;
  SetMessage(Frame8051Texts::Locking());
  EnterProgramMode();
  SetVpp(12000);
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  SetAddress(0);
  Pins({{27, H}, {13, H}});
  // A failed over-current check stops the lock: the check has switched VPP
  // and then VCC off and set ErrorFlag, and the next code's pulse would put
  // 12 V on EA of an unpowered chip (and the step would then say "OK").
  const int mode = ItemIndex("RadioGroup1");
  const bool locked = mode <= 0 ? WriteLockBit(0x7F)
                                : WriteLockBit(0x80) && WriteLockBit(0x40) && (mode < 2 || WriteLockBit(0x20));
  if (!locked) return;
  FlushCommands();
  SuppliesOff();
  // No read of the lock bits: modes 2 and 3 are checked by their effect,
  // the signature hidden (FFH).  A lock that did not take said "OK".
  // (Mode 1 hides nothing a read can see.)
  if (mode >= 1 && !SignatureHidden()) {
    if (ErrorFlag == 0) Fail(T("加密失败!", "Lock error!"));
    return;
  }
  if (mode != 0 || IsEnglish()) {
    SetMessage("OK");
    ErrorFlag = 0;
  } else {
    SetMessage("方式1，没有加密");
  }
  SuppliesOff();
}

}  // namespace kiv
