// The Dallas DS89C4x0 and DS87C520 forms.
#include "devices/mcu-8051/Ds89c4x0.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TDs89c4xx *Ds89c4xx = nullptr;
TDs87c520x *Ds87c520x = nullptr;

namespace {

// Levels of pins 27, 28, 16, 17; pin 13: -1 not driven, else its level.
struct ModeLevels {
  bool p27, p28, p16, p17;
  int p13;
};

ModeLevels LevelsOf(DallasModeSet set) {
  switch (set) {
    case DallasModeSet::Idle: return {L, L, L, L, -1};
    case DallasModeSet::Read: return {L, L, H, H, 0};
    case DallasModeSet::Program: return {L, H, H, H, 1};
    case DallasModeSet::Option: return {L, H, L, L, 1};
    case DallasModeSet::EraseCode: return {H, L, L, L, -1};
    case DallasModeSet::EraseOption: return {H, L, L, H, -1};
    case DallasModeSet::Lock1: return {H, H, H, H, 1};
    case DallasModeSet::Lock2: return {H, H, L, L, 1};
    case DallasModeSet::Lock3: return {H, L, H, L, 1};
  }
  return {L, L, L, L, -1};
}

std::string SetupRefusalText() { return T("暂时不能支持！", "Kiv4140/4150 not suport this chip!"); }

}  // namespace

Dallas8051Form::Dallas8051Form(DallasKind kind) : Mcu8051Form(kind.formClass), kind_(std::move(kind)) {
  SetCaption(kind_.caption);
  // A8..A13 on P2.0..P2.5, A14 and A15 on P3.4 and P3.5.
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  const bool flash = kind_.flash;
  AddOperation("ID", T("厂家代码", "ID"), [this] { IDClick(); });
  AddOperation("Read1", T("读程序", "Read code"), [this] { ReadRom(); });
  AddOperation("Write", T("写程序", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  if (flash) AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); });
  AddOperation("Config", T("写配置 ", "Option"), [this] { ConfigClick(); });
  AddOperation("Button2", T("读配置 ", "Read OPT"), [this] { IDClick(); });
  // The DS89 parts offer no read of their code memory; the Chinese DS89
  // form hides the option read too.
  if (flash) SetVisible("Read1", false);
  if (flash && !IsEnglish()) SetVisible("Button2", false);
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Address"));
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddRadioGroup("RadioGroup1", T("加密方式", "Security mode"),
                {T("1.不加密", "1.No protect"), T("2.防止外部MOVC", "2.No MOVC"), T("3.加禁止读(加密)", "3.and no read"),
                 T("4.再加禁止外部程序", "4.and no ext code")},
                2);
  AddGroupBox("GroupBox3", T("配置", "Option"));
  AddCheckBox("CheckBox4", "Enable Watchdog", false, "GroupBox3");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  if (flash) AddCheckBox("CheckEra", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBla", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写程序", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckSec", T("加密", "Security"), true, "GroupBox1");
  AddCheckBox("CheckCon", T("写配置 ", "Option"), true, "GroupBox1");
  std::vector<AutoSequence::Step> steps;
  if (flash) steps.push_back({"CheckEra", "Erase"});
  steps.insert(steps.end(), {{"CheckBla", "Blank"},
                             {"CheckWri", "Write"},
                             {"CheckCon", "Config"},
                             {"CheckVer", "Verify"},
                             {"CheckSec", "Secrity"}});
  // Without a hex window the program step is refused as by every 8051 form.
  AutoSequence a = MakeAuto8051(std::move(steps), true, "CheckWri");
  a.doneText = T("正常结束", flash ? "Achived" : "Achieved!");
  SetAutoSequence(a, "GroupBox1");
}

void Dallas8051Form::SetupDevice() {
  prepared_ = false;
  if (kind_.flash && !TDs89c4xx::ServesModel(Ep3->Model)) {
    // A refusal of the selection: the box, the message line and a failure
    // (every operation is refused after it too, see Ready).
    Refuse(SetupRefusalText());
    return;
  }
  if (!SetupFrame(kind_.bits)) return;
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(kind_.vppMv);
  SetVcc(5000);
  prepared_ = true;
}

// After the 4140/4150 refusal the socket globals and the design are another
// form's: every operation is refused with the reason, so that nothing is
// driven on pins another chip's form chose.
bool Dallas8051Form::Ready() {
  if (prepared_) return true;
  Fail(kind_.flash && !TDs89c4xx::ServesModel(Ep3->Model) ? SetupRefusalText() : NoSuchVariantText(DeviceVariant));
  return false;
}

