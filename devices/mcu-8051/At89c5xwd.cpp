// TAt89c5xwd: the WD kind of Atmel 8051 in parallel mode.
#include "devices/mcu-8051/At89c5xwd.h"

#include <algorithm>

#include "devices/mcu-8051/AtmelModes.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/ReleaseSocket.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"

namespace kiv {

TAt89c5xwd *At89c5xwd = nullptr;

namespace {
// The form's address pins reach A14 (A8..A13 on P2.0..P2.5, A14 on P3.4):
// 32 KB, and the WD parts (Atmel "AT89C55WD": 20 KB of flash; its OTP
// sibling the AT87F55WD) hold 20 KB.  A larger "fla=" read, blank-checked
// and wrote cells past the part's last (past 32 KB, its upper half over the
// lower).
constexpr int kMaxCodeBytes = 0x5000;
}

std::vector<T51Row> TAt89c5xwd::DeviceTable() { return {MakeRow("0: AT89/87", 0)}; }

std::string TAt89c5xwd::LineFault(const std::string &params) {
  const int fla = GetParamIn(params, "fla=");
  if (fla < 1 || fla > kMaxCodeBytes)
    return Format(T("器件行的 fla=%d (代码字节数) 必须在 1 到 %d 之间!", "The line's fla=%d (code bytes) must be 1 to %d!"),
                  fla, kMaxCodeBytes);
  return "";
}

TAt89c5xwd::TAt89c5xwd() : Mcu8051Form("TAt89c5xwd") {
  SetFirstRow(0);  // the one row, built from the line
  SetCaption("AT8xc5xWD");
  table_ = DeviceTable();
  SetAddressPins({21, 22, 23, 24, 25, 26, 14});  // A14 on P3.4
  AddFrameControls({[this] { IDClick(); }, [this] { ReadRom(); }, [this] { WriteClick(); }, [this] { BlankClick(); },
                    [this] { EraseClick(); }, [this] { VerifyClick(); }, [this] { SecrityClick(); }});
  SetFrameAuto(true, T("正常结束", "Achieved"));
  {
    // An OTP row has no erase: the auto passes its step over, ticked or not,
    // as neither done nor failed (the handler returns at once for it).
    AutoSequence a = GetAutoSequence();
    a.steps.front().applies = [this] { return !Row().Otp; };
    SetAutoSequence(a, "GroupBox1");
  }
  AddRadioGroup("RadioGroup1", T("加密方式", "Protect mode"),
                IsEnglish() ? std::vector<std::string>{"1 No MOVC", "2 + No read", "3 + No ext code "}
                            : std::vector<std::string>{"1 禁止外部MOVC指令   ", "2 加上禁止读(加密) ",
                                                       "3 再加禁止外部程序 "},
                0);
  AddRadioGroup("Speed", T("烧写速度", "Speed"),
                IsEnglish() ? std::vector<std::string>{"Normal", "Slow"} : std::vector<std::string>{" 正常", " 慢速"},
                0);
  if (!IsEnglish()) AddOperation("Button2", "Read lock", [this] { Button2Click(); });
}

std::string TAt89c5xwd::LineValueFault() const { return LineFault(DeviceParams); }

void TAt89c5xwd::SetupDevice() {
  // As the frame's set-up: the 40-pin design may still hold the last form's
  // driven pins and open-drain attributes.
  ReleaseSocket();
  table_ = DeviceTable();
  DeviceVariant = 0;  // the line's variant is not used: the row is built from it
  const std::string fault = LineFault(DeviceParams);
  rowValid_ = fault.empty();
  if (!rowValid_) {
    Fail(fault);
    return;
  }
  table_[0].LastAddress = GetParam("fla=") - 1;
  table_[0].Otp = GetParam("otp=") != 0;
  LoadBitstream("kiv4130.bit");
  WriteSocketGlobals(Package8051::Dip40);
  SetTypeText(DeviceTitle);
  ShowConnectionText();
  Shell().FileNew();
  BringToFront();
  Shell().SetEndAddress(uint32_t(Row().LastAddress));
  Shell().UpdateView();
  SetProgressMax(Row().LastAddress);
  SetEnabled("Erase", !Row().Otp);
  SetEnabled("CheckBox1", !Row().Otp);
  Ep3->SelectGndPin(SocketGndPin);
  SetVcc(5000);
  PutCommand1(CmdWait100ms);
  SetVpp(12000);
}

bool TAt89c5xwd::PowerUp() {
  if (!rowValid_) {
    Fail(LineFault(DeviceParams));
    return false;
  }
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  Ep3->SelectVccPin(0);
  Ep3->PinLow(uint8_t(SocketVccPin));
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SelectVppPin(0);
  atmel5::BaseLevels();
  Ep3->SetIoMode(0x07);
  FlushCommands();
  return true;
}

void TAt89c5xwd::ProgramByte(uint8_t b) { atmel5::ProgramByte(b, (ItemIndex("Speed") + 1) * 2); }

// -1 when the contact check fails: read as 0 (unlocked), no chip showed
// "Lock= 00" and an erase of it ended "OK".
int TAt89c5xwd::ReadLockBits() {
  if (!PowerUp()) return -1;
  return atmel5::ReadLockBits(*this);
}

void TAt89c5xwd::IDClick() {
  if (!PowerUp()) return;
  Ep3->SetIoMode(0x07);
  atmel5::SignatureMode();
  ProbeSignature256Apart();
  SetMessage(Format(T("厂家和型号的代码 = %02x,%02x,%02x", "MFG = %02x,%02x,%02x"), ReadId[0], ReadId[1], ReadId[2]));
  Ep3->SelectVccPin(0);
}

void TAt89c5xwd::ReadRom() {
  if (!PowerUp()) return;
  SetMessage(T("读...", "Reading..."));
  atmel5::CodeScanSetup(*this);
  if (!PowerOk()) return;
  BlockLoop(BlockCheck::Read);
}

void TAt89c5xwd::BlankClick() {
  const int lock = ReadLockBits();
  if (lock < 0) return;
  if (lock != 0) {
    Fail(T("加了密的器件!", "Not blank device!"));
    return;
  }
  if (!PowerUp()) return;
  SetMessage(Frame8051Texts::Blanking());
  atmel5::CodeScanSetup(*this);
  BlockTexts8051 texts;
  texts.notBlank = T("不空!", "Not blank!");
  BlockLoop(BlockCheck::Blank, texts);
}

void TAt89c5xwd::VerifyClick() {
  SetMessage(Frame8051Texts::Verifying());
  if (!PowerUp()) return;
  atmel5::CodeScanSetup(*this);
  BlockTexts8051 texts;
  texts.verifyEnglishFormat = "%04x:Error at file=%02x,device=%02x";
  BlockLoop(BlockCheck::Verify, texts);
}

void TAt89c5xwd::WriteClick() {
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Frame8051Texts::Writing());
  if (!PowerUp()) return;
  Ep3->SetIoMode(0x0F);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SetPinAttr(10, true);
  atmel5::BaseLevels();
  atmel5::ProgramCodeMode();
  Ep3->SelectVppPin(SocketVppPin);
  if (!IsEnglish()) Ep3->PinLow(31);
  FlushCommands();
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

void TAt89c5xwd::EraseClick() {
  // The button and the auto step are disabled for OTP rows: nothing to do.
  if (Row().Otp) return StepNotApplicable();
  // A failed contact check (or line) in the probe stops the erase: the lock
  // bits read back afterwards would come from no chip at all, and an
  // erase of a chip that is not there must not end in "OK".
  IDClick();
  if (ErrorFlag) return;
  SetMessage(Frame8051Texts::Erasing());
  Ep3->SetIoMode(0x0F);
  atmel5::EraseMode();
  for (int i = 0; i < 2; ++i) {
    // Pin 40 is the chip's VCC: it takes the 5 V supply, not the 12 V
    // switch (12 V on VCC is far above the part's absolute maximum); the
    // 12 V goes to EA/VPP alone.
    Ep3->SelectVccPin(SocketVccPin);
    PutCommand1(CmdWait10ms);
    Ep3->SelectVppPin(SocketVppPin);
    // The erase pulse puts 12 V on EA: a supply fault stops it here, with
    // VPP and then VCC off, before the pulse.
    if (!PowerOk()) return;
    ProgPulse(CmdWaitTiny);
    PutCommand1(CmdWait100ms);
    PutCommand1(CmdWait100ms);
    FlushCommands();
    Ep3->ReleasePin(SocketVppPin);
    // VPP goes off after each pulse: left selected, it would still be on EA
    // when the lock-bit read-back's power-up switches VCC off.
    Ep3->SelectVppPin(0);
  }
  const int lock = ReadLockBits();
  if (lock < 0) return;
  if (lock != 0) {
    Fail(T("擦除失败!需要重新操作。", "Error!"));
    return;
  }
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  ErrorFlag = 0;
  SetMessage("OK");
}

bool TAt89c5xwd::WriteLockBit(bool p28, bool p16, bool p17) {
  Pins({{28, p28}, {16, p16}, {17, p17}});
  if (!IsEnglish()) PutCommand1(CmdWait100ms);
  Ep3->SelectVppPin(SocketVppPin);
  // The lock pulse puts 12 V on EA: a supply fault stops the lock here.
  if (!PowerOk()) return false;
  PutCommand1(CmdWait10ms);
  ProgPulse(CmdWaitTiny);
  PutCommand1(CmdWait10ms);
  if (!IsEnglish()) Ep3->ReleasePin(31);
  // VPP goes off after each pulse: left selected, it would still be on EA
  // when the read-back's power-up switches VCC off.
  Ep3->SelectVppPin(0);
  return true;
}

void TAt89c5xwd::SecrityClick() {
  SetMessage(Frame8051Texts::Locking());
  // The power-up (contact check, VCC on pin 40) comes before the lock
  // pulses: without it 12 V would reach EA of an unpowered chip.
  if (!PowerUp()) return;
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  Pins({{27, H}, {13, H}});
  const int mode = ItemIndex("RadioGroup1");
  if (mode >= 0 && !WriteLockBit(H, H, H)) return;
  if (mode >= 1 && !WriteLockBit(H, L, L)) return;
  if (mode >= 2 && !WriteLockBit(L, H, L)) return;
  FlushCommands();
  // The lock bits read back whole: the mode's bits and no other (any bit
  // set passed a chip that held another lock than the one asked).
  const int lock = ReadLockBits();
  if (lock < 0) return;
  if (lock == atmel5::LockBitsOfMode(std::clamp(mode, 0, 2))) {
    ErrorFlag = 0;
    SetMessage("OK");
  } else {
    Fail(T("加密失败!", "Lock error!"));
  }
}

void TAt89c5xwd::Button2Click() {
  const int lock = ReadLockBits();
  if (lock >= 0) SetMessage(Format("Lock= %02x", unsigned(lock)));
}

}  // namespace kiv
