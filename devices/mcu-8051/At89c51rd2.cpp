// The AT89C51RD2 / T89C51RC2 / T89C51RD2 forms on one skeleton.
#include "devices/mcu-8051/At89c51rd2.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

TAt89c51rd2x *At89c51rd2x = nullptr;
TT89c51rc2x *T89c51rc2x = nullptr;
TT89c51rd2x *T89c51rd2x = nullptr;

namespace {

// The mode-pin sets, levels of pins 27, 28, 13, 16, 17.
void EntrySet() { TRd2Form::SetModePins(L, H, H, H, H); }
void EntryTailSet() { TRd2Form::SetModePins(H, H, H, L, L); }
void UnlockSet() { TRd2Form::SetModePins(H, L, L, H, L); }
void PageLoadSet() { TRd2Form::SetModePins(L, H, L, L, H); }
void PageProgramSet() { TRd2Form::SetModePins(L, H, L, H, H); }
void EraseSet() { TRd2Form::SetModePins(H, L, L, L, L); }
void HsbLoadSet() { TRd2Form::SetModePins(H, H, L, L, L); }
void HsbProgramSet() { TRd2Form::SetModePins(H, H, H, L, H); }
void ConfigProgramSet() { TRd2Form::SetModePins(H, H, L, L, H); }
void SignatureSet() { TRd2Form::SetModePins(L, L, H, L, L); }
void ReadConfigSet() { TRd2Form::SetModePins(L, L, L, L, L); }
void ReadHsbSet() { TRd2Form::SetModePins(L, L, H, L, H); }

// A 10 ms programming pulse (30 L, W10, 30 H).
void Pulse10ms() {
  Ep3->PinLow(30);
  PutCommand1(CmdWait10ms);
  Ep3->PinHigh(30);
}

bool IsAt(const Rd2FormKind &k) { return k.entryCode; }

// The SSB's position in the configuration block.
constexpr int kSsbAt = 5;
}  // namespace

std::vector<T51Row> TRd2Form::DeviceTable(int rows) {
  // The labels keep all their 17 characters (the label is a string).
  const char *labels[] = {"1: P89C51RA2 8Kx8", "2:P89C51RB2 16Kx8", "3:P89C51RC2 32Kx8", "4:P89C51RD2 64Kx8"};
  const int32_t last[] = {0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};
  std::vector<T51Row> t = {MakeRow("Exit", 0)};
  for (int i = 0; i < rows; ++i) {
    T51Row r = MakeRow(labels[i], last[i]);
    r.Codes = {12, 19, 1, 1};
    r.AttrOffPin = 19;
    r.AttrOnPin = 18;
    t.push_back(r);
  }
  return t;
}

