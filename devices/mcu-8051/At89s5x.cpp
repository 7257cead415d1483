// TAt89s5x1: the AT89S51/S52/S53 in parallel mode.
#include "devices/mcu-8051/At89s5x.h"

#include <algorithm>

#include "devices/mcu-8051/AtmelModes.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TAt89s5x1 *At89s5x1 = nullptr;

std::vector<T51Row> TAt89s5x1::DeviceTable() {
  return {MakeRow("Exit", 0), MakeRow("1: AT89S51", 0x0FFF), MakeRow("2: AT89S52", 0x1FFF),
          MakeRow("3: AT89S53", 0x2FFF)};
}

TAt89s5x1::TAt89s5x1() : Mcu8051Form("TAt89s5x1") {
  SetCaption("At89s5x1");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});  // A14 on P3.4, A15 on P3.5
  if (IsEnglish()) SetConnectionErrorText("Comunication failured!");
  AddFrameControls({[this] { IDClick(); }, [this] { ReadRom(); }, [this] { WriteClick(); }, [this] { BlankClick(); },
                    [this] { EraseClick(); }, [this] { VerifyClick(); }, [this] { SecrityClick(); }});
  SetFrameAuto();
  AddRadioGroup("RadioGroup1", T("加密方式", "Secu Mode"),
                IsEnglish() ? std::vector<std::string>{"1 No move   ", "2 And No read", "3 And No mode "}
                            : std::vector<std::string>{"1 禁止外部MOVC指令   ", "2 加上禁止读(加密) ",
                                                       "3 再加禁止外部程序 "},
                0);
  AddRadioGroup("Speed", T("烧写速度", "Speed"),
                IsEnglish() ? std::vector<std::string>{" OK", " Slow "} : std::vector<std::string>{" 正常", " 慢速"}, 0);
  AddExitButton(T("退 出", "Exit"));
}

Bitstreams8051 TAt89s5x1::Bits() const {
  Bitstreams8051 b;
  if (IsEnglish()) {
    b.dip40 = "p51dip40.bit";
    b.plcc44 = "p51plcc44.bit";
  }
  return b;
}

void TAt89s5x1::SetupDevice() {
  table_ = DeviceTable();
  if (!SetupFrame(Bits())) return;
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(5000);
  SetVpp(0);
  SetVpp(12000);
}

bool TAt89s5x1::PowerUp() {
  if (IsEnglish()) {
    // The English edition loads its design again before every power-up (the
    // package's own design: the DIP40 one dropped the PLCC44 adapter's
    // routing, and its pins met the adapter's chip on the wrong leads).
    const Bitstreams8051 b = Bits();
    LoadBitstream(Package() == Package8051::Plcc44 ? b.plcc44 : b.dip40);
  }
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(5000);
  PutCommand1(CmdWait100ms);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SelectVppPin(0);
  atmel5::BaseLevels();
  FlushCommands();
  // Both editions check the supply here (the English power-up checked none,
  // and its blank check and verify none after it: a shorted chip, cut off by
  // the programmer, read FFh and passed "Blank OK").
  return PowerOk();
}

// The contacts are checked before VCC: with its ground lead out of
// contact, the chip would find its return through its other leads.
bool TAt89s5x1::PrepareChip() {
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SelectVccPin(SocketVccPin);
  Pins({{9, H}, {9, L}});
  FlushCommands();
  return true;
}

void TAt89s5x1::ProgramByte(uint8_t b) { atmel5::ProgramByte(b, ItemIndex("Speed") + 1); }

void TAt89s5x1::IDClick() {
  SetMessage(T("探测厂家和型号的代码...", "ID..."));
  if (!PrepareChip() || !PowerUp()) return;
  Ep3->SetIoMode(0x07);
  atmel5::SignatureMode();
  ProbeSignature256Apart();
  Ep3->SelectVccPin(0);
  SetMessage(Format(T("探测厂家和型号的代码 = %02x,%02x,%02x", "ID= %02x,%02x,%02x"), ReadId[0], ReadId[1], ReadId[2]));
}

void TAt89s5x1::ReadRom() {
  if (!PrepareChip() || !PowerUp()) return;
  SetMessage(T("正在读数据...", "Read..."));
  atmel5::CodeScanSetup(*this);
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Read);
}

