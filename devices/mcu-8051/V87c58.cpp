// TV87c58x: the V87C54 and V87C58 OTP parts in parallel mode.
#include "devices/mcu-8051/V87c58.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TV87c58x *V87c58x = nullptr;

namespace {
constexpr int kProgramVpp = 12700;

BlockTexts8051 TextsV87() {
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Blank error!");
  t.blankOk = "OK";
  t.verifyEnglishFormat = "Error!!!";
  return t;
}
}  // namespace

std::vector<T51Row> TV87c58x::DeviceTable() {
  return {MakeRow("Exit", 0), OtpRow("1: 87C54", 0x3FFF, {13, 19, 0}, false),
          OtpRow("2: 87C58", 0x7FFF, {13, 19, 0}, false)};
}

TV87c58x::TV87c58x() : Otp87Form("TV87c58x") {
  SetCaption("V87c54/8");
  if (IsEnglish()) SetConnectionErrorText("Comunication failured!");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  // RST high, PSEN low, PROG and EA high, read code.
  enterPins_ = {{9, H}, {29, L}, {30, H}, {31, H}, {27, L}, {28, L}, {16, H}, {17, H}, {13, L}};
  AddCommonControls({T(" 探测ID", "   ID"), T("校对数据", "Verify"), T("写器件", "Pronram")},
                    // (the ID button checks the contacts before VCC, as every other step)
                    [this] {
                      if (Contact()) Probe();
                    },
                    [this] { ReadRom(); }, [this] { WriteClick(); }, [this] { BlankClick(); },
                    [this] { VerifyClick(); }, [this] { SecrityClick(); });
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Blank"},
                                 {"CheckBox2", "Write"},
                                 {"CheckBox3", "Verify"},
                                 {"CheckBox4", "Secrity"}},
                                false, "CheckBox2");
  a.doneText = T("正常结束", "OK");
  // The English edition powers the chip up before each pass, after the
  // mass-production wait: once before the loop, it put VCC on the socket
  // the first chip then went into.
  if (IsEnglish()) a.beforePass = [this] {
    if (Contact()) PowerUpChip();  // (the contacts before VCC; a failure ends the pass)
  };
  SetAutoSequence(a, "GroupBox1");
}

void TV87c58x::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupOtp()) return;
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(4500);
  SetVcc(5000);
  SetVpp(kProgramVpp);
}

bool TV87c58x::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TV87c58x::DiscardedStrobe() {
  SetAddress(0xFF);
  LatchDataByte();
  ReadReply64(ReplyBuffer);
}

// The signature at 030H and 031H, no contact check.
bool TV87c58x::Probe() {
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Pins({{27, L}, {28, L}, {16, L}, {17, L}, {13, L}, {28, H}});
  SetAddress(0xFF);
  LatchDataByte();
  SetAddress(0x30);
  LatchDataByte();
  NextAddress();
  LatchDataByte();
  ReadReply64(ReplyBuffer);
  ReadId[0] = ReplyBuffer[1];
  ReadId[1] = ReplyBuffer[2];
  ReadId[2] = 0;
  SetMessage(Format("%02x,%02x", ReadId[0], ReadId[1]));
  SuppliesOff();
  FlushCommands();
  return true;
}

void TV87c58x::ReadRom() {
  if (!Contact()) return;
  PowerUpChip();
  EnterProgramMode();
  SetMessage(T("正在读...", "Read..."));
  Pins({{27, L}, {28, L}, {16, H}, {17, H}, {13, L}, {28, H}});
  FlushCommands();
  Ep3->SetIoMode(7);
  DiscardedStrobe();
  if (!PowerOk()) return;
  ScanStrobed64(BlockCheck::Read, TextsV87());
}

void TV87c58x::BlankClick() {
  if (!Contact()) return;
  PowerUpChip();
  if (!CheckSignature2([this] { return Probe(); })) return;
  EnterProgramMode();
  if (!PowerOk()) return;
  Ep3->SetIoMode(7);
  Pins({{27, L}, {28, L}, {16, H}, {17, H}, {11, H}, {13, L}});
  FlushCommands();
  Ep3->SetIoMode(7);
  DiscardedStrobe();
  ScanStrobed64(BlockCheck::Blank, TextsV87());
}

void TV87c58x::VerifyClick() {
  if (!HexWindowExists()) {
    Refuse("必须打开文件才能执行操作！");
    return;
  }
  SetMessage(T("正在校对数据...", "Verify..."));
  if (!Contact()) return;
  PowerUpChip();
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(14, false);
  Pins({{27, L}, {28, L}, {16, H}, {17, H}, {11, H}, {13, L}});
  FlushCommands();
  Ep3->SetIoMode(7);
  DiscardedStrobe();
  if (!PowerOk()) return;
  ScanStrobed64(BlockCheck::Verify, TextsV87());
}

void TV87c58x::WriteClick() {
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  if (!Contact()) return;
  PowerUpChip();
  if (!CheckSignature2([this] { return Probe(); })) return;
  SetMessage(T("正在写...", "Programing..."));
  Ep3->WritePort(3, 0x34);
  Ep3->SetIoMode(0x0F);
  EnterProgramMode();
  SetVpp(kProgramVpp);
  Pins({{27, L}, {28, H}, {16, H}, {17, H}, {11, H}, {13, L}});
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

// The security bit by the levels of P2.6, P2.7, P3.6, P3.7 with P3.1 and
// P3.3 high: 25 PROG pulses at VPP.
bool TV87c58x::WriteLockBit(bool p27, bool p28, bool p16, bool p17) {
  EnterProgramMode();
  SetVpp(kProgramVpp);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, H}, {29, L}, {30, H}, {31, H}, {27, p27}, {28, p28}, {16, p16}, {17, p17}, {11, H}, {13, H}});
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return false;
  PulseTrain(25, 0);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  SuppliesOff();
  FlushCommands();
  return true;
}

// A lock step ended by the over-current check keeps its message: "end" after
// it read as a lock done.
void TV87c58x::SecrityClick() {
  if (!Contact()) return;
  SetMessage(T("加密...", "Security..."));
  PowerUpChip();
  if (WriteLockBit(H, H, H, H)) SetMessage("end");
}

}  // namespace kiv
