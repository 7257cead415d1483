#include "devices/mcu-pic/P16f87xa.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

PicProfile Profile87xa() {
  PicProfile p;
  p.coding = IcspCoding::Plain;
  p.entry = PicProfile::Entry::GndVccWait;
  p.vppMv = 12700;
  p.idBoxMask = 0x3FF0;
  p.dataWriteEnds = true;
  return p;  // every handler: contact and signature check (CheckSignature)
}

}  // namespace

const std::array<std::array<const char *, 16>, 10> &TP16f87xa1::ConfigBitNames() {
  static const std::array<std::array<const char *, 16>, 10> kNames = {{
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "CP0", "CP1", "BODEN", "LVP", "CPD", "WRT", "-", "RESV", "CP0",
       "CP1", "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "-", "-", "BODEN", "LVP", "CPD", "WRT0", "WRT1", "DEBUG", "-", "CP",
       "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "CP0", "-", "BODEN", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "-", "-", "BODEN", "LVP", "CPD", "WRT0", "WRT1", "DEBUG", "-", "CP",
       "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "CP", "CP", "CP", "CP", "CP", "CP", "CP", "CP", "CP", "CP", "-",
       "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "CP", "CP", "CP", "DP", "CP", "CP", "CP", "CP", "CP", "CP", "-",
       "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "FOSC2", "MCLRE", "BODEN", "LVP", "CPD", "-", "CP0", "CP1", "CP0",
       "CP1", "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "FOSC2", "MCLRE", "BODEN", "LVP", "CPD", "-", "-", "-", "-", "CP",
       "-", "-"},
      {"FOSC0", "FOSC1", "WDTEN", "PWRTE", "FOS2", "MCLRE", "BODEN", "LVP", "CPD", "WRT0", "WRT1", "DEBUG",
       "CCPMX", "CP", "-", "-"},
      {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
  }};
  return kNames;
}

TP16f87xa1::TP16f87xa1() : PicForm("TP16f87xa1", Profile87xa()) {
  SetCaption("P16f87xa1");
  AddOperations(true);
  AddAutoGroup();
  AddGroupBox("GroupBox1", T("配置Config(打勾编程为0)", "Config(Cheoked=0)"));
  for (int k = 0; k < 16; ++k) {
    Control &c = AddCheckBox(Format("CheckBox%d", k + 1), ConfigBitNames()[0][k], false, "GroupBox1");
    c.enabled = k < 14;
    c.onChange = [this] {
      if (GetControl("RdConfig").enabled) TakeConfig();
    };
  }
  AddLabel("Label3", "Config = ffff", "GroupBox1");
  Control &erase = AddRadioGroup("RadioGroup2", T("擦除方式", "Erase Mode"),
                                 {T("程序+数据", "Code+Data"), T("程序+数据+配置", "Code+Data+Config")}, 1);
  erase.onChange = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddRadioGroup("Speed", T("写速度", "Speed"), {T("快速写", "Quick"), T("慢速写", "Slow")}, 0);
  AddIdBoxes();
  AddDisplay();
  ConfigWord = 0xFFFF;
  ShowConfig();
  ReadSideFile();
}

std::vector<PicDeviceRow> TP16f87xa1::FillDeviceTable() {
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "Exit";
  auto row = [&](int i, const char *name, int last, int vpp, int vcc, int gnd, int ee, uint32_t lo, uint32_t hi) {
    PicDeviceRow &r = t[i];
    r.Name = name;
    r.LastAddress = last;
    r.VppPin = vpp;
    r.VccPin = vcc;
    r.GndPin = gnd;
    r.EepromLast = ee;
    r.ContactMaskLow = lo;
    r.ContactMaskHigh = hi;
  };
  row(1, "1: PIC16F870 2k", 0xFFF, 7, 26, 25, 63, 0xFFFFFF80, 3);
  row(2, "2: PIC16F871 2k", 0xFFF, 1, 32, 31, 63, 0xFFFFFFFF, 0xFF);
  row(3, "3: PIC16F872 2k", 0xFFF, 7, 26, 25, 63, 0xFFFFFF80, 3);
  row(4, "4: PIC16F873 4k", 0x1FFF, 7, 26, 25, 127, 0xFFFFFF80, 3);
  row(5, "5: PIC16F874 4k", 0x1FFF, 1, 32, 31, 127, 0xFFFFFFFF, 0xFF);
  t[6].Name = "6: PIC16F875 ???";
  row(7, "7: PIC16F876A 8k", 0x3FFF, 7, 26, 25, 255, 0xFFFFFF80, 3);
  row(8, "8: PIC16F877A 8k", 0x3FFF, 1, 32, 31, 255, 0xFFFFFFFF, 0xFF);
  return t;
}

