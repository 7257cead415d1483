// TPhi89v51rx3: the Philips P89V51RB2 to RD2 in parallel mode.
#include "devices/mcu-8051/Phi89v51rx2.h"

#include "devices/mcu-8051/PhilipsModes.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

TPhi89v51rx3 *Phi89v51rx3 = nullptr;

namespace {
// What the sequences cannot reach on these parts.
const char *const kUnreachable[] = {"Config", "Secrity", "Button2", "CheckCon", "CheckSec", "ID"};
}  // namespace

TPhi89v51rx3::TPhi89v51rx3() : TPhi89c51rx2("TPhi89v51rx3", "Philip P89v/lv", EnglishTexts{}) {
  for (const char *name : kUnreachable) SetEnabled(name, false);
  SetChecked("CheckCon", false);
  SetChecked("CheckSec", false);
}

void TPhi89v51rx3::SetupDevice() {
  TPhi89c51rx2::SetupDevice();
  SetEnabled("Erase", true);
  for (const char *name : kUnreachable) SetEnabled(name, false);
}

void TPhi89v51rx3::EnterProgramMode() {
  Ep3->SetPinAttr(18, true);
  Ep3->SelectClockPin(0);
  Ep3->PinLow(19);
  Ep3->SetIoMode(7);
  Ep3->SelectVccPin(0);
  Pins({{9, H}, {31, H}, {30, H}, {29, L}, {16, H}, {17, H}, {27, L}, {28, L}, {29, H}});
  Ep3->SelectVccPin(SocketVccPin);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVccPin(SocketVccPin);
  PutCommand1(CmdWaitShort);
  PutCommand1(CmdWaitShort);
  Ep3->PinLow(29);
  FlushCommands();
}

void TPhi89v51rx3::ReadMode() {
  Pins({{27, L}, {28, L}, {10, L}, {11, L}, {12, L}, {13, H}, {16, H}, {17, H}});
  Ep3->SetIoMode(7);
}

void TPhi89v51rx3::ReadRom() { ScanCode(BlockCheck::Read, Frame8051Texts::Reading(), BlockTexts8051()); }

void TPhi89v51rx3::BlankClick() { ScanCode(BlockCheck::Blank, Frame8051Texts::Blanking(), philips::BlockTexts()); }

void TPhi89v51rx3::ScanCode(BlockCheck check, const std::string &text, const BlockTexts8051 &texts) {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(text);
  EnterProgramMode();
  if (!PowerOk()) return;
  ReadMode();
  BlockLoop(check, texts);
}

bool TPhi89v51rx3::Probe() {
  if (!Contact()) return false;
  ReadId[0] = ReadId[1] = ReadId[2] = 0;
  SetMessage("本器件的编程方式读不出厂家和型号的代码");
  return true;
}

// No erase pulse reaches these parts: "END" only after the whole chip reads
// blank, else the blank check's failure.
void TPhi89v51rx3::EraseClick() {
  if (!Contact() || !PrepareChip()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  SetAddress(0);
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  SuppliesOff();
  EnterProgramMode();
  // The chip is powered again for the read-back: an over-current there
  // reads FFh, which the check took for an erased chip ("END").
  if (!PowerOk()) return;
  ReadMode();
  const int64_t last = Row().LastAddress;
  if (!ScanBlocks(BlockCheck::Blank, 0, last, last, last, philips::BlockTexts())) return;
  ShowRowProgress(int(last));
  SuppliesOff();
  SetMessage("END");
}

}  // namespace kiv
