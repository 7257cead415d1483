// TPhi89c51rx2xx1: the Philips P89C51RA2 to RD2 whose configuration lies at
// 0000H to 6000H in steps of 1000H.
#include "devices/mcu-8051/Phi89c51rx2xx.h"

#include "devices/mcu-8051/PhilipsModes.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"

namespace kiv {

TPhi89c51rx2xx1 *Phi89c51rx2xx1 = nullptr;

namespace {

// Status byte, boot vector, clock bit, security bits 1 to 3, and the
// signature (manufacturer, part, third byte).
constexpr uint32_t kStatusAt = 0x0000, kVectorAt = 0x1000, kClockAt = 0x2000;
constexpr uint32_t kLockAt[3] = {0x3000, 0x4000, 0x5000};
constexpr uint32_t kIdAt[3] = {0x5000, 0x6000, 0x4000};
// The lock byte's read (security bits 1 to 3 on bits 0 to 2, 0 programmed).
constexpr uint32_t kXxLockByteAt = 0x3000;

BlockTexts8051 Rx2xxTexts() {
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Error!");
  t.verifyEnglishFormat = "%04x:Error at (file=%02x,device=%02x)";
  return t;
}

TPhi89c51rx2::EnglishTexts English() {
  TPhi89c51rx2::EnglishTexts e;
  e.exitButton = false;
  e.done = "Achieved";
  e.lockedQuestion = "Protected!,Continue?";
  e.typeQuestion = "Typr Error!\nContinue?";
  return e;
}
}  // namespace

TPhi89c51rx2xx1::TPhi89c51rx2xx1() : TPhi89c51rx2("TPhi89c51rx2xx1", "", English()) {
  SetConnectionErrorText(Frame8051Texts::NotConnected());
  if (IsEnglish()) {
    SetCaptionOf("Write", "Programe");
    SetCaptionOf("CheckWri", "Programe");
    SetCaptionOf("GroupBox1", "Run item");
    SetCaptionOf("GroupBox3", "Config");
    SetCaptionOf("CheckBox4", "12/6 Clk");
    SetCaptionOf("CheckBox1", "No write again");
    SetCaptionOf("CheckBox2", "No read");
    SetCaptionOf("CheckBox3", "No ext code");
    SetCaptionOf("Button2", "Read con");
    SetText("Edit6", "");
    SetText("Msg", "");
  }
}

// The set-up puts the line's "vcc=" on the chip: a line above the parts'
// 5.5 V (the Philips data sheet's 4.5 to 5.5 V supply) drove 6.5 V onto one
// and the read still said "OK".  Such a line is refused, at the line check,
// at set-up and by every operation.
std::string TPhi89c51rx2xx1::LineFault(const std::string &params) {
  // Below 4.5 V too: the parts' supply is 4.5 to 5.5 V.
  return IsEnglish() ? std::string() : VccLineFault(params, 4500, 5500);
}

std::string TPhi89c51rx2xx1::LineValueFault() const { return LineFault(DeviceParams); }

int TPhi89c51rx2xx1::SetupVccMv() const {
  const int vcc = IsEnglish() ? 0 : GetParam("vcc=");
  return vcc > 0 ? vcc : 5000;
}

// Enters with EA/VPP routed; PSEN is raised while VPP comes up, then low.
void TPhi89c51rx2xx1::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectVccPin(0);
  Ep3->SelectVccPin(SocketVccPin);
  SetAddress(0);
  Pins({{30, H}, {13, H}, {28, L}, {16, H}});
  ModePins(L, L, L, L);
  Pins({{29, H}, {9, H}, {31, H}});
  Ep3->SelectVppPin(SocketVppPin);
  PutCommand1(CmdWaitShort);
  Ep3->PinLow(29);
  FlushCommands();
}

void TPhi89c51rx2xx1::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{13, L}, {30, L}});
  PutCommand1(CmdWaitShort);
  Pins({{30, H}, {13, H}});
}

void TPhi89c51rx2xx1::ReadMode(bool blank) {
  if (blank) Ep3->SetPinAttr(14, false);
  ModePins(L, L, L, L);
  Pins({{30, H}, {28, L}, {13, L}});
}

uint8_t TPhi89c51rx2xx1::ByteAt(uint32_t a) {
  SetAddress(a);
  ReadReply256(ReplyBuffer);
  return ReplyBuffer[0];
}

void TPhi89c51rx2xx1::ReadRom() {
  if (!Contact() || !PrepareChip()) return;
  // The lock byte first: a chip whose security hides the code read FFH
  // throughout and the read said "OK".
  uint8_t read[4];
  if (!ReadXxConfig(read)) return;
  if (philips::ReadsHidden(read[3])) {
    Fail(philips::SecuredReadText());
    return;
  }
  SetMessage(Frame8051Texts::Reading());
  EnterProgramMode();
  if (!PowerOk()) return;
  ReadMode(false);
  BlockLoop(BlockCheck::Read, Rx2xxTexts());
}

void TPhi89c51rx2xx1::BlankClick() {
  if (!Contact() || !PrepareChip()) return;
  // The security bits first (the configuration read's lock byte): the
  // erase clears them, and a secured chip whose code reads FFH passed
  // "Blank OK".
  uint8_t read[4];
  if (!ReadXxConfig(read)) return;
  if (!philips::LockBitsAre(read[3], 0xFF)) {
    Fail(philips::LockedText());
    return;
  }
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  ReadMode(true);
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Blank, Rx2xxTexts());
}

