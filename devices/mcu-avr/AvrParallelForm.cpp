// The AVR high-voltage parallel form skeleton (AvrParallelForm.h).
#include "devices/mcu-avr/AvrParallelForm.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

constexpr uint64_t kPlcc44Mask = 0x7FEFFDFFull | uint64_t{0x83FF} << 32;
// The AT90S8535-type chips on their 44-lead adapter (lead k on socket pin
// k - 2, leads 1 and 2 on 47 and 48): their PLCC44 has no NC lead (the
// DIP40's signals on leads 2-22, 25-35 and 36-43, a further VCC on leads 23
// and 44 and GND on 1 and 24: RESET on pin 8, GND on 10 and VCC on 42, as
// the set-up names them), so every pin of the adapter is checked.  As first
// written this adapter had no mask at all (no operation checked the socket,
// an empty one was erased "Erase OK"); then a mask of those three supply
// pins alone, which passed a chip with every signal lead off the socket or
// a chip seated wrongly on them.
constexpr uint64_t kPlcc44Mask8535 = ContactMask(0xFFFFFFFF, 0xC3FF);

bool Has(const std::string &s, const char *what) { return s.find(what) != std::string::npos; }

// A form's own text where it gives one, else the skeleton's.
std::string Say(const AvrText &t, const char *zh, const char *en) { return t.Given() ? T(t.zh, t.en) : T(zh, en); }

}  // namespace

const char *AvrParallelForm::En(const char *control, const char *skeleton) const {
  const auto it = spec_.englishCaptions.find(control);
  return it == spec_.englishCaptions.end() ? skeleton : it->second.c_str();
}

AvrParallelForm::AvrParallelForm(const std::string &formClass, AvrFormSpec spec)
    : DeviceForm(formClass), spec_(std::move(spec)) {
  SetCaption(spec_.caption);
  if (spec_.texts.connectionError.Given()) SetConnectionErrorText(Say(spec_.texts.connectionError, "", ""));
  table_ = spec_.table();
  SetAddressFormat("%04x");
  AddOperation("Read1", T("读程序", En("Read1", "Read")), [this] { ReadRom(); });
  AddOperation("Erase", T("擦 除", En("Erase", "Erase")), [this] { EraseClick(); });
  AddOperation("Blank", T("检查空片", En("Blank", "Blank")), [this] { BlankClick(); });
  AddOperation("Write", T(spec_.writeCaption.c_str(), En("Write", "Program")), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", En("Verify", "Verify")), [this] { VerifyClick(); });
  AddOperation("Secrity", T("加 密", En("Secrity", "Security")), [this] { SecrityClick(); });
  AddOperation("ReadFuse", T(spec_.readFuseCaption.c_str(), En("ReadFuse", spec_.readFuseCaptionEnglish.c_str())),
               [this] { ReadFuseClick(); });
  AddOperation("WtFuse", T("写Fuse", En("WtFuse", "Write Fuse")), [this] { WtFuseClick(); });
  const bool eeprom = spec_.eepromWrites != AvrWrites::None;
  if (eeprom) {
    AddOperation("RdData", T("读数据", En("RdData", "Read Data")), [this] { RdDataClick(); });
    AddOperation("WrData", T("写数据", En("WrData", "Write Data")), [this] { WrDataClick(); });
    DeclareDataOperations({"WrData"});
  }
  // The writes and the verify work on the hex window's buffer: without the
  // window the frame refuses them before they run.  (The verify compared
  // the chip with a buffer no window showed, a file closed or given up to
  // a fuse map or an SVF text, and could say "正确!".)
  DeclareDataOperations({"Write", "Verify"});
  if (!spec_.idButton.empty()) {
    AddOperation(spec_.idButton, T("读厂家ID", En(spec_.idButton.c_str(), "ID")), [this] { Button2Click(); });
    if (!spec_.signatureShown) SetVisible(spec_.idButton, false);
  }
  if (spec_.exitButton) AddExitButton(T("退 出", "Exit"));
  if (!spec_.typeBox.empty()) AddReadOnlyEdit(spec_.typeBox, T("型号", "Model"), "");
  SetTypeControl(spec_.typeBox);
  if (!spec_.addressBox.empty()) AddReadOnlyEdit(spec_.addressBox, T("地址", "Addr"), "");
  SetAddressControl(spec_.addressBox);
  AddReadOnlyEdit("Msg", T("提示信息", "Info"), "");
  AddProgressBar("RdBar");
  if (eeprom) AddLabel("Note", T("文件缓冲区nnnnh=数据(EEPROM)0000h", En("Note", "File Buffer nnnnh=Data(EEPROM)0000h")));
  // The speed choice: only the exact slow text changes anything.
  if (spec_.speedChoice)
    AddComboBox("Speed", "",
                IsEnglish() ? spec_.speedItemsEnglish : std::vector<std::string>{"快速写", "慢速写"},
                T("快速写", "Quick"));
  if (!spec_.verifyVolts.empty()) {
    std::vector<std::string> items;
    for (const auto &v : spec_.verifyVolts) items.push_back(T(v.zh, v.en));
    AddComboBox("VeriyVolt", "", items, items.front());
  }
  const bool calibrates = spec_.calibration != AvrCalibration::None;
  if (spec_.calibration == AvrCalibration::FirstByte) {
    AddOperation("RdCalibrate", T("读RC校准", "RC adJust"), [this] { RdCalibrateClick(); });
    AddEdit("Edit1", T("RC校准地址:", "RC adjust addr:"), "", "Label1");
  } else if (calibrates) {
    AddOperation("RdCalibrate", T("读RC校准", En("RdCalibrate", "Read RC")), [this] { RdCalibrateClick(); });
    AddEdit("Edit1", T("存放RC校准的地址:", En("Label1", "Addr of RC")), "", "Label1");
    const auto &items = IsEnglish() && !spec_.calibrationItemsEnglish.empty() ? spec_.calibrationItemsEnglish
                                                                               : spec_.calibrationItems;
    AddComboBox("ComboBox1", T("校准频率 ", En("Label2", "Freqency")), items, spec_.calibrationItems.front(), "Label2");
  }
  AddGroupBox("GroupBox2", T("组合操作", En("GroupBox2", "Run Item")));
  AutoSequence seq;
  seq.caption = T("自 动", spec_.autoButtonEnglish.c_str());
  // Every pass reads its own chip's calibration byte into the buffer before
  // the write, in both editions: the English ATtiny28 auto had no such step,
  // and a byte read from one chip (the button) was written onto every chip
  // after it.
  if (calibrates) {
    AddCheckBox("CheckBoxCalibrate", T("读RC校准", En("CheckBoxCalibrate", "ReadRC")), true, "GroupBox2");
    // A refused calibration address ends the pass: the blank check after
    // it would clear the error, and the chip would be programmed without its
    // calibration byte and counted good.
    seq.steps.push_back({"CheckBoxCalibrate", "RdCalibrate"});
  }
  AddCheckBox("CheckBoxErase", T("擦除", En("CheckBoxErase", "Erase")), true, "GroupBox2");
  AddCheckBox("CheckBoxBlank", T("检查空片", En("CheckBoxBlank", "Blank")), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", En("CheckBoxWrite", "Program")), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", En("CheckBoxVer", "Verify")), true, "GroupBox2");
  if (eeprom) AddCheckBox("CheckBoxrWrData", T("写数据", En("CheckBoxrWrData", "Write Data")), true, "GroupBox2");
  AddCheckBox("CheckBoxFuse", T("写Fuse", En("CheckBoxFuse", "Write Fuse")), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("加密", En("CheckBoxConfig", "Security")), true, "GroupBox2");
  // The erase is followed by no error test, the blank check after it
  // deciding, except where the erase reads back what it cleared
  // (wholeChipChecks): a failed erase ends the pass.
  std::vector<AutoSequence::Step> steps = {
      {"CheckBoxErase", "Erase", spec_.wholeChipChecks}, {"CheckBoxBlank", "Blank"}, {"CheckBoxWrite", "Write"},
      {"CheckBoxVer", "Verify"},    {"CheckBoxrWrData", "WrData"},   {"CheckBoxFuse", "WtFuse"},
      {"CheckBoxConfig", "Secrity"}};
  // The verify that compares the data EEPROM runs after the EEPROM step
  // (before it, every chip with EEPROM data in the buffer would fail).
  if (spec_.wholeChipChecks && eeprom) std::swap(steps[3], steps[4]);
  for (const auto &step : steps)
    if (eeprom || step.operation != "WrData") seq.steps.push_back(step);
  seq.refPin = [this] { return row_.GndPin; };
  seq.mask = [this] { return row_.ContactMask; };
  seq.repeatForMassProduction = spec_.autoOrder != AvrAutoOrder::Once;
  // The forms that wait after a chip program the first chip at once and
  // wait for the next one after each good chip; every good chip is counted
  // (one good chip was counted for a whole mass-production run, whatever
  // it had programmed).
  if (spec_.autoOrder == AvrAutoOrder::WaitAfterEachChip) seq.massWait = AutoSequence::MassWait::AfterEachChip;
  seq.doneText = Say(spec_.texts.autoDone, "正常结束", "Achieved!");
  SetAutoSequence(seq, "GroupBox2");
  switch (spec_.fuses) {
    case AvrFuseLayout::RcenSpi:
      AddGroupBox("GroupBox1", T(spec_.fuseGroup.c_str(), spec_.fuseGroupEnglish.c_str()));
      AddCheckBox("CheckBox1", T("内部震荡(RCEN)", "RCEN"), false, "GroupBox1");
      AddCheckBox("CheckBox2", T("在线装载(SPI)", "SPI"), false, "GroupBox1");
      break;
    case AvrFuseLayout::SixBits:
      AddGroupBox("GroupBox1", T("Fuse(打勾编程为0)", spec_.fuseGroupEnglish.c_str()));
      for (size_t k = 0; k < spec_.fuseCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 1), spec_.fuseCaptions[k], false, "GroupBox1");
      break;
    case AvrFuseLayout::LowHighLock:
    case AvrFuseLayout::OneByteLock:
      AddGroupBox("GroupBox1", T("配置Fuse(打勾编程为0)", En("GroupBox1", "Config Fuse(Cheoked=0)")));
      for (size_t k = 0; k < spec_.fuseCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 1), spec_.fuseCaptions[k], false, "GroupBox1");
      AddGroupBox("GroupBox3", T("加密Lock(打勾编程为0)", En("GroupBox3", spec_.lockBoxGroupEnglish.c_str())));
      for (size_t k = 0; k < spec_.lockCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 17), spec_.lockCaptions[k], false, "GroupBox3");
      return;
    case AvrFuseLayout::Grid32:
      AddConfigGrid();
      return;
    case AvrFuseLayout::LowHighExtLock:
      AddGroupBox("GroupBox1", T("配置Fuse(打勾编程为0)", En("GroupBox1", "Fuse(Checked=0)")));
      for (size_t k = 0; k < spec_.fuseCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 1), spec_.fuseCaptions[k], false, "GroupBox1");
      AddGroupBox("GroupBox3", T("加密Lock(打勾编程为0)", En("GroupBox3", "Lock")));
      for (size_t k = 0; k < spec_.lockCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 17), spec_.lockCaptions[k], false, "GroupBox3");
      AddGroupBox("GroupBox4", T("扩展配置Fuse(打勾编程为0)", En("GroupBox4", "Ext Fuse(Checked=0)")));
      for (size_t k = 0; k < spec_.extCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 25), spec_.extCaptions[k], false, "GroupBox4");
      for (const auto &b : spec_.tickedAtStart) SetChecked(b, true);
      for (const auto &b : spec_.disabledBoxes) SetEnabled(b, false);
      return;
  }
  AddRadioGroup("RadioGroup1", T("加密方式", spec_.lockGroupEnglish.c_str()),
                IsEnglish() ? spec_.lockItemsEnglish : spec_.lockItems, 0);
}