void TP16f87xa1::SetupRow(PicDeviceRow &row) {
  const int ee = GetParam("ee=");
  row.EepromLast = ee - 1;
  for (const char *c : {"WrData", "RdData", "RadioGroup2"}) SetEnabled(c, ee != 0);
  SetEnabled("CheckBoxrWrData", ee != 0);
  SetChecked("CheckBoxrWrData", ee != 0);
  row.LastAddress = GetParam("fla=") * 2 - 1;
  row.Delay = GetParam("dly=");

  int cfg = GetParam("cfg=");
  if (cfg > 9 || cfg < 0) cfg = 0;
  for (int k = 0; k < 16; ++k) SetCaptionOf(Format("CheckBox%d", k + 1), ConfigBitNames()[cfg][k]);

  packageLoaded_ = false;
  auto place = [&](int vpp, int vcc, int gnd, uint32_t lo, uint32_t hi, const char *bit) {
    LoadBitstream(bit);
    row.VppPin = vpp;
    row.VccPin = vcc;
    row.GndPin = gnd;
    row.ContactMaskLow = lo;
    row.ContactMaskHigh = hi;
    packageLoaded_ = true;
  };
  const int pkg = GetParam("pkg=");
  if (pkg == 0) ShowMessageBox("Bad Package! ");
  if (pkg == 44) {
    CurrentLinkUi().ShowPlacementPicture("p44b.bmp");
    place(22, 11, 10, 0x248600, 0, "pic16plcc44.bit");
  }
  if (pkg == 45) {
    CurrentLinkUi().ShowPlacementPicture("qfp44.bmp");
    place(22, 11, 10, 0x290600, 0, "pic16qfp44.bit");
  }
  if (pkg == 40) place(1, 32, 31, 0xFFFFFFFF, 0xFF, "pic16dip40.bit");
  if (pkg == 28) place(7, 26, 25, 0xFFFFFF80, 3, "pic16dip28.bit");
  if (pkg == 18) place(15, 25, 16, 0x1FFFF800, 0, "pic16dip18.bit");

  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
  Ep3->SelectVppPin(0);
  SetMessage(Ep3->Connected ? "" : Text(Profile().connectionError));
  Shell().UpdateView();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  vccMv_ = GetParam("vcc=") ? GetParam("vcc=") : 5000;
  Ep3->SetVcc(vccMv_);
  Ep3->SetVpp(Profile().vppMv);
}

std::string TP16f87xa1::RowProblem() const {
  std::string p = PicForm::RowProblem();
  if (p.empty() && !packageLoaded_)
    p = T("器件行缺少封装 (pkg=)", "The device line gives no package (pkg=)");
  return p;
}

void TP16f87xa1::ProgramWord(int w) {
  SendIcspLoadCommand(LoadDataProgram, static_cast<int16_t>(w));
  SendIcspCommand(BeginProgrammingOnly);
  int n = Row().Delay <= 0 ? 1 : Row().Delay;
  if (Slow()) n *= 2;
  for (int i = 0; i < n; ++i) PutCommand1(CmdWait1ms);
  SendIcspCommand(EndProgramming);
  SendIcspCommand(IncrementAddress);
}

void TP16f87xa1::ChipEraseWith(int loadCommand) {
  EnterProgramMode();
  Ep3->SelectVppPin(Row().VppPin);
  SetPicSerialMode();
  SendIcspLoadCommand(loadCommand, 0x3FFF);
  SendIcspCommand(ChipErase);
  SendIcspCommand(BeginEraseProgramming);
  PutCommand1(CmdWait10ms);
  PowerDown();
}

void TP16f87xa1::EraseChip() {
  EnterProgramMode();
  Ep3->SelectVppPin(Row().VppPin);
  SetPicSerialMode();
  SetMessage(T("擦除器件...", "Erase..."));
  ChipEraseWith(ItemIndex("RadioGroup2") == 0 ? LoadDataProgram : LoadConfiguration);
  Ep3->SelectVccPin(0);
  SetMessage("OK");
}

void TP16f87xa1::ShowConfig() {
  SetEnabled("RdConfig", false);
  for (int k = 0; k < 16; ++k) SetChecked(Format("CheckBox%d", k + 1), !((ConfigWord >> k) & 1));
  SetCaptionOf("Label3", Format("Config = %04x ", ConfigWord & 0xFFFF));
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void TP16f87xa1::TakeConfig() {
  ConfigWord = 0;
  for (int k = 0; k < 16; ++k)
    if (!Checked(Format("CheckBox%d", k + 1))) ConfigWord |= 1 << k;
  const std::string text = Format("Config = %04x ", ConfigWord);
  SetCaptionOf("Label3", text);
  SetMessage(text);
  ParseUserId();
}

void TP16f87xa1::WriteConfigArea() {
  ProgramWord((UserId >> 12) & 0xFF);
  ProgramWord((UserId >> 8) & 0xFF);
  ProgramWord((UserId >> 4) & 0xFF);
  ProgramWord(UserId & 0xFF);
  for (int i = 0; i < 3; ++i) SendIcspCommand(IncrementAddress);
  SendIcspLoadCommand(LoadDataProgram, static_cast<int16_t>(ConfigWord));
  SendIcspCommand(BeginEraseProgramming);
  PutCommand1(CmdWait10ms);
}

void TP16f87xa1::ReadSideFile() {
  auto bytes = ReadSideFileBytes(".CON");
  if (!bytes) return;
  // As the two getc's of the file read it: a missing byte reads as -1.
  const int hi = bytes->size() > 0 ? (*bytes)[0] : -1;
  const int lo = bytes->size() > 1 ? (*bytes)[1] : -1;
  ConfigWord = (hi << 8 | lo) & 0xFFFF;
  ShowConfig();
}

void TP16f87xa1::WriteSideFile() {
  WriteSideFileBytes(".CON", {static_cast<uint8_t>((ConfigWord >> 8) & 0xFF), static_cast<uint8_t>(ConfigWord & 0xFF)});
}

}  // namespace kiv
