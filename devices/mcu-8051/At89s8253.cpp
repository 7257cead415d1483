// TAt89s8253x: the AT89S8253 in parallel mode, 12 V on EA/VPP.
#include "devices/mcu-8051/At89s8253.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TAt89s8253x *At89s8253x = nullptr;

namespace {

void ReadCodeMode() { TAt89s8253x::SetModePins(L, L, H, H, H); }
void ReadDataMode() { TAt89s8253x::SetModePins(L, L, L, H, H); }

const char *const kLockBoxes[] = {"CheckBox1", "CheckBox2", "CheckBox3"};
const char *const kFuseBoxes[] = {"CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7"};
}  // namespace

std::vector<T51Row> TAt89s8253x::DeviceTable() {
  T51Row row = MakeRow("1: AT89S8253 12Kx8", 0x2FFF);
  row.Label = row.Label.substr(0, 16);  // the label field keeps 16 characters
  row.AttrOffPin = 19;
  row.AttrOnPin = 18;
  return {MakeRow("Exit", 0), row};
}

TAt89s8253x::TAt89s8253x() : Mcu8051Form("TAt89s8253x") {
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 27, 28});  // A8..A15 on P2.0..P2.7
  AddOperation("ID", T("厂家代码", "Sig"), [this] { IDClick(); });
  AddLabel("Label1", T("Code:0000h to 2fffh,   Data:3000h to 37ffh", "Code:0000h to 2fffh, Data:3000 to 37ff"));
  AddOperation("Read1", T("读", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckEra", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBla", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写", "Programme"), true, "GroupBox1");
  AddCheckBox("CheckCon", T("写fuse", "Pro fuse"), false, "GroupBox1");
  AddCheckBox("CheckVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckSec", T("加密", "Security"), false, "GroupBox1");
  AutoSequence a = MakeAuto8051({{"CheckEra", "Erase"},
                                 {"CheckBla", "Blank"},
                                 {"CheckWri", "Write"},
                                 {"CheckCon", "Config"},
                                 {"CheckVer", "Verify"},
                                 {"CheckSec", "Secrity"}},
                                false, "CheckWri");
  a.doneText = T("正常结束", "OK");
  SetAutoSequence(a, "GroupBox1");
  AddGroupBox("GroupBox3", "fuse设置");
  AddCheckBox("CheckBox4", "SerialPrgEn", true, "GroupBox3");
  AddCheckBox("CheckBox5", "x2 ClockEn", false, "GroupBox3");
  AddCheckBox("CheckBox6", "UsrRowPrgEn", false, "GroupBox3");
  AddCheckBox("CheckBox7", "External Clock En", false, "GroupBox3");
  AddOperation("Config", T("写fuse", "Pro Fuse"), [this] { ConfigClick(); });
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); });
  AddOperation("Button2", T("读fuse", "Read fuse"), [this] { Button2Click(); });
  AddGroupBox("GroupBox2", "加密方式");
  AddCheckBox("CheckBox1", "LB1 ", true, "GroupBox2");
  AddCheckBox("CheckBox2", "LB2 ", true, "GroupBox2");
  AddCheckBox("CheckBox3", "LB3 ", true, "GroupBox2");
}

std::string TAt89s8253x::LineFault(const std::string &params) { return VccLineFault(params, 4500, 5500); }

std::string TAt89s8253x::LineValueFault() const { return LineFault(DeviceParams); }

void TAt89s8253x::SetupDevice() {
  table_ = DeviceTable();
  // A "vcc=" the part does not program at: nothing loaded or powered.
  if (const std::string why = LineValueFault(); !why.empty()) {
    Refuse(why);
    return;
  }
  if (!SetupFrame(Bitstreams8051{})) return;
  const int end = Row().LastAddress + kDataSize;
  SetProgressEnd(end);
  SetProgressMax(end);
  Shell().SetEndAddress(uint32_t(end));
  Shell().UpdateView();
  BringToFront();
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(12000);
  const int vcc = GetParam("vcc=");
  SetVcc(vcc > 0 ? vcc : 5000);
}

void TAt89s8253x::SetModePins(bool p13, bool p14, bool p15, bool p16, bool p17) {
  Pins({{13, p13}, {14, p14}, {15, p15}, {16, p16}, {17, p17}});
}

void TAt89s8253x::EnterProgramMode() {
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  if (IsEnglish()) {
    // The English edition: the clock first, EA low, VCC off and on again and
    // a reset pulse between two 1 ms waits.
    Ep3->SelectClockPin(19);
    Pins({{31, L}, {9, H}});
    Ep3->SelectVccPin(SocketVccPin);
    PutCommand1(CmdWait10ms);
    Ep3->SelectVccPin(0);
    Ep3->SelectVccPin(SocketVccPin);
    PutCommand1(CmdWait1ms);
    Ep3->PinLow(9);
    PutCommand1(CmdWait1ms);
    Pins({{9, H}, {30, H}, {29, L}});
  } else {
    Ep3->PinHigh(9);
    Ep3->SelectVccPin(SocketVccPin);
    PutCommand1(CmdWait10ms);
    Ep3->SelectClockPin(19);
    PutCommand1(CmdWait10ms);
    Pins({{9, H}, {30, H}, {31, H}, {29, L}});
  }
  ReadCodeMode();
  SetAddress(0);
  FlushCommands();
}

