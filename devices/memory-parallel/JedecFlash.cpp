#include "devices/memory-parallel/JedecFlash.h"

#include <algorithm>
#include <vector>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"
#include "shell/Seltype.h"

namespace kiv {

TP29fxxx *P29fxxx = nullptr;
TAMD29f040x *AMD29f040x = nullptr;

namespace jedec {

using namespace step;

const StepList kUnprotectP0 = {Address(0),       Data(0x00),     Wait(WaitKind::Ms10),
                               Low(kCe),         Hook(kPowerChip), CheckPower(),
                               High(kA9),        Vpp(kA9),       Low(kOe),
                               PulseLow(kCe, WaitKind::Ms10)};
const StepList kUnprotectP1 = {Address(0x11240),  // A6, A9, A12 and A16 high
                               Wait(WaitKind::Ms100), Vcc(kVcc), CheckPower(), High(kOe), High(kCe),
                               Vpp(kOe), Vpp(kWe), Low(kCe), Hook(kFlush), Wait(WaitKind::Ms100),
                               High(kCe)};
const StepList kUnprotectA1 = {Address(0x20),  // A5 high
                               Vcc(kVcc), CheckPower(), Low(kOe), High(kCe), Vpp(kWe), Vpp(kOe),
                               PulseLow(kCe, WaitKind::Ms100, 2)};
// Address 0, data on the bus, CE low, VCC on, 12 V on A9; then the rest.
// The supply check after the 12 V is routed stops the sequence before its
// pulses on a supply fault (the unprotect pulses of "upr=" 2 and 3 are
// otherwise the only 12 V steps of the form without one).
StepList A9At12V(uint8_t data, std::initializer_list<Step> rest) {
  StepList s = {Address(0), Data(data), Low(kCe), Hook(kPowerChip), High(kA9), Vpp(kA9), CheckPower()};
  s.insert(s.end(), rest);
  return s;
}
const StepList kUnprotectA2 = A9At12V(0x00, {Low(kOe), PulseLow(kCe, WaitKind::Ms10)});
const StepList kUnprotectA3 =
    A9At12V(0xFF, {Vpp(kOe), Low(kCe), Vpp(kCe), PulseLow(kWe, WaitKind::Ms10)});
const StepList kProtectA1 = {Address(0), Hook(kPowerChip), CheckPower(), High(kWe), Low(kCe),
                             Vpp(kA9),   Vpp(kOe),         Low(kWe),     High(kWe)};
// The codes are read at 200h-202h: the address counter drives A9 high under
// its 12 V (the chip takes A9 at VID whatever its logic level), where from
// address 0 it drove the lead low against the switch.
const StepList kIdByA9 = {Hook(kPowerChip), Hook(kReleaseData), Address(0x200), Vpp(kA9), CheckPower(),
                          High(kWe),        Low(kOe),           Low(kCe),       Hook(kFlush)};
// The data lines let go before VCC comes on with CE and OE low (the chip's
// outputs would otherwise fight the pin drivers the all-low step left).
const StepList kUnprotectMU = {Vcc(0),    Hook(kAllPinsLow), Wait(WaitKind::Ms100), Address(0),
                               Hook(kReleaseData), SetVpp(12000), Wait(WaitKind::Ms10), Low(kCe), Vcc(kVcc),
                               High(kOe), High(kA9), High(kA6), Vpp(kOe), Vpp(kA9), CheckPower(),
                               PulseLow(kWe, WaitKind::Ms10), Vpp(0), SetVpp(0)};
// The supply check once 12 V is on A9 and OE stops the protect pulse on a
// supply fault, as the unprotect sequence's does.
const StepList kProtectVP = {SetVpp(12000), Wait(WaitKind::Ms100), Data(0xFF), Vcc(kVcc),
                             Address(0x200),  // A9 high
                             Low(kCe), Low(kWe), Vpp(kA9), Vpp(kOe), CheckPower(), High(kOe), High(kWe), High(kCe),
                             Vpp(0), Vcc(0), SetVpp(0)};
const StepList kUnprotectVU = {SetVpp(12000), Wait(WaitKind::Ms100), Data(0x01), Vcc(kVcc),
                               Address(0x200), High(kCe), Vpp(kOe), Vpp(kA9), CheckPower(),
                               Vpp(kCe), High(kOe), Low(kWe), High(kWe), High(kCe), Vpp(0), Vcc(0),
                               SetVpp(0)};

}  // namespace jedec

namespace {

using namespace jedec;
constexpr int kBlock = 1024;

const StepList kNone = {};
const StepList kVppOff = {step::Vpp(0)};
const StepList kWeHigh = {step::High(kWe)};
const StepList kVppVccOff = {step::Vpp(0), step::Vcc(0)};
const StepList kVccOff = {step::Vcc(0)};
const StepList kVppVccOffTwice = {step::Vpp(0), step::Vcc(0), step::Vpp(0), step::Vcc(0)};
const StepList kVccOffTwice = {step::Vcc(0), step::Vcc(0)};
const StepList kVppVccVppOff = {step::Vpp(0), step::Vcc(0), step::Vpp(0)};
const StepList kEraseVppP29f = {step::Hook(kVppOfRow), step::Hook(kVppPin1WithTmp5)};
const StepList kWriteVppP29f = {step::Hook(kVppPin1WithTmp5)};
const StepList kProtectEnd = {step::Wait(WaitKind::Ms10), step::Vpp(0), step::Vcc(0)};

const UprSequence kUprP29f[] = {{0, &kUnprotectP0}, {1, &kUnprotectP1}};
const UprSequence kUprAmd[] = {{1, &kUnprotectA1}, {2, &kUnprotectA2}, {3, &kUnprotectA3}};
const UprSequence kProtectAmd[] = {{1, &kProtectA1}};

const JedecFormTraits kP29f{
    .formClass = "TP29fxxx",
    .caption = "AM29F",
    .table = &P29fxxxTable(),
    .typeBox = true,
    .exitButton = JedecShown::Both,
    .protectButton = false,
    .autoRuns = JedecAuto::RepeatsInChinese,
    .title = JedecTitle::CaptionAndTypeBox,
    .vcc = JedecVcc::Fixed5V,
    .id = JedecId::SignatureProbe,
    .eraseStart = JedecEraseStart::Direct,
    .uprButtons = JedecUprButtons::AlwaysOn,
    .verifyEnglishFormat = "Error!!!",
    .powerReset = &kVppOff,
    .eraseSupply = &kEraseVppP29f,
    .eraseSetup = &kNone,
    .eraseEnd = &kVppVccOff,
    .writeSupply = &kWriteVppP29f,
    .writeEnd = &kVppVccOffTwice,
    .unprotect = {kUprP29f, "Unprotect Chip...", &kVppVccVppOff, "终止", "终止", ProtectOp::Reads::NoSectorProtected},
    .protect = {{}, nullptr, &kNone, nullptr, nullptr},
    .tmp = JedecTmp::Pin1WhenFive,
};

const JedecFormTraits kAmd{
    .formClass = "TAMD29f040x",
    .caption = "AMD 29F010/020/040",
    .table = &Amd29f040Table(),
    .typeBox = false,
    .exitButton = JedecShown::None,
    .protectButton = true,
    .autoRuns = JedecAuto::RepeatsInBoth,
    .title = JedecTitle::EndAddressOnly,
    .vcc = JedecVcc::FromLine,
    .id = JedecId::HighVoltageOnA9,
    .eraseStart = JedecEraseStart::UnprotectFirst,
    .uprButtons = JedecUprButtons::EnabledByUpr,
    .verifyEnglishFormat = "%06x:Error of (file=%02x,device=%02x)",
    .powerReset = &kNone,
    .eraseSupply = &kNone,
    .eraseSetup = &kWeHigh,
    .eraseEnd = &kVccOff,
    .writeSupply = &kNone,
    .writeEnd = &kVccOffTwice,
    .unprotect = {kUprAmd, nullptr, &kVppVccOff, "OK", "OK", ProtectOp::Reads::NoSectorProtected},
    .protect = {kProtectAmd, nullptr, &kProtectEnd, nullptr, nullptr, ProtectOp::Reads::FirstSectorProtected},
};

void Wait100ms() { PutCommand1(CmdWait100ms); }

}  // namespace

TJedecFlashForm::TJedecFlashForm(const JedecFormTraits &traits)
    : ClassicParallelForm(traits.formClass, layouts::FlashWe35, RangeStyle::ParsedWhenLeft),
      traits_(traits) {
  SetCaption(traits.caption);
  AddStandardDisplays(false);
  if (!traits.typeBox) SetVisible("Edit7", false);
  AddReadOnlyEdit("Edit4", T("厂家标志码：", "ID:"));
  ClassicCaptions c;
  c.write = T(traits.writeCaption ? traits.writeCaption : "写器件", "Program");
  c.verify = T(traits.verifyCaption ? traits.verifyCaption : "校对", "Verify");
  if (traits.blankCaption) c.blank = T(traits.blankCaption, "Blank");
  const auto shown = [](JedecShown s) {
    return s == JedecShown::Both || (s == JedecShown::EnglishOnly && IsEnglish());
  };
  c.exit = shown(traits.exitButton) ? T("退出", "Exit") : "";
  AddStandardButtons(c, true, shown(traits.idButton));
  if (traits.unprotectButton)
    AddOperation("UnProtectChip", T("解保护", "Unprotect"), [this] { UnProtectChipClick(); });
  if (traits.protectButton) AddOperation(traits.protectName, T("加保护", "Protect"), [this] { Button2Click(); });
  if (traits.speedChoice) AddRadioGroup("RadioGroup1", T("写速度", "Speed"), {T("快", "Fast"), T("正常", "Normal"), T("慢", "Slow")}, 1);
  AddGroupBox("GroupBox1", T("组合操作", "Run Item"));
  AddCheckBox("CheckBox1", T(traits.autoEraseBox ? traits.autoEraseBox : "先擦除", "Erase"), traits.eraseBlankTicked,
              "GroupBox1");
  AddCheckBox("CheckBox2", T("检查空", "Blank"), traits.eraseBlankTicked, "GroupBox1");
  const char *writeBox = traits.autoWriteBox ? traits.autoWriteBox : traits.writeCaption ? traits.writeCaption : "写器件";
  AddCheckBox("CheckBox3", T(writeBox, "Program"), true, "GroupBox1");
  AddCheckBox("CheckBox4", T("校对", "Verify"), true, "GroupBox1");
  AutoSequence a;
  a.caption = T("自动", "Run");
  if (traits.autoDoneEnglish) a.doneText = T("正常结束", traits.autoDoneEnglish);
  if (traits.autoUnprotectBox) {
    AddCheckBox("CheckBox5", T(traits.autoUnprotectBox, "Unprotect"), false, "GroupBox1");
    a.steps.push_back({"CheckBox5", "UnProtectChip"});
  }
  a.steps.push_back({"CheckBox1", "Erase"});
  a.steps.push_back({"CheckBox2", "Blank"});
  a.steps.push_back({"CheckBox3", "Write"});
  a.steps.push_back({"CheckBox4", "Verify"});
  // The protect runs before the end text: a protect that failed (its supply
  // check) ends the pass, and the chip is not counted good.
  if (traits.autoProtectBox) {
    AddCheckBox("CheckBox6", T(traits.autoProtectBox, "Protect"), false, "GroupBox1");
    a.steps.push_back({"CheckBox6", traits.protectName});
  }
  a.mask = [this] { return Mask(); };
  switch (traits.autoRuns) {
    case JedecAuto::RepeatsInChinese:
      a.repeatForMassProduction = !IsEnglish();
      a.refuseWithoutHexWindow = IsEnglish();
      break;
    case JedecAuto::RepeatsInBoth:
      a.repeatForMassProduction = true;
      a.refuseWithoutHexWindow = !IsEnglish();
      break;
    case JedecAuto::OnceNeedsFileInEnglish:
      a.repeatForMassProduction = false;
      a.refuseWithoutHexWindow = IsEnglish();
      break;
    case JedecAuto::OnceNeedsFile:
      a.repeatForMassProduction = false;
      a.refuseWithoutHexWindow = true;
      break;
  }
  CheckRangeBeforeEachPass(*this, a, [this] { return RangeReady(); });
  SetAutoSequence(a, "GroupBox1");
  // The write and the verify take the buffer the hex window shows: without
  // the window (a .JED or .SVF load removes it) they are refused, in the
  // auto too, in both editions.
  DeclareDataOperations({"Write", "Verify"});
  // Edit3 holds the last offset from the device start (set-up puts the
  // chip's size - 1 there).
  DeclareRange({"Edit1", "Edit2", "Edit3", false, true});
  if (Ep3 && Ep3->Connected) Ep3->ResetSocket();
}

ClassicParallelForm::Span TJedecFlashForm::DataSpan() const {
  Span span = RangeSpan();
  if (DataLength == 0) span.ask.bytes = 0;
  return span;
}

void TJedecFlashForm::SetupDevice() {
  // A 3.3 V row's level is set before the pin drivers go high (they drive at
  // the VCC level), so its VCC pin never sees 5 V from them.
  if (traits_.vcc == JedecVcc::FromRow && Ep3 && Ep3->Connected && VariantValid() && Row().Millivolts > 0)
    SetVcc(Row().Millivolts);
  // A variant outside the table is refused here instead of read past.
  if (!SetupBegin()) return;
  LoadBitstream("kiv4130.bit");
  Ep3->SelectGndPin(kGnd);
  SetVpp(traits_.setupVppMv);
  int vcc = 0;
  switch (traits_.vcc) {
    case JedecVcc::Fixed5V: break;
    case JedecVcc::FromLine: vcc = GetParam("vcc="); break;
    case JedecVcc::FromLineAbove1800: vcc = GetParam("vcc=") >= 1800 ? GetParam("vcc=") : 0; break;
    case JedecVcc::FromRow: vcc = Row().Millivolts; break;
  }
  SetVcc(vcc > 0 ? vcc : 5000);
  WriteIoMode = 0x0F;
  ReadIoMode = 0x0C;
  if (traits_.title == JedecTitle::CaptionAndTypeBox) {
    ShowDeviceInfo(DeviceTitle);
  } else if (traits_.title == JedecTitle::RowNameCaption) {
    ShowDeviceInfo(DeviceTitle);
    SetCaption(Row().Name);
  } else {
    Shell().SetEndAddress(uint32_t(Row().LastAddress));
    Shell().UpdateView();
  }
  BringToFront();
  if (traits_.resetSocketAtSetup) {
    Ep3->ResetSocket();
    SetVpp(traits_.setupVppMv);
    // GND on pin 20 again, also where the set-up as first written left it
    // off (AT49F): an operation whose contact check is off would otherwise
    // run the chip without ground (nothing erased, then "OK").
    Ep3->SelectGndPin(kGnd);
  }
  ResetRangeBoxes(false);
  upr_ = GetParam("upr=");
  if (traits_.uprButtons == JedecUprButtons::EnabledByUpr) {
    SetEnabled("UnProtectChip", upr_ != 0);
    if (traits_.protectButton) SetEnabled(traits_.protectName, upr_ != 0);
  }
}

bool TJedecFlashForm::RunHook(int id) {
  if (id >= kData) {
    Ep3->WritePort(2, uint8_t(id - kData));
    return true;
  }
  switch (id) {
    case kPowerChip: PowerChip(); break;  // the bus released: the chip answers while OE is low
    case kFlush: FlushCommands(); break;
    case kReleaseData: ReleaseDataLines(); break;
    case kAllPinsLow: Ep3->SetAllPins(false); break;
    case kVppOfRow: Ep3->SelectVppPin(Row().VppPin); break;
    case kVppPin1WithTmp5:
      if (GetParam("tmp=") == 5) Ep3->SelectVppPin(kPin1);
      break;
    case kVppPinFromTmp: Ep3->SelectVppPin(uint8_t(GetParam("tmp="))); break;
    default: return false;
  }
  return true;
}

bool TJedecFlashForm::RunJedecSteps(const StepList &steps) {
  return RunSteps(steps, {.setAddress = [this](uint32_t a) { SetAddress(a); },
                          .powerOk = [this] { return PowerOk(); },
                          .hook = [this](int id) { return RunHook(id); }});
}

void TJedecFlashForm::EndOperationPower() {
  if (Ep3 && Ep3->Connected && Row().VccPin) {
    Ep3->PinLow(Row().VccPin);
    FlushCommands();
  }
  ClassicParallelForm::EndOperationPower();
}

void TJedecFlashForm::PowerReset() {
  RunJedecSteps(*traits_.powerReset);
  PowerDownChip();
  Ep3->SetAllPins(false);
  Ep3->SetAllPins(true);
}

// ---- Read, blank check, verify ----------------------------------------------

void TJedecFlashForm::ReadClick() {
  ReadSpec s;
  s.text = traits_.readText ? T(traits_.readText, traits_.readTextEnglish) : T("读...", "Read...");
  s.doneText = traits_.readDoneText;
  // The contact check in every member: the AM29F read without it ended
  // "OK!" on an empty socket.
  s.wait10ms = false;
  s.inclusiveBound = true;
  s.stopAtLength = true;  // up to the block whose start reaches the length
  s.cePulse = traits_.cePulseBeforeReads;
  s.groundPin = traits_.groundReads ? kGnd : 0;
  ReadBlocks(s);
}

void TJedecFlashForm::BlankClick() {
  BlankSpec s;
  s.text = traits_.blankText ? T(traits_.blankText, "Blank...") : T("检查空...", "Blank...");
  s.okText = traits_.blankOkText;
  s.stopAtLength = true;
  s.groundPin = traits_.groundReads ? kGnd : 0;
  if (traits_.cePulseBeforeReads) {
    s.strobeHighPin = 35;
    s.cePulse = true;
  }
  BlankBlocks(s);
}

void TJedecFlashForm::VerifyClick() {
  // Only the bytes of the range are compared (the range's last byte is
  // device start + length), never past the chip or past the data buffer:
  // whole 1 KB blocks would fail a good chip on bytes the user left out.
  VerifySpec s;
  s.text = traits_.verifyText ? T(traits_.verifyText, "Verify...") : T("校对...", "Verify...");
  s.okText = T(traits_.verifyOkText, "OK");
  s.englishFormat = traits_.verifyEnglishFormat;
  s.groundPin = traits_.groundReads ? kGnd : 0;
  if (traits_.cePulseBeforeReads) {
    s.strobeHighPin = 35;
    s.cePulse = true;
  }
  VerifyBlocks(s, DataSpan());
}

// ---- Erase and program ---------------------------------------------------------

bool TJedecFlashForm::ConfirmErase() {
  // The chip erases for as long as its datasheet says (a 512 KB part takes
  // several seconds): follow its toggle bit (DQ6) after the fixed wait, up to
  // the datasheet's longest chip erase, then read it back.
  ReleaseDataLines();
  Ep3->PinLow(kCe);
  Ep3->PinLow(kOe);
  bool done = false;
  for (int second = 0; second <= 120 && !done; ++second) {
    SetAddress(0);
    ReadQueuedBlock(ReplyBuffer);
    uint8_t toggled = (ReplyBuffer[0] ^ ReplyBuffer[1]) & 0x40;
    if (!toggled) {
      done = true;
      break;
    }
    if (ReplyBuffer[1] & 0x20) {
      // DQ5: the time limit was exceeded, or the erase ended just then.  DQ6
      // is read again: only a toggle bit that still runs is a failure.
      SetAddress(0);
      ReadQueuedBlock(ReplyBuffer);
      done = ((ReplyBuffer[0] ^ ReplyBuffer[1]) & 0x40) == 0;
      break;
    }
    for (int i = 0; i < 10; ++i) Wait100ms();
  }
  if (!done) {
    Fail(T("擦除失败!", "Erase failed!"));
    Ep3->SelectVccPin(0);
    return false;
  }
  for (int32_t a = 0; a <= Row().LastAddress; a += kBlock) {
    SetAddress(uint32_t(a));
    ReadQueuedBlock(ReplyBuffer);
    for (int i = 0; i < kBlock && a + i <= Row().LastAddress; ++i) {
      if (ReplyBuffer[i] == 0xFF) continue;
      Fail(IsEnglish() ? Format("%06x:Erase failed! (%02x)", unsigned(a + i), ReplyBuffer[i])
                       : Format("%06x:出错! 器件不空=%02x", unsigned(a + i), ReplyBuffer[i]));
      Ep3->SelectVccPin(0);
      return false;
    }
  }
  return true;
}

// Every member checks the contacts before it powers the chip for an erase or
// an ID read: a chip seated wrongly would take VCC on a pin that is not its
// supply pin.
void TJedecFlashForm::EraseClick() {
  if (!ContactOk(kGnd, Mask())) return;
  if (traits_.eraseStart == JedecEraseStart::UnprotectFirst) {
    UnProtectChipClick();
    if (ErrorFlag) return;
  }
  SetMessage(T("擦除...", "Erase..."));
  if (traits_.erasePower)
    RunJedecSteps(*traits_.erasePower);
  else
    PowerReset();
  PowerChip();
  RunJedecSteps(*traits_.eraseSupply);
  if (!PowerOk()) return;
  RunJedecSteps(*traits_.eraseSetup);
  if (traits_.eraseRunText) SetMessage(T(traits_.eraseRunText, traits_.eraseRunTextEnglish));
  Ep3->SetIoMode(WriteIoMode);
  const int waits = traits_.eraseTime == JedecEraseTime::EraSeconds
                        ? 10 * (GetParam("era=") > 0 ? GetParam("era=") : kJedecDefaultEraSeconds)
                        : traits_.eraseWaits;
  SetProgressMax(waits);
  SetAddress(0);
  Ep3->SetIoMode(0x0F);
  Ep3->PinHigh(kOe);
  Ep3->PinLow(kCe);
  PutCommand2(CmdUnlock5555, 0xAA);
  PutCommand2(CmdUnlock2AAA, 0x55);
  PutCommand2(CmdUnlock5555, 0x80);
  PutCommand2(CmdUnlock5555, 0xAA);
  PutCommand2(CmdUnlock2AAA, 0x55);
  PutCommand2(CmdUnlock5555, 0x10);
  for (int i = 0; i < waits; ++i) {
    ShowProgress(i);
    if (traits_.eraseCountText) SetMessage(Format(T(traits_.eraseCountText, "Erase... %d"), i));
    PutCommand1(CmdWait100ms);
    FlushCommands();
  }
  SetProgressMax(Row().LastAddress);
  if (!ConfirmErase()) return;
  SetMessage("OK");
  RunJedecSteps(*traits_.eraseEnd);
}

void TJedecFlashForm::WriteClick() {
  // Exactly the range of the boxes: device start up to device start +
  // length (the chip's last byte at most), from the buffer start on, all of
  // it in the data buffer; one transfer per 1 KB block of the chip, each read
  // back and compared.  Starts rounded down to 256 and whole blocks would
  // program bytes the user left out, and a write that did not take would
  // end "OK!".
  const Span span = DataSpan();
  if (!SpanFits(span) || !ContactOk(kGnd, Mask())) return;
  SetMessage(T("写...", traits_.writeTextEnglish));
  if (traits_.groundWrite) Ep3->SelectGndPin(kGnd);
  PowerChip();
  if (!PowerOk()) return;
  uint32_t d = span.device, f = span.buffer;
  ErrorFlag = 0;
  Ep3->SetIoMode(WriteIoMode);
  Ep3->PinLow(kCe);
  Ep3->PinHigh(kOe);
  RunJedecSteps(*traits_.writeSupply);
  SetProgressMax(Row().LastAddress);
  const int delay = traits_.byteDelay.count == JedecByteDelay::kBySpeed
                        ? 1 + 2 * (ItemIndex("RadioGroup1") + 1)
                        : traits_.byteDelay.count;
  while (d < span.end) {
    const uint32_t block = d & ~uint32_t(kBlock - 1);
    const uint32_t stop = std::min<uint32_t>(span.end, block + kBlock);
    const int count = int(stop - d);
    SetAddress(d);
    ShowProgress(int(f));
    for (int j = 0; j < count; ++j) {
      PutCommand2(CmdUnlock5555, 0xAA);
      PutCommand2(CmdUnlock2AAA, 0x55);
      PutCommand2(CmdUnlock5555, 0xA0);
      SetAddress(d + uint32_t(j));
      Ep3->WritePort(2, DataBuffer[f + uint32_t(j)]);
      PutCommand1(CmdWriteStrobe);
      for (int k = 0; k < delay; ++k) PutCommand1(traits_.byteDelay.op);
    }
    FlushCommands();
    PutCommand1(CmdWait1ms);
    ReleaseDataLines(block);
    Ep3->PinLow(kOe);
    ReadQueuedBlock(ReplyBuffer);
    const uint32_t at = d - block;
    for (int i = 0; i < count; ++i) {
      if (ReplyBuffer[at + uint32_t(i)] != DataBuffer[f + uint32_t(i)]) {
        // The member's verify text in both editions (the MX29F write's own
        // read-back reports "Error!!!" in English, as its verify does).
        CompareFailure(f + uint32_t(i), DataBuffer[f + uint32_t(i)], ReplyBuffer[at + uint32_t(i)],
                       traits_.verifyEnglishFormat);
        return;
      }
    }
    Ep3->PinHigh(kOe);
    Ep3->SetIoMode(WriteIoMode);
    d = stop;
    f += uint32_t(count);
  }
  ShowProgress(int(f) - 1);
  SetMessage("OK!");
  RunJedecSteps(*traits_.writeEnd);
  Ep3->PinLow(kOe);
  Ep3->PinLow(kCe);
}

// ---- Identification and protection ---------------------------------------------

void TJedecFlashForm::MFGClick() {
  if (!MakerCodesContactOk([this] { return ContactOk(kGnd, Mask()); })) return;
  switch (traits_.id) {
    case JedecId::SignatureProbe: {
      // The codes as the classic forms show them: 00,00 (no codes read) in
      // the box alone ended the read with ErrorFlag 0, and the message line
      // kept the last operation's text ("已读完!").
      // The probe powers the row's VCC pin and holds WE (the row's strobe)
      // high, as a read has it (ClassicParallelForm::ProbeMakerCodes).
      ProbeMakerCodes();
      if (!PassFailed()) SetMessage(Text("Edit4"));
      return;
    }
    case JedecId::ProbeCodesMessage:
      Shell().SignatureProbe();
      SetMessage(Format("%02x,%02x,%02x", ReplyBuffer[0], ReplyBuffer[1], ReplyBuffer[2]));
      return;
    case JedecId::HighVoltageOnA9:
      if (!RunJedecSteps(kIdByA9)) return;
      // One byte at a time: a block read's counter would leave 3FFh for 400h
      // and bring A9 low again under the 12 V.
      for (int i = 0; i < 3; ++i) {
        PutCommand1(CmdReadPort2);
        PutCommand1(CmdNextAddress);
      }
      FlushCommands();
      ReadReply64(ReplyBuffer);  // a short reply is the link's fatal path
      Ep3->SelectVppPin(0);
      Ep3->SelectVccPin(0);
      SetMessage(Format("MFG:%02x, Device:%02x, Protect:%02x", ReplyBuffer[0], ReplyBuffer[1],
                        ReplyBuffer[2]));
      return;
  }
}

// Every 12 V sequence starts with the contact check, as the AM29F unprotect
// does: without it the AMD, MX29F and V29C51004 sequences ended "OK" or
// "End" on an empty socket.
void TJedecFlashForm::RunProtectOp(const jedec::ProtectOp &op) {
  if (!ContactOk(kGnd, Mask())) return;
  if (op.startText) SetMessage(op.startText);
  for (const UprSequence &u : op.sequences) {
    if ((u.upr == upr_ || u.upr == kAnyUpr) && !RunJedecSteps(*u.steps)) return;
  }
  RunJedecSteps(*op.closing);
  if (!ProtectionHolds(op.reads)) return;
  if (op.endTextZh) SetMessage(T(op.endTextZh, op.endTextEn));
}

// Added to the AM29F, AMD 29F and MX29F protect and unprotect sequences,
// which read nothing back and ended "OK", "终止" (or with no text, ErrorFlag
// 0) on a chip that did not take them
// (a pulse too short, a "upr=" whose sequence the protect lacks, a cell that
// does not take): the datasheets' sector protect verify, the autoselect
// code at a sector's address + 2 (A6 low, A1 high, A0 low) with 12 V on A9,
// 01h for a protected sector and 00h for one that is not.  The protect asks
// for the sector at address 0; the unprotect for none, read every 4 KB (the
// smallest sector of the form's parts) over the whole chip.
bool TJedecFlashForm::ProtectionHolds(jedec::ProtectOp::Reads reads) {
  using Reads = jedec::ProtectOp::Reads;
  if (reads == Reads::Nothing || ErrorFlag) return ErrorFlag == 0;
  constexpr uint32_t kStep = 4 * 1024;
  const uint32_t last = reads == Reads::FirstSectorProtected ? 0 : uint32_t(Row().LastAddress);
  const uint8_t want = reads == Reads::FirstSectorProtected ? 0x01 : 0x00;
  // The codes want VID on A9: 12 V for the read (the MX29F sequence ends
  // with the level at 0), the form's own level back after it.
  const int level = LastVpp;
  if (level != 12000) Ep3->SetVpp(12000);
  if (!RunJedecSteps(kIdByA9)) return false;
  std::vector<uint8_t> codes;
  for (uint32_t a = 0; a <= last;) {
    uint32_t n = 0;
    // A9 (address bit 9) stays high under its 12 V with every address.
    for (; n < 64 && a + n * kStep <= last; ++n) {
      SetAddress((a + n * kStep) | 0x202);
      PutCommand1(CmdReadPort2);
    }
    ReadReply64(ReplyBuffer);
    codes.insert(codes.end(), ReplyBuffer, ReplyBuffer + n);
    a += n * kStep;
  }
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  if (level != 12000) Ep3->SetVpp(level);
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == want) continue;
    Fail(Format(T("%06x:扇区保护码=%02x, 应为%02x!", "%06x: sector protection code %02x, not %02x!"),
                unsigned(i * kStep), codes[i], want));
    return false;
  }
  return true;
}

