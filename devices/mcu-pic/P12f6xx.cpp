#include "devices/mcu-pic/P12f6xx.h"

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

namespace {

using Captions = std::array<const char *, 16>;

const Captions kBandGapCaptions = {"FOSC0", "FOSC1", "FOSC2", "WDTEN", "PWRTE", "MCLRE", "BODEN", "CP",
                                   "CPD",   "-",     "-",     "-",     "BG0",   "BG1",   "-",     "-"};

PicPackage Package(int code, const char *bit, int vpp, int vcc, int gnd, uint32_t lo, uint32_t hi,
                   PicText label = {"", ""}) {
  PicPackage p;
  p.code = code;
  p.bitstream = bit;
  p.vpp = vpp;
  p.vcc = vcc;
  p.gnd = gnd;
  p.maskLow = lo;
  p.maskHigh = hi;
  p.label = label;
  return p;
}

std::vector<PicPackage> DipPackages(bool labels) {
  auto l = [&](PicText t) { return labels ? t : PicText{"", ""}; };
  return {Package(40, "pic16dip40.bit", 1, 32, 31, 0xFFFFFFFF, 0xFF, l({"封装：DIP40", "DIP40"})),
          Package(28, "pic16dip28.bit", 7, 26, 25, kDip28MaskLow, kDip28MaskHigh, l({"封装：DIP28", "DIP28"})),
          Package(18, "pic16dip18.bit", 15, 25, 16, 0x1FFFF800, 0, l({"封装：DIP18", "DIP18"}))};
}

// The 14-pin position (turned over socket rows 8-14) and the 8-pin one
// (socket pins 17-24).
PicPackage Dip14(int code, bool placeAfter, PicText label) {
  PicPackage p = Package(code, "pic16dip14.bit", 30, 27, 14, kDip14MaskLow, kDip14MaskHigh, label);
  if (placeAfter) {
    p.placeAfter[0] = code == 20 ? 5 : 8;
    p.placeAfter[1] = code;
    p.placeAfter[2] = 1;
  }
  return p;
}

PicPackage Dip8(const char *bitstream, PicText label) {
  PicPackage p = Package(8, bitstream, 20, 17, 24, 0xFF0000, 0, label);
  p.placeBefore[0] = 17;
  p.placeBefore[1] = 8;
  return p;
}

PicProfile Profile6xx() {
  PicProfile p;
  p.coding = IcspCoding::Plain;
  p.entry = PicProfile::Entry::VppFirst;
  p.vppMv = 12700;
  p.idBoxMask = 0x3FF0;
  p.dataProgramCommand = BeginEraseProgramming;
  p.blankSecondPowerCheck = false;
  p.writeVppOffFirst = false;
  p.verifyPowerCheck = false;
  return p;
}

}  // namespace

Pic6xxForm::Pic6xxForm(std::string formClass, PicProfile profile, Pic6xxStyle style)
    : PicForm(std::move(formClass), std::move(profile)), style_(std::move(style)) {
  SetCaption(style_.caption);
  AddOperations(true);
  AddAutoGroup();
  AutoSequence a = GetAutoSequence();
  a.repeatForMassProduction = !IsEnglish();
  SetAutoSequence(a, "GroupBox2");
  if (!style_.exitButton) SetVisible("CancelBtn", false);
  AddGroupBox("GroupBox1", T("配置Config(打勾编程为0)", "Config(Cheoked=0)"));
  AddConfigBoxes(style_.captions[0].data());
  if (style_.alwaysCalibrated) {
    SetEnabled("CheckBox13", false);  // BG0, BG1: the chip's own
    SetEnabled("CheckBox14", false);
  }
  std::vector<std::string> items;
  for (const PicText &t : style_.eraseItems) items.push_back(Text(t));
  AddRadioGroup("RadioGroup2", T("擦除方式", "Erase Mode"), items, 2).onChange = [this] {
    if (GetControl("RdConfig").enabled) TakeConfig();
  };
  if (style_.quickBox) {
    AddCheckBox("CheckBox17", T("快速写", "Quick Programe"), false);
  } else {
    AddComboBox("Speed", T("写速度", "Speed"), {T("快速写", "Quick"), T("慢速写", "Slow")}, T("快速写", "Quick"));
  }
  if (*style_.dataLabel.first) AddLabel("Label4", Text(style_.dataLabel));
  if (style_.packageLabel) AddLabel("Package", "Package");
  AddIdBoxes();
  AddDisplay();
  ConfigWord = 0xFFFF;
  ShowConfig();
  AddConfigWordSideFile(".CON");
}

