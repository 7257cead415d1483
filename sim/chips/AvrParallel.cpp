#include "sim/chips/AvrParallel.h"

#include <algorithm>
#include <stdexcept>

#include "sim/Units.h"

namespace sim {

namespace {

// DIP40 AT90S4414/8515: PB0..7 on 1..8, RESET 9, PD1..PD6 on 11..16, XTAL2
// 18, XTAL1 19, GND 20, VCC 40.
constexpr AvrParallelPins kDip40 = {{1, 2, 3, 4, 5, 6, 7, 8}, 11, 12, 13, 14, 15, 16, 19, 18, 9, 40, 20};

// DIP40 AT90S4434/8535: PB0..7 on 1..8, RESET 9, VCC 10, GND 11, XTAL2 12,
// XTAL1 13, PD1..PD6 on 15..20.
constexpr AvrParallelPins kDip40x35 = {{1, 2, 3, 4, 5, 6, 7, 8}, 15, 16, 17, 18, 19, 20, 13, 12, 9, 10, 11};

// DIP28 AT90S2333/4433: DATA PB0..5 on 14..19 and PC0..1 on 23..24, RESET 1,
// PD1..PD4 on 3..6, VCC 7, GND 8, XTAL1 9, XTAL2 10, PD5..6 on 11..12.
constexpr AvrParallelPins kDip28 = {{14, 15, 16, 17, 18, 19, 23, 24}, 3, 4, 5, 6, 11, 12, 9, 10, 1, 7, 8};

// The AT90S generation's characteristics: tWLRH 0.5 to 0.9 ms, tWLWH_CE
// 5 ms at least, tWLWH_PFB 1 ms at least.  Fuses SPIEN (bit 5, shipped
// programmed) and FSTRT (bit 0).
AvrParallelType At90s(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device, uint8_t part,
                      AvrSeat seat, const AvrParallelPins &pins) {
  return {name, flash, eeprom, {0x1E, device, part}, 40, seat, pins, AvrFuseRead::FusesAndLockOnBsHigh,
          0x21, 0xDF, 900 * kUs, 5 * kMs, 1 * kMs};
}

// The AT90S4414/8515 (0841G "Lock Bit Protection Modes"): mode 2 also
// stops further programming of the fuse bits in parallel mode (note 1), and
// mode 3 is "same as mode 2, and verification is also disabled".
AvrParallelType WholeLockModes(AvrParallelType t) {
  t.wholeLockModes = true;
  return t;
}

// AT90S2333/4433: fuses SPIEN, BODLEVEL, BODEN, CKSEL2..0 (bits 5..0),
// shipped with SPIEN programmed and CKSEL 010.
AvrParallelType At90s4433(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device, uint8_t part) {
  return {name, flash, eeprom, {0x1E, device, part}, 28, AvrSeat::Dip, kDip28,
          AvrFuseRead::FusesOnBsLowLockOnBsHigh, 0x3F, 0xDA, 900 * kUs, 5 * kMs, 1 * kMs};
}

// DIP28 ATmega8: the AT90S4433 leads, PAGEL PD7 (13), BS2 PC2 (25).
constexpr AvrParallelPins kDip28Mega = {{14, 15, 16, 17, 18, 19, 23, 24}, 3, 4, 5, 6, 11, 12, 9, 10, 1, 7, 8, 13, 25};
// DIP40 ATmega16/32: the AT90S8535 leads, PAGEL PD7 (21), BS2 PA0 (40).
constexpr AvrParallelPins kDip40Mega = {{1, 2, 3, 4, 5, 6, 7, 8}, 15, 16, 17, 18, 19, 20, 13, 12, 9, 10, 11, 21, 40};

// The ATmega generation: tWLRH 4.5 ms and tWLRH_CE 9 ms at most, six XTAL1
// pulses before the 12 V, fuse low and high (EESAVE high bit 3), lock bits
// 0-5, four calibration bytes (1, 2, 4 and 8 MHz).
AvrParallelType Mega(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device, uint8_t part, AvrSeat seat,
                     const AvrParallelPins &pins, uint32_t pageWords, uint8_t fuseHigh) {
  AvrParallelType t{name, flash, eeprom, {0x1E, device, part}, seat == AvrSeat::Dip ? 28 : 40, seat, pins,
                    AvrFuseRead::FusesOnBsLowLockOnBsHigh, 0xFF, 0xE1, 4500 * kUs, 0, 0};
  t.generation = AvrGeneration::Pages;
  t.pageWords = pageWords;
  t.eepromPage = 4;
  t.fuseBytes = 2;
  t.fuseMasks[0] = t.fuseMasks[1] = 0xFF;
  t.fuseDefaults[0] = 0xE1;
  t.fuseDefaults[1] = fuseHigh;
  const uint8_t cal[4] = {0xA7, 0xB1, 0xB8, 0xC4};
  std::copy(cal, cal + 4, t.calibration);
  t.calibrationBytes = 4;
  t.eraseNs = 9 * kMs;
  t.xtalToggles = 6;
  t.eesaveByte = 1;
  t.eesaveMask = 0x08;
  return t;
}

// DIP40 ATmega161/162: the AT90S8515 leads, PAGEL PD7 (17), BS2 PA0 (39;
// none on the ATmega161).
constexpr AvrParallelPins kDip40Mega161 = {{1, 2, 3, 4, 5, 6, 7, 8}, 11, 12, 13, 14, 15, 16, 19, 18, 9, 40, 20, 17, 0};
constexpr AvrParallelPins kDip40Mega162 = {{1, 2, 3, 4, 5, 6, 7, 8}, 11, 12, 13, 14, 15, 16, 19, 18, 9, 40, 20, 17, 39};

// The ATmega161/163 generation: no XTAL1 pulses, EEPROM byte writes
// (tWLRH 1.9 ms), flash pages (tWLRH_FLASH 15 ms), erase 30 ms.
AvrParallelType Mega163(const char *name, uint8_t part, AvrSeat seat, const AvrParallelPins &pins, int fuseBytes,
                        uint8_t lowMask, uint8_t lowDefault, uint8_t highMask, uint8_t highDefault, int calibration) {
  AvrParallelType t = Mega(name, 0x4000, 0x200, 0x94, part, seat, pins, 64, highDefault);
  t.leads = 40;
  t.writeNs = 1900 * kUs;
  t.flashPageNs = 15 * kMs;
  t.eraseNs = 30 * kMs;
  t.eepromPage = 0;
  t.xtalToggles = 0;
  t.fuseBytes = fuseBytes;
  t.fuseMasks[0] = lowMask;
  t.fuseDefaults[0] = lowDefault;
  t.fuseMasks[1] = highMask;
  t.calibrationBytes = calibration;
  t.eesaveByte = -1;
  return t;
}

AvrParallelType Mega162() {
  AvrParallelType t = Mega("ATmega162", 0x4000, 0x200, 0x94, 0x04, AvrSeat::Dip, kDip40Mega162, 64, 0x99);
  t.leads = 40;
  t.fuseBytes = 3;
  t.fuseDefaults[0] = 0x62;
  t.fuseMasks[2] = 0x1E;
  t.fuseDefaults[2] = 0xFF;
  t.calibrationBytes = 1;
  return t;
}

// Entry by the 20-60 us window, extended fuse byte, one calibration byte.
AvrParallelType Mega48(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device, uint8_t part,
                       uint32_t pageWords, uint8_t extMask, uint8_t extDefault) {
  AvrParallelType t = Mega(name, flash, eeprom, device, part, AvrSeat::Dip, kDip28Mega, pageWords, 0xDF);
  t.xtalToggles = 0;
  t.vppAfterVccMinNs = 20 * kUs;
  t.vppAfterVccMaxNs = 60 * kUs;
  t.fuseBytes = 3;
  t.fuseDefaults[0] = 0x62;
  t.fuseMasks[2] = extMask;
  t.fuseDefaults[2] = extDefault;
  t.calibrationBytes = 1;
  return t;
}

// DIP20 ATtiny2313: DATA PB0..7 on 12..19, RDY/BSY 3, OE 6, WR 7, BS1 8,
// XA0 9, XA1 11, XTAL1 5, XTAL2 4, RESET 1, VCC 20, GND 10; PAGEL is BS1's
// lead and BS2 XA1's.
constexpr AvrParallelPins kDip20Tiny2313 = {{12, 13, 14, 15, 16, 17, 18, 19}, 3, 6, 7, 8, 9, 11, 5, 4, 1, 20, 10, 8, 11};

AvrParallelType Tiny2313() {
  AvrParallelType t = Mega48("ATtiny2313", 0x800, 0x80, 0x91, 0x0A, 16, 0x01, 0xFF);
  t.leads = 20;
  t.pins = kDip20Tiny2313;
  t.lockMask = 0x03;  // LB1 and LB2 alone (2543 "Lock Bit Byte")
  t.fuseDefaults[0] = 0x64;
  t.eesaveMask = 0x40;
  t.calibrationBytes = 2;
  return t;
}

// DIP28 ATtiny28 (1062E "Pin Name Mapping" and the PDIP pin configuration
// of 1062F): RESET 1, RDY/BSY PD1 3, OE PD2 4, WR PD3 5, BS PD4 6, VCC 7,
// GND 8, XTAL1 9, XTAL2 10, XA0 PD5 11, XA1 PD6 12, DATA PB0..5 on 14..19
// and PB6..7 on 23, 24; a second VCC on lead 20 and GND on 22, lead 21 NC.
// The signals sit where the AT90S4433's do; the AT90S4433's AVCC, AREF and
// AGND (20-22) are the ATtiny28's VCC, NC and GND.
constexpr AvrParallelPins kDip28Tiny28 = {{14, 15, 16, 17, 18, 19, 23, 24}, 3, 4, 5, 6, 11, 12, 9, 10, 1, 7, 8};

// ATtiny28: the AT90S2333 generation on its own leads, flash only, fuses
// INTCAP (bit 4) and CKSEL3..0, one calibration byte (08H with BS high).
// The second VCC and GND leads are not modelled as supplies (the programmer
// switches VCC to one socket pin, lead 7's): they take part in the contact
// check as every lead with a die pad does.
AvrParallelType Tiny28() {
  AvrParallelType t = At90s4433("ATtiny28", 0x800, 0, 0x91, 0x07);
  t.pins = kDip28Tiny28;
  t.ncLead = 21;
  t.fuseMask = 0x1F;
  t.fuseDefault = 0xF2;
  t.calibration[0] = 0x9C;
  t.calibrationBytes = 1;
  return t;
}

// DIP20 AT90S1200/2313: DATA PB0..7 on 12..19, RESET 1, PD1 (RDY/BSY) 3,
// XTAL2 4, XTAL1 5, PD2..PD5 (OE, WR, BS, XA0) on 6..9, GND 10, PD6 (XA1)
// 11, VCC 20.
constexpr AvrParallelPins kDip20 = {{12, 13, 14, 15, 16, 17, 18, 19}, 3, 6, 7, 8, 9, 11, 5, 4, 1, 20, 10};

// AT90S1200 (fuse bit 0 RCEN) and AT90S2313 (bit 0 FSTRT): the AT90S8515's
// commands, fuse and lock layout and characteristics in a DIP20.
AvrParallelType At90sDip20(const char *name, uint32_t flash, uint32_t eeprom, uint8_t device) {
  AvrParallelType t = At90s(name, flash, eeprom, device, 0x01, AvrSeat::Dip, kDip20);
  t.leads = 20;
  return t;
}

// DIP8 AT90S2323/2343: RESET 1, XTAL1/PB3 2, GND 4, MOSI/PB0 5, MISO/PB1 6,
// SCK/PB2 7, VCC 8.  No parallel interface.  Serial downloading with
// tWD_PROG 4 ms (at 5 V); fuse bits SPIEN (5, shipped programmed) and FSTRT
// (AT90S2323) or RCEN (AT90S2343) (0).
AvrParallelType At90sDip8(const char *name, uint8_t part) {
  AvrParallelPins pins{};
  pins.reset = 1;
  pins.gnd = 4;
  pins.vcc = 8;
  AvrParallelType t{name, 0x800, 0x80, {0x1E, 0x91, part}, 8, AvrSeat::Dip, pins,
                    AvrFuseRead::FusesAndLockOnBsHigh, 0x21, 0xDF, 0, 0, 0};
  t.serial = AvrSerialSet::ByteWrites;
  t.spi = {5, 6, 7};
  t.serialWriteNs = 4 * kMs;
  t.serialEraseNs = 8 * kMs;
  return t;
}

// ATtiny11/12/15 DIP8 in high-voltage serial programming: RESET/PB5 1, SCI
// XTAL1/PB3 2, GND 4, SDI PB0 5, SII PB1 6, SDO PB2 7, VCC 8.
// `calibration` 0: no calibration byte.
AvrParallelType Tiny1x(const char *name, uint32_t eeprom, uint8_t part, uint8_t fuseMask, uint8_t fuseDefault,
                       uint64_t fuseWrNs, uint8_t calibration = 0) {
  AvrParallelPins pins{};
  pins.reset = 1;
  pins.xtal1 = 2;
  pins.gnd = 4;
  pins.vcc = 8;
  AvrParallelType t{name, 0x400, eeprom, {0x1E, 0x90, part}, 8, AvrSeat::Dip, pins,
                    AvrFuseRead::FusesOnBsLowLockOnBsHigh, fuseMask, fuseDefault, 1 * kMs, 0, fuseWrNs};
  t.eraseNs = 4 * kMs;
  t.xtalToggles = 4;
  t.hvsp = {5, 6, 7, 2};
  if (calibration) {
    t.calibration[0] = calibration;
    t.calibrationBytes = 1;
  }
  return t;
}

// The ATtiny12's and ATtiny15's serial downloading on the AT90S2323's
// leads (MOSI 5, MISO 6, SCK 7): byte writes, the fuse byte in byte 4,
// SPIEN (bit 5) and RSTDISBL (bit 4) in the fuse byte.
void SerialTiny(AvrParallelType &t, uint64_t flashNs, uint64_t eepromNs, uint64_t eraseNs) {
  t.serial = AvrSerialSet::FuseByte4;
  t.spi = {5, 6, 7};
  t.serialWriteNs = flashNs;
  t.serialEepromNs = eepromNs;
  t.serialEraseNs = eraseNs;
  t.rstdisblByte = 0;
  t.rstdisblMask = 0x10;
}

AvrParallelType Tiny12() {
  AvrParallelType t = Tiny1x("ATtiny12", 0x40, 0x05, 0xFF, 0xD2, 0, 0x58);
  SerialTiny(t, 4 * kMs, 8 * kMs, 8 * kMs);
  t.clock = AvrClockSource::Tiny12Fuses;
  t.rcHz = 1'200'000;
  return t;
}

// ATtiny15L (1187H-AVR-09/07, "Memory Programming", "High-voltage Serial
// Programming"): the ATtiny11/12 pinout and frames, but SCI makes the
// internal clock: a frame bit takes 16 SCI pulses (pulse width 25 ns at
// least) and is taken at the 8th rising edge.  Entry without SCI toggles:
// VCC with PB5 and PB0 low, at least 30 us, PB3 low, then the 12 V.  Fuse
// bits BODLEVEL 7, BODEN 6, SPIEN 5, RSTDISBL 4, CKSEL1..0 (shipped: BODLEVEL
// and SPIEN programmed, CKSEL "00": 5Ch); one calibration byte; signature 1E
// 90 06.  Write times are not printed (PB2 tells their end): as the ATtiny12.
AvrParallelType Tiny15() {
  AvrParallelType t = Tiny1x("ATtiny15", 0x40, 0x06, 0xF3, 0x5C, 0, 0x62);
  t.xtalToggles = 0;
  t.vppAfterVccMinNs = 30 * kUs;
  t.vppAfterVccMaxNs = ~uint64_t{0};
  t.hvsp.sciPerBit = 16;
  SerialTiny(t, 4100 * kUs, 8200 * kUs, 8200 * kUs);
  t.clock = AvrClockSource::InternalRc;
  t.rcHz = 1'600'000;
  return t;
}

// ATtiny13: the ATtiny11/12 leads, a page buffer of 16 words and an EEPROM
// page of 4 bytes, fuse low and high, entered by the Prog_enable pins and
// the 20-60 us window; every write self-timed.
AvrParallelType Tiny13() {
  AvrParallelType t = Tiny1x("ATtiny13", 0x40, 0x07, 0xFF, 0x6A, 0);
  t.generation = AvrGeneration::Pages;
  t.pageWords = 16;
  t.eepromPage = 4;
  t.fuseBytes = 2;
  t.fuseMasks[0] = 0xFF;
  t.fuseMasks[1] = 0x1F;
  t.fuseDefaults[0] = 0x6A;
  t.fuseDefaults[1] = 0xFF;
  t.lockMask = 0x03;  // LB1 and LB2 alone
  t.eesaveByte = 0;
  t.eesaveMask = 0x40;
  t.calibration[0] = 0x5C;
  t.calibration[1] = 0x61;
  t.calibrationBytes = 2;
  t.writeNs = 4500 * kUs;
  t.eepromWriteNs = 4 * kMs;
  t.eraseNs = 4 * kMs;
  t.xtalToggles = 0;
  t.vppAfterVccMinNs = 20 * kUs;
  t.vppAfterVccMaxNs = 60 * kUs;
  t.hvspEntry = AvrHvspEntry::ProgEnable000;
  t.hvspLatchNs = 10 * kUs;
  t.hvspReadyNs = 300 * kUs;
  return t;
}

// AT90S2323/2343 in high-voltage serial programming: the ATtiny11/12 frames
// and entry on the same leads, self-timed writes.
AvrParallelType At90sDip8Hv(const char *name, uint8_t part) {
  AvrParallelType t = At90sDip8(name, part);
  t.pins.xtal1 = 2;
  t.writeNs = 1 * kMs;
  t.eraseNs = 4 * kMs;
  t.xtalToggles = 4;
  t.hvsp = {5, 6, 7, 2};
  return t;
}

// ATtiny26 DIP20: MOSI/PB0 1, MISO/PB1 2, SCK/PB2 3, VCC 5, GND 6, XTAL1 7,
// XTAL2 8, RESET 10, AVCC 15, AGND 16; seated with lead 1 on socket pin 9
// for serial downloading, on socket pin 10 for the parallel design.
// Parallel programming with an ASSUMED pin mapping (no stored document
// gives the ATtiny26's): the 20-pin arrangement of the ATtiny2313 (2543),
// OE PB0 (1), WR PB1 (2), BS1/PAGEL PB2 (3), XA0 PB3 (4), XA1/BS2 PB5 (8),
// RDY/BSY PB6 (9), DATA PA0..7 (20, 19, 18, 17, 14, 13, 12, 11); the entry,
// page buffer and timing of its pin-compatible successor ATtiny261 (2588B,
// "Parallel Programming"): XTAL1 toggled at least six times and the
// Prog_enable pins low before the 12 V, flash through the 16-word page
// buffer latched by PAGEL, tWLRH 4.5 ms, tWLRH_CE 9 ms.  Fuse
// low PLLCK CKOPT SUT1..0 CKSEL3..0 (E1h: the 1 MHz RC), fuse high
// RSTDISBL SPIEN EESAVE BODLEVEL BODEN on bits 4..0 (F7h; SPIEN cannot be
// changed serially); lock bits 0 LB1, 1 LB2; four RC calibration bytes (1,
// 2, 4 and 8 MHz).  tWD_FLASH 4.5 ms, tWD_EEPROM 9 ms, tWD_ERASE 9 ms,
// tWD_FUSE 4.5 ms.
AvrParallelType Tiny26() {
  // DATA, RDY/BSY, OE, WR, BS1, XA0, XA1, XTAL1, XTAL2 (none: PB5 is XA1
  // here), RESET, VCC, GND, PAGEL (BS1's lead), BS2 (XA1's lead).
  const AvrParallelPins pins = {{20, 19, 18, 17, 14, 13, 12, 11}, 9, 1, 2, 3, 4, 8, 7, 0, 10, 5, 6, 3, 8};
  AvrParallelType t{"ATtiny26", 0x800, 0x80, {0x1E, 0x91, 0x09}, 20, AvrSeat::Dip, pins,
                    AvrFuseRead::FusesOnBsLowLockOnBsHigh, 0xFF, 0xE1, 0, 0, 0};
  t.generation = AvrGeneration::Pages;
  t.pageWords = 16;
  t.fuseBytes = 2;
  t.fuseMasks[0] = 0xFF;
  t.fuseMasks[1] = 0x1F;
  t.fuseDefaults[0] = 0xE1;
  t.fuseDefaults[1] = 0xF7;
  t.lockMask = 0x03;  // LB1 and LB2 alone
  t.eesaveByte = 1;
  t.eesaveMask = 0x04;
  t.spienByte = 1;
  t.spienMask = 0x08;
  t.rstdisblByte = 1;
  t.rstdisblMask = 0x10;
  const uint8_t cal[4] = {0xA8, 0x9E, 0x96, 0x8F};
  for (int k = 0; k < 4; ++k) t.calibration[k] = cal[k];
  t.calibrationBytes = 4;
  t.serial = AvrSerialSet::Pages;
  t.spi = {1, 2, 3};
  t.serialWriteNs = 4500 * kUs;
  t.serialEepromNs = 9 * kMs;
  t.serialEraseNs = 9 * kMs;
  t.serialFuseNs = 4500 * kUs;
  t.clock = AvrClockSource::Tiny26Fuses;
  t.firstRow = 9;
  t.writeNs = 4500 * kUs;
  t.eraseNs = 9 * kMs;
  t.xtalToggles = 6;
  return t;
}

const std::vector<AvrParallelType> &Types() {
  static const std::vector<AvrParallelType> types = {
      At90sDip20("AT90S1200", 0x400, 0x40, 0x90),
      At90sDip20("AT90S2313", 0x800, 0x80, 0x91),
      WholeLockModes(At90s("AT90S4414", 0x1000, 0x100, 0x92, 0x01, AvrSeat::Dip, kDip40)),
      WholeLockModes(At90s("AT90S8515", 0x2000, 0x200, 0x93, 0x01, AvrSeat::Dip, kDip40)),
      At90s("AT90S4434", 0x1000, 0x100, 0x92, 0x02, AvrSeat::DipTurned, kDip40x35),
      At90s("AT90S8535", 0x2000, 0x200, 0x93, 0x03, AvrSeat::DipTurned, kDip40x35),
      At90s4433("AT90S2333", 0x800, 0x80, 0x91, 0x05),
      At90s4433("AT90S4433", 0x1000, 0x100, 0x92, 0x03),
      Mega("ATmega8", 0x2000, 0x200, 0x93, 0x07, AvrSeat::Dip, kDip28Mega, 32, 0xD9),
      Mega("ATmega16", 0x4000, 0x200, 0x94, 0x03, AvrSeat::DipTurned, kDip40Mega, 64, 0x99),
      Mega("ATmega32", 0x8000, 0x400, 0x95, 0x02, AvrSeat::DipTurned, kDip40Mega, 64, 0x99),
      Mega163("ATmega161", 0x01, AvrSeat::Dip, kDip40Mega161, 1, 0x77, 0xDA, 0, 0xFF, 0),
      Mega162(),
      Mega163("ATmega163", 0x02, AvrSeat::DipTurned, kDip40Mega, 2, 0xEF, 0xD2, 0x07, 0xFF, 1),
      Mega48("ATmega48", 0x1000, 0x100, 0x92, 0x05, 32, 0x01, 0xFF),
      Mega48("ATmega88", 0x2000, 0x200, 0x93, 0x0A, 32, 0x07, 0xF9),
      Mega48("ATmega168", 0x4000, 0x200, 0x94, 0x06, 64, 0x07, 0xF9),
      Tiny2313(),
      Tiny28(),
      At90sDip8Hv("AT90S2323", 0x02),
      At90sDip8Hv("AT90S2343", 0x03),
      Tiny26(),
      Tiny1x("ATtiny11", 0, 0x04, 0x1F, 0x1C, 1700 * kUs),
      Tiny12(),
      Tiny15(),
      Tiny13(),
  };
  return types;
}

const AvrParallelType &AvrParallelTypeOrThrow(const std::string &name) {
  const AvrParallelType *t = FindAvrParallelType(name);
  if (!t) throw std::invalid_argument("unknown AVR type " + name);
  return *t;
}

McuSupplies SuppliesOf(const AvrParallelType &t) {
  McuSupplies s;
  s.leads.vcc = {t.pins.vcc};
  s.leads.gnd = {t.pins.gnd};
  s.vccMinMv = 4500;
  s.vccMaxMv = 5500;
  s.vppLead = t.pins.reset;
  s.vppMinMv = 11500;
  s.vppMaxMv = 12500;
  // Absolute maximum ratings: Atmel "ATmega8(L)" and "ATmega8A" (8159E-AVR-02/2013): maximum operating
  // voltage 6.0 V, any pin but RESET to VCC + 0.5 V, RESET to 13 V.  The AT90S and ATtiny sheets are not at
  // hand: their rows take the ATmega8's figures.
  s.ratings = {6000, 6500, 13000};
  return s;
}

// The lock bits a part has, and lock bit 1 among them.
uint8_t LockMask(const AvrParallelType &t) {
  if (t.lockMask) return t.lockMask;
  return t.generation == AvrGeneration::Pages ? 0x3F : 0x06;
}
uint8_t Lb1Mask(const AvrParallelType &t) { return t.generation == AvrGeneration::Pages ? 0x01 : 0x02; }

// Flash words, EEPROM bytes, signature, calibration, fuses (kept by a chip
// erase) and the lock byte as written.  Lock bit 1 stops programming.
//
// The page generation's lock modes (ATmega8A 8159E "Lock Bit Protection
// Modes", the same table in 2486, 2466, 2503, 2512, 2513, 2545, 2543, 1477
// and 2535): mode 2 (LB1 programmed) disables further programming of flash
// and EEPROM and locks the fuse bits; mode 3 (LB1 and LB2 programmed) also
// disables verification.  What a read answers in mode 3 is not printed: the
// model answers 00h (0000h a flash word), so that neither a blank check nor
// the verify of an erased image passes on a locked part.  The AT90S4414/8515
// sheet gives the same modes (wholeLockModes; its lock bits 1 and 2 are data
// bits 1 and 2).  The other AT90S sheets the rows follow name no fuse lock
// in parallel mode and no read value: there lock bit 1 stops flash and
// EEPROM programming only.
std::vector<MemoryArea> AreasOf(const AvrParallelType &t) {
  const bool pages = t.generation == AvrGeneration::Pages;
  const bool whole = pages || t.wholeLockModes;
  const LockRef lb1{AreaKind::Lock, 0, Lb1Mask(t)};
  const LockRef mode3{AreaKind::Lock, 0, pages ? 0x03u : 0x06u, LockRef::Needs::AllProgrammed};
  const uint32_t page = pages ? t.pageWords : 0;
  std::vector<MemoryArea> areas;
  areas.emplace_back(AreaKind::Code, "flash", t.flashBytes / 2, 16, 0xFFFF, WriteRule::ClearBits, true, page);
  areas.back().WriteLocked(lb1);
  if (whole) areas.back().ReadLocked(mode3, 0);
  areas.emplace_back(AreaKind::DataEeprom, "eeprom", t.eepromBytes, 8, 0xFF, WriteRule::Overwrite, true,
                     t.eepromPage);
  areas.back().WriteLocked(lb1);
  if (whole) areas.back().ReadLocked(mode3, 0);
  areas.emplace_back(AreaKind::Signature, "signature", 3, 8, 0xFF, WriteRule::ReadOnly, false);
  if (t.calibrationBytes)
    areas.emplace_back(AreaKind::Calibration, "calibration", uint32_t(t.calibrationBytes), 8, 0xFF,
                       WriteRule::ReadOnly, false);
  areas.emplace_back(AreaKind::Fuses, "fuses", uint32_t(t.fuseBytes), 8, 0xFF, WriteRule::Overwrite, false);
  if (whole) areas.back().WriteLocked(lb1);
  areas.emplace_back(AreaKind::Lock, "lock bits", 1, 8, 0xFF, WriteRule::ClearBits, true);
  areas.back().Existing(LockMask(t));
  return areas;
}

}  // namespace

const std::vector<AvrParallelType> &AvrParallelTypes() { return Types(); }

const AvrParallelType *FindAvrParallelType(const std::string &name) {
  for (const auto &t : Types())
    if (name == t.name) return &t;
  return nullptr;
}

namespace {

// DIP40 pin n of the AT90S8515 pinout on its PLCC44.
int PlccLead(int dipPin) { return dipPin ? dipPin + (dipPin - 1) / 10 + 1 : 0; }

AvrParallelType InPackage(const AvrParallelType &type, AvrPackage package) {
  if (package == AvrPackage::Dip) return type;
  if (package == AvrPackage::HvspSeat) {
    if (type.leads != 8) throw std::invalid_argument(std::string("no 8-pin seat for the ") + type.name);
    return type;
  }
  if (package == AvrPackage::Spi40Adapter || package == AvrPackage::ParallelSeat) {
    if (type.clock != AvrClockSource::Tiny26Fuses)
      throw std::invalid_argument(std::string("no SPI adapter for the ") + type.name);
    return type;
  }
  if (type.leads != 40 || type.seat != AvrSeat::Dip)
    throw std::invalid_argument(std::string("no PLCC44 of the ") + type.name + " pinout");
  AvrParallelType t = type;
  AvrParallelPins &p = t.pins;
  for (int &d : p.data) d = PlccLead(d);
  for (int *pin : {&p.rdyBsy, &p.oe, &p.wr, &p.bs1, &p.xa0, &p.xa1, &p.xtal1, &p.xtal2, &p.reset, &p.vcc, &p.gnd,
                   &p.pagel, &p.bs2})
    *pin = PlccLead(*pin);
  t.leads = 44;
  return t;
}

Placement PlacementOf(const AvrParallelType &t, AvrPackage package) {
  if (package == AvrPackage::Plcc44) {
    Placement p = Placement::Plcc44Adapter();
    p.Unconnected({1, 12, 23, 34});
    return p;
  }
  if (package == AvrPackage::Spi40Adapter) {
    // ATtiny26 leads 1..20 on the adapter; AVCC and AGND join VCC and GND.
    return Placement::Adapter("ATtiny26 SPI adapter (DIP40)",
                              {6, 7, 8, 0, 40, 20, 19, 18, 0, 9, 0, 0, 0, 0, 40, 20, 0, 0, 0, 0});
  }
  if (package == AvrPackage::HvspSeat) return Placement::Dip(8, 11);
  if (package == AvrPackage::ParallelSeat) return Placement::Dip(t.leads, 10);
  Placement p =
      t.seat == AvrSeat::DipTurned ? Placement::Dip(t.leads, 1, true) : Placement::Dip(t.leads, t.firstRow);
  if (t.ncLead) p.Unconnected({t.ncLead});
  return p;
}

}  // namespace

int AvrPackagePins(const AvrParallelType &type, AvrPackage package) {
  try {
    InPackage(type, package);
  } catch (const std::invalid_argument &) {
    return 0;
  }
  switch (package) {
    case AvrPackage::Plcc44: return 44;
    case AvrPackage::Spi40Adapter: return 40;
    default: return type.leads;
  }
}

AvrParallel::AvrParallel(const std::string &typeName, AvrPackage package)
    : AvrParallel(AvrParallelTypeOrThrow(typeName), package) {}

AvrParallel::AvrParallel(const AvrParallelType &type, AvrPackage package)
    : AvrParallel(InPackage(type, package), PlacementOf(type, package)) {}

AvrParallel::AvrParallel(const AvrParallelType &type, const Placement &placement)
    : McuChip(type.name, placement, SuppliesOf(type), AreasOf(type), {EntryStep::VccOn, EntryStep::VppOn}),
      type_(type) {
  // The data bus's socket pins, and the pins high for each byte on it (a
  // later bit's lead decides a pin two leads share, as lead by lead).
  for (int k = 0; k < 8; ++k) dataPins_ |= SocketBit(type_.pins.data[k]);
  for (size_t v = 0; v < dataLevels_.size(); ++v) {
    for (int k = 0; k < 8; ++k) {
      const PinMask b = SocketBit(type_.pins.data[k]);
      dataLevels_[v] = (v >> k) & 1 ? dataLevels_[v] | b : dataLevels_[v] & ~b;
    }
  }
  auto &sig = Cells(AreaKind::Signature);
  for (int k = 0; k < 3; ++k) sig[size_t(k)] = type.signature[k];
  if (type.calibrationBytes) {
    auto &cal = Cells(AreaKind::Calibration);
    for (int k = 0; k < type.calibrationBytes; ++k) cal[size_t(k)] = type.calibration[k];
  }
  auto &fuses = Cells(AreaKind::Fuses);
  if (type.generation == AvrGeneration::Pages) {
    for (int k = 0; k < type.fuseBytes; ++k) fuses[size_t(k)] = type.fuseDefaults[k];
    pageBuffer_.assign(type.pageWords, 0xFFFF);
    eepromBuffer_.assign(type.eepromPage, 0xFF);
  } else {
    fuses[0] = type.fuseDefault;
  }
}

size_t AvrParallel::FuseView() const {
  const std::vector<ChipArea> base = McuChip::AreaList();
  for (size_t i = 0; i < base.size(); ++i)
    if (base[i].kind == AreaKind::Fuses) return i;
  return base.size();
}

int AvrParallel::FuseViews() const {
  if (type_.generation != AvrGeneration::Pages || type_.fuseBytes < 2) return 0;
  for (int k = 1; k < type_.fuseBytes; ++k)
    if (type_.fuseMasks[k] != type_.fuseMasks[0]) return type_.fuseBytes;
  return 0;
}

std::vector<ChipArea> AvrParallel::AreaList() const {
  std::vector<ChipArea> view = McuChip::AreaList();
  const int n = FuseViews();
  const size_t f = FuseView();
  if (f >= view.size()) return view;
  if (n == 0) {
    // One mask for every fuse byte: the area has the bits it gives.
    view[f].existing = type_.generation == AvrGeneration::Pages ? type_.fuseMasks[0] : type_.fuseMask;
    view[f].erased &= view[f].existing;
    return view;
  }
  static const char *const kNames[] = {"fuse low", "fuse high", "fuse extended"};
  const ChipArea fuses = view[f];
  view.erase(view.begin() + long(f));
  for (int k = n - 1; k >= 0; --k) {
    ChipArea a = fuses;
    a.name = kNames[k];
    a.words = 1;
    a.existing = type_.fuseMasks[k];
    a.erased &= type_.fuseMasks[k];
    view.insert(view.begin() + long(f), a);
  }
  return view;
}

// A byte area of the view is word k of the fuses' area; the areas behind
// it are McuChip's shifted by the bytes shown apart.  A word past a byte
// area's one word is held nowhere.
std::pair<size_t, uint32_t> AvrParallel::BaseWord(size_t view, uint32_t word) const {
  const int n = FuseViews();
  const size_t f = FuseView();
  if (n == 0 || view < f) return {view, word};
  if (view < f + size_t(n)) return word == 0 ? std::pair<size_t, uint32_t>{f, uint32_t(view - f)}
                                             : std::pair<size_t, uint32_t>{~size_t{0}, 0};
  return {view - size_t(n) + 1, word};
}

uint32_t AvrParallel::HeldWord(size_t area, uint32_t word) const {
  const auto [base, w] = BaseWord(area, word);
  return McuChip::HeldWord(base, w);
}

void AvrParallel::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  const auto [base, w] = BaseWord(area, word);
  McuChip::SetHeldWord(base, w, value);
}

