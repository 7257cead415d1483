// The AVR high-voltage parallel form skeleton (AvrParallelForm.h).
#include "devices/mcu-avr/AvrParallelForm.h"

#include <algorithm>
#include <cstring>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

constexpr uint64_t kDip40Mask = 0xFFFFFFFFFFull;  // pins 1-40
constexpr uint64_t kPlcc44Mask = 0x7FEFFDFFull | uint64_t{0x83FF} << 32;

std::string Misplaced() { return T("没有正确安放器件！", "Error of device placed!"); }

bool Has(const std::string &s, const char *what) { return s.find(what) != std::string::npos; }

}  // namespace

AvrParallelForm::AvrParallelForm(const std::string &formClass, AvrFormSpec spec)
    : DeviceForm(formClass), spec_(std::move(spec)) {
  SetCaption(spec_.caption);
  table_ = spec_.table();
  SetAddressFormat("%04x");
  AddOperation("Read1", T("读程序", "Read"), [this] { ReadRom(); });
  AddOperation("Erase", T("擦 除", "Erase"), [this] { EraseClick(); });
  AddOperation("Blank", T("检查空片", "Blank"), [this] { BlankClick(); });
  AddOperation("Write", T("写程序", "Program"), [this] { WriteClick(); });
  AddOperation("Verify", T("校 对", "Verify"), [this] { VerifyClick(); });
  AddOperation("Secrity", T("加 密", "Security"), [this] { SecrityClick(); });
  AddOperation("ReadFuse", T(spec_.readFuseCaption.c_str(), "Read Fuse"), [this] { ReadFuseClick(); });
  AddOperation("WtFuse", T("写Fuse", "Write Fuse"), [this] { WtFuseClick(); });
  AddOperation("RdData", T("读数据", "Read Data"), [this] { RdDataClick(); });
  AddOperation("WrData", T("写数据", "Write Data"), [this] { WrDataClick(); });
  AddOperation("Button2", T("读厂家ID", "ID"), [this] { Button2Click(); });
  AddReadOnlyEdit("Edit7", T("型号", "Model"), "");
  AddReadOnlyEdit("Edit6", T("地址", "Addr"), "");
  AddReadOnlyEdit("Msg", T("提示信息", "Info"), "");
  AddProgressBar("RdBar");
  AddLabel("Note", T("文件缓冲区nnnnh=数据(EEPROM)0000h", "File Buffer nnnnh=Data(EEPROM)0000h"));
  // The speed choice: only the exact slow text changes anything.
  AddComboBox("Speed", "",
              IsEnglish() ? std::vector<std::string>{"Quit", "Slow", " "}
                          : std::vector<std::string>{"快速写", "慢速写"},
              T("快速写", "Quick"));
  AddGroupBox("GroupBox2", T("组合操作", "Run Item"));
  AddCheckBox("CheckBoxErase", T("擦除", "Erase"), true, "GroupBox2");
  AddCheckBox("CheckBoxBlank", T("检查空片", "Blank"), true, "GroupBox2");
  AddCheckBox("CheckBoxWrite", T("写程序", "Program"), true, "GroupBox2");
  AddCheckBox("CheckBoxVer", T("校对", "Verify"), true, "GroupBox2");
  AddCheckBox("CheckBoxrWrData", T("写数据", "Write Data"), true, "GroupBox2");
  AddCheckBox("CheckBoxFuse", T("写Fuse", "Write Fuse"), true, "GroupBox2");
  AddCheckBox("CheckBoxConfig", T("加密", "Security"), true, "GroupBox2");
  AutoSequence seq;
  seq.steps = {{"CheckBoxErase", "Erase"},  {"CheckBoxBlank", "Blank"},   {"CheckBoxWrite", "Write"},
               {"CheckBoxVer", "Verify"},   {"CheckBoxrWrData", "WrData"}, {"CheckBoxFuse", "WtFuse"},
               {"CheckBoxConfig", "Secrity"}};
  seq.refPin = [this] { return row_.GndPin; };
  seq.mask = [this] { return row_.ContactMask; };
  SetAutoSequence(seq, "GroupBox2");
  AddGroupBox("GroupBox1", T("Fuse(打勾编程为0)", spec_.fuseGroupEnglish.c_str()));
  switch (spec_.fuses) {
    case AvrFuseLayout::RcenSpi:
      AddCheckBox("CheckBox1", T("内部震荡(RCEN)", "RCEN"), false, "GroupBox1");
      AddCheckBox("CheckBox2", T("在线装载(SPI)", "SPI"), false, "GroupBox1");
      break;
    case AvrFuseLayout::SixBits:
      for (size_t k = 0; k < spec_.fuseCaptions.size(); ++k)
        AddCheckBox("CheckBox" + std::to_string(k + 1), spec_.fuseCaptions[k], false, "GroupBox1");
      break;
  }
  AddRadioGroup("RadioGroup1", T("加密方式", spec_.lockGroupEnglish.c_str()),
                IsEnglish() ? std::vector<std::string>{"Security ", "No Write"}
                            : std::vector<std::string>{"禁止读写(加密) ", "禁止再写"},
                0);
}