// Grid rows 24-27 (LB1, LB2, BLB01, BLB02) start programmed.
void AvrParallelForm::AddConfigGrid() {
  if (!IsEnglish()) {
    AddGrid("StringGrid1", "配置：", 2, 32, 1, 0, "Label1").onCellClick = [this](int c, int r) {
      ToggleBitCell("StringGrid1", c, r);
    };
    for (int r = 0; r < 32; ++r) {
      SetCell("StringGrid1", 0, r, spec_.gridNames[size_t(r)]);
      SetCell("StringGrid1", 1, r, r >= 24 && r <= 27 ? "0" : "1");
    }
    const std::string name = spec_.sideFileName;
    AddSideFile({".c48", SideFileMode::Text,
                 [this, name](std::string_view text) {
                   if (auto bits = ParseNamedBlock(text, name, 32, 1))
                     for (int r = 0; r < 32; ++r) SetCell("StringGrid1", 1, r, std::to_string((*bits)[size_t(r)]));
                 },
                 [this, name] {
                   std::vector<uint8_t> bits;
                   for (int r = 0; r < 32; ++r) bits.push_back(Cell("StringGrid1", 1, r) == "1" ? 1 : 0);
                   return NamedBlockText(name, bits);
                 },
               0, false});  // the block names its form
    return;
  }
  AddGroupBox("GroupBox1", "Config Fuse(Cheoked=0)");
  for (size_t k = 0; k < spec_.fuseCaptions.size(); ++k)
    AddCheckBox("CheckBox" + std::to_string(k + 1), spec_.fuseCaptions[k], false, "GroupBox1");
  AddGroupBox("GroupBox3", "Security Lock(Cheoked=0)");
  for (int k = 0; k < 6; ++k)
    AddCheckBox("CheckBox" + std::to_string(k + 17), spec_.gridNames[size_t(24 + k)], false, "GroupBox3");
  AddGroupBox("GroupBox4", "Ext Fuse(Cheoked=0)");
  for (size_t k = 0; k < spec_.extCaptions.size(); ++k)
    AddCheckBox("CheckBox" + std::to_string(k + 23), spec_.extCaptions[k], false, "GroupBox4");
}

uint32_t AvrParallelForm::ConfigBits() const {
  uint32_t v = 0;
  if (!IsEnglish()) {
    for (int r = 0; r < 32; ++r)
      if (Cell("StringGrid1", 1, r) == "1") v |= uint32_t{1} << r;
    return v;
  }
  v = BoxBits(1, 8) | uint32_t(BoxBits(9, 8)) << 8;
  v |= (0xE1u | uint32_t(BoxBits(23, 4)) << 1) << 16;
  v |= uint32_t(BoxBits(17, 6)) << 24;
  return v;
}

