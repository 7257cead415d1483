#include "devices/mcu-pic/P16f87x.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {


PicProfile Profile87x(bool p628) {
  PicProfile p;
  p.coding = IcspCoding::HighBitsSet;
  p.entry = PicProfile::Entry::GndVccWait;
  p.vppMv = p628 ? 10000 : 12700;
  p.idBoxMask = 0x3FE0;
  p.verifyVoltage = true;
  p.verifyPowerCheck = true;
  p.reading = {"读...", "Read..."};
  p.autoDone = {"正常结束", "Achieved!"};
  p.connectionError = {"连接出错!", p628 ? "Error!!!" : "连接出错!"};
  p.blankOk = {"OK", "OK"};
  p.writeEnd = {"终止", p628 ? "终止" : "OK"};
  p.configWriting = {"烧配置位...", p628 ? "烧配置位..." : "Confing..."};
  if (p628) {
    p.typeError = {"型号不对，继续吗?", "Type error!\nContinue?"};
    p.configNotBlank = {"CONFIG 不空!", "CONFIG error!"};
    p.codeNotBlank = {"器件不空!", "Blank error!"};
    p.dataError = {"写数据出错！", "Error!!!"};
    p.writing = {"正在写...", "Programing..."};
    p.readingData = {"读数据...", "Read..."};
    p.writingData = {"写数据...", "Programing..."};
  } else {
    p.configNotBlank = {"CONFIG 不空!", "Config not blank"};
    p.readingData = {"读数据...", "Raed data..."};
    p.dataReadDone = {"OK,Data 存放在文件缓冲区4200h开始", "OK!"};
  }
  return p;
}

}  // namespace

Pic87xForm::Pic87xForm(std::string formClass, bool p628)
    : PicForm(std::move(formClass), Profile87x(p628)), p628_(p628) {
  SetCaption(p628 ? "P16f628x" : "P16f87x");
  AddOperations(true);
  AddAutoGroup();
  AutoSequence a = GetAutoSequence();
  a.repeatForMassProduction = !IsEnglish();
  if (p628) a.mask = [] { return kDip18Mask; };
  SetAutoSequence(a, "GroupBox2");
  auto take = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  std::vector<std::string> osc = {T("低频晶振 LP", "LP"), T("普通晶振 XT", "XT"), T("高频晶振 HS", "HS")};
  if (p628) {
    for (std::string item : {std::string(T("外部 ExtClk", " ExtClk")), std::string("RC RA6=IO"), std::string("RC RA6=CLK out"),
                      std::string("ER RA6=IO"), std::string("ER RA6=CLK out")})
      osc.push_back(item);
  } else {
    osc = {T("低频晶振  LP", "LP"), T("普通晶振  XT", "XT"), T("高频晶振  HS", "HS"), T("阻容震振  RC", "RC")};
  }
  AddRadioGroup("RadioGroup1", T("震荡方式配置位", "Osc Mode"), osc, 1).onChange = take;
  AddGroupBox("GroupBox1", T("内配置制位", "Config"));
  struct Box {
    PicText caption;
    bool ticked;
  };
  std::vector<Box> boxes = {{{"加密位（Sec）", "Sec"}, false},
                            {{"看门狗（WTD）", "WTD"}, true},
                            {{"上电定时(PWRT3)", "PWRT3"}, false}};
  if (p628) {
    boxes.push_back({{"允许 BODEN", "BODEN"}, true});
    boxes.push_back({{"允许 LVP", "LVP"}, true});
  } else {
    boxes.push_back({{"允许低压复位(BODEN)", "BODEN"}, true});
    boxes.push_back({{"允许低压编程(LVP)", "LVP"}, true});
  }
  boxes.push_back({{"保护数据区(CPD)", "CPD"}, false});
  if (!p628) {
    boxes.push_back({{"允许写flash(WRT)", "Flash(WRT)"}, true});
    boxes.push_back({{"禁止DEBUG(DEBUG)", "DEBUG"}, false});
  }
  for (size_t k = 0; k < boxes.size(); ++k)
    AddCheckBox(Format("CheckBox%zu", k + 1), Text(boxes[k].caption), boxes[k].ticked, "GroupBox1").onChange =
        take;
  if (!p628) SetEnabled("CheckBox8", false);
  AddRadioGroup("RadioGroup2", T("擦除方式", "Erase Mode"),
                {T("程序区", "Code"), T("数据区", "Data"), T("程序+数据", "Code+Data"),
                 T("程序+数据+配置", "Code+Data+Config")},
                3)
      .onChange = take;
  if (p628 || !IsEnglish())
    AddRadioGroup("VeriyVolt", T("校对电压", "Verify"), {"校对电压5.0V", "校对电压3.3V", "校对电压2.5V"}, 0);
  if (p628) AddLabel("Label3", "文件缓冲区4200h=数据0000h");
  else AddLabel("Package", "");
  AddIdBoxes();
  AddDisplay();
  AddFlagSideFile();
}

std::vector<PicDeviceRow> Pic87xForm::FillDeviceTable() { return Rows(p628_); }