std::vector<PicDeviceRow> Pic6xxForm::FillDeviceTable() {
  return Pic87xTable("7: PIC16F876 8k", "8: PIC16F877 8k");
}

void Pic6xxForm::SetupRow(PicDeviceRow &row) {
  cfgRow_ = ApplySizeKeys(row);
  static const Captions kEmpty = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
  const Captions &names = cfgRow_ < static_cast<int>(style_.captions.size()) ? style_.captions[cfgRow_] : kEmpty;
  for (int k = 0; k < 16; ++k) SetCaptionOf(Format("CheckBox%d", k + 1), names[k]);
  packageLoaded_ = false;
  const int pkg = GetParam("pkg=");
  if (pkg == 0) ShowMessageBox("Bad Package! ");
  PlacePackageCode(row, pkg, style_.packages);
  const int vcc = GetParam("vcc=");
  vccMv_ = vcc >= 2500 ? vcc : 5000;
  FinishSetup(vccMv_, row.GndPin);
}

// Only a part with a calibration word leaves its last word out: on the
// others a blank check or verify that skipped it passed a programmed or a
// wrong last word.
bool Pic6xxForm::KeepsLastWord() const {
  if (style_.alwaysCalibrated) return true;
  const Captions &names = style_.captions[cfgRow_ < static_cast<int>(style_.captions.size()) ? cfgRow_ : 0];
  return std::string(names[12]) == "BG0" && std::string(names[13]) == "BG1";
}

// The band-gap bits (and the unimplemented bits 11-9) are not the user's:
// a calibrated part is blank with bits 8-0 set.
int Pic6xxForm::BlankConfigMask() const { return KeepsLastWord() ? 0x01FF : 0x31FF; }

void Pic6xxForm::ProgramWord(int w) {
  SendIcspLoadCommand(LoadDataProgram, static_cast<int16_t>(w));
  SendIcspCommand(BeginEraseProgramming);
  int n = Row().Delay <= 0 ? 1 : Row().Delay;
  if (HasControl("CheckBox17")) {
    if (Checked("CheckBox17")) n /= 2;
  } else if (Slow()) {
    n *= 2;
  }
  for (int i = 0; i < n; ++i) PutCommand1(CmdWait1ms);
  SendIcspCommand(IncrementAddress);
}

void Pic6xxForm::WriteConfigArea() {
  if (!KeepsLastWord()) {
    PicForm::WriteConfigArea();
    return;
  }
  // The chip's band-gap bits go back into the word written.
  QueueConfigRead();
  uint16_t w[8];
  TakeConfigWords(w, 8);
  ConfigWord = (ConfigWord & 0x0FFF) | (w[7] & 0xF000);
  SendIcspLoadCommand(LoadConfiguration, 0x3FFF);
  PicForm::WriteConfigArea();
  ShowConfig();
}

bool Pic6xxForm::SaveCalibration() {
  // Only this chip's own words: a calibration kept from a chip erased before
  // went onto the next one (a protected chip, whose own word reads 0, was
  // erased "OK" with the first chip's OSCCAL and its own lost for good).
  heldCalibration_ = -1;
  heldConfig_ = -1;
  EnterProgramMode();
  if (!PowerOk()) return false;
  for (int i = 0; i < Row().LastAddress / 2; ++i) SendIcspCommand(IncrementAddress);
  FlushCommands();
  ReadNextWord();
  uint16_t calibration;
  TakeConfigWords(&calibration, 1);
  QueueConfigRead();
  uint16_t w[8];
  TakeConfigWords(w, 8);
  PowerDown();
  calibration &= 0x3FFF;
  // The calibration is a RETLW k; anything else is a protected chip's 0 or
  // a word already lost: the erase is refused.
  if ((calibration & 0x3F00) == 0x3400) heldCalibration_ = calibration;
  if (heldCalibration_ < 0) {
    Fail(T("读不出校准字 (芯片已加密?)，不擦除", "Calibration word unreadable (protected?): not erased"));
    return false;
  }
  heldConfig_ = w[7];
  return true;
}