void AvrParallelForm::WriteConfigFuses() {
  const uint32_t bits = ConfigBits();
  for (int i = 0; i < 3; ++i) {
    if (!PowerUpChecked()) return;  // the extended fuse byte too: a 12 V write
    SetMessage("Fuse...");
    // The extended byte sets BS1 before BS2, waits 100 ms and takes BS2
    // back low.
    AvrFuseFrame frame;
    frame.bs1First = frame.pause = frame.bs2LowAfter = i == 2;
    Bus().WriteFuseByte(i, uint8_t(bits >> (8 * i)), frame);
    AvrBusDriver::PinsOff();
  }
  if (!PowerUp()) return;
  Bus().ReadFuseBytes({0, 1, 3, 2});
  AvrBusDriver::PinsOff();
  std::vector<FuseCheck> checks;
  for (int i = 0; i < 3; ++i) {
    uint8_t used = 0;
    for (int k = 0; k < 8; ++k)
      if (AvrUsedFuseName(spec_.gridNames[size_t(8 * i + k)])) used |= uint8_t(1u << k);
    checks.push_back({i == 2 ? 3 : i, uint8_t(bits >> (8 * i)), used});
  }
  if (FusesReadBack(checks, [](const AvrBusDriver &b) { b.ReadFuseBytes({0, 1, 3, 2}); })) SetMessage("OK!");
}

// The fuse and the lock write are kept side by side (AvrKeptWrites): as
// first written the lock write, the auto's last step, replaced the fuse
// bytes kept before it, and a verify after the auto passed a chip whose
// fuses differed from what the form had written.
bool AvrParallelForm::FusesReadBack(const std::vector<FuseCheck> &checks, FuseRead reread, bool lock) {
  const std::string failure = AvrFusesReadBack(checks);
  if (!failure.empty()) {
    Fail(failure);
    return false;
  }
  // The bytes as written, kept for the verify with the read that gives them.
  AvrKeptWrites<KeptRead>::Write w{lock, {std::move(reread), {}}, {}};
  for (const FuseCheck &c : checks) {
    w.words.push_back({c.written, ReplyBuffer[c.reply], c.used});
    w.read.replies.push_back(c.reply);
  }
  kept_.Keep(*this, std::move(w));
  return true;
}

bool AvrParallelForm::WrittenFusesHeld() {
  return WrittenWordsHeld(
      [this](std::vector<WrittenWord> &words) {
        size_t at = 0;
        for (const auto &w : kept_.Writes()) {
          if (!PowerUp()) return false;
          w.read.reread(Bus());
          AvrBusDriver::PinsOff();
          ReadReply64(ReplyBuffer);
          for (size_t i = 0; i < w.read.replies.size() && at < words.size(); ++i)
            words[at++].read = ReplyBuffer[w.read.replies[i]];
        }
        return true;
      },
      Say(spec_.texts.verifyFail, "校对出错！", "Error！"));
}

void AvrParallelForm::ReadConfigFuses() {
  if (!PowerUp()) return;
  Bus().ReadFuseBytes({0, 1, 3, 2});
  AvrBusDriver::PinsOff();
  ReadReply64(ReplyBuffer);
  SetMessage(Format("Fuse low=%02x,Fuse Hi=%02x,Lock=%02x,Ext Fuse=%02x", ReplyBuffer[0], ReplyBuffer[1],
                    ReplyBuffer[2], ReplyBuffer[3]));
}

// The three fuse bytes in one power cycle, 100 ms after the low and the
// high byte; extended bits 3-7 are sent as 0.
void AvrParallelForm::WriteFuses3() {
  const uint8_t low = BoxBits(1, 8), high = BoxBits(9, 8), ext = BoxBits(25, 3);
  if (!PowerUpChecked()) return;
  const AvrBusDriver bus = Bus();
  if (spec_.fusePauseFirst) PutCommand1(CmdWait100ms);
  // The bus is the programmer's since the entry; OE, raised for the low
  // and the high byte, stays high for the extended one; BS1 goes back low
  // after the high byte.  WR is high from the entry on and falls only for
  // its pulses: the ATtiny2313 datasheet's fuse sequence (load command, load
  // data, BS1/BS2, a negative WR pulse, RDY/BSY) has no other WR step, and
  // the WR-high writes the ATtiny2313 form once sent before the first byte
  // and before the low byte's pulse drove WR to the level it already had.
  // They are left out.
  bus.WriteFuseByte(0, low, {.turnBus = false, .pause = true});
  bus.WriteFuseByte(1, high, {.turnBus = false, .bs1LowAfter = true, .pause = true});
  bus.WriteFuseByte(2, ext, {.turnBus = false, .oeHigh = false});
  bus.ReadFuseBytes({0, 1, 2});
  AvrBusDriver::PinsOff();
  if (FusesReadBack({{0, low, UsedBoxBits(1, 8)}, {1, high, UsedBoxBits(9, 8)}, {2, ext, UsedBoxBits(25, 3)}},
                    [](const AvrBusDriver &b) { b.ReadFuseBytes({0, 1, 2}); }))
    SetMessage("Fuse OK!");
}

// The extended boxes are not set from the chip: its value shows in the text.
void AvrParallelForm::ReadFuses4() {
  if (!PowerUp()) return;
  const AvrBusDriver bus = Bus();
  bus.ReadFuseBytes({0, 1, 2, 3});
  AvrBusDriver::PinsOff();
  ReadReply64(ReplyBuffer);
  const uint8_t low = ReplyBuffer[0], high = ReplyBuffer[1], ext = ReplyBuffer[2], lock = ReplyBuffer[3];
  SetMessage(Format("Fuse low=%02x,Fuse Hi=%02x,Fuse Ext=%02x,Lock=%02x", low, high, ext, lock));
  SetBoxBits(1, 8, low);
  SetBoxBits(9, 8, high);
  SetBoxBits(17, 8, lock);
}

// The pins the 44-lead adapters put the AT90S8515- and AT90S8535-type chips on.
void AvrParallelForm::ShowAdapterPicture(bool plcc, bool t8515) {
  PlacementView v = AdapterPlacement(Ep3->Model, plcc ? "PLCC44" : "QFP44", 44);
  ShowPlacementPicture(plcc ? "p44.bmp" : "qfp44.bmp",
                       v.Row(42, t8515 ? 20 : 10, 8, t8515 ? kPlcc44Mask : kPlcc44Mask8535));
}

