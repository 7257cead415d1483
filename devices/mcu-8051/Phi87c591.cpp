// TPhi87c591x: the 87C591 OTP part in parallel mode.
#include "devices/mcu-8051/Phi87c591.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TPhi87c591x *Phi87c591x = nullptr;

namespace {

BlockTexts8051 Texts591() {
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Blank error!");
  t.blankOk = "OK";
  t.verifyEnglishFormat = "Error!!!";
  return t;
}
}  // namespace

std::vector<T51Row> TPhi87c591x::DeviceTable() {
  return {MakeRow("Exit", 0), OtpRow("1: 87c591", 0x3FFF, {0x15, 0xBB, 0xC1}, true)};
}

TPhi87c591x::TPhi87c591x() : Otp87Form("TPhi87c591x") {
  SetCaption("P87c591");
  if (IsEnglish()) SetConnectionErrorText("Comunication failured!");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  ground_ = Ground::BeforeVccOff;
  // RST low, PSEN low, PROG and EA high, read code with P2.7 idling high.
  enterPins_ = {{9, L}, {29, L}, {30, H}, {31, H}, {27, L}, {16, H}, {17, H}, {28, H}};
  // PROG pulses of CmdWaitPulse (100 us), not the sequence's CmdWaitShort
  // (10 us): the 87C591 is programmed as the Philips 80C51-family EPROM
  // parts are, ALE/PROG 90 to 110 us a pulse (see the chip model); a 10 us
  // pulse is below what the part takes and programs nothing.
  pulseWait_ = CmdWaitPulse;
  AddCommonControls({T("  探测ID", "    ID"), T("校 对", "Verify"), T("写器件", "Program")}, [this] {
                      if (SocketContactsOk()) Probe();
                    },
                    [this] { ReadRom(); }, [this] { WriteClick(); }, [this] { BlankClick(); },
                    [this] { VerifyClick(); }, [this] { SecrityClick(); });
  AddOperation("ReadID", T("读加密位", "Read Secu"), [this] { ReadIDClick(); });
  AutoSequence a = MakeAuto8051({{"CheckBox1", "Blank"},
                                 {"CheckBox2", "Write"},
                                 {"CheckBox3", "Verify"},
                                 {"CheckBox4", "Secrity"}},
                                false, "CheckBox2");
  if (IsEnglish()) {
    a.beforePass = [this] {
      if (!PowerUp()) ErrorFlag = 1;
    };
  }
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox2", T("加密方式", "Sec Mode"));
  AddCheckBox("CheckBox5", T("禁止再编程", "No program"), true, "GroupBox2");
  AddCheckBox("CheckBox6", T("禁止读（加密）", "Security"), true, "GroupBox2");
  AddCheckBox("CheckBox7", T("禁止外部程序", "No ext code"), true, "GroupBox2");
}

// The 87C591 comes in PLCC44 and QFP44 only: a title without the adapter's
// mark set the form up for a DIP40 chip, whose VCC and VPP pins (40, 31)
// are not the adapter's (42, 33), and the write put 12.5 V on a lead that
// takes none.
std::string TPhi87c591x::LineValueFault() const {
  // The form gives the part 5 V whatever the line says: a line that names
  // another supply (a 3.3 V line) is refused rather than run at 5 V.
  if (std::string vcc = VccLineFault(DeviceParams, 4500, 5500); !vcc.empty()) return vcc;
  if (PackageOfTitle(DeviceTitle) == Package8051::Plcc44) return "";
  return T("87C591 只有 PLCC44/QFP44 封装: 器件名须带 *P44 或 *Q44!",
           "The 87C591 comes in PLCC44/QFP44 only: the title needs *P44 or *Q44!");
}

void TPhi87c591x::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupOtp()) return;
  if (const std::string fault = LineValueFault(); !fault.empty()) {
    Fail(fault);
    return;
  }
  SetEnabled("CheckBox7", Row().Codes[3] != 0);
  SetVpp(12500);
  SetVcc(5000);
}

bool TPhi87c591x::PowerUp() {
  if (!SocketContactsOk()) return false;
  PowerUpChip();
  return true;
}