void Pic6xxForm::RestoreCalibration() {
  EnterProgramMode();
  for (int i = 0; i < Row().LastAddress / 2; ++i) SendIcspCommand(IncrementAddress);
  ProgramWord(heldCalibration_);
  FlushCommands();
  PowerDown();
  EnterProgramMode();
  SendIcspLoadCommand(LoadConfiguration, 0x3FFF);
  for (int i = 0; i < 7; ++i) ProgramWord(0x3FFF);
  ProgramWord(heldConfig_ | 0x0FFF);
  FlushCommands();
  PowerDown();
}

// The erase goes out once the supply check at VPP passes (false: it failed).
bool Pic6xxForm::BulkErase(int command) {
  EnterProgramMode();
  if (!PowerOk()) return false;
  if (command == BulkEraseProgram) SendIcspLoadCommand(LoadConfiguration, 0x3FFF);
  SendIcspCommand(command);
  SendIcspCommand(BeginEraseProgramming);
  PutCommand1(CmdWait10ms);
  PutCommand1(CmdWait10ms);
  FlushCommands();
  PowerDown();
  return true;
}

int Pic6xxForm::EraseMode() const {
  return Row().EepromLast <= 0 && style_.eraseProgramWithoutEeprom ? 0 : ItemIndex("RadioGroup2");
}

PicForm::ErasedAreaSet Pic6xxForm::ErasedAreas() const {
  // The program erase goes out from the configuration space (BulkErase):
  // it takes the configuration word and the user IDs too (DS41191).
  const int mode = EraseMode();
  const bool program = mode == 0 || mode == 2;
  return {program, mode == 1 || mode == 2, program, program};
}

void Pic6xxForm::EraseChip() {
  const bool calibrated = KeepsLastWord();
  if (calibrated && !SaveCalibration()) return;
  SetMessage(Text(Profile().erasing));
  const int mode = EraseMode();
  if ((mode == 0 || mode == 2) && !BulkErase(kiv::BulkEraseProgram)) return;
  if ((mode == 1 || mode == 2) && !BulkErase(kiv::BulkEraseData)) return;
  if (calibrated) RestoreCalibration();
  PowerDown();
  SetMessage("OK");
}

// ---- The three keys ----------------------------------------------------------

TP12f16f6xx1::TP12f16f6xx1()
    : Pic6xxForm(
          "TP12f16f6xx1",
          [] {
            PicProfile p = Profile6xx();
            p.configReadMask = 0x3FFF;
            p.configNotBlank = {"CONFIG 不空!", "CONFIG not blank!"};
            p.codeNotBlank = {"器件不空!", "Code not blank!"};
            p.writing = {"正在写...", "Programming..."};
            p.writeEnd = {"终止", "OK"};
            p.verifyError = {"校对出错!", "Error!"};
            p.reading = {"读...", "读..."};
            p.configWriting = {"烧配置位...", "烧配置位..."};
            p.readingData = {"读数据...", "Read EE..."};
            p.dataReadDone = {"OK,Data 存放在文件缓冲区4200h开始", "OK at 4200h"};
            p.writingData = {"写数据...", "Write EE(data)..."};
            p.dataError = {"写数据出错！", "EE error"};
            p.dataWriteOk = "EE OK";
            // The ground lead at every entry as well as at set-up (after an
            // over-current with the contact check off nothing else put it
            // back, and the steps ran with it open).
            p.gndAtSetup = false;
            p.typeError = {"型号不对，继续吗?", "Type error,Continue?"};
            p.autoDone = {"正常结束", "Achieved"};
            return p;
          }(),
          [] {
            Pic6xxStyle s;
            s.caption = "P12f16f6xx1";
            s.captions = {kBandGapCaptions,
                          {"FOSC0", "FOSC1", "FOSC2", "WDTEN", "PWRTE", "MCLRE", "CP", "CPD", "BODEN0", "BODEN1",
                           "IESO", "FCMEN", "WURE", "-", "-", "-"},
                          {"FOSC0", "FOSC1", "FOSC2", "WDTEN", "PWRTE", "MCLRE", "CP", "CPD", "BODEN0", "BODEN1",
                           "IESO", "FCMEN", "-", "-", "-", "-"},
                          {"FOSC0", "FOSC1", "FOSC2", "WDTEN", "PWRTE", "MCLRE", "CP", "CPD", "BODEN0", "BODEN1",
                           "IESO", "FCMEN", "DEBUG", "-", "-", "-"}};
            s.packages = DipPackages(true);
            s.packages.push_back(Dip14(14, true, {"封装：14/20 pin", "14/20 pin"}));
            s.packages.push_back(Dip14(20, true, {"封装：14/20 pin", "14/20 pin"}));
            s.packages.push_back(Dip8("pic16dip08.bit", {"封装：8 pin", "8 pin"}));
            s.quickBox = true;
            s.packageLabel = true;
            s.dataLabel = {"数据缓冲区地址：4000h", "数据缓冲区地址：4000h"};
            s.eraseItems = {{"程序区", "Code"}, {"数据区", "EE(data)"}, {"程序+数据", "Code+EE"}};
            return s;
          }()) {
  if (IsEnglish()) {
    SetCaptionOf("Write", "Programe");
    SetCaptionOf("CheckBoxWrite", "Programe");
    SetCaptionOf("ReadToFile", "Read code");
    SetCaptionOf("RdConfig", "Read config");
    SetCaptionOf("RdData", "Read EE");
    SetCaptionOf("WrData", "Write EE");
    SetCaptionOf("CheckBoxrWrData", "Write EE");
    SetCaptionOf("GroupBox2", "Run item");
    SetCaptionOf("GroupBox1", "Config(Cheoked==0)");
  }
}