bool Dallas8051Form::Contact() { return ContactOk(SocketGndPin, SocketContactMask()); }

void Dallas8051Form::SetModePins(DallasModeSet set) {
  const ModeLevels m = LevelsOf(set);
  Pins({{27, m.p27}, {28, m.p28}, {16, m.p16}, {17, m.p17}});
  if (m.p13 >= 0) Pins({{13, m.p13 == 1}});
}

void Dallas8051Form::EnterProgramMode() {
  const bool englishDs89 = kind_.flash && IsEnglish();
  Ep3->SelectVccPin(0);
  if (!kind_.flash) Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetAllPins(false);
  Ep3->SetPinAttr(18, true);
  Ep3->SelectClockPin(19);
  PutCommand1(englishDs89 ? uint8_t(CmdWait100ms) : kind_.entryWait);
  Ep3->SetIoMode(0x07);
  if (kind_.flash) {
    Ep3->PinLow(9);
    if (englishDs89) {
      Ep3->SelectVccPin(SocketVccPin);
      SetModePins(DallasModeSet::Idle);
    } else {
      Ep3->PinHigh(31);
      SetModePins(DallasModeSet::Idle);
      Ep3->SelectVccPin(SocketVccPin);
    }
  } else {
    Ep3->SelectVccPin(SocketVccPin);
    SetModePins(DallasModeSet::Idle);
  }
  Pins({{9, H}, {29, L}, {31, H}});
  SetAddress(0);
  Ep3->PinHigh(30);
  if (englishDs89) {
    Ep3->PinHigh(31);
  } else if (kind_.flash) {
    PutCommand1(CmdWait10ms);
  }
  FlushCommands();
}

void Dallas8051Form::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  if (kind_.flash) {
    ProgPulse(CmdWaitShort);
    Pins({{28, L}, {28, H}});
    return;
  }
  for (int i = 0; i < kind_.pulsesPerByte; ++i) ProgPulse(CmdWaitShort);
}

void Dallas8051Form::ProgramConfigByte(uint8_t b) {
  if (!kind_.pulsesPerConfig) {
    ProgramByte(b);
    return;
  }
  PutCommand2(CmdDataOut, b);
  for (int i = 0; i < kind_.pulsesPerConfig; ++i) ProgPulse(CmdWaitShort);
}

void Dallas8051Form::WriteLockBit(int level) {
  // Level 0 programs no bit: the idle set of the power-up stays.
  if (level == 1) SetModePins(DallasModeSet::Lock1);
  if (level == 2) SetModePins(DallasModeSet::Lock2);
  if (level == 3) SetModePins(DallasModeSet::Lock3);
  Ep3->PinHigh(13);
  ProgramConfigByte(0xFF);
}

bool Dallas8051Form::Probe() {
  // (The English DS89 probe read without a contact check: with the ground
  // lead out, VCC went on a chip with no ground.)
  if (!Contact()) return false;
  if (!kind_.flash || !IsEnglish()) SetMessage(T("探测厂家和型号的代码...", kind_.flash ? "" : "ID..."));
  uint8_t watchdog = 0xFF;
  if (kind_.flash) {
    // One byte per power-up: the signature at 30H, 31H, 60H and the option at FCH.
    for (uint32_t a : {0x30u, 0x31u, 0x60u, 0xFCu}) {
      EnterProgramMode();
      SetAddress(a);
      SetModePins(DallasModeSet::Idle);
      LatchDataByte(28);
      Ep3->SelectVccPin(0);
    }
    ReadReply64(ReplyBuffer);
    for (int k = 0; k < 3; ++k) ReadId[k] = ReplyBuffer[k];
    watchdog = ReplyBuffer[3];
  } else {
    EnterProgramMode();
    SetModePins(DallasModeSet::Idle);
    SetAddress(0);
    Ep3->PinLow(13);
    FlushCommands();
    ReadReply256(ReplyBuffer);
    ReadId[0] = ReplyBuffer[0x30];
    ReadId[1] = ReplyBuffer[0x31];
    ReadId[2] = ReplyBuffer[0x60];
    watchdog = ReplyBuffer[0xFC];
    SuppliesOff();
  }
  option_ = watchdog;
  SetMessage(Format("ID= %02x,%02x,%02x,  Watchdog=%02x", ReadId[0], ReadId[1], ReadId[2], watchdog));
  return true;
}