uint8_t AvrParallel::FuseByte(int i) const {
  const uint8_t mask = type_.generation == AvrGeneration::Pages ? type_.fuseMasks[i] : type_.fuseMask;
  return uint8_t(ReadWord(AreaKind::Fuses, uint32_t(i)) | ~mask);
}

uint8_t AvrParallel::Fuses() const { return FuseByte(0); }

uint8_t AvrParallel::LockBits() const { return uint8_t(ReadWord(AreaKind::Lock, 0) | ~LockMask(type_)); }

void AvrParallel::SetLockBits(uint8_t v) { Cells(AreaKind::Lock)[0] = uint8_t(v | ~LockMask(type_)); }

void AvrParallel::OnPowerLoss() {
  if (pending_ != Pending::None) ++interrupted_;
  pending_ = Pending::None;
  entryOk_ = vppSeen_ = false;
  cmd_ = 0;
  data_ = dataHigh_ = 0xFF;
  address_ = 0;
  busyUntil_ = 0;
  prevWr_ = true;
  xtalCount_ = 0;
  poweredSeen_ = false;
  std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFFFF);
  std::fill(eepromBuffer_.begin(), eepromBuffer_.end(), 0xFF);
  serialArmed_ = serialEnabled_ = false;
  serialBits_ = 0;
  serialBusyUntil_ = 0;
  hvspBits_ = hvspEdges_ = 0;
  hvspSdi_ = hvspSii_ = 0;
  hvspOutValid_ = false;
  prevPagel_ = false;
}