namespace {

PicProfile Profile12f630() {
  PicProfile p = Profile6xx();
  p.connectionError = {"连接出错!", "Error!!!"};
  p.typeError = {"型号不对，继续吗?", "Type error!\nContinue?"};
  p.blanking = {"检查空...", "Blank..."};
  p.configNotBlank = {"CONFIG 不空!", "Config error!"};
  p.codeNotBlank = {"器件不空!", "Blank error!"};
  p.writing = {"正在写...", "Programing..."};
  p.writeEnd = {"终止", "终止"};
  p.configWriting = {"写配置位...", "Confige..."};
  p.reading = {"读...", "Read..."};
  p.readingData = {"读数据...", "Read..."};
  p.dataReadDone = {"OK,Data 存放在文件缓冲区4200h开始", "OK,Data buffer at 4200h"};
  p.writingData = {"写数据...", "Programing..."};
  p.dataError = {"写数据出错！", "Error!!!"};
  p.autoDone = {"正常结束", "Achieved!"};
  return p;
}

Pic6xxStyle Style12f630(const char *caption) {
  Pic6xxStyle s;
  s.caption = caption;
  s.captions = {kBandGapCaptions};
  s.alwaysCalibrated = true;
  s.eraseProgramWithoutEeprom = true;
  s.packages = DipPackages(false);
  s.eraseItems = {{"程序区", "Code"}, {"数据区", "Data"}, {"程序+数据", "Code+Data"}};
  s.dataLabel = {"数据缓冲区地址：4200h", "Data buffer:4000h"};
  return s;
}

}  // namespace

TP12fxxx::TP12fxxx()
    : Pic6xxForm("TP12fxxx", Profile12f630(), [] {
        Pic6xxStyle s = Style12f630("P12fxxx");
        s.captions.push_back(kBandGapCaptions);
        s.packages.push_back(Dip14(14, false, {"", ""}));
        s.packages.push_back(Dip8("pic16dip08.bit", {"", ""}));
        s.quickBox = !IsEnglish();  // the English edition has the Speed box
        return s;
      }()) {}

TP16f630x::TP16f630x()
    : Pic6xxForm("TP16f630x",
                 [] {
                   PicProfile p = Profile12f630();
                   p.signatureShortcut = true;
                   return p;
                 }(),
                 [] {
                   Pic6xxStyle s = Style12f630("P16f630x");
                   s.packages.push_back(Dip14(14, true, {"PKG:DIP14", "PKG:DIP14"}));
                   if (IsEnglish()) {
                     s.packages.push_back(Dip8("pic16dip8.bit", {"PKG:DIP8", "PKG:DIP8"}));
                     s.packageLabel = true;
                     for (PicPackage &p : s.packages) {
                       if (p.code == 40) p.label = {"PKG:DIP40", "PKG:DIP40"};
                       if (p.code == 28) p.label = {"PKG:DIP28", "PKG:DIP28"};
                       if (p.code == 18) p.label = {"PKG:DIP18", "PKG:DIP18"};
                     }
                   }
                   s.exitButton = false;
                   return s;
                 }()) {}

}  // namespace kiv