TRd2Form::TRd2Form(Rd2FormKind kind) : Mcu8051Form(kind.formClass), kind_(std::move(kind)) {
  SetCaption(kind_.caption);
  table_ = DeviceTable(kind_.rows);
  SetAddressPins({21, 22, 23, 24, 25, 26, 14, 15});
  if (kind_.pin15High) {
    SetAddressPins({21, 22, 23, 24, 25, 26, 14});
    SetAddressPinsHeld({15});
  }
  const bool at = IsAt(kind_);
  if (IsEnglish() && !at) SetConnectionErrorText("Comunication failured!");
  AddOperation(at && IsEnglish() ? "btnMFG1" : "ID", T("厂家代码", "MFG"), [this] { IDClick(); });
  AddOperation("Read1", T("读程序", "Read"), [this] { ReadRom(); });
  AddOperation("Write", T("写程序", "Programe"), [this] { WriteClick(); });
  DeclareDataOperations({"Write"});  // refused without a hex window, before the chip is touched
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Verify", T("校对", "Verify"), [this] { VerifyClick(); });
  DeclareDataOperations({"Verify"});  // compares the buffer: refused without a hex window
  AddReadOnlyEdit("Msg", "", "提示信息");
  AddReadOnlyEdit("Edit6", "", T("地址", "Address"));
  AddReadOnlyEdit("Edit7", "", "型号");
  AddProgressBar("RdBar");
  AddGroupBox("GroupBox1", T("组合操作", "Run item"));
  AddCheckBox("CheckEra", T("先擦除", "Erase"), true, "GroupBox1");
  AddCheckBox("CheckBla", T("检查空片", "Blank"), true, "GroupBox1");
  AddCheckBox("CheckWri", T("写程序", "Programe"), true, "GroupBox1");
  AddCheckBox("CheckVer", T("校对", "Verify"), true, "GroupBox1");
  AddCheckBox("CheckSec", T("加密", "Security"), true, "GroupBox1");
  AddCheckBox("CheckCon", T("写配置", "Config"), true, "GroupBox1");
  // The configuration write carries the HSB (position 4 of the block): it
  // runs after verify, so that the default sequence does not protect the
  // chip against its own verify.
  AutoSequence a = MakeAuto8051({{"CheckEra", "Erase"},
                                 {"CheckBla", "Blank"},
                                 {"CheckWri", "Write"},
                                 {"CheckVer", "Verify"},
                                 {"CheckCon", "WrConfig"},
                                 {"CheckSec", "Secrity"}},
                                kind_.prepareBeforeAuto, "CheckWri");
  // The AT and T forms power the chip up before a pass (the English edition's
  // T forms as well): after the mass-production wait, not before it, so that
  // no chip goes into a socket with VCC and VPP on.
  if (kind_.prepareBeforeAuto || (IsEnglish() && !at)) a.beforePass = [this] { Prologue(); };  // (the contacts before VCC)
  if (at) a.doneText = T("正常结束", "OK!");
  SetAutoSequence(a, "GroupBox1");
  std::string hsbCaption = "HSB配置(打勾编程为0)";
  if (IsEnglish()) hsbCaption = at ? "HSB" : (kind_.ssbEdit ? "HSB (Checked=0)" : "HSB(Checked=0)");
  AddGroupBox("GroupBox2", hsbCaption);
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); }, "GroupBox2");
  AddOperation("RdSec", T("读加密", "Read HSB"), [this] { RdSecClick(); }, "GroupBox2");
  for (const HsbBox &b : kind_.boxes) {
    AddCheckBox(b.name, b.caption, b.ticked, "GroupBox2").onChange = [this] { CheckBox1Click(); };
  }
  AddGroupBox("GroupBox3", "Soft Reg 配置");
  AddEdit("Edit1", "BSB(Boot Sta)", "ff", "Label1", "GroupBox3");
  AddEdit("Edit2", "BSV(Vect)", "fc", "Label2", "GroupBox3");
  AddReadOnlyEdit("Edit3", "HSB(Hard Secu)", kind_.pin15High ? "60" : "40", "GroupBox3");
  if (kind_.ssbEdit) AddEdit("Edit4", "SSB(Soft Secu)", "ff", "Label4", "GroupBox3");
  AddOperation("WrConfig", "写配置", [this] { WrConfigClick(); }, "GroupBox3");
  AddOperation("ReadXAF", "读配置 ", [this] { ReadXAFClick(); });
  if (kind_.cancelAndRdIdSub) {
    AddExitButton(T("退 出", "Exit"));
    AddOperation("RdIDSub", "RdIDSub", [this] { RdIDSubClick(); });
    SetVisible("RdIDSub", false);
  }
  HsbValue = ComputeHsb();
}

void TRd2Form::SetupDevice() {
  table_ = DeviceTable(kind_.rows);
  if (!SetupFrame(Bitstreams8051{})) return;
  SetEnabled("Erase", Row().Label.find("OTP") == std::string::npos);
  Ep3->SelectGndPin(SocketGndPin);
  SetVpp(4500);
  SetVcc(5000);
  if (kind_.oscParam) SetEnabled("CheckBox6", GetParam("osc=") != 0);
}

void TRd2Form::SetModePins(bool p27, bool p28, bool p13, bool p16, bool p17) {
  Pins({{27, p27}, {28, p28}, {16, p16}, {17, p17}, {13, p13}});
}

void TRd2Form::ProgramByte(uint8_t b) {
  PutCommand2(CmdDataOut, b);
  Pins({{30, L}, {30, H}});
}

void TRd2Form::WriteUnlockCode() {
  UnlockSet();
  ProgramByte(0x55);
  ProgramByte(0xAA);
}

uint8_t TRd2Form::ComputeHsb() const {
  unsigned v = 0xFF;
  for (const HsbBox &b : kind_.boxes)
    if (Checked(b.name)) v &= ~(1u << b.bit);
  return uint8_t(v);
}