uint8_t AvrParallel::Data(const SocketState &s) const {
  uint8_t d = 0;
  for (int k = 0; k < 8; ++k)
    if (High(s, type_.pins.data[k])) d |= uint8_t(1u << k);
  return d;
}

void AvrParallel::DriveData(bool on, uint8_t v) {
  if (on)
    DrivePins(dataPins_, dataLevels_[v]);
  else
    ReleasePins(dataPins_);
}

uint8_t AvrParallel::ReadValue(bool bs1, bool bs2) const {
  const bool pages = type_.generation == AvrGeneration::Pages;
  switch (cmd_) {
    case 0x02: {
      const uint32_t w = ReadWord(AreaKind::Code, address_);
      return uint8_t(bs1 ? w >> 8 : w);
    }
    case 0x03: return uint8_t(ReadWord(AreaKind::DataEeprom, EepromAddress()));
    case 0x08:
      if (!bs1) return uint8_t(ReadWord(AreaKind::Signature, address_ & 0xFF));
      if ((address_ & 0xFF) >= uint32_t(type_.calibrationBytes)) return 0xFF;
      return uint8_t(ReadWord(AreaKind::Calibration, address_ & 0xFF));
    case 0x04: {
      const uint8_t lock = LockBits();
      if (pages) {
        if (!bs2) return bs1 ? lock : FuseByte(0);
        if (bs1) return FuseByte(1);
        return type_.fuseBytes > 2 ? FuseByte(2) : 0xFF;
      }
      if (type_.fuseRead == AvrFuseRead::FusesOnBsLowLockOnBsHigh) return bs1 ? lock : Fuses();
      if (!bs1) return 0xFF;
      uint8_t v = uint8_t(Fuses() & 0x3F);
      if (lock & 0x02) v |= 0x80;
      if (lock & 0x04) v |= 0x40;
      return v;
    }
    default: return 0xFF;
  }
}