bool AvrParallelForm::ApplyPackage() {
  if (spec_.packageProblem && !spec_.packageProblem(DeviceVariant, GetParam("pkg=")).empty()) {
    Fail(Format(T("封装参数错误: pkg=%d", "No such package: pkg=%d"), GetParam("pkg=")));
    return false;
  }
  bool p44 = Has(DeviceTitle, "*P44"), q44 = Has(DeviceTitle, "*Q44");
  AvrPackageRule rule = spec_.package;
  if (rule == AvrPackageRule::ByPkgParam) {
    const bool t8515 = GetParam("pkg=") != 50;
    if (p44) ShowAdapterPicture(true, t8515);
    if (q44) ShowAdapterPicture(false, t8515);
    switch (GetParam("pkg=")) {
      case 0:
      case 40: LoadBitstream("at90s8515dip40.bit"); return true;
      case 28: LoadBitstream("atmega8dip28.bit"); return true;
      case 41: p44 = q44 = false; rule = AvrPackageRule::Title8535; break;
      case 44: p44 = true; rule = AvrPackageRule::Title8515; break;
      case 50: p44 = true; rule = AvrPackageRule::Title8535; break;
      default: return true;
    }
  }
  switch (rule) {
    case AvrPackageRule::Fixed:
      if (!spec_.bitstream.empty()) LoadBitstream(spec_.bitstream.c_str());  // model 310 has none
      return true;
    case AvrPackageRule::ByPkgParam:
      return true;
    case AvrPackageRule::Pkg28:
      if (GetParam("pkg=") != 28) {
        Fail(Format(T("封装参数错误: pkg=%d", "No such package: pkg=%d"), GetParam("pkg=")));
        return false;
      }
      LoadBitstream("atmega8dip28.bit");
      return true;
    case AvrPackageRule::ByRowGnd:
      if (row_.GndPin == 20) {
        LoadBitstream("at90s8515dip40.bit");
      } else if (row_.GndPin == 14) {
        LoadBitstream("atmega8dip28.bit");
      } else {
        LoadBitstream("at90s8535dip40.bit");
        ShowSocketPlacement(1, 40, 0, 1);
      }
      return true;
    case AvrPackageRule::Title8515:
    case AvrPackageRule::Title8535: {
      const bool t8515 = spec_.package == AvrPackageRule::Title8515;
      if (p44 || q44) {
        // The adapter's VCC lands on socket pin 42: only the 48-pin models
        // have it.  Elsewhere the title is refused at set-up (the entry put
        // the 12 V on RESET of a chip whose VCC pin the socket lacks).
        if (Ep3->Model != 4580 && Ep3->Model != 4590) {
          Fail(T("此编程器不支持PLCC44适配器!", "This programmer has no socket for the PLCC44 adapter!"));
          return false;
        }
        // The Chinese AT90S8535 form shows no picture of the adapter.
        if (spec_.package != AvrPackageRule::ByPkgParam && (t8515 || IsEnglish())) ShowAdapterPicture(p44, t8515);
        LoadBitstream(t8515 ? "at90s8515plcc44.bit" : "at90s8535plcc44.bit");
        row_.VppPin = 8;
        row_.VccPin = 42;
        row_.GndPin = t8515 ? 20 : 10;
        row_.ContactMask = t8515 ? kPlcc44Mask : kPlcc44Mask8535;
      } else if (t8515) {
        LoadBitstream("at90s8515dip40.bit");
        row_.VppPin = 9;
        row_.VccPin = 40;
        row_.GndPin = 20;
        row_.ContactMask = kDip40Mask;
      } else {
        // The DIP40 turned in the socket: the English edition shows its
        // picture, the Chinese one draws the socket.
        if (IsEnglish())
          ShowPlacementPicture("at90s8535dip48.bmp", DipPlacement(Ep3->Model, 40, 21).Row(30, 31, 29, kDip40Mask));
        else
          ShowSocketPlacement(1, 40, 0, 1);
        LoadBitstream("at90s8535dip40.bit");
        row_.VppPin = 29;
        row_.VccPin = 30;
        row_.GndPin = 31;
        row_.ContactMask = kDip40Mask;
      }
      return true;
    }
  }
  return false;
}

void AvrParallelForm::SetupDevice() {
  Ep3->ResetPins();
  table_ = spec_.table();
  ready_ = false;
  // Row 0 and variants past the table name no chip: refused, where row 0
  // ("Exit", flash size 0) read, blank-checked and verified nothing and
  // reported success, and a write programmed the buffer's first word into
  // whatever sat in the socket.  So is a row whose chip the form's pins do
  // not seat (the ATmega163 row of the ATmega161 and ATmega162 forms, as
  // first written driven on the AT90S8515 leads: the 12 V on a lead of the
  // turned DIP40 that takes none, and an ID of ff,ff,ff shown as read).
  if (DeviceVariant < 1 || DeviceVariant >= int(table_.size()) ||
      (spec_.seatsRow && !spec_.seatsRow(DeviceVariant))) {
    Fail(Format(T("型号错误: %d", "No such device: %d"), DeviceVariant));
    refusal_ = Message();
    return;
  }
  row_ = table_[size_t(DeviceVariant)];
  if (!ApplyPackage()) {
    refusal_ = Message();
    return;
  }
  eepromBase_ = row_.FlashLast + 1;
  if (HasControl("Note"))
    SetText("Note", Format(T("文件缓冲区%xh=数据(EEPROM)0000h", spec_.noteEnglish.c_str()), eepromBase_));
  SetTypeText(SelectedDeviceName);
  if (spec_.calibration != AvrCalibration::None) SetText("Edit1", Format("%04x", row_.FlashLast));
  if (spec_.extCaptionsByRow) {
    const auto captions = spec_.extCaptionsByRow(row_);
    for (size_t k = 0; k < captions.size(); ++k) SetCaptionOf("CheckBox" + std::to_string(k + 25), captions[k]);
  }
  if (spec_.fuseHighCaptions) {
    const auto captions = spec_.fuseHighCaptions(DeviceVariant);
    for (size_t k = 0; k < captions.size(); ++k) SetCaptionOf("CheckBox" + std::to_string(k + 9), captions[k]);
  }
  if (spec_.connectionText) ShowConnectionText();
  Shell().FileNew();
  // The buffer ends at the last EEPROM byte (one byte before it, as first
  // written, left that byte out of the window and of every save); the
  // EEPROM image behind the flash goes into the hex saves.
  if (spec_.eepromWrites == AvrWrites::None) {
    Shell().SetEndAddress(uint32_t(row_.FlashLast));
    DeclareAreas({area::Code(0, uint32_t(row_.FlashLast + 1))});
    DeclareEepromFile(AvrEepromFile(row_, false));
  } else {
    Shell().SetEndAddress(uint32_t(row_.FlashLast + 1 + row_.EepromLast));
    DeclareAreas({area::Code(0, uint32_t(row_.FlashLast + 1)),
                  area::DataEeprom(uint32_t(eepromBase_), uint32_t(row_.EepromLast + 1))});
    DeclareEepromFile(AvrEepromFile(row_));
  }
  Shell().UpdateView();
  BringToFront();
  SetProgressMax(row_.FlashLast);
  if (spec_.afterShow) spec_.afterShow(row_);
  Ep3->SelectGndPin(row_.GndPin);
  SetVcc(spec_.setupVccMv);
  SetVpp(12000);
  ready_ = true;
}

// The write waits are slow only with the exact slow text; the page waits
// are fast only with the exact fast text (a blank box writes slowly).
AvrBusDriver AvrParallelForm::Bus() const {
  AvrBusDriver bus(row_, spec_.profile);
  const bool box = HasControl("Speed");
  const std::string speed = box ? Text("Speed") : "";
  bus.SetSlow(box ? speed == T("慢速写", "Slow") : spec_.slowWritesWithoutSpeed);
  bus.SetPagesSlow(speed != T("快速写", "Quick"));
  return bus;
}

// After a refused set-up every operation fails with the refusal's text (as
// first written it returned quietly, and each button and the auto ended in
// success, the auto counting a chip nothing was done to).
bool AvrParallelForm::PowerUp() {
  if (!ready_) {
    Fail(refusal_);
    return false;
  }
  if (!ContactOk(row_.GndPin, row_.ContactMask)) return false;
  if (Bus().EnterProgramming(spec_.entry) != AvrPowerUp::Ok) {
    // The entry has switched the supplies off.
    Refuse(Say(spec_.texts.misplaced, "没有正确安放器件！", "Error of device placed!"));
    return false;
  }
  return true;
}

bool AvrParallelForm::PowerUpChecked() { return PowerUp() && PowerOk(); }

void AvrParallelForm::ShowRowProgress(int v) {
  SetProgressMax(row_.FlashLast);
  ShowAddress(v);
  ShowProgress(v);
}

uint8_t AvrParallelForm::FuseByte() const {
  uint8_t v = 0;
  switch (spec_.fuses) {
    case AvrFuseLayout::RcenSpi:
      if (!Checked("CheckBox1")) v |= 0x01;
      if (!Checked("CheckBox2")) v |= 0x20;
      break;
    // A bit for each box the form shows (five on the ATtiny forms, whose bits
    // 5-7 go out as the form's fixed bits), not six.
    case AvrFuseLayout::SixBits: v = BoxBits(1, int(spec_.fuseCaptions.size())) | spec_.fuseFixedBits; break;
    case AvrFuseLayout::LowHighLock:
    case AvrFuseLayout::OneByteLock: v = BoxBits(1, 8); break;
    case AvrFuseLayout::Grid32: v = uint8_t(ConfigBits()); break;
    case AvrFuseLayout::LowHighExtLock: v = BoxBits(1, 8); break;
  }
  return v;
}

