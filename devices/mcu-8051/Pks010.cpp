// TPks010a: the PKS-01 in its 3.3 V mode on the 8051 frame.
#include "devices/mcu-8051/Pks010.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TPks010a *Pks010a = nullptr;

namespace {
constexpr int kPksVccMv = 3300, kPksVppMv = 12000;
// Socket pins 10, 11 and 26 to 29 are not tested in the DIP40 socket: P3.0,
// P3.1, P2.5 to P2.7 and PSEN, leads the parts' programming does not use
// (their largest row, 8 KB, wants A8 to A12 alone).
constexpr uint32_t kDip40ContactMaskLow = 0xE1FFF9FF;

T51Row PksRow(const char *label, int32_t last) {
  T51Row r = MakeRow(label, last, true);
  r.AttrOffPin = 19;
  r.AttrOnPin = 18;
  return r;
}

BlockTexts8051 PksTexts() {
  BlockTexts8051 t;
  t.notBlank = "不空!";
  return t;
}
}  // namespace

std::vector<T51Row> TPks010a::DeviceTable() {
  return {MakeRow("Exit", 0), PksRow("1: PKS-01 8Kx8", 0x1FFF), PksRow("2:P89C54 16Kx8", 0x3FFF),
          PksRow("3:P89C58 32Kx8", 0x7FFF)};
}

std::string TPks010a::RowRefusal(int variant) {
  // The P89C54 and P89C58 (Philips datasheet): VCC 4.5 to 5.5 V and the
  // P89C51 family's own mode pins; this form's 3.3 V mode is not theirs.
  if (variant == 2 || variant == 3)
    return Format("%s: 器件要求 VCC 5V 及其自己的编程方式，本窗体的 3.3V 方式不能编程!",
                  variant == 2 ? "P89C54" : "P89C58");
  return "";
}

TPks010a::TPks010a() : Mcu8051Form("TPks010a") {
  table_ = DeviceTable();
  AddOperation("Read1", "读程序", [this] { ReadRom(); });
  AddOperation("Write", "写程序", [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", "检查空片", [this] { BlankClick(); });
  AddOperation("Verify", "校对", [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", "加 密", [this] { SecrityClick(); });
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", "地址");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", "组合操作");
  AddCheckBox("CheckBla", "检查空片", true, "GroupBox1");
  AddCheckBox("CheckWri", "写程序", true, "GroupBox1");
  AddCheckBox("CheckVer", "校对", true, "GroupBox1");
  AddCheckBox("CheckSec", "加密", false, "GroupBox1");
  SetAuto8051({{"CheckBla", "Blank"}, {"CheckWri", "Write"}, {"CheckVer", "Verify"}, {"CheckSec", "Secrity"}},
              "GroupBox1", false, "CheckWri");
}

void TPks010a::SetupDevice() {
  table_ = DeviceTable();
  SetCaption(DeviceTitle);
  if (const std::string why = LineValueFault(); !why.empty()) {
    // Nothing is loaded or powered for a row the form cannot program, and
    // the set-up fails as a refusal (box, message line, ErrorFlag): shown
    // on the message line alone it left ErrorFlag 0, and an auto run with
    // no step ticked counted a good chip on the refused row.
    Ep3->ResetPins();
    Refuse(why);
    return;
  }
  if (!SetupFrame(Bitstreams8051())) return;
  if (Package() == Package8051::Dip40) ContactMaskLow = kDip40ContactMaskLow;
  Ep3->SelectClockPin(0);
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(kPksVppMv);
  SetVcc(kPksVccMv);
}

// Every operation and the auto refuse the row too (the frame asks this
// before each of them).
std::string TPks010a::LineValueFault() const { return VariantValid() ? RowRefusal(DeviceVariant) : ""; }

bool TPks010a::CheckContacts() { return ContactOk(SocketGndPin, SocketContactMask()); }

void TPks010a::SetModePins(uint8_t m) { Pins({{14, (m & 1) != 0}, {13, (m & 2) != 0}, {12, (m & 4) != 0}}); }

void TPks010a::EnterProgramMode() {
  Ep3->SetPinAttr(18, true);
  Ep3->PinLow(9);
  Ep3->SetIoMode(0x07);
  FlushCommands();
  SetModePins(1);
  Pins({{11, H}, {31, H}, {30, L}, {17, L}, {16, L}, {15, H}});
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectClockPin(19);
  SetAddress(0xFFFF);
  Ep3->PinHigh(9);
  PutCommand1(CmdWait10ms);
  FlushCommands();
}

bool TPks010a::PrepareChip() {
  EnterProgramMode();
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetPinAttr(Row().AttrOffPin, false);
  Ep3->SetPinAttr(Row().AttrOnPin, true);
  return true;
}

void TPks010a::ReadMode() { Pins({{30, L}, {16, L}, {17, L}, {15, L}, {15, H}}); }

void TPks010a::ProgramMode() { Pins({{15, L}, {30, H}, {16, H}}); }

void TPks010a::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Ep3->PinHigh(17);
  PutCommand1(CmdWaitShort);
  Ep3->PinLow(17);
}

// The form reads no signature of its own and its device lines carry none:
// the bytes another form's probe left in ReadId are never compared.
bool TPks010a::CheckSignature() { return true; }

void TPks010a::ReadRom() {
  if (!CheckContacts() || !PrepareChip()) return;
  SetMessage("读...");
  EnterProgramMode();
  if (!PowerOk()) return;
  ReadMode();
  BlockLoop(BlockCheck::Read, PksTexts());
  Ep3->SelectClockPin(0);
}

void TPks010a::BlankClick() {
  if (!CheckContacts() || !PrepareChip()) return;
  SetMessage("检查空...");
  EnterProgramMode();
  ReadMode();
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Blank, PksTexts());
  Ep3->SelectClockPin(0);
}

// The write never programs the row's last address (the lock cell), so
// verify compares the bytes below it: comparing that cell too failed every
// verify of an image whose last byte is not FFh.
void TPks010a::VerifyClick() {
  if (!CheckContacts() || !PrepareChip()) return;
  SetMessage("校对...");
  EnterProgramMode();
  ReadMode();
  if (!PowerOk()) return;
  const int64_t last = Row().LastAddress;
  if (ScanBlocks(BlockCheck::Verify, 0, last, last - 1, EndAddress(), PksTexts()))
    EndBlocks(BlockCheck::Verify, int(last), PksTexts());
  Ep3->SelectClockPin(0);
}

void TPks010a::WriteClick() {
  if (!CheckContacts() || !PrepareChip() || !CheckSignature()) return;
  SetMessage("正在写...");
  EnterProgramMode();
  ProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  // The write stops at EndAddress, not at the end of the 256-byte block it
  // falls in: the bytes past it are ones the user left out of the range.
  const int64_t last = Row().LastAddress;
  WriteAreas({{0, last, last - 1, nullptr}}, [this](uint8_t b) { ProgramByte(b); }, int(last));
  Ep3->SelectClockPin(0);
}

// The lock programs 00H at FFFFH.  The contact check comes first, as before
// every step that routes VPP.
void TPks010a::SecrityClick() {
  if (!CheckContacts()) return;
  EnterProgramMode();
  ProgramMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  FlushCommands();
  SetAddress(0xFFFF);
  ProgramByte(0x00);
  Ep3->SelectClockPin(0);
  SuppliesOff();
  FlushCommands();
  SetMessage("OK");
}

}  // namespace kiv