AvrParallel::Lines AvrParallel::PinLines(const SocketState &s) const {
  const auto &p = type_.pins;
  Lines l;
  l.xa0 = High(s, p.xa0);
  l.xa1 = High(s, p.xa1);
  l.bs1 = High(s, p.bs1);
  l.bs2 = p.bs2 && High(s, p.bs2);
  l.wr = High(s, p.wr);
  l.oe = High(s, p.oe);
  l.pagel = p.pagel && High(s, p.pagel);
  l.data = Data(s);
  return l;
}

void AvrParallel::Load(const SocketState &s, const Lines &l) {
  if (Busy(s)) {
    ++lost_;
    return;
  }
  const bool xa0 = l.xa0, xa1 = l.xa1, bs1 = l.bs1;
  const uint8_t d = l.data;
  if (!xa1 && !xa0) {
    if (bs1)
      address_ = uint16_t((address_ & 0x00FF) | d << 8);
    else
      address_ = uint16_t((address_ & 0xFF00) | d);
  } else if (!xa1 && xa0) {
    if (type_.generation == AvrGeneration::Pages && bs1)
      dataHigh_ = d;
    else
      data_ = d;
  } else if (xa1 && !xa0) {
    cmd_ = d;
  }
}

// The byte generation: flash, EEPROM and lock writes start when WR falls.
void AvrParallel::WriteStart(const SocketState &s, const Lines &l) {
  wrFallNs_ = s.nowNs;
  if (cmd_ != 0x10 && cmd_ != 0x11 && cmd_ != 0x20) return;  // erase and fuses act when WR rises
  if (Busy(s)) {
    ++lost_;
    return;
  }
  const bool bs1 = l.bs1;
  if (cmd_ == 0x11 && type_.eepromBytes == 0) {  // no EEPROM
    ++refusedPulses_;
    return;
  }
  if (cmd_ == 0x10) {
    pending_ = Pending::Flash;
    pendingAddress_ = address_;
    pendingValue_ = bs1 ? uint32_t(data_) << 8 | 0xFF : 0xFF00u | data_;
  } else if (cmd_ == 0x11) {
    pending_ = Pending::Eeprom;
    pendingAddress_ = EepromAddress();
    pendingValue_ = data_;
  } else {
    pending_ = Pending::Lock;
    pendingValue_ = uint32_t(data_ | ~0x06) & 0xFF;
  }
  busyUntil_ = s.nowNs + type_.writeNs;
}