bool AvrParallelForm::ApplyPackage() {
  const bool p44 = Has(DeviceTitle, "*P44"), q44 = Has(DeviceTitle, "*Q44");
  switch (spec_.package) {
    case AvrPackageRule::Fixed:
      LoadBitstream(spec_.bitstream.c_str());
      return true;
    case AvrPackageRule::Title8515:
    case AvrPackageRule::Title8535: {
      const bool t8515 = spec_.package == AvrPackageRule::Title8515;
      if (p44 || q44) {
        // The adapter's VCC lands on socket pin 42: only the 48-pin models have it.
        if (Ep3->Model != 4580 && Ep3->Model != 4590) {
          Fail(T("此编程器不支持PLCC44适配器!", "This programmer has no socket for the PLCC44 adapter!"));
          return false;
        }
        ShowPlacementPicture(p44 ? "p44.bmp" : "qfp44.bmp");
        LoadBitstream(t8515 ? "at90s8515plcc44.bit" : "at90s8535plcc44.bit");
        row_.VppPin = 8;
        row_.VccPin = 42;
        row_.GndPin = t8515 ? 20 : 10;
        row_.ContactMask = t8515 ? kPlcc44Mask : 0;
      } else if (t8515) {
        LoadBitstream("at90s8515dip40.bit");
        row_.VppPin = 9;
        row_.VccPin = 40;
        row_.GndPin = 20;
        row_.ContactMask = kDip40Mask;
      } else {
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
  // Row 0 and variants past the table name no chip.
  if (DeviceVariant < 1 || DeviceVariant >= int(table_.size())) {
    Fail(Format(T("型号错误: %d", "No such device: %d"), DeviceVariant));
    return;
  }
  row_ = table_[size_t(DeviceVariant)];
  if (!ApplyPackage()) return;
  eepromBase_ = row_.FlashLast + 1;
  SetText("Note", Format(T("文件缓冲区%xh=数据(EEPROM)0000h", "File buffer%xh=EEPROM 0000h"), eepromBase_));
  SetTypeText(SelectedDeviceName);
  ShowConnectionText();
  Shell().FileNew();
  // The buffer ends at the last EEPROM byte; the EEPROM image behind the
  // flash goes into the hex saves.
  Shell().SetEndAddress(uint32_t(row_.FlashLast + 1 + row_.EepromLast));
  DeclareAreas({area::Code(0, uint32_t(row_.FlashLast + 1)),
                area::DataEeprom(uint32_t(eepromBase_), uint32_t(row_.EepromLast + 1))});
  Shell().UpdateView();
  BringToFront();
  SetProgressMax(row_.FlashLast);
  Ep3->SelectGndPin(row_.GndPin);
  SetVcc(5000);
  SetVpp(12000);
  ready_ = true;
}

AvrBusDriver AvrParallelForm::Bus() const {
  AvrBusDriver bus(row_, spec_.profile);
  bus.SetSlow(Text("Speed") == T("慢速写", "Slow"));
  return bus;
}

bool AvrParallelForm::PowerUp() {
  if (!ready_) return false;
  if (!ContactOk(row_.GndPin, row_.ContactMask)) return false;
  if (Bus().EnterProgramming(spec_.entry) != AvrPowerUp::Ok) {
    ShowMessageBox(Misplaced());
    ErrorFlag = 1;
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
    case AvrFuseLayout::SixBits:
      for (int k = 0; k < 6; ++k)
        if (!Checked("CheckBox" + std::to_string(k + 1))) v |= uint8_t(1u << k);
      break;
  }
  return v;
}

uint8_t AvrParallelForm::LockByte() const {
  const int item = ItemIndex("RadioGroup1");
  return item == 1 ? 0x04 : 0x00;
}

bool AvrParallelForm::FlashBlocks(int block, const std::function<bool(int, const uint8_t *)> &each) {
  const AvrBusDriver bus = Bus();
  bus.TurnBus(true);
  FlushCommands();
  for (int a = 0; a < row_.FlashLast; a += block) {
    ShowRowProgress(a);
    for (int w = a; w < a + block; w += 2) bus.ReadFlashWord(w);
    ReadReply64(ReplyBuffer);
    if (!each(a, ReplyBuffer)) return false;
  }
  return true;
}

void AvrParallelForm::ReadRom() {
  SetMessage(T("读...", "Read..."));
  if (!PowerUpChecked()) return;
  FlashBlocks(64, [](int a, const uint8_t *r) {
    std::memcpy(DataBuffer + a, r, 64);
    return true;
  });
  ShowRowProgress(row_.FlashLast);
  AvrBusDriver::PinsOff();
  SetMessage("OK");
  Shell().UpdateView();
  BringToFront();
}

// A failed power-up leaves the erase undone: the message line says "OK"
// only after the erase ran.
void AvrParallelForm::EraseClick() {
  if (!PowerUp()) return;
  Ep3->SelectVppPin(row_.VppPin);
  if (!PowerOk()) return;
  SetMessage(T("擦除...", "Erase..."));
  Bus().ChipErase();
  AvrBusDriver::PinsOff();
  SetMessage(spec_.profile.eraseWait10ms ? "OK" : "Erase OK");
}

void AvrParallelForm::BlankClick() {
  if (!PowerUpChecked()) return;
  SetMessage(T("检查...", "Blank..."));
  const bool blank = FlashBlocks(64, [this](int a, const uint8_t *r) {
    if (std::all_of(r, r + 64, [](uint8_t b) { return b == 0xFF; })) return true;
    SetMessage(T("器件不空!", "Blank error!"));
    ErrorFlag = 1;
    ShowRowProgress(a);
    return false;
  });
  AvrBusDriver::PinsOff();
  if (!blank) return;
  ErrorFlag = 0;
  SetMessage("OK!");
  ShowRowProgress(row_.FlashLast);
}

void AvrParallelForm::VerifyClick() {
  SetMessage(T("校对...", "Verify..."));
  if (!PowerUpChecked()) return;
  const bool same = FlashBlocks(32, [this](int a, const uint8_t *r) {
    if (std::equal(r, r + 32, DataBuffer + a)) return true;
    SetMessage(T("校对出错！", "Error！"));
    ErrorFlag = 1;
    ShowRowProgress(a);
    return false;
  });
  AvrBusDriver::PinsOff();
  if (!same) return;
  SetMessage(T("正确!", spec_.verifyOkEnglish.c_str()));
  ErrorFlag = 0;
  ShowRowProgress(row_.FlashLast);
}

void AvrParallelForm::WriteClick() {
  if (!HexWindowExists()) {
    ShowMessageBox(kNeedFileText);
    return;
  }
  SetMessage(T("写...", "Programing..."));
  if (!PowerUpChecked()) return;
  const AvrBusDriver bus = Bus();
  for (int a = 0; a <= row_.FlashLast; a += 2) {
    bus.WriteFlashWord(a, DataBuffer[a] | DataBuffer[a + 1] << 8);
    if (a % 256 == 0) {
      ShowRowProgress(a);
      FlushCommands();
    }
  }
  FlushCommands();
  ShowRowProgress(row_.FlashLast);
  SetMessage("OK");
  AvrBusDriver::PinsOff();
}

void AvrParallelForm::RdDataClick() {
  SetMessage(T("读EEPROM...", "Read EEPROM..."));
  if (!PowerUpChecked()) return;
  const AvrBusDriver bus = Bus();
  bus.TurnBus(true);
  FlushCommands();
  for (int a = 0; a < row_.EepromLast; a += 64) {
    ShowRowProgress(a);
    const int n = std::min(64, row_.EepromLast + 1 - a);
    for (int i = a; i < a + n; ++i) bus.ReadEepromByte(i);
    ReadReply64(ReplyBuffer);
    std::memcpy(DataBuffer + eepromBase_ + a, ReplyBuffer, size_t(n));
  }
  ShowRowProgress(row_.EepromLast);
  ShowProgress(row_.FlashLast);
  AvrBusDriver::PinsOff();
  SetMessage("OK");
  Shell().SetViewStart(uint32_t(eepromBase_));
  Shell().UpdateView();
  BringToFront();
}

void AvrParallelForm::WrDataClick() {
  if (!IsEnglish() && !HexWindowExists()) {
    ShowMessageBox(kNeedFileText);
    return;
  }
  SetMessage(T("写EEPROM...", "Write EEPROM..."));
  if (!PowerUpChecked()) return;
  const AvrBusDriver bus = Bus();
  for (int i = 0; i <= row_.EepromLast; ++i) {
    bus.WriteEepromByte(i, DataBuffer[eepromBase_ + i]);
    if (i % 256 == 0) {
      ShowRowProgress(i);
      FlushCommands();
    }
  }
  FlushCommands();
  ShowRowProgress(row_.EepromLast);
  ShowProgress(row_.FlashLast);
  SetMessage("OK");
  AvrBusDriver::PinsOff();
}

void AvrParallelForm::WtFuseClick() {
  const uint8_t fuses = FuseByte();
  if (!PowerUpChecked()) return;
  SetMessage("Fuse...");
  Bus().WriteFuses(fuses);
  SetMessage("OK!");
  AvrBusDriver::PinsOff();
}

void AvrParallelForm::ReadFuseClick() {
  uint8_t v = 0x01;
  if (PowerUp()) {
    Bus().ReadFuseLock();
    Ep3->SelectVppPin(0);
    ReadReply64(ReplyBuffer);
    v = ReplyBuffer[0];
    if (spec_.fuses == AvrFuseLayout::RcenSpi) SetItemIndex("RadioGroup1", (v & 0xC0) == 0 ? 0 : 1);
  }
  SetMessage(Format("Fuse=%02x", v));
  switch (spec_.fuses) {
    case AvrFuseLayout::RcenSpi:
      SetChecked("CheckBox1", (v & 0x01) == 0);
      SetChecked("CheckBox2", (v & 0x20) == 0);
      break;
    case AvrFuseLayout::SixBits:
      for (int k = 0; k < 6; ++k) SetChecked("CheckBox" + std::to_string(k + 1), (v >> k & 1) == 0);
      break;
  }
}

void AvrParallelForm::SecrityClick() {
  const uint8_t lock = LockByte();
  if (!PowerUpChecked()) return;
  if (!PowerUp()) return;
  Bus().WriteLock(lock);
  Ep3->SelectVppPin(0);
  SetMessage("OK");
  Ep3->SelectVccPin(0);
}

void AvrParallelForm::Button2Click() {
  if (!PowerUpChecked()) return;
  const AvrBusDriver bus = Bus();
  for (int i = 0; i < 3; ++i) bus.ReadSignatureByte(i);
  AvrBusDriver::PinsOff();
  ReadReply64(ReplyBuffer);
  for (int i = 0; i < 3; ++i) ReadId[i] = ReplyBuffer[i];
  SetMessage(Format("ID: %02x,%02x,%02x", ReadId[0], ReadId[1], ReadId[2]));
}

// The forms that wait after a chip program the first chip at once and wait
// for the next one after each good chip; every good chip is counted.
void AvrParallelForm::RunAutoSequence() {
  if (spec_.autoOrder == AvrAutoOrder::WaitBeforeEachChip) {
    DeviceForm::RunAutoSequence();
    return;
  }
  const AutoSequence &a = GetAutoSequence();
  for (;;) {
    ErrorFlag = 0;
    for (const auto &s : a.steps) {
      if (ErrorFlag) break;
      if (!s.checkBox.empty() && !Checked(s.checkBox)) continue;
      RunStep(s.operation);
    }
    if (ErrorFlag) return;
    SetMessage(a.doneText);
    Shell().CountGoodChip();
    if (!CurrentLinkUi().MassProduction()) return;
    EndOperationPower();
    const int next = Ep3->WaitNextChip(row_.GndPin, 0, 0, row_.ContactMask);
    RestoreLevels();
    if (!next) return;
  }
}

}  // namespace kiv