void TAt89s8253x::EnterWithVpp() {
  EnterProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
}

bool TAt89s8253x::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TAt89s8253x::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{30, L}, {30, H}});
}

uint8_t TAt89s8253x::LockByte() const {
  int bits = 0;
  for (int k = 0; k < 3; ++k)
    if (Checked(kLockBoxes[k])) bits |= 1 << k;
  return uint8_t(~bits);
}

uint8_t TAt89s8253x::FuseByte() const {
  int bits = 0;
  for (int k = 0; k < 4; ++k)
    if (Checked(kFuseBoxes[k])) bits |= 1 << k;
  return uint8_t(~bits);
}

namespace {
BlockTexts8051 CodeTexts() {
  BlockTexts8051 t;
  t.notBlank = "不空!";
  t.verifyEnglishFormat = "%04x:Error! (File=%02x,Chip=%02x)";
  return t;
}
BlockTexts8051 DataTexts() {
  BlockTexts8051 t = CodeTexts();
  t.verifyEnglishFormat = "%04x:Error! (file=%02x,chip=%02x)";
  return t;
}
}  // namespace

void TAt89s8253x::ReadRom() {
  if (!Contact()) return;
  SetMessage(Frame8051Texts::Reading());
  EnterWithVpp();
  if (!PowerOk()) return;
  const int64_t end = EndAddress();
  ReadCodeMode();
  ScanBlocks(BlockCheck::Read, 0, Row().LastAddress, Row().LastAddress, end);
  ReadDataMode();
  ScanBlocks(BlockCheck::Read, DataStart(), DataStart() + kDataSize, DataStart() + kDataSize - 1, end);
  EndBlocks(BlockCheck::Read, Row().LastAddress + kDataSize);
}

void TAt89s8253x::BlankClick() {
  if (!Contact()) return;
  SetMessage(Frame8051Texts::Blanking());
  EnterWithVpp();
  if (!PowerOk()) return;
  ReadCodeMode();
  if (!ScanBlocks(BlockCheck::Blank, 0, Row().LastAddress, Row().LastAddress, EndAddress(), CodeTexts())) return;
  // The data EEPROM, which the chip erase clears too, and the lock bits:
  // no read of them is given, so their effect is checked, the signature
  // hidden (FFH) by lock bit 2.  A used chip's data, or a locked chip whose
  // code reads FFH, passed as blank.  (Lock bit 1 alone hides nothing.)
  ReadDataMode();
  const int64_t dataLast = DataStart() + kDataSize - 1;
  if (!ScanBlocks(BlockCheck::Blank, DataStart(), dataLast + 1, dataLast, dataLast, DataTexts())) return;
  if (SignatureHidden()) {
    Fail(CodeTexts().notBlank);
    SuppliesOff();
    return;
  }
  EndBlocks(BlockCheck::Blank, Row().LastAddress + kDataSize);
}

// The signature mode's two bytes read FFH: lock bit 2 is programmed (the
// chip is powered and in programming mode).
bool TAt89s8253x::SignatureHidden() {
  SetAddress(0);
  SetModePins(L, L, H, L, L);
  ReadReply256(ReplyBuffer);
  return ReplyBuffer[0x30] == 0xFF && ReplyBuffer[0x31] == 0xFF;
}

void TAt89s8253x::VerifyClick() {
  if (!Contact()) return;
  SetMessage(Frame8051Texts::Verifying());
  EnterWithVpp();
  if (!PowerOk()) return;
  const int64_t end = EndAddress();
  ReadCodeMode();
  if (!ScanBlocks(BlockCheck::Verify, 0, Row().LastAddress, Row().LastAddress, end, CodeTexts())) return;
  // The whole data EEPROM, whatever the end address: a data image that the
  // write did not reach is a difference, not "OK".
  ReadDataMode();
  const int64_t dataLast = DataStart() + kDataSize - 1;
  if (!ScanBlocks(BlockCheck::Verify, DataStart(), dataLast + 1, dataLast, dataLast, DataTexts())) return;
  // The fuses a fuse write of this chip put on it are compared too.
  if (!WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadFuseWord(w); }, FuseErrorText())) return;
  EndBlocks(BlockCheck::Verify, Row().LastAddress + kDataSize);
}

void TAt89s8253x::WritePages(int32_t from, int32_t limit, int page) {
  const int64_t end = EndAddress();
  for (int32_t p = from; p < limit; p += page) {
    if (p > end) break;
    ShowRowProgress(p, Row().LastAddress + kDataSize);
    SetAddress(uint32_t(p));
    // A page stops at the end address (a partial last page): a whole page
    // programmed bytes past it that the user had left out of the range.
    for (int32_t a = p; a < p + page && a <= end; ++a) {
      ProgramByte(DataBuffer[a]);
      NextAddress();
    }
    PutCommand1(CmdWait10ms);
    FlushCommands();
  }
}

