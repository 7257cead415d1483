// The AVR parallel byte-write forms: tables and data on the skeleton.
#include "devices/mcu-avr/At90s8515.h"

#include "link/Ep3.h"
#include "platform/Edition.h"

namespace kiv {

TAt90s8515x *At90s8515x = nullptr;
TAt90s8535x *At90s8535x = nullptr;
TAt90s2333x *At90s2333x = nullptr;
TAtiny28x *Atiny28x = nullptr;
TAtiny26par *Atiny26par = nullptr;

namespace {

AvrDeviceRow AvrRow(const char *name, int vpp, int vcc, int gnd, int32_t flashLast, int32_t eepromLast,
                 uint64_t mask) {
  AvrDeviceRow r;
  r.Name = name;
  r.VppMv = 12000;
  r.VppPin = vpp;
  r.VccPin = vcc;
  r.GndPin = gnd;
  r.FlashLast = flashLast;
  r.EepromLast = eepromLast;
  r.Flag = 1;
  r.ContactMask = mask;
  return r;
}

using S = AvrEntryStep;

AvrFormSpec Spec8515() {
  AvrFormSpec s;
  s.caption = "AT90s8515";
  s.table = &TAt90s8515x::DeviceTable;
  s.seatsRow = &TAt90s8515x::SeatsRow;
  s.entry = AvrBusDriver::DefaultEntry();
  s.connectionText = IsEnglish();
  s.autoButtonEnglish = "run";
  s.wholeChipChecks = true;
  return s;
}

// No placement test and no VCC level here: the pins twice, then the entry.
AvrFormSpec Spec8535() {
  AvrFormSpec s;
  s.caption = "AT90s8535";
  s.table = &TAt90s8535x::DeviceTable;
  s.seatsRow = &TAt90s8535x::SeatsRow;
  s.profile.engineSteps = AvrEngineSteps::AtLoadsAndBusTurns;
  s.entry = {S::Gnd, S::Vcc, S::Gnd, S::Vcc, S::EntryLines, S::WaitShort,
             S::Vpp, S::EngineStep, S::EntryHigh, S::Wait100ms, S::Flush};
  s.package = AvrPackageRule::Title8535;
  s.connectionText = IsEnglish();
  s.fuseGroupEnglish = "Fuse(Cheoked=0)";
  s.lockGroupEnglish = "Secu Mode";
  s.verifyOkEnglish = "OK!";
  s.speedItemsEnglish = {"Quick", "Slow"};
  s.wholeChipChecks = true;
  return s;
}

AvrFormSpec Spec2333() {
  AvrFormSpec s;
  s.caption = "AT90s2333";
  s.table = &TAt90s2333x::DeviceTable;
  s.profile.engineSteps = AvrEngineSteps::AtLoadsAndBusTurns;
  s.profile.eraseWait10ms = 2;
  s.profile.fuseRead = AvrFuseRead::FusesOnBs1Low;
  s.entry = {S::Gnd, S::Vcc, S::SetVcc5000, S::PlacementTest, S::Gnd, S::SetVcc5000, S::Vcc,
             S::EntryLines, S::WaitShort, S::Vpp, S::EngineStep, S::EntryHigh, S::Wait100ms, S::Flush};
  s.package = AvrPackageRule::Fixed;
  s.bitstream = "atmega8dip28.bit";
  s.fuses = AvrFuseLayout::SixBits;
  s.fuseCaptions = {"CKSEL0", "CKSEL1", "CKSEL2", "BODEN", "BODLEVER", "SPIEN"};
  s.readFuseCaption = "读Fuse ";
  s.signatureChecksPower = false;
  s.autoOrder = AvrAutoOrder::WaitAfterEachChip;
  s.texts.misplaced = {"没有正确安放器件！", "No device placed!"};
  s.texts.eraseStart = {"擦除...", "Erase..."};  // before the power-up
  s.verifyOkEnglish = "OK!";
  s.speedItemsEnglish = {"Quick", "Slow"};
  s.wholeChipChecks = true;
  return s;
}

// The verify runs at the voltage its item names (VCC back at 5 V after it).
AvrFormSpec SpecTiny28() {
  AvrFormSpec s;
  s.caption = "Atiny28";
  s.table = &TAtiny28x::DeviceTable;
  s.profile.engineSteps = AvrEngineSteps::AtLoadsAndBusTurns;
  s.profile.fuseRead = AvrFuseRead::FusesOnBs1Low;
  s.entry = {S::Gnd, S::Vcc, S::EntryLines, S::WaitShort, S::Vpp, S::EngineStep, S::EntryHigh, S::Wait100ms,
             S::Flush};
  s.package = AvrPackageRule::Fixed;
  s.bitstream = "atmega8dip28.bit";
  s.fuses = AvrFuseLayout::SixBits;
  s.fuseCaptions = {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "INTCAP"};
  s.readFuseCaption = "读Fuse ";
  s.readFuseCaptionEnglish = "Read Fuse ";
  s.signatureChecksPower = false;
  s.eepromWrites = AvrWrites::None;
  s.calibration = AvrCalibration::FirstByte;
  s.verifyVolts = {{"校对电压5.0V", "Verify5.0V", 5000},
                   {"校对电压4.2V", "Verify4.2V", 4200},
                   {"校对电压3.3V", "Verify3.3V", 3300},
                   {"校对电压2.5V", "Verify2.5V", 2500}};
  s.fuseGroupEnglish = "Fuse(Cheoked=0)";
  s.lockGroupEnglish = "Secu Mode";
  s.verifyOkEnglish = "OK!";
  s.speedItemsEnglish = {"Quick", "Slow"};
  // The blank check reads the lock bits after the flash: the chip erase
  // clears them, and a chip in lock mode 2 (lock bit 1 alone) reads its
  // flash as a blank one does (the part has no data EEPROM).
  s.wholeChipChecks = true;
  return s;
}

// The ATtiny26's own differences: BS1 low with every command byte, the
// 20-pin seat and its design, no connection text, and the verify voltage
// kept after the verify.  Three departures, each the mend of a fault:
//  * The row's VPP pin 10 and VCC pin 26 (with the chip over socket rows 10
//    on, pin 1 on socket pin 10) put the 12 V on PB0 (pin 1), not on RESET
//    (pin 10, socket pin 19), and VCC on AVCC (pin 15) with the core's VCC
//    (pin 5, socket pin 14) unpowered.  12 V on an I/O pin is beyond the
//    part's ratings: the row takes socket pin 19 for VPP and 14 for VCC.
//  * The entry sends no XTAL1 pulses; the ATtiny26's generation (its
//    successor ATtiny261's text) needs six before the 12 V, or the part
//    never enters programming mode: the entry pulses XTAL1 as the ATmega
//    form's does.
//  * The fuse byte's bits 5-7 (not shown) were written 0, which programs
//    the ATtiny26's SUT1, CKOPT and PLLCK (its clock source) behind the
//    user's back: they are written 1, unprogrammed, as shipped.
//  * The flash was written word by word, which the ATtiny26 (flash through
//    a 16-word page buffer) never takes: its row names the 32-byte page and
//    the flash goes in pages, PAGEL being BS1's line on this design.
//  * The fast write wait (2 ms) ended before a fuse or lock write had
//    finished (up to 4.5 ms), which the supplies going off then lost while
//    the form said "OK!": every such write waits 10 ms.
//  * The lock item "禁止再写" wrote 04h, the AT90S parts' lock bit 1 alone
//    (bit 1), which on the ATtiny26 (LB1 bit 0, LB2 bit 1) programs both
//    lock bits and so forbids reading too: it writes FEh, LB1 alone.
AvrFormSpec SpecTiny26par() {
  AvrFormSpec s = SpecTiny28();
  s.caption = "Atiny26 Parallel";
  s.table = &TAtiny26par::DeviceTable;
  s.profile.commandBs1Low = true;
  s.profile.pagelLine = kLineBs1;
  // BS2 shares XA1's lead, as on the ATtiny2313: a fuse read with XA1 left
  // high from the command load reads the third fuse byte the part does not
  // have (FFh), not the fuse byte the write's read-back compares.
  s.profile.bs2Line = kLineXa1;
  s.profile.waitWrite10ms = 1;
  s.lockBytes = {0x00, 0xFE};
  s.lockBits = 0x03;
  s.entry = {S::Gnd,  S::Vcc,        S::EntryLines, S::XtalPulses, S::WaitShort,
             S::Vpp,  S::EngineStep, S::EntryHigh,  S::Wait100ms,  S::Flush};
  s.bitstream = "atiny26dip20.bit";
  s.connectionText = false;
  s.fuseFixedBits = 0xE0;
  // The blank check also reads the part's 128 bytes of data EEPROM, which
  // the chip erase clears unless EESAVE (fuse high bit 2) keeps them: the
  // form has no EEPROM operation, but a chip with EEPROM data is not blank.
  s.erasedOnlyEepromLast = 0x7F;
  s.eesaveMask = 0x04;
  s.afterShow = [](const AvrDeviceRow &) { ShowSocketPlacement(10, 20, 1, 0); };
  // The verify runs at the chosen supply and the shared verify puts 5 V back
  // afterwards, as on TAtiny28x whose skeleton this is: keeping 2.5 V for the
  // next operation (as first written) would read, erase and write outside the
  // part's 4.5-5.5 V programming range.
  return s;
}

}  // namespace

// The mask senses every lead of the DIP20 (socket pins 10-19 and 22-31): as
// first written it left out socket pin 30, lead 19 (PA1), whose bad contact
// no operation saw.
std::vector<AvrDeviceRow> TAtiny26par::DeviceTable() {
  AvrDeviceRow row = AvrRow("1: ATINY26L/V", 19, 14, 15, 0x7FF, 0, ContactMask(0x7FE7FE00, 0));
  row.FlashPage = 32;
  return {Exit(), row};
}

TAtiny26par::TAtiny26par() : AvrParallelForm("TAtiny26par", SpecTiny26par()) {}

// The mask senses every lead of the DIP28 (socket pins 7-34) but socket pin
// 27: the ATtiny28's lead 21 is NC (its datasheet's pin configuration), so
// it never answers the contact check.
std::vector<AvrDeviceRow> TAtiny28x::DeviceTable() {
  return {Exit(), AvrRow("1: ATINY28L/V", 7, 13, 14, 0x7FF, 0, ContactMask(0xFBFFFFC0, 0x3))};
}

TAtiny28x::TAtiny28x() : AvrParallelForm("TAtiny28x", SpecTiny28()) {}

std::vector<AvrDeviceRow> TAt90s8515x::DeviceTable() {
  std::vector<AvrDeviceRow> rows = {
      Exit(),
      AvrRow("1: AT90S4414", 9, 40, 20, 0x0FFF, 0x00FF, kDip40Mask),
      AvrRow("2: AT90S8515", 9, 40, 20, 0x1FFF, 0x01FF, kDip40Mask),
  };
  if (IsEnglish()) {
    rows.push_back(AvrRow("3: AT90S4434", 29, 30, 31, 0x0FFF, 0x00FF, kDip40Mask));
    rows.push_back(AvrRow("4: AT90S8535", 29, 30, 31, 0x1FFF, 0x01FF, kDip40Mask));
  }
  return rows;
}

// The package rule sets the pins and the mask of the selected row.
std::vector<AvrDeviceRow> TAt90s8535x::DeviceTable() {
  return {Exit(), AvrRow("1: AT90S4414", 9, 40, 20, 0x0FFF, 0x0FF, 0), AvrRow("2: AT90S8515", 9, 40, 20, 0x1FFF, 0x1FF, kDip40Mask),
          AvrRow("3: AT90S4434", 29, 30, 31, 0x0FFF, 0x0FF, 0), AvrRow("4: AT90S8535", 29, 30, 31, 0x1FFF, 0x1FF, kDip40Mask)};
}

// The ATmega8 of this table writes its flash in pages: the byte writes of
// this form do not program it, so it has no row here (the ATmega form
// serves it).
std::vector<AvrDeviceRow> TAt90s2333x::DeviceTable() {
  return {Exit(), AvrRow("1: AT90S2333", 7, 13, 14, 0x07FF, 0x07F, kDip28Mask),
          AvrRow("2: AT90S4433", 7, 13, 14, 0x0FFF, 0x0FF, kDip28Mask)};
}

TAt90s8515x::TAt90s8515x() : AvrParallelForm("TAt90s8515x", Spec8515()) {}
TAt90s8535x::TAt90s8535x() : AvrParallelForm("TAt90s8535x", Spec8535()) {}
TAt90s2333x::TAt90s2333x() : AvrParallelForm("TAt90s2333x", Spec2333()) {}

}  // namespace kiv