uint8_t AvrParallelForm::LockByte() const {
  const int item = ItemIndex("RadioGroup1");
  return item >= 0 && item < int(spec_.lockBytes.size()) ? spec_.lockBytes[size_t(item)] : spec_.lockBytes.front();
}

// Reads come back many replies per IN transfer: the word reads of up to
// kBatchBlocks blocks are queued, each block with its reply request, within
// the command queue, and read at once (AvrBus.h).
bool AvrParallelForm::FlashBlocks(int block, const std::function<bool(int, const uint8_t *)> &each) {
  const AvrBusDriver bus = Bus();
  bus.TurnBus(true);
  FlushCommands();
  for (int a = 0; a < row_.FlashLast;) {
    const int first = a;
    int n = 0;
    for (; a < row_.FlashLast && n < kBatchBlocks && CommandLength < kBatchQueue; a += block, ++n) {
      for (int w = a; w < a + block; w += 2) bus.ReadFlashWord(w);
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int k = 0; k < n; ++k) {
      ShowRowProgress(first + k * block);
      if (!each(first + k * block, ReplyBuffer + 64 * k)) return false;
    }
  }
  return true;
}

// Every EEPROM byte, the last one included (as first written the read
// stopped before a last block of one byte).
bool AvrParallelForm::EepromBlocks(const std::function<bool(int, const uint8_t *, int)> &each) {
  return EepromBlocks(row_.EepromLast, each);
}

bool AvrParallelForm::EepromBlocks(int last, const std::function<bool(int, const uint8_t *, int)> &each) {
  const AvrBusDriver bus = Bus();
  bus.TurnBus(true);
  FlushCommands();
  for (int a = 0; a <= last;) {
    const int first = a;
    int blocks = 0;
    for (; a <= last && blocks < kBatchBlocks && CommandLength < kBatchQueue; a += 64, ++blocks) {
      const int n = std::min(64, last + 1 - a);
      for (int i = a; i < a + n; ++i) bus.ReadEepromByte(i);
      QueueReply64();
    }
    ReadReplies(ReplyBuffer);
    for (int k = 0; k < blocks; ++k) {
      const int at = first + 64 * k;
      ShowRowProgress(at);
      if (!each(at, ReplyBuffer + 64 * k, std::min(64, last + 1 - at))) return false;
    }
  }
  return true;
}

bool AvrParallelForm::EepromMatches() {
  return EepromBlocks([this](int at, const uint8_t *r, int n) {
    if (std::equal(r, r + n, DataBuffer + eepromBase_ + at)) return true;
    SetMessage(Say(spec_.texts.verifyFail, "校对出错！", "Error！"));
    ErrorFlag = 1;
    return false;
  });
}

// As first written the blank check read the flash alone: a chip with data
// in its EEPROM, or locked (its flash then reads as a pattern the part
// chooses, or FFh), passed as blank, and the auto without the erase
// programmed it and counted it.
bool AvrParallelForm::RestBlank(const std::string &fail) {
  if (!spec_.wholeChipChecks) return true;
  const auto notBlank = [this, &fail] {
    SetMessage(fail);
    ErrorFlag = 1;
    return false;
  };
  // A part with EESAVE keeps its data EEPROM through the erase while the
  // fuse is programmed: the fuse byte is read first, and the EEPROM is
  // claimed blank only where the erase clears it.  (The ATmega and ATtiny2313
  // forms first checked the flash alone, and passed a chip whose EEPROM held
  // data the erase had cleared on a good part, or whose lock bits were
  // programmed.)
  bool eepromKept = false;
  if (spec_.eesaveMask != 0) {
    Bus().ReadFuseBytes({spec_.eesaveFuse});
    ReadReply64(ReplyBuffer);
    eepromKept = (ReplyBuffer[0] & spec_.eesaveMask) == 0;
  }
  // The ATtiny26 parallel form writes no EEPROM, but its part's erase
  // clears one: the blank check reads it as well.
  const int eepromLast = spec_.eepromWrites != AvrWrites::None ? row_.EepromLast : spec_.erasedOnlyEepromLast;
  if (!eepromKept && eepromLast >= 0 &&
      !EepromBlocks(eepromLast, [](int, const uint8_t *r, int n) {
        return std::all_of(r, r + n, [](uint8_t b) { return b == 0xFF; });
      }))
    return notBlank();
  // The lock bits as the lock write reads them back (SecrityClick).
  uint8_t erased = spec_.lockBits;
  if (spec_.fuses == AvrFuseLayout::RcenSpi) {
    Bus().ReadFuseLock();
    erased = uint8_t((spec_.lockBits & 0x02 ? 0x80 : 0) | (spec_.lockBits & 0x04 ? 0x40 : 0));
  } else {
    Bus().ReadFuseBytes({3});
  }
  ReadReply64(ReplyBuffer);
  return (ReplyBuffer[0] & erased) == erased ? true : notBlank();
}

bool AvrParallelForm::ReadsErased(const std::string &fail) {
  return FlashBlocks(64, [this, &fail](int, const uint8_t *r) {
    if (std::all_of(r, r + 64, [](uint8_t b) { return b == 0xFF; })) return true;
    SetMessage(fail);
    ErrorFlag = 1;
    return false;
  }) && RestBlank(fail);
}

void AvrParallelForm::ReadRom() {
  SetMessage(T(spec_.readStart.zh, spec_.readStart.en));
  if (!PowerUpChecked()) return;
  FlashBlocks(64, [this](int a, const uint8_t *r) {
    std::memcpy(DataBuffer + a, r, 64);
    NoteRead(uint32_t(a + 63));
    return true;
  });
  ShowRowProgress(row_.FlashLast);
  // Both pins off after every read and blank check, passed or failed: VCC
  // alone off would leave the 12 V on RESET of an unpowered chip, the VPP
  // pin alone the supply on a chip the user takes out.
  AvrBusDriver::PinsOff();
  if (spec_.readFusesAfterRead) ReadFuseClick();
  SetMessage(Say(spec_.texts.readDone, "OK", "OK"));
  Shell().UpdateView();
  BringToFront();
}

// A failed power-up or supply check ends the erase: the 12 V is not put
// back on RESET after a failed contact check, and the message line says
// "OK" (or "Erase OK") only after the erase ran (the AT90S2333 and the
// pin-level forms said "OK", "OK!" or "终止" whatever their erase had met,
// the others went on to the erase command after a failed power-up).
void AvrParallelForm::EraseClick() {
  const bool startFirst = spec_.texts.eraseStart.Given();
  if (startFirst) SetMessage(Say(spec_.texts.eraseStart, "", ""));
  if (!PowerUp()) return;
  Ep3->SelectVppPin(row_.VppPin);
  if (!PowerOk()) return;
  if (!startFirst) SetMessage(T("擦除...", "Erase..."));
  if (spec_.eraseReadsSignature) {
    const AvrBusDriver bus = Bus();
    bus.TurnBus(false);
    bus.LineHigh(kLineOe);
    for (int i = 0; i < 3; ++i) bus.ReadSignatureByte(i);
    ReadReply64(ReplyBuffer);
    // OE goes high before the bus turns back to the programmer, so that the
    // chip and the programmer never drive it together; for the same reason
    // OE is not pulled low again after the erase command.
    bus.LineHigh(kLineOe);
  }
  Bus().ChipErase();
  // The chip erase clears the lock bits (and leaves the fuses): the lock
  // write kept for the verify is no longer on the chip, and a verify after
  // an erase and a write would fail a good chip over it.
  kept_.Forget(*this, true);
  // The forms that check the whole chip read back what the erase cleared,
  // in its own session, as their blank check reads it: as first written the
  // erase said "OK" whatever the chip had taken, and an auto without the
  // blank check programmed over it and counted it.
  if (spec_.wholeChipChecks && !ReadsErased(T("擦除失败!", "Erase error!"))) {
    AvrBusDriver::PinsOff();
    return;
  }
  AvrBusDriver::PinsOff();
  const char *done = spec_.profile.eraseWait10ms ? "OK" : "Erase OK";
  SetMessage(Say(spec_.texts.eraseDone, done, done));
}