std::vector<PicDeviceRow> Pic87xForm::Rows(bool p628) {
  if (!p628) return Pic87xTable("7: PIC16F876 8k", "8: PIC16F877 8k");
  std::vector<PicDeviceRow> t(20);
  t[0].Name = "Exit";
  const char *names[] = {"1: PICF627 (1k)", "2: PIC16F628 (2k)"};
  for (int i = 1; i <= 2; ++i) {
    PicDeviceRow &r = t[i];
    r.Name = names[i - 1];
    r.VppPin = 15;
    r.VccPin = 25;
    r.GndPin = 16;
    r.ClockPin = 23;
    r.DataPin = 24;
    r.Osc1Pin = 27;
    r.Osc2Pin = 26;
    r.LastAddress = i == 1 ? 0x7FF : 0xFFF;
    r.EepromLast = 0x7F;
    r.ContactMaskLow = static_cast<uint32_t>(kDip18Mask);
  }
  return t;
}

void Pic87xForm::SetupRow(PicDeviceRow &row) {
  if (p628_) {
    LoadBitstream("pic16dip18.bit");
    Ep3->SelectVppPin(0);
    Ep3->SetVpp(10000);
    PutCommand1(CmdWait100ms);
    Ep3->SetVcc(5000);
    ShowConnectionText();
    Shell().SetEndAddress(0x8000);
  } else {
    if (row.VccPin == 32) {
      SetCaptionOf("Package", "封装：DIP40");
      LoadBitstream("pic16dip40.bit");
    }
    if (row.VccPin == 26) {
      SetCaptionOf("Package", "封装：DIP28");
      LoadBitstream("pic16dip28.bit");
    }
    if (row.VccPin == 25) {
      SetCaptionOf("Package", "封装：DIP18");
      LoadBitstream("pic16dip18.bit");
    }
    Ep3->SelectVppPin(0);
    ShowConnectionText();
    // LVP, CPD and WRT only for a device line with signature bytes.
    for (const char *box : {"CheckBox5", "CheckBox6", "CheckBox7"}) SetEnabled(box, ExpectedId[0] != 0);
    SetEnabled("CheckBox8", false);
    Ep3->SetVcc(5000);
    Ep3->SetVpp(12700);
  }
  Shell().UpdateView();
  BringToFront();
  SetTypeText(SelectedDeviceName);
  SetText("Edit1", Format("%04x", Shell().Checksum() & 0xFFFF));
  ParseUserId();
}

// Begin Programming Only is internally timed: 4 ms on both parts (the 87x
// form's 3 ms would leave the chip busy when the next command comes).
void Pic87xForm::ProgramWord(int w) {
  SendIcspLoadCommand(Code(LoadDataProgram), static_cast<int16_t>(w));
  SendIcspCommand(BeginProgrammingOnly);
  for (int i = 0; i < 4; ++i) PutCommand1(CmdWait1ms);
  SendIcspCommand(Code(IncrementAddress));
}

void Pic87xForm::EraseChip() {
  EnterProgramMode();
  Ep3->SelectVppPin(Row().VppPin);
  SetPicSerialMode();
  SetMessage(T("擦除器件...", "Erase..."));
  if (!EraseByMode(ItemIndex("RadioGroup2"))) return;
  Ep3->SelectVccPin(0);
  SetMessage(p628_ ? "终止" : "OK");
}

void Pic87xForm::ShowConfig() {
  SetEnabled("RdConfig", false);
  const int c = ConfigWord;
  if (p628_) {
    SetItemIndex("RadioGroup1", ((c >> 4) & 1) * 4 + (c & 3));
    SetChecked("CheckBox1", (c & 0x3C00) == 0);
  } else {
    SetItemIndex("RadioGroup1", c & 3);
    SetChecked("CheckBox1", (c & 0x3030) != 0x3030);
    SetChecked("CheckBox7", (c >> 9) & 1);
    SetChecked("CheckBox8", !((c >> 11) & 1));
  }
  SetChecked("CheckBox2", (c >> 2) & 1);
  SetChecked("CheckBox3", !((c >> 3) & 1));
  SetChecked("CheckBox4", (c >> 6) & 1);
  SetChecked("CheckBox5", (c >> 7) & 1);
  SetChecked("CheckBox6", !((c >> 8) & 1));
  SetText("Edit1", Format("%04x", UserId & 0xFFFF));
  SetEnabled("RdConfig", true);
}

void Pic87xForm::TakeConfig() {
  // No item selected (a side file's '/') counts as item & 3 = 3.
  const int item = ItemIndex("RadioGroup1");
  auto put = [this](int bits, bool one) { ConfigWord = one ? ConfigWord | bits : ConfigWord & ~bits; };
  if (p628_) {
    ConfigWord = 0x3FEC | (item & 3);
    put(1 << 4, item > 3);
    put(0x3C00, !Checked("CheckBox1"));
  } else {
    ConfigWord = 0x3FFC | (item & 3);
    put(0x3030, !Checked("CheckBox1"));
    put(1 << 9, Checked("CheckBox7"));
    put(1 << 11, !Checked("CheckBox8"));
  }
  put(1 << 2, Checked("CheckBox2"));
  put(1 << 3, !Checked("CheckBox3"));
  put(1 << 6, Checked("CheckBox4"));
  put(1 << 7, Checked("CheckBox5"));
  put(1 << 8, !Checked("CheckBox6"));
  SetMessage(Format("Config = %04x", ConfigWord));
  ParseUserId();
}

}  // namespace kiv
