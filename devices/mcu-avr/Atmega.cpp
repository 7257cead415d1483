// The AVR parallel page-write forms: tables and data on the skeleton.
#include "devices/mcu-avr/Atmega.h"

#include <algorithm>

#include "platform/Edition.h"

namespace kiv {

TAtmegax *Atmegax = nullptr;
TAtmega161x *Atmega161x = nullptr;
TAtmega162x *Atmega162x = nullptr;
TAtmega163x *Atmega163x = nullptr;
TAtmega48x *Atmega48x = nullptr;
TAtiny2313x *Atiny2313x = nullptr;

namespace {

AvrDeviceRow PageRow(const char *name, int vpp, int vcc, int gnd, int32_t flashLast, int32_t eepromLast,
                     int eepromPage, int flashPage, uint64_t mask) {
  AvrDeviceRow r;
  r.Name = std::string(name).substr(0, 16);  // the table's caption field holds 16 characters
  r.VppMv = 12000;
  r.VppPin = vpp;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.FlashLast = flashLast;
  r.EepromLast = eepromLast;
  r.EepromPage = eepromPage;
  r.FlashPage = flashPage;
  r.Flag = 1;
  r.ContactMask = mask;
  return r;
}

using S = AvrEntryStep;

// The page parts' entry: the pins twice, the programming-enable lines low,
// ten XTAL1 pulses, then the 12 V.
const std::vector<AvrEntryStep> kPageEntry = {S::Gnd,       S::Vcc,        S::Gnd,       S::Vcc,
                                              S::WaitShort, S::EntryLines, S::PageLines, S::XtalPulses,
                                              S::WaitShort, S::Vpp,        S::EngineStep, S::EntryHigh,
                                              S::Wait100ms, S::Flush};

// The fuse and lock writes wait tWLRH (4.5 ms at most) before the supplies
// go: 5 CmdWait1ms, 10 with the slow speed.
AvrPartProfile PageProfile() {
  AvrPartProfile p;
  p.flashByteWaits = 5;
  p.flashByteWaitsSlow = 10;
  p.eraseWrMs = 0;
  p.fuseWrMs = 0;
  return p;
}

AvrFormSpec SpecMega() {
  AvrFormSpec s;
  s.caption = "ATmega";
  s.table = &TAtmegax::DeviceTable;
  s.exitButton = !IsEnglish();
  s.profile = PageProfile();
  s.entry = kPageEntry;
  s.package = AvrPackageRule::ByPkgParam;
  s.packageProblem = &TAtmegax::PackageProblem;
  s.seatsRow = &TAtmegax::SeatsRow;
  s.calibration = AvrCalibration::ByFrequency;
  s.signatureChecksPower = false;
  s.fuses = AvrFuseLayout::LowHighLock;
  s.fuseCaptions = {"CKSEL0",  "CKSEL1",  "CKSEL2",  "CKSEL3", "SUT0",  "SUT1",  "BODEN", "BODLEV",
                    "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "RSTDISBL"};
  s.lockCaptions = {"LB1", "LB2", "BLB01", "BLB02", "BLB11", "BLB12", "NO USED", "NO USED"};
  s.fuseHighCaptions = [](int row) {
    std::vector<std::string> c = {"BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "RSTDISBL"};
    if (row == 2 || row == 3) {
      c[6] = "JTAGEN";
      c[7] = "OCDEN";
    } else if (row == 6) {
      c[7] = "S8515C";
    } else if (row == 7) {
      c[7] = "S8535C";
    }
    return c;
  };
  s.readFuseCaption = "读Fuse ";
  s.englishCaptions = {{"Read1", "Read code"},     {"Blank", "Check"},        {"Write", "Programe"},
                       {"Secrity", "Protect"},     {"ReadFuse", "ReadFuse "}, {"WtFuse", "Pro Fuse"},
                       {"Button2", "ReadID"},      {"GroupBox2", "Run item"}, {"CheckBoxWrite", "Programe"},
                       {"CheckBoxrWrData", "WriteData"}, {"CheckBoxFuse", "Pro fuse"},
                       {"CheckBoxConfig", "Protect"}};
  s.writeStart = {"写Flash...", "Programing Flash..."};
  s.readStart = {"读...", "Read code..."};
  s.noteEnglish = "File Buffer %xh=Data(EEPROM)0000h";
  s.texts.blankChecking = {"检查...", "Check..."};
  s.texts.blankFail = {"器件不空!", "器件不空!"};  // the English edition keeps the Chinese text
  s.verifyOkEnglish = "OK!";
  s.eepromWrites = AvrWrites::Pages;
  s.lockEntersAgain = false;
  s.texts.lockDone = {"OK", ""};  // the English lock write ends at "OK!"
  s.texts.autoDone = {"正常结束", "Achieved"};
  s.connectionText = !IsEnglish();
  s.speedChoice = !IsEnglish();
  s.slowWritesWithoutSpeed = true;
  // The whole chip checked: the blank check reads the data EEPROM (unless
  // EESAVE, fuse high bit 3, keeps it through the erase) and the six lock
  // bits, the EEPROM write reads its pages back and the verify compares the
  // EEPROM after the flash.
  s.wholeChipChecks = true;
  s.eesaveMask = 0x08;
  s.lockBits = 0x3F;
  return s;
}

// The ATmega161/162/163 family: no XTAL1 pulses, VCC after the lines, then
// the 12 V; pages of 128 bytes with 20 ms (30 ms slow) after each, EEPROM
// bytes with 3 ms after each.
const std::vector<AvrEntryStep> kEntry161 = {S::EntryLines, S::PageLines, S::Vcc,  S::Wait1ms,
                                             S::Vpp,        S::EngineStep, S::Wait10ms, S::Flush};

AvrPartProfile Profile161() {
  AvrPartProfile p;
  p.eraseWrMs = 0;
  p.fuseWrMs = 0;
  p.pageWaits = 20;
  p.pageWaitsSlow = 30;
  return p;
}

AvrFormSpec Spec161Family(const char *caption) {
  AvrFormSpec s;
  s.caption = caption;
  s.table = &TAtmega161x::DeviceTable;
  s.profile = Profile161();
  s.entry = kEntry161;
  s.package = AvrPackageRule::Title8515;
  s.lockCaptions = {"LB1", "LB2", "BLB01", "BLB02", "BLB11", "BLB12"};
  s.readFuseCaption = "读Fuse";
  s.verifyOkEnglish = "OK!";
  s.speedItemsEnglish = {"Quick", "Slow"};
  s.idButton = "ReadID";
  s.texts.autoDone = {"正常结束", "Achieved!"};
  s.eraseReadsSignature = true;
  s.connectionText = IsEnglish();
  s.typeBox = "TypeNum";
  // The whole chip checked (as SpecMega): the ATmega161 and ATmega163 have
  // no EESAVE, their chip erase always clears the data EEPROM.
  s.wholeChipChecks = true;
  s.lockBits = 0x3F;
  return s;
}

// The ATmega161 reads, blank-checks and verifies at the 5 V of its
// programming mode, not at 3.3 V: its datasheet gives the parallel
// programming mode for VCC 4.5-5.5 V only, and a chip read below that
// answers nothing that can be trusted (the simulated part does not answer),
// so every read, blank check and verify would fail.
AvrFormSpec Spec161() {
  AvrFormSpec s = Spec161Family("ATmeg161/L");
  s.seatsRow = &TAtmega161x::SeatsRow;
  s.fuses = AvrFuseLayout::OneByteLock;
  s.fuseCaptions = {"CKSEL0", "CKSEL1", "CKSEL2", "no used", "SUT", "SPIEN", "BOOTRST", "no used"};
  s.lockBoxGroupEnglish = "Security Lock(Cheohed=0)";
  s.noteEnglish = "File buffer addr%xh=EEPROM 0000h";
  return s;
}

// The ATmega162 enters with its datasheet's XTAL1 pulses before the 12 V,
// waits 20 ms after a fuse or lock write, and writes its EEPROM in pages of
// four bytes (its datasheet latches EEPROM bytes into a page buffer).
AvrFormSpec Spec162() {
  AvrFormSpec s = Spec161Family("ATmeg161/L");
  s.seatsRow = &TAtmega162x::SeatsRow;
  s.entry = {S::EntryLines, S::PageLines, S::Vcc, S::Wait1ms, S::XtalPulses,
             S::Vpp,        S::EngineStep, S::Wait10ms, S::Flush};
  s.profile.waitWrite10ms = 2;
  s.eepromWrites = AvrWrites::Pages;
  s.fuses = AvrFuseLayout::Grid32;
  s.fuseCaptions = {"CKSEL0",  "CKSEL1",  "CKSEL2",  "CKSEL3", "SUT0",  "SUT1",   "CKOUT",  "CKDIV8",
                    "BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "WDTON", "SPIEN",  "JTAGEN", "OCDEN"};
  s.gridNames = {"CKSEL0",  "CKSEL1",    "CKSEL2",    "CKSEL3",    "SUT0",  "SUT1",   "CKOUT",  "CKDIV8",
                 "BOOTRST", "BOOTSZ0",   "BOOTSZ1",   "EESAVE",    "WDTON", "SPIEN",  "JTAGEN", "OCDEN",
                 "-",       "BODLEVER0", "BODLEVER1", "BODLEVER2", "M161C", "-",      "-",      "-",
                 "LB1",     "LB2",       "BLB01",     "BLB02",     "BLB11", "BLB12",  "-",      "-"};
  s.extCaptions = {"BODLVEVL0", "BODLVEVL1", "BODLVEVL2", "M161C"};
  s.sideFileName = "Atmega162x";
  s.eesaveMask = 0x08;  // EESAVE: fuse high bit 3
  s.exitButton = false;
  s.typeBox = "";
  return s;
}

AvrFormSpec Spec163() {
  AvrFormSpec s = Spec161Family("ATmeg163");
  s.seatsRow = &TAtmega163x::SeatsRow;
  s.entry = {S::Gnd, S::Vcc, S::EntryLines, S::PageLines, S::WaitShort, S::Vpp, S::EngineStep, S::EntryHigh,
             S::Wait100ms, S::Flush};
  s.package = AvrPackageRule::ByRowGnd;
  s.profile.pageWaits = 30;
  s.profile.pageWaitsSlow = 60;
  s.idButton = "Button2";
  s.fuses = AvrFuseLayout::LowHighLock;
  s.fuseCaptions = {"CKSEL0",  "CKSEL1",  "CKSEL2",  "CKSEL3",  "no used", "SPIEN",   "BODEN",   "BODLEV",
                    "BOOTRST", "BOOTSZ0", "BOOTSZ1", "no used", "no used", "no used", "no used", "no used"};
  s.lockCaptions = {"LB1", "LB2", "BLB01", "BLB02", "BLB11", "BLB12", "NO USED", "NO USED"};
  s.fuseReadFormat = "Fuse low=%02x,Fuse Hi=%02x,Lock=%02x";
  s.fuseDone = "FUSE OK!";
  s.fuseCyclePerByte = true;
  s.lockBoxGroupEnglish = "Security Lock(Cheoked=0)";
  s.verifyStartText = false;
  s.eraseReadsSignature = false;
  s.connectionText = true;
  s.writeStart = {"写FLASH...", "Programing..."};
  // Each item verifies at the voltage it names, "4.2V" at 4.4 V.
  if (!IsEnglish())
    s.verifyVolts = {{"校对电压5.0V", "", 5000}, {"校对电压4.2V", "", 4400}, {"校对电压3.3V", "", 3300},
                     {"校对电压2.5V", "", 2500}};
  return s;
}

// The ATmega48/88/168 and ATtiny2313 enter as their datasheets ask: the
// programming-enable pins low with VCC and RESET at 0 V, then VCC, and the
// 12 V 20-60 us after it (one transfer), 300 us before the first command.
const std::vector<AvrEntryStep> kWindowEntry = {S::Gnd,        S::EntryLines, S::PageLines, S::WaitShort,
                                                S::VccThenVppSoon, S::EngineStep, S::EntryHigh, S::Wait1ms,
                                                S::Flush};

AvrFormSpec SpecExtFuse(const char *caption) {
  AvrFormSpec s;
  s.caption = caption;
  s.profile = PageProfile();
  s.entry = kWindowEntry;
  s.eepromWrites = AvrWrites::Pages;
  s.calibration = AvrCalibration::ByFrequency;
  s.signatureChecksPower = false;
  s.fuses = AvrFuseLayout::LowHighExtLock;
  s.readFuseCaption = "读Fuse ";
  s.englishCaptions = {{"Read1", "Read code"},       {"Write", "Programe"},        {"ReadFuse", "Read Fuse "},
                       {"WtFuse", "Fuse"},           {"RdData", "Read EE"},        {"WrData", "Pro EE"},
                       {"GroupBox2", "Run item"},    {"CheckBoxWrite", "Programe"},
                       {"CheckBoxrWrData", "Pro EE"}, {"CheckBoxFuse", "Fuse"},   {"GroupBox4", "Fuse(Checked=0)"},
                       {"Label1", "RC Address"},     {"Label2", "Frequncy"},       {"Note", "File nnnnh=EE (EEPROM)0000h"},
                       {"CheckBoxCalibrate", "Read RC"}};
  s.writeStart = {"写Flash...", "Programe Flash..."};
  s.readStart = {"读...", "Read code..."};
  s.texts.eepromWriteStart = {"写EEPROM...", "Programe EEPROM..."};
  s.verifyOkEnglish = "OK!";
  s.exitButton = false;
  s.addressBox = "";  // the bar alone shows the progress
  s.lockEntersAgain = false;
  s.texts.autoDone = {"正常结束", "Achieved"};
  s.speedChoice = !IsEnglish();
  s.slowWritesWithoutSpeed = true;  // the ATtiny2313 form waits fast (below)
  // The whole chip checked (as SpecMega); EESAVE is fuse high bit 3 on the
  // ATmega48/88/168 (bit 6 on the ATtiny2313, below).
  s.wholeChipChecks = true;
  s.eesaveMask = 0x08;
  s.lockBits = 0x3F;
  return s;
}

AvrFormSpec Spec48() {
  AvrFormSpec s = SpecExtFuse("ATmega48/88/168");
  s.table = &TAtmega48x::DeviceTable;
  s.package = AvrPackageRule::Pkg28;
  s.noteEnglish = "File buffer%xh=EEPROM=0000h";
  s.texts.connectionError = {"通讯失败!", "Error!"};
  s.texts.blankFail = {"器件不空!", "Not blank!"};
  s.texts.verifyFail = {"校对出错！", "Verify error!"};
  s.texts.calibrationZero = {"校准地址不能等于0", "Address = 0 ?!"};
  s.texts.lockDone = {"OK", ""};  // the English lock write ends at "OK!"
  s.fuseCaptions = {"CKSEL0",     "CKSEL1",     "CKSEL2", "CKSEL3", "SUT0",  "SUT1",  "CKOUT", "CKDIV8",
                    "BOTLEVELR0", "BOTLEVELR1", "BOTLEVELR2", "EESAVE", "WDTON", "SPIEN", "DWEN",  "RSTDISBL"};
  s.lockCaptions = {"LB1", "LB2", "BLB01", "BLB02", "BLB11", "BLB12", "NO USED", "NO USED"};
  s.extCaptions = {"BOOTRST", "BOOTSZ0", "BOOTSZ1"};
  s.extCaptionsByRow = [](const AvrDeviceRow &row) -> std::vector<std::string> {
    if (row.FlashLast == 0x0FFF) return {"SELFPRGEN", T("-(未用)", "-(no used)"), T("-(未用)", "-(no used)")};
    return {"BOOTRST", "BOOTSZ0", "BOOTSZ1"};
  };
  return s;
}

AvrFormSpec Spec2313() {
  AvrFormSpec s = SpecExtFuse("Atiny2313");
  s.table = &TAtiny2313x::DeviceTable;
  s.package = AvrPackageRule::Fixed;
  s.bitstream = "Atiny2313dip20.bit";
  s.noteEnglish = "File buffer addr%xh=EEPROM 0000h";
  s.writeStart = {"写Flash...", "Programming Flash..."};
  s.texts.blankFail = {"器件不空!", "Not a balnk chip!"};
  s.texts.verifyStart = {"校对...", "Verfy..."};
  s.texts.calibrationZero = {"校准地址不能等于0", "Calibration=0 !!!"};
  s.profile.pagelLine = kLineBs1;
  s.profile.bs2Line = kLineXa1;
  s.profile.flashByteWaitsSlow = 10;
  s.fuseCaptions = {"CKSEL0",   "CKSEL1",     "CKSEL2",     "CKSEL3",     "SUT0",  "SUT1",  "CKOUT",  "CKDIV8",
                    "RSTDISBL", "BOTLEVELR0", "BOTLEVELR1", "BOTLEVELR2", "WDTON", "SPIEN", "EESAVE", "DWEN"};
  s.lockCaptions = {"LB1", "LB2", "no used", "no used", "no used", "no used", "no used", "no used"};
  s.extCaptions = {"SELFPRGEN", "no used", "no used"};
  s.englishCaptions["GroupBox4"] = "Ext Fuse(Checked=0)";
  s.tickedAtStart = {"CheckBox17", "CheckBox18"};
  s.disabledBoxes = {"CheckBox19", "CheckBox20", "CheckBox21", "CheckBox22",
                     "CheckBox23", "CheckBox24", "CheckBox26", "CheckBox27"};
  s.lockRule = AvrLockRule::NeedsLb1OrLb2;
  s.eesaveMask = 0x40;
  s.lockBits = 0x03;  // LB1 and LB2 alone
  s.fusePauseFirst = true;
  s.texts.lockDone = {"", ""};  // the lock write ends at "OK!"
  s.connectionText = false;
  s.slowWritesWithoutSpeed = false;
  // Two calibration bytes, 4 and 8 MHz (datasheet 2543); the English box
  // lists the four frequencies of the ATmega forms, and shows no text when
  // the read starts.
  s.calibrationItems = {"4MH", "8MH"};
  s.calibrationItemsEnglish = {"1MH", "2MH", "4MH", "8MH"};
  s.texts.calibrationStart = {"读RC震荡校准...", ""};
  return s;
}

}  // namespace

std::vector<AvrDeviceRow> TAtmega48x::DeviceTable() {
  return {Exit(), PageRow("1: ATmega48-PDIP28 2kx16", 7, 13, 14, 0x0FFF, 0x0FF, 4, 64, kDip28Mask),
          PageRow("2: ATmega88-PDIP28 4kx16", 7, 13, 14, 0x1FFF, 0x1FF, 4, 64, kDip28Mask),
          PageRow("3: ATmega168-PDIP28 8kx16", 7, 13, 14, 0x3FFF, 0x1FF, 4, 128, kDip28Mask)};
}

std::vector<AvrDeviceRow> TAtiny2313x::DeviceTable() {
  return {Exit(), PageRow("1: Atiny2313", 11, 30, 20, 0x7FF, 0x7F, 4, 32, ContactMask(0x3FFFFC00, 0))};
}

TAtmega48x::TAtmega48x() : AvrParallelForm("TAtmega48x", Spec48()) {}
TAtiny2313x::TAtiny2313x() : AvrParallelForm("TAtiny2313x", Spec2313()) {}

// Rows 4 and 5 (TQFP64) and the AT90S rows 6 and 7 are refused (SeatsRow).
std::vector<AvrDeviceRow> TAtmegax::DeviceTable() {
  return {Exit(),
          PageRow("1: ATmega8 4kx16", 7, 13, 14, 0x1FFF, 0x1FF, 4, 64, kDip28Mask),
          PageRow("2: ATmega16 8kx16", 29, 30, 31, 0x3FFF, 0x1FF, 4, 128, kDip40Mask),
          PageRow("3: ATmega32 16kx16", 29, 30, 31, 0x7FFF, 0x3FF, 4, 128, kDip40Mask),
          PageRow("4: ATmega64*TQFP 32kx16", 29, 30, 31, 0xFFFF, 0x7FF, 8, 256, 0),
          PageRow("5: ATmega128*TQFP 64kx16", 29, 30, 31, 0x1FFFF, 0xFFF, 8, 256, 0),
          PageRow("6: AT90S8515", 9, 40, 20, 0x1FFF, 0x1FF, 4, 64, kDip40Mask),
          PageRow("7: AT90S8535", 29, 30, 31, 0x1FFF, 0x1FF, 4, 64, kDip40Mask)};
}

// Each design and pin set of the package rule fits one lead arrangement:
// "pkg=28" the ATmega8's DIP28; 41 (the turned DIP40) and 50 (the PLCC44
// adapter of the AT90S8535 leads) the ATmega16/32.  Any other value would
// leave the design of the form used before loaded.
std::string TAtmegax::PackageProblem(int row, int pkg) {
  std::vector<int> fit;
  if (row == 1) fit = {28};
  if (row == 2 || row == 3) fit = {41, 50};
  if (std::find(fit.begin(), fit.end(), pkg) != fit.end()) return "";
  if (fit.empty()) return T("本窗口没有能安放该器件的封装!", "no package of this form seats the part");
  return T("器件参数 pkg= 的封装不能安放该器件!", "pkg= does not seat the part");
}

TAtmegax::TAtmegax() : AvrParallelForm("TAtmegax", SpecMega()) {}

std::vector<AvrDeviceRow> TAtmega161x::DeviceTable() {
  std::vector<AvrDeviceRow> rows = {Exit(),
                                    PageRow("1: ATmega161 8kx16", 9, 40, 20, 0x3FFF, 0x1FF, 0, 128, kDip40Mask),
                                    PageRow("2: ATmega162 8kx16", 9, 40, 20, 0x3FFF, 0x1FF, 4, 128, kDip40Mask),
                                    PageRow("3: ATmega163 8kx16", 29, 30, 31, 0x3FFF, 0x1FF, 0, 128, kDip40Mask)};
  rows[3].Flag = 0;
  return rows;
}

TAtmega161x::TAtmega161x() : AvrParallelForm("TAtmega161x", Spec161()) {}
TAtmega162x::TAtmega162x() : AvrParallelForm("TAtmega162x", Spec162()) {}
TAtmega163x::TAtmega163x() : AvrParallelForm("TAtmega163x", Spec163()) {}

}  // namespace kiv