void AvrParallelForm::BlankClick() {
  if (spec_.texts.blankStart.Given()) SetMessage(Say(spec_.texts.blankStart, "", ""));
  if (!PowerUpChecked()) return;
  if (!spec_.texts.blankStart.Given()) SetMessage(Say(spec_.texts.blankChecking, "检查...", "Blank..."));
  // A block that is not blank leaves the bar where the loop put it, at
  // that block, unless the form shows it at the end.
  const bool blank = ReadsErased(Say(spec_.texts.blankFail, "器件不空!", "Blank error!"));
  AvrBusDriver::PinsOff();
  if (!blank) {
    if (spec_.blankFailBarAtEnd) ShowRowProgress(row_.FlashLast);
    return;
  }
  ErrorFlag = 0;
  SetMessage(Say(spec_.texts.blankOk, "OK!", "OK!"));
  ShowRowProgress(row_.FlashLast);
}

// The verify runs at the VCC its box names; VCC is back at 5 V after it.
void AvrParallelForm::VerifyClick() {
  if (spec_.verifyStartText) SetMessage(Say(spec_.texts.verifyStart, "校对...", "Verify..."));
  if (!PowerUpChecked()) return;
  int verifyMv = 5000;
  if (HasControl("VeriyVolt")) {
    const std::string v = Text("VeriyVolt");
    for (const auto &item : spec_.verifyVolts)
      if (v == T(item.zh, item.en)) verifyMv = item.mv;
    SetVcc(verifyMv);
  }
  const bool same = FlashMatches() && (!spec_.wholeChipChecks || spec_.eepromWrites == AvrWrites::None || EepromMatches());
  AvrBusDriver::PinsOff();
  // The verify runs at the chosen supply; VCC then goes back to 5 V, where a
  // verify at 2.5 V would otherwise leave the next erase or write running
  // outside the 4.5 to 5.5 V that parallel programming needs.
  if (verifyMv != 5000) SetVcc(5000);
  if (!same) return;
  // The fuse (or lock) bytes the form's last fuse or lock write put on this
  // chip, read again: the code alone passed a chip whose fuses another
  // write (or another chip) holds.
  if (!WrittenFusesHeld()) return;
  SetMessage(Say(spec_.texts.verifyOk, "正确!", spec_.verifyOkEnglish.c_str()));
  ErrorFlag = 0;
  ShowRowProgress(row_.FlashLast);
}

void AvrParallelForm::WriteClick() {
  // A refused write is a failure (ErrorFlag), so that an auto run ends here
  // and does not go on to verify the buffer against a chip nothing was
  // written to. Every form and edition refuses, the English ATmega48 and
  // ATtiny2313 forms too, which as first written made no test: their auto
  // verified an erased chip against an FFh buffer and counted it.
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(T(spec_.writeStart.zh, spec_.writeStart.en));
  if (!PowerUpChecked()) return;
  if (row_.FlashPage > 0) {
    PageWriteFlash();
  } else {
    const AvrBusDriver bus = Bus();
    for (int a = 0; a <= row_.FlashLast; a += 2) {
      bus.WriteFlashWord(a, DataBuffer[a] | DataBuffer[a + 1] << 8);
      if (a % 256 == 0) {
        ShowRowProgress(a);
        FlushCommands();
      }
    }
  }
  FlushCommands();
  ShowRowProgress(row_.FlashLast);
  // The flash read back in the same session: a chip whose lock bit 1 is
  // programmed takes no write, and the write ended "OK" and the write-only
  // auto counted it.
  const bool taken = FlashMatches();
  AvrBusDriver::PinsOff();
  if (taken) SetMessage(row_.FlashPage > 0 ? std::string("OK") : Say(spec_.texts.writeDone, "OK", "OK"));
}

bool AvrParallelForm::FlashMatches() {
  return FlashBlocks(32, [this](int a, const uint8_t *r) {
    if (std::equal(r, r + 32, DataBuffer + a)) return true;
    SetMessage(Say(spec_.texts.verifyFail, "校对出错！", "Error！"));
    ErrorFlag = 1;
    ShowRowProgress(a);
    return false;
  });
}

void AvrParallelForm::RdDataClick() {
  SetMessage(Say(spec_.texts.eepromReadStart, "读EEPROM...", "Read EEPROM..."));
  if (!PowerUpChecked()) return;
  EepromBlocks([this](int at, const uint8_t *r, int n) {
    std::memcpy(DataBuffer + eepromBase_ + at, r, size_t(n));
    NoteRead(uint32_t(eepromBase_ + at + n - 1));
    return true;
  });
  ShowRowProgress(row_.EepromLast);
  ShowProgress(row_.FlashLast);
  AvrBusDriver::PinsOff();
  SetMessage("OK");
  Shell().SetViewStart(uint32_t(eepromBase_));
  Shell().UpdateView();
  BringToFront();
}