void TRd2Form::EnterProgramMode() {
  Ep3->SelectGndPin(SocketGndPin);
  Ep3->SetPinAttr(18, true);
  Ep3->SetPinAttr(19, true);
  Ep3->SelectClockPin(19);
  Ep3->SetIoMode(7);
  Ep3->SelectVccPin(0);
  Ep3->SelectVccPin(SocketVccPin);
  // The English edition's T form enters as the RC2 form does.
  const bool full = kind_.entryVppAndP31 && !(IsEnglish() && !IsAt(kind_));
  if (full) Ep3->SelectVppPin(SocketVppPin);
  EntrySet();
  Pins({{9, H}, {29, L}, {31, H}, {10, H}});
  if (full) Ep3->PinHigh(11);
  SetAddress(0);
  Pins({{30, H}, {28, L}});
  if (kind_.entryCode) {
    EntryTailSet();
    ProgramByte(0x69);
  }
  FlushCommands();
}

bool TRd2Form::PrepareChip() {
  EnterProgramMode();
  Ep3->SelectVccPin(SocketVccPin);
  Ep3->SetPinAttr(Row().AttrOffPin ? Row().AttrOffPin : 19, false);
  Ep3->SetPinAttr(Row().AttrOnPin ? Row().AttrOnPin : 18, true);
  return true;
}

bool TRd2Form::Prologue() {
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  return PrepareChip();
}

bool TRd2Form::ReadSetup(int which) {
  EnterProgramMode();
  if (which == 0) {
    if (!PowerOk()) return false;
    EntrySet();
    Pins({{30, H}, {28, L}});
    Ep3->SetIoMode(7);
    return true;
  }
  Ep3->SetIoMode(7);
  Ep3->SetPinAttr(14, false);
  EntrySet();
  Pins({{30, H}, {28, L}});
  return PowerOk();
}

void TRd2Form::ReadRom() {
  if (!Prologue()) return;
  SetMessage(IsAt(kind_) ? T("读程序...", "Read code...") : Frame8051Texts::Reading());
  if (!ReadSetup(0)) return;
  BlockLoop(BlockCheck::Read);
}

namespace {
BlockTexts8051 Rd2Texts(bool at) {
  BlockTexts8051 t;
  t.notBlank = T("不空!", at ? "Not blank!" : "Blank error!");
  t.verifyEnglishFormat = at ? "%04x:Error! (file=%02x,chip=%02x)" : "Error!!!";
  return t;
}
}  // namespace

void TRd2Form::BlankClick() {
  if (!Prologue()) return;
  // A chip whose lock bits are programmed is not blank, whatever its code
  // reads: the security bit makes every code byte read FFH, and the blank
  // check passed a written chip that the configuration step had secured.
  // Nor is one whose software security byte (SSB, configuration position
  // 5) holds a level: the boot loader refuses it, and the check read the
  // code only.  Only the erase clears them.
  uint8_t hsb = 0xFF;
  if (!ReadHsb(hsb)) return;
  if ((hsb & 0x07) != 0x07) {
    Fail(Rd2Texts(IsAt(kind_)).notBlank);
    return;
  }
  if (!ReadConfigBytes()) return;
  if (ReplyBuffer[kSsbAt] != 0xFF) {
    Fail(Rd2Texts(IsAt(kind_)).notBlank);
    return;
  }
  SetMessage(Frame8051Texts::Blanking());
  if (!ReadSetup(1)) return;
  BlockLoop(BlockCheck::Blank, Rd2Texts(IsAt(kind_)));
}

void TRd2Form::VerifyClick() {
  if (!Prologue()) return;
  SetMessage(Frame8051Texts::Verifying());
  if (!ReadSetup(2)) return;
  // A difference switches both supply pins off: VPP left on EA/VPP without
  // VCC would stress the chip.
  BlockLoop(BlockCheck::Verify, Rd2Texts(IsAt(kind_)));
}

void TRd2Form::WriteClick() {
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  if (!Prologue()) return;
  SetMessage(T("正在写...", IsAt(kind_) ? "Programming..." : "Programing..."));
  EnterProgramMode();
  // The supply checked before the first pulse, as the reads check it: the
  // write, erase, HSB and configuration steps ended "OK" / "END" after an
  // over-current.
  if (!PowerOk()) return;
  Ep3->SetIoMode(0x0F);
  SetAddress(0);
  WriteUnlockCode();
  FlushCommands();
  const int64_t last = Row().LastAddress, end = EndAddress();
  for (int64_t a = 0; a < last; a += 128) {
    if (a > end) break;
    ShowRowProgress(int(a));
    SetAddress(uint32_t(a));
    PageLoadSet();
    // The last page stops at the end address, padded with FFH (no change
    // to an erased flash cell).
    for (int64_t i = 0; i < 128; ++i) {
      ProgramByte(a + i <= end ? DataBuffer[a + i] : 0xFF);
      NextAddress();
    }
    PageProgramSet();
    SetAddress(uint32_t(a));
    for (int k = 0; k < kind_.pagePulses; ++k) Pulse10ms();
    FlushCommands();
  }
  ShowRowProgress(int(last));
  SuppliesOff();
  SetMessage("OK");
}