bool Dallas8051Form::ReadOption(std::vector<WrittenWord> &words) {
  if (!Probe()) return false;
  words[0].read = option_;
  return true;
}

namespace {
std::string OptionErrorText() { return T("配置字节不对!", "Option error!"); }
}  // namespace

void Dallas8051Form::IDClick() {
  if (!Ready()) return;
  Probe();
}

bool Dallas8051Form::SignatureOk() {
  SignaturePolicy p;
  p.bytes = 3;
  p.matchFirst = true;
  p.ffBothBytes = false;
  if (kind_.flash) {
    p.typeQuestion = T("型号不对，继续吗?", "Bad type,Continue?");
    p.lockedQuestion = IsEnglish() ? p.typeQuestion : "已经加了密，或者是空插座，\n继续吗?";
  } else {
    p.typeQuestion = T("型号不正确，继续吗?", "Error type?");
    p.lockedQuestion = IsEnglish() ? "No chip，\nContinue?" : p.typeQuestion;
  }
  return CheckSignature([this] { return Probe(); }, p);
}

// The read set, PROG high and EA high (before PROG for a read, after it for
// a verify, none for a blank check).
void Dallas8051Form::ReadMode(ReadEa ea) {
  SetModePins(DallasModeSet::Read);
  if (ea == ReadEa::First) Ep3->PinHigh(31);
  Ep3->PinHigh(30);
  if (ea == ReadEa::Last) Ep3->PinHigh(31);
  FlushCommands();
}

void Dallas8051Form::CheckMode(ReadEa ea) {
  Ep3->SetIoMode(0x07);
  Ep3->SetPinAttr(14, false);
  ReadMode(ea);
}

void Dallas8051Form::ReadRom() {
  if (!Ready() || !Contact()) return;
  if (!IsEnglish() && !SignatureOk()) return;
  SetMessage(T("读...", "读数据，请稍候..."));
  EnterProgramMode();
  ReadMode(ReadEa::First);
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x07);
  BlockLoop(BlockCheck::Read);
}

void Dallas8051Form::BlankClick() {
  if (!Ready() || !Contact()) return;
  // The DS87C520 is one-time programmable: its option byte (read with the
  // signature, at FCH) programmed is as final as a code byte, and a chip
  // with it passed "Blank OK".
  if (!kind_.flash) {
    if (!Probe()) return;
    if (option_ != 0xFF) {
      Fail(Format(T("配置字节不空! (%02x)", "Option byte not blank! (%02x)"), unsigned(option_)));
      return;
    }
  }
  SetMessage(T("检查空...", "Blank..."));
  EnterProgramMode();
  CheckMode(ReadEa::None);
  if (!PowerOk()) return;
  BlockTexts8051 t;
  t.notBlank = T("不空!", "Error!");
  BlockLoop(BlockCheck::Blank, t);
}

// Both kinds compare every byte up to the row's end and EndAddress, each
// difference named with its address: a DS89 verify of the first byte alone
// passed a chip whose other bytes differ.
void Dallas8051Form::VerifyClick() {
  if (!Ready() || !Contact()) return;
  SetMessage(T("校对...", "Verify..."));
  EnterProgramMode();
  CheckMode(ReadEa::Last);
  if (!PowerOk()) return;
  BlockTexts8051 t;
  t.verifyEnglishFormat = "%04x:Error! (file=%02x,chip=%02x)";
  // The option byte a write put on the chip is compared too.
  if (BlockLoop(BlockCheck::Verify, t))
    WrittenWordsHeld([this](std::vector<WrittenWord> &w) { return ReadOption(w); }, OptionErrorText());
}

void Dallas8051Form::WriteClick() {
  if (!Ready() || !Contact()) return;
  if (!HexWindowExists()) {
    SuppliesOff();  // nothing stays powered after the refusal
    Refuse(kNeedFileText);
    return;
  }
  if (!SignatureOk()) return;
  SetMessage(T("写...", kind_.flash ? "Programming..." : "Programe..."));
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetModePins(DallasModeSet::Program);
  FlushCommands();
  if (kind_.flash) {
    Ep3->PinHigh(31);
  } else {
    Ep3->SelectVppPin(SocketVppPin);
  }
  if (!PowerOk()) return;
  ByteLoop([this](uint8_t b) { ProgramByte(b); });
}

// PROG held low for `tenths` tenths of a second, the bar moving each tenth.
void Dallas8051Form::HoldProg(int tenths) {
  Ep3->PinLow(30);
  SetProgressMax(tenths);
  for (int i = 1; i <= tenths; ++i) {
    PutCommand1(CmdWait100ms);
    FlushCommands();
    ShowProgress(i);
  }
  Ep3->PinHigh(30);
}

