#include "devices/mcu-pic/P16c8x.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Globals.h"

namespace kiv {

namespace {


PicProfile Profile8x() {
  PicProfile p;
  p.coding = IcspCoding::Plain;
  p.entry = PicProfile::Entry::GndVcc;
  p.vppMv = 12500;
  p.idBoxMask = 0x3FE0;
  p.verifyVoltage = true;
  p.verifyPowerCheck = true;
  p.writeReleasesVcc = false;
  p.dataReadInclusive = true;
  p.dataWriteEnds = false;
  p.prologues = {{"WtConfig", {false}},
                 {"RdData", {false}},
                 {"WrData", {true}},
                 {"Button1", {true}}};
  p.connectionError = {"连接出错!", "Error!!!"};
  p.typeError = {"型号不对，继续吗?", "Type error!\nContinue?"};
  p.configNotBlank = {"CONFIG 不空!", "CONFIG error!"};
  p.codeNotBlank = {"器件不空!", "Blank error!"};
  p.blankOk = {"全空!", "OK!"};
  p.writing = {"正在写...", "Programing..."};
  p.writeEnd = {"终止", "终止"};
  p.reading = {"读...", "Read..."};
  p.readingData = {"读数据...", "Read..."};
  p.writingData = {"写数据...", "Programing..."};
  p.dataError = {"写数据出错！", "Error!!!"};
  p.configWriting = {"烧配置位...", "烧配置位..."};
  p.configTextAfterPrologue = true;
  p.configWriteEnd = {"OK", "OK"};
  p.autoDone = {"正常结束", "Achieved!"};
  return p;
}

}  // namespace

TP16c8x::TP16c8x() : PicForm("TP16c8x", Profile8x()) {
  SetCaption("P16c8x");
  AddOperations(true);
  AddAutoGroup();
  AutoSequence a = GetAutoSequence();
  a.repeatForMassProduction = !IsEnglish();  // the English edition runs the sequence once
  a.mask = [] { return kDip18Mask; };
  SetAutoSequence(a, "GroupBox2");
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  AddRadioGroup("RadioGroup1", T("震荡方式控制位", "Osc mode"),
                {T("低频晶振  LP", "LP"), T("普通晶振  XT", "XT"), T("高频晶振  HS", "HS"),
                 T("阻容震振  RC", "RC")},
                1)
      .onChange = take;
  AddGroupBox("GroupBox1", T("内部控制位", "Config"));
  AddCheckBox("CheckBox1", T("加密位（Sec）", "Sec"), false, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox2", T("看门狗（WTD）", "WTD"), true, "GroupBox1").onChange = take;
  AddCheckBox("CheckBox3", T("上电定时(PWRT3)", "PWRT3"), false, "GroupBox1").onChange = take;
  AddLabel("Label3", "Data buffer=4200h");
  AddLabel("Package", "");
  AddRadioGroup("Speed", T("写速度", "Speed"), {T("正常(10mS)", "10mS"), T("慢速(20mS)", "20mS")}, 0);
  AddRadioGroup("VeriyVolt", T("校对电压", "Verify"),
                {T("校对电压5.0V", "Verify5.0V"), T("校对电压3.3V", "Verify3.3V"), T("校对电压2.5V", "Verify2.5V")}, 0);
  AddRadioGroup("RadioGroup2", T("擦除方式", "Erase Mode"),
                {T("程序区", "Code"), T("数据区", "Data"), T("程序+数据", "Code+Data"),
                 T("程序+数据+配置", "Code+Data+Config")},
                3)
      .onChange = take;
  AddIdBoxes();
  AddDisplay();
  AddFlagSideFile();
}

std::vector<PicDeviceRow> TP16c8x::FillDeviceTable() { return Rows(); }

std::vector<PicDeviceRow> TP16c8x::Rows() {
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "Exit";
  auto row = [&](int i, const char *name, int last, int ee, char rev) {
    PicDeviceRow &r = t[i];
    r.Name = name;
    r.VppPin = 15;
    r.VccPin = 25;
    r.GndPin = 16;
    r.ClockPin = 23;
    r.DataPin = 24;
    r.Osc1Pin = 27;
    r.Osc2Pin = 26;
    r.LastAddress = last;
    r.EepromLast = ee;
    r.Revision = rev;
    r.ContactMaskLow = static_cast<uint32_t>(kDip18Mask);
  };
  row(1, "1: PIC16C83 (.5k)", 0x3FF, 0x3F, 0);
  row(2, "2: PIC16C/F84 (1k)", 0x7FF, 0x3F, 0);
  row(3, "3: PIC16C/F86 (2k)", 0xFFF, 0x3F, 0);
  row(4, "4: PIC16F83 (.5k)", 0x3FF, 0x3F, 0);
  row(5, "5: PIC16F84 (1k)", 0x7FF, 0x3F, 0);
  row(6, "7: PIC16F84A (1k)", 0x7FF, 0x3F, 'A');
  row(7, "6: PIC16F86A(2k)", 0xFFF, 0, 'A');
  return t;
}

void TP16c8x::SetupRow(PicDeviceRow &row) {
  LoadBitstream("pic16dip18.bit");
  ShowConnectionText();
  Shell().SetEndAddress(0x5200);
  Shell().UpdateView();
  BringToFront();
  if (row.VccPin == 32) SetCaptionOf("Package", T("封装：DIP40", "PKG:DIP40"));
  if (row.VccPin == 26) SetCaptionOf("Package", T("封装：DIP28", "PKG:DIP28"));
  if (row.VccPin == 25) SetCaptionOf("Package", T("封装：DIP18", "PKG:DIP18"));
  SetTypeText(SelectedDeviceName);
  for (int pin = 1; pin <= 40; ++pin)
    if (pin != 20) Ep3->SetPinAttr(pin, true);
  Ep3->PinHigh(40);
  Ep3->SetVcc(5000);
  Ep3->SetVpp(12500);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
}

void TP16c8x::ProgramWord(int w) {
  SendIcspLoadCommand(LoadDataProgram, static_cast<int16_t>(w));
  SendIcspCommand(BeginEraseProgramming);
  const int n = ItemIndex("Speed") + 1;
  for (int i = 0; i < n; ++i) PutCommand1(CmdWait10ms);
  SendIcspCommand(IncrementAddress);
}

void TP16c8x::EraseChip() {
  EnterProgramMode();
  Ep3->SelectVppPin(Row().VppPin);
  SetPicSerialMode();
  SetMessage(T("擦除器件...", "Erase..."));
  if (!EraseByMode(ItemIndex("RadioGroup2"))) return;
  SetMessage("OK");
}

void TP16c8x::ShowConfig() {
  SetEnabled("RdConfig", false);
  SetItemIndex("RadioGroup1", ConfigWord & 3);
  SetChecked("CheckBox1", !((ConfigWord >> 4) & 1));
  SetChecked("CheckBox2", (ConfigWord >> 2) & 1);
  SetChecked("CheckBox3", (ConfigWord >> 3) & 1);
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void TP16c8x::TakeConfig() {
  const int osc = ItemIndex("RadioGroup1");
  ConfigWord = osc & 3;  // no item selected: 3
  // Bits 13-4 are the code-protect bit and its copies: all follow "Sec".
  // Built from the controls alone, bits 13-5 were 0, and on the PIC16F8x
  // parts any 0 there protects the code: every unprotected write protected
  // the chip.
  if (!Checked("CheckBox1")) ConfigWord |= 0x3FF0;
  if (Checked("CheckBox2")) ConfigWord |= 1 << 2;
  if (Checked("CheckBox3")) ConfigWord |= 1 << 3;
  SetMessage(Format("Config = %04x", ConfigWord));
  ParseUserId();
}

void TP16c8x::RunAutoSequence() {
  if (!Prologue("Button1")) return;
  PicForm::RunAutoSequence();
}

}  // namespace kiv