void TRd2Form::EraseClick() {
  if (!Prologue()) return;
  SetMessage(Frame8051Texts::Erasing());
  EnterProgramMode();
  if (!PowerOk()) return;  // as the write: no pulse after an over-current
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  const bool rc2Way = !kind_.eraseLoadsFfPage || (IsEnglish() && !IsAt(kind_));
  if (!rc2Way) {
    Ep3->PinHigh(30);
    WriteUnlockCode();
    PageLoadSet();
    for (int i = 0; i < 128; ++i) {
      ProgramByte(0xFF);
      NextAddress();
    }
  } else {
    WriteUnlockCode();
  }
  EraseSet();
  Pulse10ms();
  PutCommand1(CmdWait10ms);
  if (kind_.eraseSecondPulse || rc2Way) {
    HsbLoadSet();
    PutCommand2(CmdDataOut, 0x7F);
    Pulse10ms();
    PutCommand1(CmdWait10ms);
  }
  FlushCommands();
  SuppliesOff();
  // Read back as the blank check reads every area the erase clears (an
  // erase that did not take ended in its success text).
  if (!EraseTaken([this] { BlankClick(); })) return;
  SetMessage("END");
}

void TRd2Form::IDClick() {
  if (!ContactOk(SocketGndPin, SocketContactMask())) return;
  const bool at = IsAt(kind_);
  if (!IsEnglish() || !at) SetMessage(T("读厂家和型号的代码...", "ID..."));
  PrepareChip();
  EnterProgramMode();
  Ep3->SetIoMode(7);
  SignatureSet();
  SetAddress(0);
  Ep3->PinLow(28);
  ReadReply256(ReplyBuffer);
  ReadId[0] = ReplyBuffer[0x30];
  ReadId[1] = ReplyBuffer[0x31];
  ReadId[2] = ReplyBuffer[0x60];
  Ep3->PinHigh(28);
  SuppliesOff();
  SetMessage(Format(IsEnglish() ? (at ? "MFG: %02x,%02x,%02x,%02x" : "ID= %02x,%02x,%02x,%02x")
                                : "厂家和型号的代码 = %02x,%02x,%02x,%02x",
                    ReplyBuffer[0x30], ReplyBuffer[0x31], ReplyBuffer[0x60], ReplyBuffer[0x61]));
}

bool TRd2Form::ReadConfigBytes() {
  EnterProgramMode();
  if (!PowerOk()) return false;
  ReadConfigSet();
  Pins({{30, H}, {28, L}});
  Ep3->SetIoMode(7);
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  SuppliesOff();
  return true;
}

void TRd2Form::ReadXAFClick() {
  if (!Prologue()) return;
  if (!IsEnglish()) SetMessage("读配置...");
  if (!ReadConfigBytes()) return;
  const uint8_t *r = ReplyBuffer;
  SetMessage(Format("BSB=%02x,BSV=%02x,HSB=%02x,SSB=%02x; ID=%02x,%02x,%02x", r[0], r[1], r[4], r[5], r[0x30],
                    r[0x31], r[0x60]));
}

void TRd2Form::RdSecClick() {
  if (kind_.startTexts && !IsEnglish()) SetMessage("读加密字节(HSB)...");
  uint8_t hsb = 0xFF;
  if (!ReadHsb(hsb)) return;
  SetMessage(Format("HSB = %02x", hsb));
}

bool TRd2Form::ReadHsb(uint8_t &hsb) {
  if (!ContactOk(SocketGndPin, SocketContactMask())) return false;
  PrepareChip();
  EnterProgramMode();
  // The supply checked before the byte is taken: a chip cut off by an
  // over-current reads FFH, an HSB as blank or as written.
  if (!PowerOk()) return false;
  Ep3->SetIoMode(7);
  ReadHsbSet();
  Ep3->PinLow(28);
  SetAddress(0);
  ReadReply256(ReplyBuffer);
  Ep3->PinHigh(28);
  SuppliesOff();
  hsb = ReplyBuffer[0];
  return true;
}

