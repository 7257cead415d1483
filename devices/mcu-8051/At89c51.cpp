// TAt89c5x: the AT89C51 family in parallel mode, 12 V on EA/VPP.
#include "devices/mcu-8051/At89c51.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TAt89c5x *At89c5x = nullptr;

std::vector<T51Row> TAt89c5x::DeviceTable() {
  T51Row exit;
  exit.Label = "Exit";
  return {
      exit,
      MakeRow("1: AT89C51", 0x0FFF, false),
      MakeRow("2: AT89LV51", 0x0FFF, false),
      MakeRow("3: AT89C52", 0x1FFF, false),
      MakeRow("4: AT89LV52", 0x1FFF, false),
      MakeRow("5: AT89C55", 0x4FFF, false),
      MakeRow("6: AT80F51", 0x0FFF, false),
      MakeRow("7: AT80F52", 0x1FFF, false),
      MakeRow("8: AT87F51(OTP)", 0x0FFF, true),
      MakeRow("9: AT87F52(OTP)", 0x1FFF, true),
  };
}

TAt89c5x::TAt89c5x() : Mcu8051Form("TAt89c5x") {
  SetCaption("AT89,AT87...");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 10});  // A14 on P3.0
  AddFrameControls({[this] { IDClick(); }, [this] { ReadRom(); }, [this] { WriteClick(); }, [this] { BlankClick(); },
                    [this] { EraseClick(); }, [this] { VerifyClick(); }, [this] { SecrityClick(); }});
  SetFrameAuto();
  AddRadioGroup("RadioGroup1", T("加密方式", "Security mode"),
                IsEnglish() ? std::vector<std::string>{"1 Mo ext MOVC   ", "2 + No read ", "3 + No ext code "}
                            : std::vector<std::string>{"1 禁止外部MOVC指令   ", "2 加上禁止读(加密) ",
                                                       "3 再加禁止外部程序 "},
                0);
  AddRadioGroup("RadioGroup2", T("烧写速度", "Speed"),
                IsEnglish() ? std::vector<std::string>{"  Nomal (2ms)", " Slower(3ms)"}
                            : std::vector<std::string>{" 正常", " 慢  "},
                0);
}

void TAt89c5x::SetupDevice() {
  table_ = DeviceTable();  // FillDeviceTable
  if (!SetupFrame(Bitstreams8051{})) return;
  SetEnabled("Erase", !Row().Otp);
  SetEnabled("CheckBox1", !Row().Otp);
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(5000);
  SetVpp(0);
  SetVpp(12000);
}

bool TAt89c5x::PowerUp() {
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(14, true);
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SelectVppPin(0);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}});
  FlushCommands();
  return true;
}

bool TAt89c5x::PrepareChip() {
  if (!PowerUp()) return false;
  Ep3->SelectClockPin(0);
  Pins({{9, H}, {9, L}});
  return true;
}

void TAt89c5x::ReadCodeMode() { Pins({{9, H}, {29, L}, {30, H}, {31, H}, {27, L}, {28, L}, {16, H}, {17, H}}); }

void TAt89c5x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinLow(30);
  const int item = ItemIndex("RadioGroup2");
  const int n = item < 0 ? 1 : item + 2;
  for (int i = 0; i < n; ++i) PutCommand1(CmdWait1ms);
  Pins({{28, H}, {28, L}, {30, H}});
}

bool TAt89c5x::Probe() {
  SetMessage(Frame8051Texts::Probing());
  if (!PrepareChip() || !PowerUp()) return false;
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}, {27, L}, {28, L}, {16, L}, {17, L}});
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0x30];
  ReadId[1] = ReplyBuffer[0x31];
  ReadId[2] = ReplyBuffer[0x32];
  SetMessage(Format(Frame8051Texts::ProbeResult().c_str(), ReadId[0], ReadId[1], ReadId[2]));
  SuppliesOff();
  return true;
}

void TAt89c5x::ReadRom() {
  if (!PowerUp()) return;
  SetMessage(Frame8051Texts::Reading());
  ReadCodeMode();
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Read);
}

void TAt89c5x::EraseClick() {
  if (Row().Otp) return;  // the button and the auto step are disabled for OTP rows
  if (!PrepareChip() || !PowerUp()) return;
  SetMessage(Frame8051Texts::Erasing());
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Pins({{27, H}, {28, L}, {13, H}, {16, L}, {17, L}});
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->PinLow(30);
  PutCommand1(CmdWait10ms);
  PutCommand1(IsEnglish() ? CmdWait10ms : CmdWait100ms);
  Ep3->PinHigh(30);
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  ErrorFlag = 0;
  SetMessage(T("结束", "OK"));
}

void TAt89c5x::BlankClick() {
  if (!PrepareChip() || !PowerUp()) return;
  if (!Probe()) return;
  if (ReadId[0] == 0xFF && ReadId[1] == 0xFF &&
      AskQuestion(T("可能已经加了密，检查结果会不准确。\n继续吗?", "Protected\nContinue?"), Buttons::YesNo) !=
          Answer::Yes) {
    ErrorFlag = 1;
    return;
  }
  SetMessage(Frame8051Texts::Blanking());
  if (!PowerUp()) return;
  ReadCodeMode();
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Blank);
}

void TAt89c5x::VerifyClick() {
  if (!PrepareChip() || !PowerUp()) return;
  SetVcc(5000);
  SetMessage(Frame8051Texts::Verifying());
  ReadCodeMode();
  SetAddress(0);
  FlushCommands();
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Verify);
}

void TAt89c5x::WriteClick() {
  if (!PrepareChip()) return;
  if (!CheckSignature([this] { return Probe(); }, SignaturePolicy{})) return;
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Frame8051Texts::Writing());
  if (!PowerUp()) return;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SetPinAttr(14, true);
  ReadCodeMode();
  // P2.7 high until the first pulse: in the read-code levels the chip
  // drives its byte at 0000H onto P0 while VPP is switched and checked, and
  // on a chip not erased that byte meets the first data byte on P0.
  Ep3->PinHigh(28);
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  // P0 released before VPP goes: after the last pulse the chip stands in
  // the read-code levels, in which it drives P0 once EA/VPP drops.
  ByteLoop([this](uint8_t b) { ProgramByte(b); }, "OK", [] { Ep3->SetIoMode(0x07); });
}

bool TAt89c5x::WriteLockBit(bool p28, bool p16, bool p17) {
  Pins({{28, p28}, {16, p16}, {17, p17}});
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  PutCommand1(CmdWait1ms);
  Ep3->PinLow(30);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(30);
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdWait1ms);
  Ep3->SelectVppPin(0);
  FlushCommands();
  return true;
}

void TAt89c5x::SecrityClick() {
  if (!PrepareChip()) return;
  SetMessage(Frame8051Texts::Locking());
  if (!PowerUp()) return;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  if (!PowerOk()) return;
  SetAddress(0);
  Pins({{27, H}, {28, L}, {13, H}});
  FlushCommands();
  const int mode = ItemIndex("RadioGroup1");
  // Lock bit 1, then 2, then 3; an over-current stops the rest (going on
  // pulsed the next bits at 12 V after the fault, then said "end").
  if (mode >= 0 && !WriteLockBit(H, H, H)) return;
  if (mode >= 1 && !WriteLockBit(H, L, L)) return;
  if (mode >= 2 && !WriteLockBit(L, H, L)) return;
  SetMessage("end");
}

}  // namespace kiv