void TJedecFlashForm::UnProtectChipClick() { RunProtectOp(traits_.unprotect); }

void TJedecFlashForm::Button2Click() { RunProtectOp(traits_.protect); }

// ---- The forms -------------------------------------------------------------------

TP29fxxx::TP29fxxx() : TJedecFlashForm(kP29f) {}
TAMD29f040x::TAMD29f040x() : TJedecFlashForm(kAmd) {}

namespace {
// A "upr=" that names none of the unprotect sequences ran only the closing
// steps and ended with the sequence's end text ("终止", "OK"), the chip
// untouched; such a line is refused.
std::string UprFault(const jedec::ProtectOp &op, const std::string &params) {
  const int upr = GetParamIn(params, "upr=");
  if (upr == 0) return "";
  for (const UprSequence &u : op.sequences)
    if (u.upr == upr) return "";
  return T("器件参数 upr= 不是本窗口的解除保护序列!", "upr= names no unprotect sequence of this form");
}
}  // namespace

std::string JedecKeyFault(const JedecFormTraits &traits, int variant, const std::string &params) {
  if (variant < 1 || variant >= kSectorFlashRows) return "";  // the row check refuses it
  const TSectorFlashRow &row = (*traits.table)[size_t(variant)];
  const int tmp = GetParamIn(params, "tmp=");
  const bool vppByTmp = (traits.tmp == JedecTmp::Pin && tmp != 0) || (traits.tmp == JedecTmp::Pin1WhenFive && tmp == 5);
  const int pin = traits.tmp == JedecTmp::Pin1WhenFive ? kPin1 : tmp;
  if (vppByTmp && (row.VidPin == 0 || pin != row.VidPin))
    return T("器件参数 tmp= 的引脚不能加编程电压!", "tmp= names a pin that takes no programming voltage");
  if (traits.eraseTime == JedecEraseTime::EraSeconds) {
    // A line without "era=" waits the form's own 10 s: past the chip erase
    // of a row whose parts erase faster.
    const int era = GetParamIn(params, "era=");
    if (era < 0 || (era > 0 ? era : kJedecDefaultEraSeconds) > row.EraseMaxSeconds)
      return Format(T("器件参数 era= 超出器件的最长擦除时间 (%d 秒)!", "era= is past the parts' longest chip erase (%d s)"),
                    row.EraseMaxSeconds);
  }
  return "";
}

