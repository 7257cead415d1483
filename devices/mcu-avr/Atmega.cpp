// The AVR parallel page-write forms: tables and data on the skeleton.
#include "devices/mcu-avr/Atmega.h"

namespace kiv {

TAtmegax *Atmegax = nullptr;

namespace {

constexpr uint64_t kDip40Mask = 0xFFFFFFFFFFull;               // pins 1-40
constexpr uint64_t kDip28Mask = ContactMask(0xFFFFFFC0, 0x3);  // pins 7-34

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

AvrDeviceRow Exit() {
  AvrDeviceRow r;
  r.Name = "Exit";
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
  s.profile = PageProfile();
  s.entry = kPageEntry;
  s.package = AvrPackageRule::ByPkgParam;
  s.writes = AvrWrites::Pages;
  s.calibration = AvrCalibration::ByFrequency;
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
  s.writeStart = {"写Flash...", "Programing Flash..."};
  s.readStart = {"读...", "Read code..."};
  s.verifyOkEnglish = "OK!";
  return s;
}

}  // namespace

// Rows 4 and 5 (TQFP64) and the AT90S rows 6 and 7 ship no device line.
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

TAtmegax::TAtmegax() : AvrParallelForm("TAtmegax", SpecMega()) {}

}  // namespace kiv