void TPhi89c51rx2xx1::VerifyClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(T("校对...", "Verify..."));
  EnterProgramMode();
  ReadMode(false);
  if (!PowerOk()) return;
  // The status byte, boot vector and clock byte a configuration write put
  // on the chip are compared too.
  if (BlockLoop(BlockCheck::Verify, Rx2xxTexts()))
    WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadXxWords(w); }, philips::ConfigErrorText());
}

void TPhi89c51rx2xx1::WriteClick() {
  if (!Contact() || !PrepareChip()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  if (!CheckRx2Signature()) return;
  SetMessage(T("正在写...", "Programming..."));
  EnterProgramMode();
  Pins({{28, H}, {13, H}});
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ModePins(L, L, L, H);
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  FlushCommands();
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

void TPhi89c51rx2xx1::EraseClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ModePins(L, H, H, H);
  LongPulse();
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads: the security bits clear and every
  // code byte FFH (an erase that did not take said "END").
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("END");
}

void TPhi89c51rx2xx1::SecrityClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Locking());
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  Pins({{28, H}, {13, H}});
  ModePins(L, L, H, L);
  const char *boxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
  uint8_t lock = 0xFF;  // the lock byte asked: bit k clear for security bit k + 1
  for (int k = 0; k < 3; ++k) {
    if (!Checked(boxes[k])) continue;
    SetAddress(kLockAt[k]);
    ProgramByte(0xFF);
    lock = uint8_t(lock & ~(1u << k));
  }
  FlushCommands();
  SuppliesOff();
  // Read back: the three security bits as the boxes ask.  A bit the chip
  // did not take ended "OK", the lock-only auto counting the chip.  (Not
  // noted for the verify, which compares the configuration words.)
  uint8_t read[4];
  if (!ReadXxConfig(read)) return;
  if (FirstWordNotTaken({{lock, read[3], 0x07}}) >= 0) {
    Fail(T("加密失败!", "Lock error!"));
    return;
  }
  SetMessage("OK");
}

void TPhi89c51rx2xx1::ConfigClick() {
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
  Ep3->SetPinAttr(18, true);
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  Pins({{28, H}, {13, H}});
  ModePins(H, L, L, H);
  LongPulse();
  ModePins(L, L, H, L);
  SetAddress(kStatusAt);
  ProgramByte(*status);
  SetAddress(kVectorAt);
  ProgramByte(*vector);
  FlushCommands();
  const bool sixClock = Checked("CheckBox4");
  if (sixClock) {
    SetAddress(kClockAt);
    ProgramByte(0xFF);
  }
  FlushCommands();
  SuppliesOff();
  // Read back, all bits: the status byte and boot vector as asked, the
  // clock byte 00H with the 6-clock box ticked and erased (FFH) without it.
  // A chip whose clock bit or vector bits a chip before had programmed, or
  // that took nothing, ended "OK" and the auto counted it.
  if (!WrittenWordsTaken(philips::ConfigWordsAsked(*status, *vector, sixClock ? 0x00 : 0xFF),
                         [this](std::vector<WrittenWord> &w) { return ReadXxWords(w); }, philips::ConfigErrorText()))
    return;
  SetMessage("OK");
}

// Status byte, boot vector, clock byte and lock byte at 0000H..3000H, in the
// signature mode; false (nothing read) when the contacts or the supply fail.
bool TPhi89c51rx2xx1::ReadXxConfig(uint8_t bytes[4]) {
  if (!Contact()) return false;
  EnterProgramMode();
  if (!PowerOk()) return false;
  ModePins(H, H, H, H);
  Pins({{30, H}, {28, L}, {13, L}});
  const uint32_t at[4] = {kStatusAt, kVectorAt, kClockAt, kXxLockByteAt};
  for (int k = 0; k < 4; ++k) bytes[k] = ByteAt(at[k]);
  SuppliesOff();
  return true;
}

bool TPhi89c51rx2xx1::ReadXxWords(std::vector<WrittenWord> &words) {
  uint8_t bytes[4];
  if (!ReadXxConfig(bytes)) return false;
  for (size_t k = 0; k < words.size() && k < 3; ++k) words[k].read = bytes[k];
  return true;
}

void TPhi89c51rx2xx1::Button2Click() {
  uint8_t b[4];
  if (!ReadXxConfig(b)) return;
  SetMessage(Format("Status=%02x,Vect=%02x,Config=%02x,Lock=%02x", b[0], b[1], b[2], b[3]));
}

bool TPhi89c51rx2xx1::Probe() {
  if (!Contact()) return false;
  if (!IsEnglish()) SetMessage("探测厂家和型号的代码...");
  PrepareChip();
  EnterProgramMode();
  ModePins(H, H, H, H);
  Pins({{13, L}, {28, L}});
  for (int k = 0; k < 3; ++k) ReadId[k] = ByteAt(kIdAt[k]);
  Pins({{28, H}, {13, H}});
  SuppliesOff();
  SetMessage(Format(T("探测厂家和型号的代码 = %02x,%02x,%02x", "MFG = %02x,%02x,%02x"), ReadId[0], ReadId[1],
                    ReadId[2]));
  return true;
}

}  // namespace kiv