// The signature at 030H, 031H and 060H through the strobe, no contact check.
bool TPhi87c591x::Probe() {
  EnterProgramMode();
  Ep3->SetIoMode(7);
  Pins({{27, L}, {16, L}, {17, L}});
  SetAddress(0x30);
  LatchDataByte();
  NextAddress();
  LatchDataByte();
  SetAddress(0x60);
  LatchDataByte();
  ReadReply64(ReplyBuffer);
  for (int k = 0; k < 3; ++k) ReadId[k] = ReplyBuffer[k];
  SetMessage(Format("%02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2]));
  SuppliesOff();
  return true;
}

bool TPhi87c591x::Scan(BlockCheck check) {
  EnterProgramMode();
  Ep3->SetIoMode(7);
  if (check != BlockCheck::Read) Ep3->SetPinAttr(14, false);
  Pins({{27, L}, {28, H}, {16, H}, {17, H}});
  FlushCommands();
  Ep3->SetIoMode(7);
  if (!PowerOk()) return false;
  return ScanStrobed64(check, Texts591());
}

void TPhi87c591x::ReadRom() {
  if (!PowerUp()) return;
  SetMessage(T("正在读...", "Read..."));
  Scan(BlockCheck::Read);
}

// The security bits are read too: the part is one-time programmable and
// a programmed security bit is as final as a code byte, so a chip with one
// was no blank chip (its code, hidden, read FFH: "OK").
void TPhi87c591x::BlankClick() {
  if (!PowerUp()) return;
  if (!CheckSignature2([this] { return Probe(); })) return;
  uint8_t sec = 0;
  if (!ReadSecurityBits(sec)) return;
  if (sec & 0xE0) {
    Fail(Format(T("加了密的器件! (加密位 %02x)", "Secured device! (bits %02x)"), sec));
    return;
  }
  if (!PowerUp()) return;
  Scan(BlockCheck::Blank);
}

void TPhi87c591x::VerifyClick() {
  if (!HexWindowExists()) {
    Refuse("必须打开文件才能执行操作！");
    return;
  }
  SetMessage(T("校对...", "Verify..."));
  if (!PowerUp()) return;
  Scan(BlockCheck::Verify);
}

void TPhi87c591x::WriteClick() {
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  if (!PowerUp()) return;
  if (!CheckSignature2([this] { return Probe(); })) return;
  SetMessage(T("正在写...", "Programing..."));
  Ep3->WritePort(3, 0x34);
  Ep3->SetIoMode(0x0F);
  EnterProgramMode();
  Pins({{27, L}, {28, H}, {16, H}, {17, H}});
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

// One security bit by the levels of P2.6, P2.7, P3.6, P3.7: 25 pulses at
// VPP.  The supplies go off after it (the chip is not left powered).
bool TPhi87c591x::WriteLockBit(bool p27, bool p28, bool p16, bool p17) {
  EnterProgramMode();
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, L}, {29, L}, {30, H}, {31, H}});
  PutCommand2(CmdDataOut, 0xFF);
  Pins({{27, p27}, {28, p28}, {16, p16}, {17, p17}, {11, H}, {13, H}});
  SetAddress(0);
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  // The security pulses put 12.5 V on EA/VPP: a supply fault stops them
  // here (the check switches VPP, then VCC, off and sets ErrorFlag).
  if (!PowerOk()) return false;
  PulseTrain(25, pulseWait_);  // (100 us a pulse, as the byte's: see the constructor)
  Ep3->SelectVppPin(0);
  return true;
}

// Security bit 3 whenever its box is ticked and enabled; an unticked box
// warns that external code still runs.
void TPhi87c591x::SecrityClick() {
  SetMessage(T("加密...", "Security..."));
  if (!PowerUp()) return;
  if (Checked("CheckBox7") && GetControl("CheckBox7").enabled) {
    if (!WriteLockBit(H, L, H, L)) return;
  } else {
    ShowMessageBox(T("没有设置“禁止外部程序”，程序可能不能运行！", "Warning of security!"));
  }
  if (Checked("CheckBox6") && !WriteLockBit(H, H, L, L)) return;
  if (Checked("CheckBox5") && !WriteLockBit(H, H, H, H)) return;
  SuppliesOff();
  // Read back, all three bits as the boxes ask (bit 1 as 80H, bit 2 40H,
  // bit 3 20H of the decoded byte): a bit the chip did not take, or one a
  // write before had programmed, ended "OK" and the auto counted the chip.
  const uint8_t asked = uint8_t((Checked("CheckBox5") ? 0x80 : 0) | (Checked("CheckBox6") ? 0x40 : 0) |
                                (Checked("CheckBox7") && GetControl("CheckBox7").enabled ? 0x20 : 0));
  uint8_t sec = 0;
  if (!ReadSecurityBits(sec)) return;
  if (FirstWordNotTaken({{asked, sec, 0xE0}}) >= 0) {
    Fail(Format(T("加密失败! (加密位 %02x, 应为 %02x)", "Security error! (bits %02x, asked %02x)"), sec, asked));
    return;
  }
  SetMessage("OK");
}

void TPhi87c591x::ReadIDClick() {
  uint8_t sec = 0;
  if (ReadSecurityBits(sec)) SetMessage(Format("Secrity=%02x", sec));
}

bool TPhi87c591x::ReadSecurityBits(uint8_t &sec) {
  if (!SocketContactsOk()) return false;
  EnterProgramMode();
  Ep3->SetIoMode(7);
  SetAddress(0xFFFF);
  if (!IsEnglish()) SetMessage("读取加密位...");
  Pins({{9, L}, {30, H}, {31, H}, {27, L}, {28, L}, {16, L}, {17, H}});
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{11, H}, {13, L}, {29, L}});
  SetAddress(0);
  LatchDataByte();
  ReadReply64(ReplyBuffer);
  ReadReply64(ReplyBuffer);
  sec = DecodeSecurityByte(ReplyBuffer[0], ReplyBuffer[1]);
  SuppliesOff();
  return true;
}

uint8_t TPhi87c591x::DecodeSecurityByte(uint8_t first, uint8_t second) {
  uint8_t r = 0;
  for (int k = 0; k < 6; ++k)
    if (second & (1u << k)) r |= uint8_t(1u << (5 - k));
  if (first & 0x80) r |= 0x40;
  if (first & 0x40) r |= 0x80;
  return r;
}

}  // namespace kiv