void Dallas8051Form::EraseClick() {
  if (!Ready() || !Contact()) return;
  if (!SignatureOk()) return;
  SetMessage(T("擦除程序...", "Erase code..."));
  EnterProgramMode();
  Ep3->PinHigh(31);
  if (!PowerOk()) return;
  SetAddress(0);
  SetModePins(DallasModeSet::EraseCode);
  HoldProg(10);
  SetMessage(T("擦除Option...", "Erase Option..."));
  SetModePins(DallasModeSet::EraseOption);
  HoldProg(10);
  FlushCommands();
  Ep3->SelectVccPin(0);
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("OK");
}

void Dallas8051Form::ConfigClick() {
  // The contact check before the watchdog box is read: with the box
  // unticked the button ended "Disable Watchdog!", no failure, on an empty
  // socket, as if a chip's option had been looked at.
  if (!Ready() || !Contact()) return;
  // The option byte is read back in both cases: the watchdog box unticked
  // asks for the erased byte (FFH), which a chip whose option was
  // programmed before does not hold (the DS87C520's cannot be erased, the
  // DS89C4x0's only by the erase); ticked, for F7H.  Either ended in
  // success on a chip holding another option byte.
  const bool enable = Checked("CheckBox4");
  const auto optionTaken = [this](uint8_t wanted) {
    return WrittenWordsTaken({{wanted, 0, 0xFF}}, [this](std::vector<WrittenWord> &w) { return ReadOption(w); },
                             OptionErrorText());
  };
  if (!enable) {
    if (optionTaken(0xFF)) SetMessage("Disable Watchdog!");
    return;
  }
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  SetModePins(DallasModeSet::Option);
  if (kind_.flash) {
    Ep3->PinHigh(31);
  } else {
    Ep3->SelectVppPin(SocketVppPin);
  }
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  SetAddress(0xFC);
  ProgramConfigByte(0xF7);
  FlushCommands();
  SuppliesOff();
  if (optionTaken(0xF7)) SetMessage("Enabled Watchdog");
}

// One click programs the lock bit of the chosen level.  The EPROM's lock
// bits are programmed at VPP, as its code.
void Dallas8051Form::SecrityClick() {
  if (!Ready() || !Contact()) return;
  EnterProgramMode();
  Ep3->SetIoMode(0x0F);
  if (kind_.flash) {
    Ep3->PinHigh(31);
  } else {
    Ep3->SelectVppPin(SocketVppPin);
  }
  // Over-current at the programming voltage: no pulse, the step fails.
  if (!PowerOk()) return;
  WriteLockBit(ItemIndex("RadioGroup1"));
  FlushCommands();
  SuppliesOff();
  SetMessage("OK");
}

DallasKind TDs89c4xx::MakeKind() {
  DallasKind k;
  k.formClass = "TDs89c4xx";
  k.caption = "DS89C4x0";
  k.table = {MakeRow("Exit", 0), MakeRow("1: DS89C420 16Kx8", 0x3FFF), MakeRow("2: DS89C430 16Kx8", 0x3FFF),
             MakeRow("3: DS89C440 32Kx8", 0x7FFF), MakeRow("4: DS89C450 64Kx8", 0xFFFF)};
  k.bits.dip40 = IsEnglish() ? "kiv4130.bit" : "kiv4130ale.bit";
  k.bits.plcc44 = "kiv4130at51plcc44.bit";
  k.vppMv = 5000;
  k.flash = true;
  k.pulsesPerByte = 1;
  k.pulsesPerConfig = 0;
  k.entryWait = CmdWait10ms;
  return k;
}

DallasKind TDs87c520x::MakeKind() {
  DallasKind k;
  k.formClass = "TDs87c520x";
  k.caption = "DS87c520";
  k.table = {MakeRow("Exit", 0), MakeRow("1: DS87C520 16Kx8", 0x3FFF, true)};
  k.bits.dip40 = "p51dip40.bit";
  k.bits.plcc44 = "p51plcc44.bit";
  k.vppMv = 12500;
  k.flash = false;
  k.pulsesPerByte = 5;
  k.pulsesPerConfig = 25;
  k.entryWait = CmdWait100ms;
  return k;
}

TDs89c4xx::TDs89c4xx() : Dallas8051Form(MakeKind()) {}

TDs87c520x::TDs87c520x() : Dallas8051Form(MakeKind()) {}

}  // namespace kiv