void TAt89s8253x::WriteClick() {
  if (!Contact()) return;
  // Without the buffer window there is nothing to write (the frame's refusal):
  // the write programmed whatever the buffer last held, unseen.
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SignaturePolicy policy;
  policy.matchFirst = true;
  policy.ffBothBytes = false;
  policy.lockedQuestion = T("已经加了密，或者是空插座，\n继续吗?", "Error，\nContinue?");
  policy.typeQuestion = T("型号不对，继续吗?", "Bad type，continue?");
  if (!CheckSignature([this] { return Probe(); }, policy)) return;
  SetMessage(T("写程序...", "Programming..."));
  EnterWithVpp();
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  FlushCommands();
  SetModePins(L, H, H, H, H);
  WritePages(0, Row().LastAddress, 64);
  // The data EEPROM as far as the end address reaches into it.  Every load
  // that puts bytes there moves the end address into it (a HEX load to its
  // last byte, a binary load past the end address to its last byte), so
  // "nothing loaded there" is an end address below 3000H: a code-only image
  // leaves the data EEPROM alone, and the verify compares it with the
  // buffer's data area as it stands.
  SetModePins(L, H, L, H, H);
  WritePages(DataStart(), DataStart() + kDataSize, 32);
  FlushCommands();
  ShowRowProgress(Row().LastAddress + kDataSize, Row().LastAddress + kDataSize);
  SuppliesOff();
  SetMessage("OK");
}

void TAt89s8253x::EraseClick() {
  if (!Contact()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at 12 V: no erase pulse, the step fails (it said "OK").
  if (!PowerOk()) return;
  SetModePins(H, L, H, L, L);
  ProgramByte(0xFF);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

void TAt89s8253x::SecrityClick() {
  if (!Contact()) return;
  SetMessage(Frame8051Texts::Locking());
  EnterWithVpp();
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  SetModePins(H, L, H, H, L);
  Ep3->SetIoMode(0x0F);
  ProgramByte(LockByte());
  PutCommand1(CmdWait10ms);
  FlushCommands();
  SuppliesOff();
  // No read of the lock bits is given: lock bit 2's effect is checked (the
  // signature then reads FFH).  Lock bits 1 and 3 show none a read can see.
  if (Checked(kLockBoxes[1])) {
    EnterWithVpp();
    if (!PowerOk()) return;
    Ep3->SetIoMode(0x07);
    const bool hidden = SignatureHidden();
    SuppliesOff();
    if (!hidden) {
      Fail(T("加密失败!", "Lock error!"));
      return;
    }
  }
  SetMessage("OK");
}

void TAt89s8253x::ConfigClick() {
  if (!Contact()) return;
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  Ep3->SelectVppPin(SocketVppPin);
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  SetModePins(L, H, H, L, H);
  ProgramByte(FuseByte());
  PutCommand1(CmdWait10ms);
  FlushCommands();
  SuppliesOff();
  // Read back, the four fuse bits: a fuse the chip did not take ended
  // "写配置 OK", and the auto with "写fuse" counted the chip.
  if (!WrittenWordsTaken({{FuseByte(), 0, 0x0F}}, [this](std::vector<WrittenWord> &w) { return ReadFuseWord(w); },
                         FuseErrorText()))
    return;
  SetMessage(T("写配置 OK", "OK"));
}

std::string TAt89s8253x::FuseErrorText() { return T("写fuse出错!", "Fuse error!"); }

bool TAt89s8253x::ReadFuseWord(std::vector<WrittenWord> &words) {
  uint8_t fuse = 0;
  if (!ReadFuse(fuse)) return false;
  words[0].read = fuse;
  return true;
}

bool TAt89s8253x::ReadFuse(uint8_t &fuse) {
  if (!Contact()) return false;
  EnterWithVpp();
  if (!PowerOk()) return false;
  SetAddress(0);
  SetModePins(H, H, H, L, H);
  ReadReply256(ReplyBuffer);
  fuse = ReplyBuffer[0];
  SuppliesOff();
  return true;
}

void TAt89s8253x::Button2Click() {
  uint8_t fuse = 0;
  if (!ReadFuse(fuse)) return;
  SetMessage(Format("Fuse = %02x", fuse));
  for (int k = 0; k < 4; ++k) SetChecked(kFuseBoxes[k], !(fuse & (1 << k)));
}

// The probe puts 12 V on EA/VPP: the contacts are checked first in both
// editions (the Chinese one's probe put it on a chip whose VCC lead had no
// contact).
bool TAt89s8253x::Probe() {
  if (!Contact()) return false;
  EnterWithVpp();
  SetAddress(0);
  SetModePins(L, L, H, L, L);
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0x30];
  ReadId[1] = ReplyBuffer[0x31];
  Ep3->SelectClockPin(0);
  SuppliesOff();
  SetMessage(Format(T("厂家和型号的代码 = %02x,%02x", "Sig = %02x,%02x"), ReadId[0], ReadId[1]));
  return true;
}

}  // namespace kiv