void AvrParallel::WriteEnd(const SocketState &s) {
  const uint64_t width = s.nowNs - wrFallNs_;
  if ((cmd_ == 0x80 && type_.eraseWrNs == 0) || (cmd_ == 0x40 && type_.fuseWrNs == 0)) {
    // Self-timed: busy from the rising WR on.
    if (Busy(s)) {
      ++lost_;
      return;
    }
    pending_ = cmd_ == 0x80 ? Pending::Erase : Pending::Fuse;
    pendingAddress_ = 0;
    pendingValue_ = uint32_t(data_ | ~type_.fuseMask) & 0xFF;
    busyUntil_ = s.nowNs + (cmd_ == 0x80 ? type_.eraseNs : type_.writeNs);
    return;
  }
  if (cmd_ == 0x80) {
    if (width < type_.eraseWrNs)
      ++short_;
    else
      ChipErase();
  } else if (cmd_ == 0x40) {
    if (width < type_.fuseWrNs)
      ++short_;
    else
      ProgramWord(AreaKind::Fuses, 0, uint32_t(data_ | ~type_.fuseMask) & 0xFF);
  }
}

// The page generation: PAGEL latches the loaded word or byte into the page
// buffer at the low address bits.
void AvrParallel::LatchPage(const SocketState &s) {
  if (Busy(s)) {
    ++lost_;
    return;
  }
  if (cmd_ == 0x10)
    pageBuffer_[address_ & (type_.pageWords - 1)] = uint16_t(dataHigh_ << 8 | data_);
  else if (cmd_ == 0x11 && type_.eepromPage)
    eepromBuffer_[address_ & (type_.eepromPage - 1)] = data_;
}