// Without a buffer window the EEPROM write is refused as the flash write
// is, in both editions: it would write a buffer nobody loaded or saw.
void AvrParallelForm::WrDataClick() {
  if (!HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  SetMessage(Say(spec_.texts.eepromWriteStart, "写EEPROM...", "Write EEPROM..."));
  if (!PowerUpChecked()) return;
  if (spec_.eepromWrites == AvrWrites::Pages && row_.EepromPage > 0) {
    PageWriteEeprom();
  } else {
    const AvrBusDriver bus = Bus();
    for (int i = 0; i <= row_.EepromLast; ++i) {
      bus.WriteEepromByte(i, DataBuffer[eepromBase_ + i]);
      if (i % 256 == 0) {
        ShowRowProgress(i);
        FlushCommands();
      }
    }
  }
  FlushCommands();
  // The bytes read back in the write's session where the form checks the
  // whole chip: as first written a byte the part did not take (a cell
  // worn out, a write under the lock bits) ended "OK" and the auto counted
  // the chip.
  if (spec_.wholeChipChecks && !EepromMatches()) {
    AvrBusDriver::PinsOff();
    return;
  }
  ShowRowProgress(row_.EepromLast);
  ShowProgress(row_.FlashLast);
  SetMessage("OK");
  AvrBusDriver::PinsOff();
}

void AvrParallelForm::WtFuseClick() {
  if (spec_.fuses == AvrFuseLayout::LowHighExtLock) {
    WriteFuses3();
    return;
  }
  if (spec_.fuses == AvrFuseLayout::Grid32) {
    WriteConfigFuses();
    return;
  }
  if (spec_.fuses == AvrFuseLayout::LowHighLock) {
    const uint8_t low = BoxBits(1, 8), high = BoxBits(9, 8);
    if (spec_.fuseCyclePerByte) {
      for (int i = 0; i < 2; ++i) {
        if (!PowerUpChecked()) return;
        SetMessage("Fuse...");
        Bus().WriteFuseByte(i, i == 0 ? low : high);
        AvrBusDriver::PinsOff();
      }
      if (!PowerUp()) return;
    } else {
      if (!PowerUpChecked()) return;
      Bus().WriteFuseLowHigh(low, high);
    }
    Bus().ReadFuseBytes({0, 1, 3});
    AvrBusDriver::PinsOff();
    if (FusesReadBack({{0, low, UsedBoxBits(1, 8)}, {1, high, UsedBoxBits(9, 8)}},
                      [](const AvrBusDriver &b) { b.ReadFuseBytes({0, 1, 3}); }))
      SetMessage(spec_.fuseDone);
    return;
  }
  const uint8_t fuses = FuseByte();
  const bool ownText = spec_.texts.fuseStart.Given();
  if (ownText) SetMessage(Say(spec_.texts.fuseStart, "", ""));
  if (!PowerUpChecked()) return;
  if (!ownText) SetMessage("Fuse...");
  // The ATmega161 sets BS1 and BS2 after the data load, as its page
  // siblings do; the AT90S and ATtiny parts set BS1 before the command.
  if (spec_.fuses == AvrFuseLayout::OneByteLock)
    Bus().WriteFuseByte(0, fuses);
  else
    Bus().WriteFuses(fuses);
  // The one-byte page part (ATmega161) reads its fuse byte back, and so do
  // the SPIEN/FSTRT forms (bits 5 and 0 of the fuse and lock read): an
  // AT90S4414/8515 in lock mode 2 or 3 holds its fuses in parallel mode.
  if (spec_.fuses == AvrFuseLayout::OneByteLock) {
    Bus().ReadFuseLockPair();
    AvrBusDriver::PinsOff();
    if (FusesReadBack({{0, fuses, UsedBoxBits(1, 8)}}, [](const AvrBusDriver &b) { b.ReadFuseLockPair(); }) &&
        !ownText)
      SetMessage("OK!");
    return;
  }
  if (spec_.fuses == AvrFuseLayout::RcenSpi) {
    Bus().ReadFuseLock();
    AvrBusDriver::PinsOff();
    if (FusesReadBack({{0, fuses, 0x21}}, [](const AvrBusDriver &b) { b.ReadFuseLock(); }) && !ownText)
      SetMessage("OK!");
    return;
  }
  if (spec_.fuses == AvrFuseLayout::SixBits) {
    // The fuse bits read back (command 04H, BS1 and BS2 low): a part whose
    // lock bit 1 is programmed takes the write and changes nothing, which
    // ended "OK!" with the fuses as they were.
    Bus().ReadFuseBytes({0});
    AvrBusDriver::PinsOff();
    // The fixed bits are compared as the shown ones: they are fuse bits of
    // the part (the ATtiny26's SUT1, CKOPT and PLLCK), which as first
    // written went unread, so that a chip holding another clock source
    // passed the write and the verify.
    const int shown = int(spec_.fuseCaptions.size());
    const uint8_t used = UsedBoxBits(1, shown) | spec_.fuseFixedBits;
    if (FusesReadBack({{0, fuses, used}}, [](const AvrBusDriver &b) { b.ReadFuseBytes({0}); }) &&
        !ownText)
      SetMessage("OK!");
    return;
  }
  if (!ownText) SetMessage("OK!");
  AvrBusDriver::PinsOff();
}

void AvrParallelForm::ReadFuseClick() {
  if (spec_.fuses == AvrFuseLayout::LowHighExtLock) {
    ReadFuses4();
    return;
  }
  if (spec_.fuses == AvrFuseLayout::Grid32) {
    ReadConfigFuses();
    return;
  }
  if (spec_.fuses == AvrFuseLayout::LowHighLock) {
    if (!PowerUp()) return;
    Bus().ReadFuseBytes({0, 1, 3});
    AvrBusDriver::PinsOff();
    ReadReply64(ReplyBuffer);
    const uint8_t low = ReplyBuffer[0], high = ReplyBuffer[1], lock = ReplyBuffer[2];
    SetMessage(Format(spec_.fuseReadFormat.c_str(), low, high, lock));
    SetBoxBits(1, 8, low);
    SetBoxBits(9, 8, high);
    SetBoxBits(17, int(spec_.lockCaptions.size()), lock);
    return;
  }
  if (spec_.fuses == AvrFuseLayout::OneByteLock) {
    if (!PowerUp()) return;
    Bus().ReadFuseLockPair();
    AvrBusDriver::PinsOff();
    ReadReply64(ReplyBuffer);
    const uint8_t fuse = ReplyBuffer[0], lock = ReplyBuffer[1];
    SetMessage(Format("Fuse=%02x,Lock=%02x", fuse, lock));
    SetBoxBits(1, 8, fuse);
    SetBoxBits(17, 6, lock);
    return;
  }
  // A failed power-up ends the read with its own message: no value is
  // shown and the boxes stay (as first written, "Fuse=01" and boxes set from
  // 01h, which a fuse write then put into the chip).  Both pins go off after
  // the read, where VCC stayed on a chip the user may take out.
  if (!PowerUp()) return;
  Bus().ReadFuseLock();
  AvrBusDriver::PinsOff();
  ReadReply64(ReplyBuffer);
  const uint8_t v = ReplyBuffer[0];
  if (spec_.fuses == AvrFuseLayout::RcenSpi)
    SetItemIndex("RadioGroup1", spec_.lockRead == AvrLockRead::Bits76 ? v >> 6 : (v & 0xC0) == 0 ? 0 : 1);
  SetMessage(Format(spec_.fuseReadFormat1.c_str(), v));
  switch (spec_.fuses) {
    case AvrFuseLayout::RcenSpi:
      SetChecked("CheckBox1", (v & 0x01) == 0);
      SetChecked("CheckBox2", (v & 0x20) == 0);
      break;
    case AvrFuseLayout::SixBits: SetBoxBits(1, int(spec_.fuseCaptions.size()), v); break;
    case AvrFuseLayout::LowHighLock:
    case AvrFuseLayout::OneByteLock: SetBoxBits(1, 8, v); break;
    case AvrFuseLayout::Grid32:
    case AvrFuseLayout::LowHighExtLock: break;
  }
}

void AvrParallelForm::SecrityClick() {
  // The refusal is a failure: as first written the auto, whose last step
  // this is, ended "正常结束" and counted a chip left unlocked.
  if (spec_.lockRule == AvrLockRule::NeedsLb1OrLb2 && !Checked("CheckBox17") && !Checked("CheckBox18")) {
    Refuse(T("请先预设置LB0,LB1", "LB0,LB1 ???"));
    return;
  }
  if (spec_.fuses != AvrFuseLayout::RcenSpi && spec_.fuses != AvrFuseLayout::SixBits) {
    // LB1 .. BLB12; the two unused boxes are not read.
    const uint8_t lock =
        spec_.fuses == AvrFuseLayout::Grid32 ? uint8_t(ConfigBits() >> 24 & 0x3F) : BoxBits(17, 6);
    // Without LB1 or LB2 the chip stays readable: a warning, and the write
    // goes on.  The warning comes before the power-up, so that no supply or
    // 12 V stays on the chip while the user reads it.
    if (spec_.fuses == AvrFuseLayout::Grid32 && !IsEnglish() && (lock & 0x03) == 0x03)
      ShowMessageBox("没有配置加密方式！");
    if (!PowerUpChecked()) return;
    if (spec_.lockEntersAgain && !PowerUpChecked()) return;
    SetMessage("Fuse...");
    Bus().WriteLock(lock);
    // The lock byte read back: a lock bit the write asked to leave erased
    // that reads programmed (set before, and only an erase clears it) fails
    // the write, as a bit the chip did not take does.
    Bus().ReadFuseBytes({3});
    AvrBusDriver::PinsOff();
    const uint8_t used = spec_.fuses == AvrFuseLayout::Grid32
                             ? 0x3F
                             : UsedBoxBits(17, int(std::min<size_t>(6, spec_.lockCaptions.size())));
    if (!FusesReadBack({{0, lock, used}}, [](const AvrBusDriver &b) { b.ReadFuseBytes({3}); }, true)) {
      Ep3->SelectVccPin(0);
      return;
    }
    SetMessage("OK!");
    const std::string done = Say(spec_.texts.lockDone, "OK", "OK");
    if (!done.empty()) SetMessage(done);
    Ep3->SelectVccPin(0);
    return;
  }
  const uint8_t lock = LockByte();
  // Where the form enters twice, the supply is checked after the second
  // entry, the one the lock pulse follows.
  if (spec_.lockEntersAgain && !PowerUp()) return;
  if (!PowerUpChecked()) return;
  Bus().WriteLock(lock);
  // The lock bits read back: the write ended "OK" over a chip whose lock
  // bit was already programmed (only an erase clears it), or that did not
  // take the write, and the auto counted it.
  FuseCheck check{0, uint8_t(lock), spec_.lockBits};
  FuseRead reread = [](const AvrBusDriver &b) { b.ReadFuseBytes({3}); };
  if (spec_.fuses == AvrFuseLayout::RcenSpi) {
    reread = [](const AvrBusDriver &b) { b.ReadFuseLock(); };
    Bus().ReadFuseLock();
    const uint8_t lb1 = spec_.lockBits & 0x02, lb2 = spec_.lockBits & 0x04;
    check.written = uint8_t((lock & lb1 ? 0x80 : 0) | (lock & lb2 ? 0x40 : 0));
    check.used = uint8_t((lb1 ? 0x80 : 0) | (lb2 ? 0x40 : 0));
  } else {
    Bus().ReadFuseBytes({3});
  }
  Ep3->SelectVppPin(0);
  if (!FusesReadBack({check}, std::move(reread), true)) {
    Ep3->SelectVccPin(0);
    return;
  }
  SetMessage("OK");
  Ep3->SelectVccPin(0);
}

void AvrParallelForm::Button2Click() {
  if (!(spec_.signatureChecksPower ? PowerUpChecked() : PowerUp())) return;
  const AvrBusDriver bus = Bus();
  for (int i = 0; i < 3; ++i) bus.ReadSignatureByte(i);
  AvrBusDriver::PinsOff();
  ReadReply64(ReplyBuffer);
  for (int i = 0; i < 3; ++i) ReadId[i] = ReplyBuffer[i];
  SetMessage(Format("ID: %02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2]));
}

uint8_t AvrParallelForm::BoxBits(int firstBox, int count) const {
  uint8_t v = 0;
  for (int k = 0; k < count; ++k)
    if (!Checked("CheckBox" + std::to_string(firstBox + k))) v |= uint8_t(1u << k);
  return v;
}

void AvrParallelForm::SetBoxBits(int firstBox, int count, uint8_t v) {
  for (int k = 0; k < count; ++k) SetChecked("CheckBox" + std::to_string(firstBox + k), (v >> k & 1) == 0);
}

void AvrParallelForm::PageWriteFlash() {
  const AvrBusDriver bus = Bus();
  const int page = row_.FlashPage;
  bus.LineLow(kLineBusRead);
  bus.LineHigh(kLineOe);
  bus.LoadCommand(0x10);
  for (int a = 0; a <= row_.FlashLast; a += page) {
    bus.WriteFlashPage(a, page, DataBuffer + a);
    ShowRowProgress(a);
    FlushCommands();
  }
}

void AvrParallelForm::PageWriteEeprom() {
  const AvrBusDriver bus = Bus();
  const int page = row_.EepromPage;
  SetProgressMax(row_.EepromLast);
  bus.LineLow(kLineBusRead);
  bus.LineHigh(kLineOe);
  bus.LoadCommand(0x11);
  for (int a = 0; a <= row_.EepromLast; a += page) {
    ShowProgress(a);
    bus.WriteEepromPage(a, page, DataBuffer + eepromBase_ + a);
    FlushCommands();
  }
}

// The calibration byte (of the chosen frequency) goes to the buffer address
// in Edit1.  A frequency that names no byte of the part (not 1, 2, 4 or
// 8 MHz; on the ATtiny2313, whose English box lists 1 and 2 MHz too, not 4
// or 8) is refused before anything is sent: a byte of another frequency
// would be stored as its calibration.  The address is the whole hexadecimal
// text: its first four digits alone put the ATmega128's default "1ffff" at
// 1fff, over a byte of the program; an address that is 0, not hexadecimal or
// past the flash is refused once the byte is shown, and nothing is stored.
void AvrParallelForm::RdCalibrateClick() {
  const bool byFrequency = spec_.calibration == AvrCalibration::ByFrequency;
  const std::string freq = byFrequency ? Text("ComboBox1") : "1";
  std::string freqs = byFrequency ? "" : "1";
  if (byFrequency)
    for (const auto &item : spec_.calibrationItems) freqs += item.empty() ? ' ' : item[0];
  const size_t k = freq.empty() ? std::string::npos : freqs.find(freq[0]);
  if (k == std::string::npos) {
    Fail(T("校准频率错误!", "No such frequency!"));
    return;
  }
  if (!PowerUp()) return;
  const std::string start = Say(spec_.texts.calibrationStart, "读RC震荡校准...", byFrequency ? "Read RC..." : "");
  if (!start.empty()) SetMessage(start);
  if (byFrequency) {
    if (!PowerUp()) return;
    Bus().ReadCalibrationByte(int(k));
    Bus().LineLow(kLineOe);
    AvrBusDriver::PinsOff();
    PutCommand1(CmdWait100ms);
  } else {
    for (int i = 0; i < 4; ++i) Bus().ReadCalibrationByte(i);
    AvrBusDriver::PinsOff();
  }
  ReadReply64(ReplyBuffer);
  const uint8_t c = ReplyBuffer[0];
  SetMessage(byFrequency ? Format("Calibration(%s): %02x", freq.c_str(), c) : Format("Calibration: %02x", c));
  const uint32_t addr = CalibrationAddress();
  if (addr == 0) {
    Fail(Say(spec_.texts.calibrationZero, "校准地址不能等于0", byFrequency ? "Can't be 0000" : "Error!"));
    return;
  }
  ErrorFlag = 0;
  DataBuffer[addr] = c;
  NoteRead(addr);
}

uint32_t AvrParallelForm::CalibrationAddress() const {
  const std::string text = Text("Edit1");
  const bool hex =
      !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos && text.size() <= 8;
  const uint32_t addr = hex ? uint32_t(std::stoul(text, nullptr, 16)) : 0;
  return addr > uint32_t(row_.FlashLast) ? 0 : addr;
}

// Each pass puts its chip's calibration byte over the buffer byte at Edit1
// before the write: a stamp there never reaches a chip.  (A refused address
// fails every pass at that step: nothing to keep.)
std::vector<KeptBytes> AvrParallelForm::StampKeptBytes() const {
  if (spec_.calibration == AvrCalibration::None || !Checked("CheckBoxCalibrate")) return {};
  const uint32_t addr = CalibrationAddress();
  if (addr == 0) return {};
  return {{addr, addr, "RC校准字节", "the chip's RC calibration byte"}};
}

}  // namespace kiv