// The blank check reads the lock bits first (the datasheet's Read Lock
// Bits mode): a chip with a lock bit programmed is not blank, whatever its
// code reads.
void TAt89s5x1::BlankClick() {
  SetMessage(Frame8051Texts::Blanking());
  if (!PrepareChip() || !PowerUp()) return;
  if (atmel5::ReadLockBits(*this) != 0) {
    Fail(T("加了密的器件!", "Not blank device!"));
    return;
  }
  if (!PowerUp()) return;
  atmel5::CodeScanSetup(*this, {{14, L}, {15, L}});
  BlockTexts8051 texts;
  texts.notBlank = T("不空!", "Blank error!");
  BlockLoop(BlockCheck::Blank, texts);
}

void TAt89s5x1::VerifyClick() {
  SetMessage(Frame8051Texts::Verifying());
  if (!PowerUp()) return;
  atmel5::CodeScanSetup(*this);
  BlockTexts8051 texts;
  texts.verifyEnglishFormat = "Error!!!";
  BlockLoop(BlockCheck::Verify, texts);
  SetVcc(5000);
}

void TAt89s5x1::WriteClick() {
  if (!PrepareChip()) return;  // (a failed contact check: its box once, not again at the power-up)
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T("正在写...", "Programing..."));
  if (!PowerUp()) return;
  PutCommand1(CmdWait10ms);
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SetPinAttr(10, true);
  atmel5::BaseLevels();
  atmel5::ProgramCodeMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  FlushCommands();
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

void TAt89s5x1::EraseClick() {
  SetMessage(Frame8051Texts::Erasing());
  if (!PowerUp()) return;
  const bool english = IsEnglish();
  if (english) SetVpp(12000);
  SetVcc(5000);
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWait100ms);
  FlushCommands();
  const auto progress = [this, english](int at) {
    if (english) return;
    SetProgressMax(10);
    ShowProgress(at);
  };
  progress(1);
  Ep3->SelectVccPin(SocketVccPin);
  atmel5::EraseMode();
  FlushCommands();
  Ep3->SelectVppPin(SocketVppPin);
  if (!PowerOk()) return;
  ProgPulse(CmdWaitTiny);
  for (int i = 0; i < (english ? 4 : 3); ++i) {
    PutCommand1(CmdWait100ms);
    progress(2 + i);
    FlushCommands();
  }
  // VCC off and on again for the second pulse; EA/VPP leaves the chip while
  // VCC is off (12 V without VCC would stress it).
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SelectVppPin(SocketVppPin);
  // The chip powered again: the second pulse only once the supply holds.
  if (!PowerOk()) return;
  ProgPulse(CmdWaitTiny);
  PutCommand1(CmdWait100ms);
  PutCommand1(CmdWait100ms);
  FlushCommands();
  progress(10);
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  ErrorFlag = 0;
  SetMessage(T("结束", "OK"));
}

bool TAt89s5x1::WriteLockBit(bool p28, bool p16, bool p17) {
  Pins({{28, p28}, {16, p16}, {17, p17}});
  Ep3->SelectVppPin(SocketVppPin);
  // The lock pulse puts 12 V on EA: a supply fault stops the lock here (the
  // English edition's power-up checks nothing before it).
  if (!PowerOk()) return false;
  PutCommand1(CmdWait10ms);
  ProgPulse(CmdWaitTiny);
  PutCommand1(CmdWait10ms);
  Ep3->SelectVppPin(0);
  return true;
}

void TAt89s5x1::SecrityClick() {
  if (!PrepareChip()) return;
  SetMessage(Frame8051Texts::Locking());
  if (!PowerUp()) return;
  SetVcc(5000);
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Pins({{27, H}, {13, H}});
  const int mode = ItemIndex("RadioGroup1");
  if (mode >= 0 && !WriteLockBit(H, H, H)) return;
  if (mode >= 1 && !WriteLockBit(H, L, L)) return;
  if (mode >= 2 && !WriteLockBit(L, H, L)) return;
  SetVcc(5000);
  FlushCommands();
  // The lock bits read back whole (the Read Lock Bits mode): the mode's
  // bits and no other, or the lock fails (it ended "end" unread).
  if (!PowerUp()) return;
  if (atmel5::ReadLockBits(*this) != atmel5::LockBitsOfMode(std::clamp(mode, 0, 2))) {
    Fail(T("加密失败!", "Lock error!"));
    return;
  }
  if (mode != 0) {
    ErrorFlag = 0;
    SetMessage("end");
  } else {
    SetMessage(T("警告：方式1，没有加密!", "Note:No security!"));
  }
  Ep3->SelectVccPin(0);
}

}  // namespace kiv