// The page generation: every write starts when WR falls and keeps RDY/BSY
// low until it is done.
void AvrParallel::PageWriteStart(const SocketState &s, const Lines &l) {
  if (Busy(s)) {
    ++lost_;
    return;
  }
  const bool bs1 = l.bs1, bs2 = l.bs2;
  uint64_t busy = type_.writeNs;
  switch (cmd_) {
    case 0x80:
      pending_ = Pending::Erase;
      busy = type_.eraseNs;
      break;
    case 0x10:
      if (bs1) {
        ++refusedPulses_;
        return;
      }
      pending_ = Pending::FlashPage;
      pendingAddress_ = address_ & ~(type_.pageWords - 1);
      if (type_.flashPageNs) busy = type_.flashPageNs;
      break;
    case 0x11:
      if (type_.eepromPage == 0) {  // byte writes: the loaded byte at the loaded address
        pending_ = Pending::Eeprom;
        pendingAddress_ = EepromAddress();
        pendingValue_ = data_;
        break;
      }
      pending_ = Pending::EepromPage;
      pendingAddress_ = EepromAddress() & ~(type_.eepromPage - 1);
      if (type_.eepromWriteNs) busy = type_.eepromWriteNs;
      break;
    case 0x40: {
      const int i = bs2 ? (bs1 ? -1 : 2) : (bs1 ? 1 : 0);
      if (i < 0 || i >= type_.fuseBytes) {
        ++refusedPulses_;
        return;
      }
      pending_ = Pending::Fuse;
      pendingAddress_ = uint32_t(i);
      pendingValue_ = uint32_t(data_ | ~type_.fuseMasks[i]) & 0xFF;
      break;
    }
    case 0x20:
      pending_ = Pending::Lock;
      pendingValue_ = uint32_t(data_ | ~LockMask(type_)) & 0xFF;
      break;
    default:
      ++refusedPulses_;
      return;
  }
  busyUntil_ = s.nowNs + busy;
}

// RDY/BSY rises: the write started by WR takes effect.
void AvrParallel::Commit() {
  switch (pending_) {
    case Pending::None: break;
    case Pending::Flash: ProgramWord(AreaKind::Code, pendingAddress_, pendingValue_); break;
    case Pending::Eeprom: ProgramWord(AreaKind::DataEeprom, pendingAddress_, pendingValue_); break;
    case Pending::Lock: ProgramWord(AreaKind::Lock, 0, pendingValue_); break;
    case Pending::Fuse: ProgramWord(AreaKind::Fuses, pendingAddress_, pendingValue_); break;
    case Pending::FlashPage:
      for (uint32_t k = 0; k < type_.pageWords; ++k)
        if (pageBuffer_[k] != 0xFFFF) ProgramWord(AreaKind::Code, pendingAddress_ + k, pageBuffer_[k]);
      std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFFFF);
      break;
    case Pending::EepromPage:
      for (uint32_t k = 0; k < type_.eepromPage; ++k)
        ProgramWord(AreaKind::DataEeprom, pendingAddress_ + k, eepromBuffer_[k]);
      std::fill(eepromBuffer_.begin(), eepromBuffer_.end(), 0xFF);
      break;
    case Pending::Erase: {
      const bool keepEeprom = type_.eesaveByte >= 0 && !(FuseByte(type_.eesaveByte) & type_.eesaveMask);
      const auto eeprom = Eeprom();
      ChipErase();
      if (keepEeprom) SetAreaBytes(AreaKind::DataEeprom, eeprom);
      break;
    }
  }
  pending_ = Pending::None;
}

void AvrParallel::OnUpdate(const SocketState &s) {
  if (type_.serial != AvrSerialSet::None) SerialUpdate(s);
  if (HasHvsp()) {
    HvspUpdate(s);
    return;
  }
  if (!HasParallel()) {
    if (Powered() && !poweredSeen_) {
      poweredSeen_ = true;
      vccOnNs_ = s.nowNs;
    }
    return;
  }
  const auto &pins = type_.pins;
  const bool pages = type_.generation == AvrGeneration::Pages;
  const bool xtal = High(s, pins.xtal1), wr = High(s, pins.wr);
  const bool pagel = pins.pagel && High(s, pins.pagel);
  if (!Powered()) {
    ReleaseLeads();
    prevXtal_ = xtal;
    prevWr_ = wr;
    prevPagel_ = pagel;
    return;
  }
  if (!poweredSeen_) {
    poweredSeen_ = true;
    vccOnNs_ = s.nowNs;
  }
  if (pins.xtal2) DriveLead(pins.xtal2, !xtal);
  if (xtal && !prevXtal_ && !VppInWindow()) ++xtalCount_;
  // The 12 V arrive: the programming-enable pins must be low by then (BS1;
  // on the page parts also XA0, XA1 and PAGEL, after the XTAL1 pulses).
  if (VppInWindow() && !vppSeen_) {
    entryOk_ = !High(s, pins.bs1);
    const bool window = type_.vppAfterVccMaxNs != 0;
    if (pages && (type_.xtalToggles || window))
      entryOk_ = entryOk_ && !High(s, pins.xa0) && !High(s, pins.xa1) && !pagel && xtalCount_ >= type_.xtalToggles;
    if (window) {
      const uint64_t after = s.nowNs - vccOnNs_;
      entryOk_ = entryOk_ && after >= type_.vppAfterVccMinNs && after <= type_.vppAfterVccMaxNs;
    }
  }
  vppSeen_ = VppInWindow();
  if (!InProgramMode() || !entryOk_) {
    if (pending_ != Pending::None) ++interrupted_;
    pending_ = Pending::None;
    DriveData(false, 0);
    ReleaseLead(pins.rdyBsy);
    prevXtal_ = xtal;
    prevWr_ = wr;
    prevPagel_ = pagel;
    return;
  }
  if (pending_ != Pending::None && !Busy(s)) Commit();
  if (xtal && !prevXtal_) Load(s, PinLines(s));
  if (pages && !pagel && prevPagel_) LatchPage(s);
  if (!wr && prevWr_) {
    if (pages)
      PageWriteStart(s, PinLines(s));
    else
      WriteStart(s, PinLines(s));
  }
  if (wr && !prevWr_ && !pages) WriteEnd(s);
  prevXtal_ = xtal;
  prevWr_ = wr;
  prevPagel_ = pagel;
  DriveLead(pins.rdyBsy, !Busy(s));
  const bool oe = !High(s, pins.oe);
  DriveData(oe, oe ? ReadValue(High(s, pins.bs1), pins.bs2 && High(s, pins.bs2)) : 0);
}