std::string TP29fxxx::LineFault(int variant, const std::string &params) {
  if (std::string fault = UprFault(kP29f.unprotect, params); !fault.empty()) return fault;
  return JedecKeyFault(kP29f, variant, params);
}
std::string TAMD29f040x::LineFault(int, const std::string &params) { return UprFault(kAmd.unprotect, params); }

TMx29fxxx1 *Mx29fxxx1 = nullptr;
Tv29c51004x *v29c51004x = nullptr;
Tsst29xf1 *sst29xf1 = nullptr;
TAt49fx *At49fx = nullptr;

namespace {

const StepList kVppFromTmp = {step::Hook(kVppPinFromTmp)};
const StepList kMxErasePower = {step::Vcc(0), step::Hook(kAllPinsLow), step::Wait(WaitKind::Ms100)};
const UprSequence kUprMx[] = {{kAnyUpr, &kUnprotectMU}};
const UprSequence kUprV[] = {{kAnyUpr, &kUnprotectVU}};
const UprSequence kProtectV[] = {{kAnyUpr, &kProtectVP}};

const JedecFormTraits kMx{
    .formClass = "TMx29fxxx1",
    .caption = "Mx29F010/040/001/004",
    .table = &Mx29fTable(),
    .typeBox = true,
    .exitButton = JedecShown::Both,
    .protectButton = false,
    .autoRuns = JedecAuto::OnceNeedsFileInEnglish,
    .title = JedecTitle::RowNameCaption,
    .vcc = JedecVcc::Fixed5V,
    .id = JedecId::SignatureProbe,
    .eraseStart = JedecEraseStart::Direct,
    .uprButtons = JedecUprButtons::AlwaysOn,
    .verifyEnglishFormat = "Error!!!",
    .powerReset = &kNone,
    .eraseSupply = &kNone,
    .eraseSetup = &kNone,
    .eraseEnd = &kVppVccOff,
    .writeSupply = &kNone,
    .writeEnd = &kVccOffTwice,
    // The unprotect switches VCC off at its end as every other operation
    // does: left on, the chip would be powered while the user takes it out.
    .unprotect = {kUprMx, "Unprotect Chip...", &kVppVccOff, "OK", "OK", ProtectOp::Reads::NoSectorProtected},
    .protect = {{}, nullptr, &kNone, nullptr, nullptr},
    .setupVppMv = 0,
    .groundWrite = true,
    .eraseWaits = 20,
    .eraseCountText = "擦除... %d",
    // 10 us after each byte's strobe: the chip is still programming the byte
    // (the MX29F040 for 7 us), and the next byte's unlock cycles sent at once
    // reach it busy and are lost.
    .byteDelay = {CmdWaitShort, 1},
    .blankCaption = "检查空片",
    .verifyCaption = "校对数据",
    .eraseBlankTicked = false,
    .autoUnprotectBox = "解保护",
    .autoWriteBox = "烧写",
    .blankOkText = "OK!",
    .autoDoneEnglish = "All right!",
    .erasePower = &kMxErasePower,
};

const JedecFormTraits kV29c{
    .formClass = "Tv29c51004x",
    .caption = "MOSEL VITELIC ",
    .table = &V29c51004Table(),
    .typeBox = true,
    .exitButton = JedecShown::EnglishOnly,
    .protectButton = true,
    .protectName = "Protect",
    .autoRuns = JedecAuto::OnceNeedsFile,
    .title = JedecTitle::CaptionAndTypeBox,
    .vcc = JedecVcc::FromLineAbove1800,
    .id = JedecId::SignatureProbe,
    .eraseStart = JedecEraseStart::Direct,
    .uprButtons = JedecUprButtons::AlwaysOn,
    .verifyEnglishFormat = "Error!!!",
    .powerReset = &kVppOff,  // PowerReset as the AM29F form's: VPP released first
    .eraseSupply = &kNone,
    .eraseSetup = &kNone,
    .eraseEnd = &kVppVccOff,
    .writeSupply = &kNone,
    .writeEnd = &kVccOffTwice,
    .unprotect = {kUprV, "UnProtect Boot...", &kNone, "End", "End"},
    .protect = {kProtectV, "Protect Boot...", &kNone, "End", "End"},
    .setupVppMv = 0,
    .resetSocketAtSetup = true,
    .groundReads = false,
    .eraseWaits = 21,
    .eraseCountText = "擦除... %d",
    // 40 us after each byte's strobe: the V29C51004 writes a byte in up to
    // 35 us, and the next byte's unlock cycles sent while it is busy are
    // lost (one CmdWaitShort, 10 us, lost every byte after the first).
    .byteDelay = {CmdWaitShort, 4},
    .idButton = JedecShown::EnglishOnly,
    .blankCaption = "检查空片",
    .writeCaption = "烧 写",
    .autoUnprotectBox = "解保护",
    .autoProtectBox = "加保护",
    .autoEraseBox = "擦除",
    .autoWriteBox = "烧写",
    .readText = "正在读!",
    .readTextEnglish = "Read!",
    .readDoneText = "已读完!",
    .blankText = "正在检查是否空...",
    .blankOkText = "空器件",
    .verifyText = "正在校对...",
    .verifyOkText = "数据正确",
    .autoDoneEnglish = "Achieved!",
};

const JedecFormTraits kSst29xf{
    .formClass = "Tsst29xf1",
    .caption = "AM29F",
    .table = &Sst29xfTable(),
    .typeBox = true,
    .exitButton = JedecShown::None,
    .protectButton = false,
    .autoRuns = JedecAuto::RepeatsInChinese,
    .title = JedecTitle::CaptionAndTypeBox,
    .vcc = JedecVcc::FromRow,
    .id = JedecId::SignatureProbe,
    .eraseStart = JedecEraseStart::Direct,
    .uprButtons = JedecUprButtons::AlwaysOn,
    .verifyEnglishFormat = "Error!!!",
    .powerReset = &kNone,
    .eraseSupply = &kNone,
    .eraseSetup = &kNone,
    .eraseEnd = &kVppVccOff,
    .writeSupply = &kNone,
    .writeEnd = &kVccOffTwice,
    .unprotect = {{}, nullptr, &kNone, nullptr, nullptr},
    .protect = {{}, nullptr, &kNone, nullptr, nullptr},
    .setupVppMv = 0,
    .resetSocketAtSetup = true,
    .cePulseBeforeReads = true,
    .groundReads = false,
    .eraseWaits = 21,
    .byteDelay = {CmdNop, JedecByteDelay::kBySpeed},
    // The English edition's form has an ID button that works as the AM29F
    // form's (the Chinese one has none).
    .idButton = JedecShown::EnglishOnly,
    .unprotectButton = false,
    .speedChoice = true,
    .blankCaption = "检查空片",
    .readDoneText = "OK",
    .blankOkText = "空器件",
    .verifyOkText = "数据正确",
    .eraseRunText = "擦除... ",
    .eraseRunTextEnglish = "Erase... ",
};

const JedecFormTraits kAt49f{
    .formClass = "TAt49fx",
    .caption = "ATMEL/WINBOND49f010/020",
    .table = &At49fTable(),
    .typeBox = true,
    .exitButton = JedecShown::None,
    .protectButton = false,
    .autoRuns = JedecAuto::RepeatsInChinese,
    .title = JedecTitle::RowNameCaption,
    .vcc = JedecVcc::FromLineAbove1800,
    .id = JedecId::ProbeCodesMessage,
    .eraseStart = JedecEraseStart::Direct,
    .uprButtons = JedecUprButtons::AlwaysOn,
    .verifyEnglishFormat = "Error!!!",
    .powerReset = &kNone,
    .eraseSupply = &kNone,
    .eraseSetup = &kVppFromTmp,
    .eraseEnd = &kVppVccOff,
    .writeSupply = &kVppFromTmp,
    .writeEnd = &kVppVccOffTwice,
    .unprotect = {{}, nullptr, &kNone, nullptr, nullptr},
    .protect = {{}, nullptr, &kNone, nullptr, nullptr},
    .setupVppMv = 12000,
    .resetSocketAtSetup = true,
    .groundWrite = true,
    .eraseTime = JedecEraseTime::EraSeconds,
    .tmp = JedecTmp::Pin,
    // The datasheet's byte program time (50 us), five CmdWaitShorts.
    .byteDelay = {CmdWaitShort, 5},
    .unprotectButton = false,
    .blankCaption = "检查空片",
    .verifyCaption = "校对数据",
    .autoWriteBox = "烧写",
    .readText = "正在读!",
    .readTextEnglish = "Read!",
    .readDoneText = "已读完!",
    .blankOkText = "空器件",
    .verifyOkText = "数据正确",
    .writeTextEnglish = "Programming...",
};

}  // namespace

TMx29fxxx1::TMx29fxxx1() : TJedecFlashForm(kMx) {}
Tv29c51004x::Tv29c51004x() : TJedecFlashForm(kV29c) {}
Tsst29xf1::Tsst29xf1() : TJedecFlashForm(kSst29xf) {}
TAt49fx::TAt49fx() : TJedecFlashForm(kAt49f) {}

// "tmp=" switches the 12 V VPP onto the socket pin it names for the erase
// and the write: only a lead that takes VID on every part of the row (chip
// pin 1 where it is RESET# or not connected) may take it; "era=" is the
// erase wait in seconds.
std::string TAt49fx::LineFault(int variant, const std::string &params) { return JedecKeyFault(kAt49f, variant, params); }

}  // namespace kiv