void TRd2Form::CheckBox1Click() {
  HsbValue = ComputeHsb();
  SetMessage(Format("Set HSB = %02x", HsbValue));
}

void TRd2Form::SecrityClick() {
  if (!Prologue()) return;
  if (kind_.startTexts) SetMessage(Frame8051Texts::Locking());
  HsbValue = ComputeHsb();
  EnterProgramMode();
  if (!PowerOk()) return;  // as the write: no pulse after an over-current
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  WriteUnlockCode();
  HsbLoadSet();
  if (kind_.hsbStrobed) {
    ProgramByte(HsbValue);
    HsbProgramSet();
    Pulse10ms();
  } else {
    PutCommand2(CmdDataOut, HsbValue);
    Pulse10ms();
    PutCommand1(CmdWait10ms);
  }
  FlushCommands();
  SuppliesOff();
  // The HSB read back whole: a chip that held another byte (bits already
  // programmed, a cell that did not take) ended "HSB=.. OK".
  uint8_t held = 0xFF;
  if (!ReadHsb(held)) return;
  if (held != HsbValue) {
    Fail(Format(T("HSB 校对错! (写%02x, 读%02x)", "HSB verify error! (wrote %02x, read %02x)"), HsbValue, held));
    return;
  }
  SetMessage(Format("HSB=%02x OK", HsbValue));
}

void TRd2Form::RdIDSubClick() {
  // The block the configuration write writes back: read in the
  // read-configuration set (the signature set gave the signature block, whose
  // bytes the write then programmed into the configuration area).
  EnterProgramMode();
  Ep3->SetIoMode(7);
  ReadConfigSet();
  SetAddress(0);
  Ep3->PinLow(28);
  ReadReply256(ReplyBuffer);
  SuppliesOff();
}

void TRd2Form::WrConfigClick() {
  if (!Prologue()) return;
  // Every box is checked before anything reaches the chip: a box that is no
  // hex byte programmed an undefined configuration byte.
  const auto bsb = HexBoxByte("Edit1", "BSB(Boot Sta)");
  if (!bsb) return;
  const auto bsv = HexBoxByte("Edit2", "BSV(Vect)");
  if (!bsv) return;
  std::optional<uint8_t> ssb = uint8_t(0xFF);
  if (kind_.ssbEdit) ssb = HexBoxByte("Edit4", "SSB(Soft Secu)");
  if (!ssb) return;
  SetMessage(T("写配置...", "Config..."));
  if (kind_.configSixBytes) {
    CheckBox1Click();
    // Positions 2 and 3 are not used: written FFH.
    const uint8_t bytes[6] = {*bsb, *bsv, 0xFF, 0xFF, HsbValue, *ssb};
    EnterProgramMode();
    if (!PowerOk()) return;  // as the write: no pulse after an over-current
    Ep3->SetIoMode(0x0F);
    SetAddress(0);
    WriteUnlockCode();
    PageLoadSet();
    for (uint8_t b : bytes) {
      ProgramByte(b);
      NextAddress();
    }
    ConfigProgramSet();
    Pulse10ms();
    Pulse10ms();
    FlushCommands();
  } else {
    RdIDSubClick();
    CheckBox1Click();
    uint8_t block[128];
    std::copy(ReplyBuffer, ReplyBuffer + 128, block);
    block[4] = HsbValue;
    block[0] = *bsb;
    block[1] = *bsv;
    if (kind_.ssbEdit) block[5] = *ssb;
    EnterProgramMode();
    if (!PowerOk()) return;  // as the write: no pulse after an over-current
    Ep3->SetIoMode(0x0F);
    SetAddress(0);
    WriteUnlockCode();
    FlushCommands();
    HsbProgramSet();  // the configuration-load set
    for (uint8_t b : block) {
      ProgramByte(b);
      NextAddress();
    }
    ConfigProgramSet();
    SetAddress(0);
    Pulse10ms();
    FlushCommands();
  }
  SuppliesOff();
  // The bytes asked read back whole in the configuration set (BSB, SBV,
  // HSB, and the SSB where the form writes it): the step ended "OK" on a
  // chip that held other bytes.
  if (!ReadConfigBytes()) return;
  const std::pair<int, uint8_t> asked[] = {{0, *bsb}, {1, *bsv}, {4, HsbValue}, {kSsbAt, *ssb}};
  for (const auto &[at, want] : asked) {
    // The RC2 form has no SSB box and puts back the chip's SSB, which no
    // write lowers: a chip that holds a level there is secured against the
    // boot loader, which only the erase undoes.  The step fails rather than
    // end "OK" (the auto, its erase unticked, counted such a chip).
    if (at == kSsbAt && !kind_.ssbEdit) {
      if (ReplyBuffer[at] != 0xFF) {
        Fail(Format(T("SSB=%02x: 已加密, 须先擦除!", "SSB=%02x: secured, erase first!"), ReplyBuffer[at]));
        return;
      }
      continue;
    }
    if (ReplyBuffer[at] != want) {
      Fail(Format(T("配置校对错! %d: 写%02x, 读%02x", "Config verify error! %d: wrote %02x, read %02x"), at, want,
                  ReplyBuffer[at]));
      return;
    }
  }
  SetMessage("OK");
}