// High-voltage serial programming: VCC, the 12 V on RESET with SDI low
// after the XTAL1 (SCI) toggles, then 11-bit frames on the rising edges of
// SCI.  Between frames SDO shows RDY/BSY unless the frame before read a byte.
void AvrParallel::HvspUpdate(const SocketState &s) {
  const auto &h = type_.hvsp;
  const bool sci = High(s, h.sci);
  if (!Powered()) {
    ReleaseLeads();
    prevSci_ = sci;
    return;
  }
  if (!poweredSeen_) {
    poweredSeen_ = true;
    vccOnNs_ = s.nowNs;
  }
  if (sci && !prevSci_ && !VppInWindow()) ++xtalCount_;
  if (VppInWindow() && !vppSeen_) {
    // A free-running clock that the design drives on SCI toggles it too:
    // its periods since VCC came count.
    const int sciPin = Placed().Socket(h.sci);
    if (sciPin && s.designClockPin == sciPin && s.designClockHz)
      xtalCount_ += int(std::min<uint64_t>((s.nowNs - vccOnNs_) * s.designClockHz / 1'000'000'000ull, 1000));
    bool enable = !High(s, h.sdi);
    if (type_.hvspEntry == AvrHvspEntry::ProgEnable000)
      enable = enable && !High(s, h.sii) && !High(s, h.sdo);
    else
      enable = enable && !High(s, h.sci);  // "Set PB3 to 0" before the 12 V
    entryOk_ = enable && xtalCount_ >= type_.xtalToggles;
    if (type_.vppAfterVccMaxNs != 0) {
      const uint64_t after = s.nowNs - vccOnNs_;
      entryOk_ = entryOk_ && after >= type_.vppAfterVccMinNs && after <= type_.vppAfterVccMaxNs;
    }
    hvspBits_ = hvspEdges_ = 0;
    hvspOutValid_ = false;
    vppOnNs_ = s.nowNs;
    // Until the part takes instructions it counts as busy: frames are lost.
    busyUntil_ = s.nowNs + type_.hvspReadyNs;
  }
  vppSeen_ = VppInWindow();
  if (!InProgramMode() || !entryOk_) {
    if (pending_ != Pending::None) ++interrupted_;
    pending_ = Pending::None;
    ReleaseLead(h.sdo);
    prevSci_ = sci;
    return;
  }
  if (s.nowNs < vppOnNs_ + type_.hvspLatchNs) {  // Prog_enable not latched yet: SDO is an input
    ReleaseLead(h.sdo);
    prevSci_ = sci;
    return;
  }
  if (pending_ != Pending::None && !Busy(s)) Commit();
  // The bit is taken at edge 1 of 1, or edge 8 of 16, and ends with its
  // last edge.
  const int perBit = std::max(1, h.sciPerBit);
  const int takeAt = perBit == 1 ? 1 : perBit / 2;
  if (sci && !prevSci_ && ++hvspEdges_ == takeAt) {
    hvspSdi_ = hvspSdi_ << 1 | (High(s, h.sdi) ? 1u : 0u);
    hvspSii_ = hvspSii_ << 1 | (High(s, h.sii) ? 1u : 0u);
  }
  if (sci && !prevSci_ && hvspEdges_ == perBit) {
    hvspEdges_ = 0;
    if (++hvspBits_ == 11) {
      hvspBits_ = 0;
      HvspFrame(s, uint8_t(hvspSii_ >> 2), uint8_t(hvspSdi_ >> 2));
      hvspSdi_ = hvspSii_ = 0;
    }
  }
  prevSci_ = sci;
  if (hvspOutValid_)
    DriveLead(h.sdo, hvspBits_ < 8 && ((hvspOut_ >> (7 - hvspBits_)) & 1));
  else
    DriveLead(h.sdo, !Busy(s));
}

// One frame: the SII byte sets the parallel signals, XTAL1 pulses (a load
// where XA1 XA0 ask for one), WR and PAGEL edges act, OE low reads.
void AvrParallel::HvspFrame(const SocketState &s, uint8_t sii, uint8_t sdi) {
  Lines l;
  l.xa1 = sii & 0x40;
  l.xa0 = sii & 0x20;
  l.bs1 = sii & 0x10;
  l.wr = sii & 0x08;
  l.oe = sii & 0x04;
  l.bs2 = sii & 0x02;
  l.pagel = sii & 0x01;
  l.data = sdi;
  const bool pages = type_.generation == AvrGeneration::Pages;
  hvspOutValid_ = false;
  if (!(l.xa0 && l.xa1)) Load(s, l);  // XA1 XA0 = 11: no load
  if (pages && !l.pagel && prevPagel_) LatchPage(s);
  if (!l.wr && prevWr_) {
    if (pages)
      PageWriteStart(s, l);
    else
      WriteStart(s, l);
  }
  if (l.wr && !prevWr_ && !pages) WriteEnd(s);
  prevWr_ = l.wr;
  prevPagel_ = l.pagel;
  if (!l.oe) {
    hvspOut_ = ReadValue(l.bs1, l.bs2);
    hvspOutValid_ = true;
  }
}

// Serial downloading, as the AT90S2323/2343 datasheet tells it: power comes
// with RESET and SCK low (or RESET gets a positive pulse once SCK is low);
// 20 ms later the part takes the four-byte instructions on MOSI, sampled at
// the rising edge of SCK, and shifts its answers out on MISO at the falling
// edge, MSB first.  Programming Enable echoes its second byte (0x53) while
// the third goes in; the part is then in programming mode.  A write keeps
// it busy for tWD_PROG (tWD_ERASE for the chip erase): an instruction that
// writes within that time is lost.  After a chip erase the part wants a
// RESET pulse and a new Programming Enable.  The 12 V on RESET or RESET high
// ends serial downloading.
void AvrParallel::SerialUpdate(const SocketState &s) {
  const auto &spi = type_.spi;
  const bool sck = High(s, spi.sck), reset = High(s, type_.pins.reset);
  if (!Powered() || VppInWindow()) {
    if (serialEnabled_) SetLowVoltageMode(false);
    serialArmed_ = serialEnabled_ = false;
    prevSck_ = sck;
    prevReset_ = reset || VppInWindow();
    if (Powered() && HasParallel()) return;  // the parallel decoder owns the leads
    ReleaseLead(spi.miso);
    return;
  }
  // RSTDISBL programmed makes RESET a port pin: serial downloading cannot
  // start; without a clock the part does nothing at all.
  const bool resetPin =
      type_.rstdisblByte < 0 || (ReadWord(AreaKind::Fuses, uint32_t(type_.rstdisblByte)) & type_.rstdisblMask);
  const bool clocked = type_.clock == AvrClockSource::NotModelled || CpuClockHz(s) > 0;
  if (!poweredSeen_ && !HasParallel()) {
    // Power-up: RESET and SCK low arm the serial interface at once.
    serialArmed_ = !reset && !sck && resetPin && clocked;
    serialArmNs_ = s.nowNs;
    serialBits_ = 0;
    sckRiseSeen_ = false;
    sckFallNs_ = s.nowNs;
  }
  if (reset && resetPin) {
    if (serialEnabled_) SetLowVoltageMode(false);
    serialArmed_ = serialEnabled_ = false;
    ReleaseLead(spi.miso);
  } else if (prevReset_ && !reset) {
    serialArmed_ = !sck && resetPin && clocked;  // a RESET pulse re-synchronises
    serialArmNs_ = s.nowNs;
    serialBits_ = 0;
    sckRiseSeen_ = false;
    sckFallNs_ = s.nowNs;
  }
  prevReset_ = reset;
  if (!serialArmed_) {
    prevSck_ = sck;
    return;
  }
  if (sck && !prevSck_ && !SckPulseOk(s)) {
    prevSck_ = sck;
    return;
  }
  if (!sck && prevSck_) sckFallNs_ = s.nowNs;
  if (sck && !prevSck_) {
    if (serialBits_ == 0) frameStartNs_ = s.nowNs;
    serialFrame_ = (serialFrame_ << 1) | (High(s, spi.mosi) ? 1u : 0u);
    ++serialBits_;
    if (serialBits_ % 8 == 0) SerialByteDone(s, serialBits_ / 8);
  } else if (!sck && prevSck_) {
    DriveLead(spi.miso, (serialOut_ >> (7 - serialBits_ % 8)) & 1);
  }
  prevSck_ = sck;
}

void AvrParallel::SerialByteDone(const SocketState &s, int n) {
  const uint8_t b1 = uint8_t(serialFrame_ >> (8 * (n - 1)));
  serialOut_ = 0;
  if (n == 2) {
    const bool enable = b1 == 0xAC && uint8_t(serialFrame_) == 0x53;
    const bool spien = (ReadWord(AreaKind::Fuses, uint32_t(type_.spienByte)) & type_.spienMask) == 0;
    if (enable && spien && frameStartNs_ - serialArmNs_ >= 20 * kMs) serialOut_ = 0x53;
  } else if (n == 3) {
    if (serialEnabled_) serialOut_ = type_.serial == AvrSerialSet::Pages ? PagesRead() : SerialRead();
  } else if (n == 4) {
    SerialExecute(s);
    serialBits_ = 0;
    serialFrame_ = 0;
  }
}

// The answer of a read instruction of the byte-write parts (bytes 1-3 are
// in the frame).
uint8_t AvrParallel::SerialRead() const {
  const uint8_t op = uint8_t(serialFrame_ >> 16), hi = uint8_t(serialFrame_ >> 8), lo = uint8_t(serialFrame_);
  const uint32_t word = ((uint32_t(hi) << 8) | lo) % (type_.flashBytes / 2);
  const bool fuseByte4 = type_.serial == AvrSerialSet::FuseByte4;
  switch (op) {
    case 0x20: return uint8_t(ReadWord(AreaKind::Code, word));
    case 0x28: return uint8_t(ReadWord(AreaKind::Code, word) >> 8);
    case 0xA0: return uint8_t(ReadWord(AreaKind::DataEeprom, lo % type_.eepromBytes));
    case 0x30: {
      // Lock mode 3 hides the signature.
      if ((LockBits() & 0x06) == 0) return 0x00;
      return uint8_t(ReadWord(AreaKind::Signature, lo & 0x03));
    }
    case 0x58: {
      const uint8_t lock = LockBits(), fuse = Fuses();
      if (fuseByte4) return uint8_t(0xF9 | (lock & 0x06));
      return uint8_t(((lock & 0x02) ? 0x80 : 0) | ((lock & 0x04) ? 0x40 : 0) | (fuse & 0x21) | 0x1E);
    }
    case 0x50: return fuseByte4 ? Fuses() : 0x00;
    case 0x38:
      if (!fuseByte4 || !type_.calibrationBytes) return 0x00;
      return lo == 0 ? uint8_t(ReadWord(AreaKind::Calibration, 0)) : 0xFF;
    default: return 0x00;
  }
}

void AvrParallel::SerialExecute(const SocketState &s) {
  const uint8_t op = uint8_t(serialFrame_ >> 24), b2 = uint8_t(serialFrame_ >> 16);
  const uint8_t b3 = uint8_t(serialFrame_ >> 8), b4 = uint8_t(serialFrame_);
  const bool spien = (ReadWord(AreaKind::Fuses, uint32_t(type_.spienByte)) & type_.spienMask) == 0;
  if (op == 0xAC && b2 == 0x53) {
    if (spien && frameStartNs_ - serialArmNs_ >= 20 * kMs) {
      serialEnabled_ = true;
      enteredFuseLow_ = FuseByte(0);
      SetLowVoltageMode(true);
    }
    return;
  }
  if (type_.serial == AvrSerialSet::Pages) {
    if (serialEnabled_) PagesExecute(s, op, b2, b3, b4);
    return;
  }
  const bool fuseByte4 = type_.serial == AvrSerialSet::FuseByte4;
  const bool erase = op == 0xAC && (b2 & 0xE0) == 0x80;
  const bool lock = op == 0xAC && (b2 & 0xF8) == 0xF8;
  // AT90S2323/2343: FSTRT or RCEN in bit 0 of 0xBE/0xBF; ATtiny12/15: the
  // fuse byte in byte 4 of "101x xxxx".
  const bool fuse = op == 0xAC && (fuseByte4 ? (b2 & 0xE0) == 0xA0 : (b2 & 0xFE) == 0xBE);
  const bool writes = op == 0x40 || op == 0x48 || op == 0xC0 || erase || lock || fuse;
  if (!serialEnabled_ || !writes) return;
  if (frameStartNs_ < serialBusyUntil_) {
    ++serialLost_;
    return;
  }
  const uint32_t word = ((uint32_t(b2) << 8) | b3) % (type_.flashBytes / 2);
  uint64_t busy = type_.serialWriteNs;
  if (op == 0x40) {
    ProgramWord(AreaKind::Code, word, 0xFF00u | b4);
  } else if (op == 0x48) {
    ProgramWord(AreaKind::Code, word, (uint32_t(b4) << 8) | 0xFFu);
  } else if (op == 0xC0) {
    ProgramWord(AreaKind::DataEeprom, b3 % type_.eepromBytes, b4);
    if (type_.serialEepromNs) busy = type_.serialEepromNs;
  } else if (lock) {
    ProgramWord(AreaKind::Lock, 0, uint32_t(b2) | ~uint32_t(LockMask(type_)));
    if (type_.serialFuseNs) busy = type_.serialFuseNs;
  } else if (fuse) {
    const uint32_t old = ReadWord(AreaKind::Fuses, 0);
    ProgramWord(AreaKind::Fuses, 0, fuseByte4 ? (b4 & type_.fuseMask) | (old & ~uint32_t(type_.fuseMask))
                                             : (old & ~1u) | (b2 & 1u));
    if (type_.serialFuseNs) busy = type_.serialFuseNs;
  } else {
    ChipErase();
    busy = type_.serialEraseNs;
    // The AT90S2323/2343 datasheet's next step is a RESET pulse and a new
    // Programming Enable.
    if (!fuseByte4) {
      serialEnabled_ = serialArmed_ = false;
      SetLowVoltageMode(false);
    }
  }
  serialBusyUntil_ = s.nowNs + busy;
}

// The CPU clock the fuses choose (0: none reaches the part).
// "Changing the fuses does not have any effect while in programming mode"
// (ATtiny11/12 1006D, "Fuse Bits in ATtiny12"): in serial downloading the
// part runs on the clock the fuses chose when it entered.
uint64_t AvrParallel::CpuClockHz(const SocketState &s) const {
  const uint8_t low = serialEnabled_ ? enteredFuseLow_ : FuseByte(0), cksel = low & 0x0F;
  switch (type_.clock) {
    case AvrClockSource::NotModelled: return 0;
    case AvrClockSource::InternalRc: return type_.rcHz;
    case AvrClockSource::Tiny12Fuses:
      if (cksel >= 2 && cksel <= 4) return type_.rcHz;
      break;
    case AvrClockSource::Tiny26Fuses:
      if (cksel >= 1 && cksel <= 4) return (cksel == 1 && !(low & 0x80)) ? 16'000'000 : 1'000'000ull << (cksel - 1);
      break;
  }
  const int xtal1 = Placed().Socket(type_.pins.xtal1);
  return xtal1 && s.designClockPin == xtal1 ? s.designClockHz : 0;
}

// SCK high and low at least two CPU clocks (three at 12 MHz and above): a
// rising edge after too short a low time, or after too short a high time
// before it, is not taken.
bool AvrParallel::SckPulseOk(const SocketState &s) {
  bool ok = true;
  if (type_.clock != AvrClockSource::NotModelled) {
    const uint64_t hz = CpuClockHz(s);
    const uint64_t minNs = hz ? (hz < 12'000'000 ? 2 : 3) * 1'000'000'000ull / hz : ~0ull;
    const bool lowOk = s.nowNs - sckFallNs_ >= minNs;
    const bool highOk = !sckRiseSeen_ || sckFallNs_ - sckRiseNs_ >= minNs;
    ok = lowOk && highOk;
    if (!ok) ++sckViolations_;
  }
  sckRiseNs_ = s.nowNs;
  sckRiseSeen_ = true;
  return ok;
}

// The answer of a read instruction of the page generation.
uint8_t AvrParallel::PagesRead() const {
  const uint8_t op = uint8_t(serialFrame_ >> 16), hi = uint8_t(serialFrame_ >> 8), lo = uint8_t(serialFrame_);
  const uint32_t words = type_.flashBytes / 2;
  const uint32_t word = ((uint32_t(hi) << 8) | lo) % words;
  switch (op) {
    case 0x20: return uint8_t(ReadWord(AreaKind::Code, word));
    case 0x28: return uint8_t(ReadWord(AreaKind::Code, word) >> 8);
    case 0xA0: return uint8_t(ReadWord(AreaKind::DataEeprom, lo % type_.eepromBytes));
    case 0x30: return uint8_t(ReadWord(AreaKind::Signature, lo & 0x03));
    case 0x38: return (lo & 0x03) < type_.calibrationBytes ? uint8_t(ReadWord(AreaKind::Calibration, lo & 0x03)) : 0xFF;
    case 0x50: return hi == 0x00 ? FuseByte(0) : 0xFF;
    case 0x58:
      if (hi == 0x08) return FuseByte(1);
      return hi == 0x00 ? uint8_t(0xFC | (LockBits() & 0x03)) : 0xFF;
    default: return 0xFF;
  }
}

// A write instruction of the page generation.  Within tWD of the write
// before it, a write or page load is lost; LB1 stops flash, EEPROM and fuse
// writes (the memory areas keep that rule for the first two).
void AvrParallel::PagesExecute(const SocketState &s, uint8_t op, uint8_t b2, uint8_t b3, uint8_t b4) {
  const bool ac = op == 0xAC;
  const bool erase = ac && (b2 & 0xE0) == 0x80;
  const bool lock = ac && (b2 & 0xE0) == 0xE0;
  const bool fuseLow = ac && b2 == 0xA0, fuseHigh = ac && b2 == 0xA8;
  const bool load = op == 0x40 || op == 0x48;
  if (!(load || op == 0x4C || op == 0xC0 || erase || lock || fuseLow || fuseHigh)) return;
  if (frameStartNs_ < serialBusyUntil_) {
    ++serialLost_;
    return;
  }
  if (load) {
    uint16_t &w = pageBuffer_[b3 % type_.pageWords];
    w = op == 0x40 ? uint16_t((w & 0xFF00) | b4) : uint16_t((w & 0x00FF) | (b4 << 8));
    return;
  }
  const bool lb1 = (LockBits() & Lb1Mask(type_)) == 0;
  uint64_t busy = type_.serialWriteNs;
  if (op == 0x4C) {
    const uint32_t words = type_.flashBytes / 2;
    const uint32_t page = (((uint32_t(b2) << 8) | b3) % words) / type_.pageWords * type_.pageWords;
    for (uint32_t k = 0; k < type_.pageWords; ++k) ProgramWord(AreaKind::Code, page + k, pageBuffer_[k]);
    std::fill(pageBuffer_.begin(), pageBuffer_.end(), 0xFFFF);
  } else if (op == 0xC0) {
    ProgramWord(AreaKind::DataEeprom, b3 % type_.eepromBytes, b4);
    if (type_.serialEepromNs) busy = type_.serialEepromNs;
  } else if (lock) {
    ProgramWord(AreaKind::Lock, 0, uint32_t(0xFC | (b4 & 0x03)) | ~uint32_t(LockMask(type_)));
    if (type_.serialFuseNs) busy = type_.serialFuseNs;
  } else if (fuseLow || fuseHigh) {
    const int i = fuseLow ? 0 : 1;
    if (!lb1) {
      uint32_t v = b4 & type_.fuseMasks[i];
      // SPIEN (fuse high bit 3) cannot be changed in serial mode.
      if (fuseHigh) v = (v & ~0x08u) | (ReadWord(AreaKind::Fuses, 1) & 0x08u);
      ProgramWord(AreaKind::Fuses, uint32_t(i), v);
    }
    if (type_.serialFuseNs) busy = type_.serialFuseNs;
  } else {
    const bool keepEeprom = type_.eesaveByte >= 0 && !(FuseByte(type_.eesaveByte) & type_.eesaveMask);
    const auto eeprom = Eeprom();
    ChipErase();
    if (keepEeprom) SetAreaBytes(AreaKind::DataEeprom, eeprom);
    busy = type_.serialEraseNs;
  }
  serialBusyUntil_ = s.nowNs + busy;
}

}  // namespace sim