// ---- The three forms --------------------------------------------------------

TAt89c51rd2x::TAt89c51rd2x()
    : TRd2Form({.formClass = "TAt89c51rd2x",
                .caption = "ATMEL_RD2",
                .rows = 4,
                .pin15High = false,
                .entryVppAndP31 = true,
                .entryCode = true,
                .pagePulses = 2,
                .eraseLoadsFfPage = true,
                .eraseSecondPulse = false,
                .hsbStrobed = true,
                .configSixBytes = true,
                .ssbEdit = true,
                .oscParam = true,
                .startTexts = false,
                .cancelAndRdIdSub = false,
                .prepareBeforeAuto = true,
                .boxes = {{"CheckBox1", "LB0(No ext movc)", 0, true},
                          {"CheckBox2", T("LB1(加密)", "LB1(Security)"), 1, true},
                          {"CheckBox3", "LB2(ExtCode)", 2, true},
                          {"CheckBox4", "XRAM(Enable/Dis)", 3, false},
                          {"CheckBox5", "No used", 4, false},
                          {"CheckBox6", "OSC", 5, false},
                          {"CheckBox7", "BLJB", 6, false},
                          {"CheckBox8", "X2 (12/6 colock)", 7, false}}}) {
  SetEnabled("CheckBox5", false);
}

TT89c51rc2x::TT89c51rc2x()
    : TRd2Form({.formClass = "TT89c51rc2x",
                .caption = "T89C51RB2/RC2",
                .rows = 3,
                .pin15High = true,
                .entryVppAndP31 = false,
                .entryCode = false,
                .pagePulses = 1,
                .eraseLoadsFfPage = false,
                .eraseSecondPulse = true,
                .hsbStrobed = false,
                .configSixBytes = false,
                .ssbEdit = false,
                .oscParam = false,
                .startTexts = true,
                .cancelAndRdIdSub = true,
                .prepareBeforeAuto = false,
                .boxes = {{"CheckBox1", "LB0(No ext movc)", 0, true},
                          {"CheckBox2", T("LB1(加密)", "LB1(Security)"), 1, true},
                          {"CheckBox3", "LB2(ExtCode)", 2, true},
                          {"CheckBox4", "XRAM(En/Dis)", 3, true},
                          {"CheckBox5", "BLJB(Boot FC03H)", 6, false},
                          {"CheckBox6", "x2(6/12 clock)", 7, false}}}) {}

TT89c51rd2x::TT89c51rd2x()
    : TRd2Form({.formClass = "TT89c51rd2x",
                .caption = T("WM-T89C51RD2", "T89C51RD2"),
                .rows = 4,
                .pin15High = false,
                .entryVppAndP31 = true,
                .entryCode = false,
                .pagePulses = 1,
                .eraseLoadsFfPage = true,
                .eraseSecondPulse = true,
                .hsbStrobed = false,
                .configSixBytes = false,
                .ssbEdit = true,
                .oscParam = false,
                .startTexts = true,
                .cancelAndRdIdSub = true,
                .prepareBeforeAuto = true,
                .boxes = {{"CheckBox1", "LB0(No ext movc)", 0, true},
                          {"CheckBox2", T("LB1(加密)", "LB1(Security)"), 1, true},
                          {"CheckBox3", "LB2(ExtCode)", 2, true},
                          {"CheckBox4", T("BLLB(ISP保护Boot)", "BLLB"), 5, true},
                          {"CheckBox5", "BLJB(Boot FC03H)", 6, false}}}) {}

}  // namespace kiv
