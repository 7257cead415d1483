// A 14-bit (mid-range) flash PIC microcontroller in its serial programming
// mode, written from Microchip's programming specifications:
//
//   PIC16F84A                       DS41046 (with the PIC16F83/84 and 16C84 of
//                                   DS30262: no device ID, set-up erase)
//   PIC16F873A/874A/876A/877A       DS39589
//
// What reaches the chip: VDD and VSS, MCLR/VPP, the clock PGC (RB6) and the
// data line PGD (RB7).  Program mode is entered when MCLR rises from below
// VIHH to VIHH (DS39589: 13 V +/- 0.5 V; DS41046: 12 V to 14 V) while VDD
// is already on and PGC and PGD are held low; MCLR taken below VIHH leaves
// it.  A chip that sees VPP before VDD, or PGC/PGD high at the rise, does not
// enter it (entryRefusals counts these).  The address counter starts at 0 at
// every entry.
//
// Commands are 6 bits, LSB first, taken on falling PGC edges; a load takes a
// 16-bit frame (start bit, 14 data bits, stop bit) on the next 16 falling
// edges; a read drives PGD from the 2nd rising edge to the 16th, data bit 0
// first.  Codes: 00 Load Configuration (PC := 0x2000), 02/03 Load Data for
// Program/Data Memory, 04/05 Read Data from Program/Data Memory, 06
// Increment Address, 08 Begin Erase/Programming (internally timed erase and
// write of the addressed word or byte), 18 Begin Programming Only (program
// without erase: cells go 1 -> 0 only), and per part:
//   DS39589: 18 is externally timed and ends with 17 End Programming after
//     TPROG (1 ms); program memory is written in rows of 8 latches (the low
//     3 address bits of each load pick the latch, the address at 18 picks the
//     row; latches reset to 0x3FFF); 1F Chip Erase (TERA 8 ms) clears program
//     memory, data EEPROM and the configuration word, and the ID words when
//     the address is in the configuration space; 09 Bulk Erase Program
//     Memory and 0B Bulk Erase Data Memory erase by themselves (TERA 8 ms),
//     09 from the configuration space taking the configuration word and the
//     IDs too; every erase needs VDD >= 4.5 V.  Configuration bits 12 and 5-4
//     are not implemented and read 1 (DS39582, "Configuration Word").
//   DS41046: 18 is internally timed (4 ms); 09/0B Bulk Erase Program/Data
//     Memory, carried out by the next 08 (8 ms): with the address in the
//     configuration space the program erase takes configuration and IDs too.
//   DS41196 (PIC16F627A/628A/648A): 09/0B are self-timed (6 ms) without a
//     following 08; 08 writes program memory in 4 ms and data in 6 ms; MCLR
//     may rise before or after VDD, but with MCLRE = 0 and the internal
//     oscillator (FOSC 100/101) only VPP before VDD enters program mode.
//   DS30262: bulk erase by 01, 07, 08 (8 ms), 01, 07 for the memory of the
//     last load, or for everything with the address at the configuration word.
//   DS41191 (PIC12F629/675, PIC16F630/676): 08 Begin Programming is
//     internally timed (TPROG 2.5 ms program, 6 ms data) and writes program
//     memory, IDs and the configuration word without erasing them (cells go
//     1 -> 0 only; data bytes erase themselves); 09/0B Bulk Erase are
//     self-timed (TERA 8 ms, VDD 4.5 V or more), the program erase from the
//     configuration space taking IDs and the configuration word.  The last
//     program word holds the factory oscillator calibration (RETLW k) and
//     configuration bits 13-12 the band-gap calibration (BG1:BG0); a bulk
//     erase clears both, so a programmer reads them first and writes them
//     back.  The values are the chip's own: DS41191 puts the calibration
//     at 0x3FF, the last of the 1024 program words of all four parts, as a
//     RETLW k (34xxh); the data sheet DS41190 (OSCCAL register) gives
//     CAL5:CAL0 = 100000 (OSCCAL 1000 00xx) as the centre frequency.  A new
//     part here carries RETLW 80h (3480h) and BG1:BG0 = 10 (a part's own
//     trim, which neither document fixes).  Configuration bits 11-9 are not
//     implemented and read 0; FOSC is bits 2-0, MCLRE bit 5, CP bit 7, CPD
//     bit 8.  MCLR may rise before or after VDD, but with MCLRE = 0 and the
//     internal oscillator only VPP before VDD enters program mode.  Command
//     bits 5-4 are don't-care.
//   DS39025 (PIC16F870-874/876/877) and DS30034 (PIC16F627/628): 18 is
//     internally timed (4 ms), 08 erases and writes (8 ms); bulk erase by
//     the set-up sequence 01, 07, 08, 01, 07 (8 ms) as on DS30262 (from the
//     configuration word: everything, protection included); command bits
//     5-4 are don't-care except in 17, 18 and 1F.  Code protection: on the
//     87x any CP1:CP0 pair (bits 13-12, 5-4) other than 11 hides the program
//     memory (the whole of it here: the partial segments are not modelled),
//     bit 10 reads 1; on the 62x CP1:CP0 are bits 13-10; CPD is bit 8.
//   DS30324 (PIC16F72/73/74/76/77): no data EEPROM; 08 Begin Programming is
//     externally timed and ends with 0E End Programming after TPROG (1 ms),
//     writing without erase (1 -> 0 only); 09 Bulk Erase is self-timed
//     (TERA 30 ms, VDD 4.5 V or more) and clears program memory and the
//     configuration word, and the IDs from the configuration space.
//     Configuration: FOSC bits 1-0, WDTE 2, PWRTE 3 (0 = on), CP 4 (0 reads
//     program memory as 0), BOREN 6; bits 13-7 and 5 read 1.  Command bits
//     5-4 are don't-care.
//   DS41204 (PIC12F683, PIC16F684/688 and the other PIC12F6XX/16F6XX):
//     as DS41191 (08 internally timed without erase, bits 1 -> 0; 09/0B
//     self-timed, 09 from the configuration space taking IDs and the
//     configuration word), with the factory calibration in the
//     configuration space instead of program memory: the Calibration Word at
//     0x2008, which no erase clears and no command writes.  Configuration:
//     FOSC2:0 bits 2-0, WDTE 3, PWRTE 4, MCLRE 5, CP 6, CPD 7, BOREN 9-8,
//     IESO 10, FCMEN 11; bits 13-12 read 1.
//   PIC16F737/747/767/777 (DS30492): the DS30324 commands and timing with
//     a second configuration word at 0x2008 (FCMEN bit 0, IESO bit 1, BORSEN
//     bit 6; the other bits read 1); FOSC2 is bit 4, MCLRE 5, BOREN 6, BORV
//     8-7, CCPMX 12, CP 13 (0 reads program memory as 0).
//   DS30228 (PIC16C6XX/7XX/9XX, the one-time-programmable and windowed
//     EPROM parts: PIC16C62, PIC16C74A, ...): no erase, no data EEPROM, no
//     device ID.  08 Begin Programming starts a pulse that 0E End
//     Programming ends; a pulse of at least 100 us programs the loaded word
//     (cells go 1 -> 0 only), a shorter one writes nothing (shortCycles).
//     Programming wants VDD within VDDP (4.75-5.25 V) and VPP within 12-14
//     V; a pulse at another VDD writes nothing (supplyRefusals); reads and
//     verifies work at any operating VDD.  Configuration: FOSC bits 1-0,
//     WDTE 2, PWRTE 3, CP1:CP0 5-4 (copied in bits 13-8 on the A parts),
//     BODEN 6; unimplemented bits read 1; a CP pair other than 11 reads the
//     program memory as 0 (the whole of it here).  The 44-lead packages sit
//     on the programmer's PIC adapters, which wire only MCLR, VDD, VSS, RB6
//     and RB7 (see Pic16Plcc44Adapter).
// Internally timed cycles ignore every command until they end (ignoredCommands
// counts them); a cycle cut by leaving program mode or by power loss is lost
// (lostCycles); an externally timed cycle ended before TPROG writes nothing
// (shortCycles).  A load must come before every programming command.
//
// Code protection: DS39589 CP (bit 13) = 0 reads program memory as 0, CPD
// (bit 8) = 0 reads the data EEPROM as 0; DS41046 CP (bits 13-4) = 0 reads
// program memory as 0.  Data EEPROM bytes are erased before each write.
//
// On the microcontroller base (sim/McuChip.h): the areas Code (14-bit words),
// DataEeprom, Id (0x2000-0x2003), Config (0x2007) and Signature (the device
// ID at 0x2006, read-only); supplies VDD 2.0-5.5 V on the VDD/VSS pair the
// programmer switches (the second pair of the 40-pin parts is joined to it
// inside the chip), VPP on MCLR within VIHH; entry VDD, then VPP.  The area
// view (AreaList) shows the configuration word with the bits the part
// implements (configMask less configOnes, from the row's document above),
// and a second configuration word (DS30492) as an area of its own with its
// bits (those config2Ones leaves); the user IDs whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/PicIcsp.h"

namespace sim {

struct PicMidrangeSpec {
  std::string name;
  std::string document;
  Placement placement = Placement::Dip(18);
  int mclrLead = 0, vddLead = 0, vssLead = 0, pgcLead = 0, pgdLead = 0;
  int programWords = 1024;
  int eepromBytes = 64;
  int deviceId = -1;  // -1: no device ID (the word reads blank)
  int calibrationWord = -1;
  // A new part as it leaves the factory: RETLW k in the last program word
  // and BG1:BG0 in configuration bits 13-12 (-1: none).
  int factoryCalibration = -1;
  int factoryBandGap = -1;
  // A second configuration word at 0x2008 (its unimplemented bits read 1).
  bool secondConfig = false;
  uint32_t config2Ones = 0;  // the read-only Calibration Word at 0x2008 (-1: none)
  enum class EraseStyle { SetupSequence, BulkCommands, ChipAndBulkCommands, None } erase = EraseStyle::BulkCommands;
  // Externally timed programming: externalBegin ... externalEnd after
  // programOnlyNs (DS39589: 18 ... 17; DS30324: 08 ... 0E).
  bool externalProgramOnly = false;
  int externalBegin = 0x18, externalEnd = 0x17;
  bool bulkSelfTimed = false;        // 09/0B erase by themselves (DS41196)
  bool vppFirstEntry = false;        // VPP before VDD allowed (needed with MCLRE off, internal oscillator)
  int rowWords = 1;
  uint64_t eraseProgramNs = 8'000'000;
  uint64_t eraseProgramDataNs = 8'000'000;
  uint64_t programOnlyNs = 4'000'000;
  uint64_t eraseNs = 8'000'000;
  int minEraseMv = 4500;
  // VDD a programming cycle wants (0: any operating VDD).
  int programVddMinMv = 0, programVddMaxMv = 0;
  int vihhMinMv = 12000, vihhMaxMv = 14000;
  RatingsRow ratings = kPicMidrangeRatings;  // the part's absolute maximum ratings
  uint32_t programLockMask = 0x3FF0;  // configuration bits whose 0 hides program memory
  uint32_t dataLockMask = 0;          // ... and the data EEPROM
  uint32_t configMask = 0x3FFF;       // implemented configuration bits (the others read 0)
  uint32_t configOnes = 0;            // ... or, these, 1
  bool bulkTakesConfig = false;       // the program bulk erase clears the configuration word too
  bool beginProgramErases = true;     // 08 erases a program word before writing it
  int foscHighBit = 4;                // FOSC2's bit (FOSC1:0 are bits 1-0)
  // Commands written "x x c3 c2 c1 c0": the two high bits are don't-care
  // (the 0x17, 0x18 and 0x1F of the parts that have them decode whole).
  bool highBitsIgnored = false;

  static PicMidrangeSpec F84A();
  static PicMidrangeSpec F84();
  static PicMidrangeSpec F877A();
  static PicMidrangeSpec F876A();
  static PicMidrangeSpec F628A();
  static PicMidrangeSpec F629();
  static PicMidrangeSpec F675();
  static PicMidrangeSpec F630();
  static PicMidrangeSpec F676();
  static PicMidrangeSpec F877();
  static PicMidrangeSpec F876();
  static PicMidrangeSpec F628();
  static PicMidrangeSpec F72();
  static PicMidrangeSpec F73();
  static PicMidrangeSpec F74();
  static PicMidrangeSpec F76();
  static PicMidrangeSpec F77();
  static PicMidrangeSpec F683();
  static PicMidrangeSpec F684();
  static PicMidrangeSpec F777();
  static PicMidrangeSpec F767();
  static PicMidrangeSpec C74A();
  static PicMidrangeSpec C62();
  // The PIC16C74A on the programmer's PLCC44 and QFP44 adapters.
  static PicMidrangeSpec C74APlcc44();
  static PicMidrangeSpec C74AQfp44();
  // DS39025's smaller members, rows of the PIC16F876/877: the 2K-word
  // PIC16F870 (28-pin), PIC16F871 (40-pin) and PIC16F872 (28-pin) with 64
  // bytes of data EEPROM, the 4K-word PIC16F873 (28-pin) and PIC16F874
  // (40-pin) with 128.
  static PicMidrangeSpec F870();
  static PicMidrangeSpec F871();
  static PicMidrangeSpec F872();
  static PicMidrangeSpec F873();
  static PicMidrangeSpec F874();
  // DS30262's 512-word PIC16F83 (64 bytes of data EEPROM), a row of the
  // PIC16F84.
  static PicMidrangeSpec F83();
};

// The programmer's 44-lead PIC adapters: MCLR, VDD (both), VSS (both), RB6
// and RB7 of a PIC16C/F 40-pin part in PLCC44 or TQFP44 to socket pins 22,
// 11, 10 and the clock and data pins of the "pic16plcc44" (16, 19) and
// "pic16qfp44" (17, 20) designs; no other lead reaches the socket.
Placement Pic16Plcc44Adapter();
Placement Pic16Qfp44Adapter();

// The other one-time-programmable and windowed EPROM parts, rows of the
// PIC16C74A (DIP40), PIC16C62 (DIP28) and an 18-lead sibling (MCLR 4, VSS 5,
// VDD 14, RB6 12, RB7 13), with the sizes and configuration words of their
// data sheets:
//   DS30228: PIC16C61, PIC16C71 (1K, DIP18; CP bit 4 alone, bits 13-5 read
//     1), PIC16C64/64A (2K), PIC16C65/65A, PIC16C74 (4K), PIC16C77 (8K,
//     DIP40), PIC16C72 (2K), PIC16C73 (4K), PIC16C76 (8K, DIP28).  The parts
//     without a letter (C64, C65, C73, C74) have CP1:CP0 in bits 5-4 only,
//     bits 13-7 read 1; the A parts, C72, C76 and C77 copy CP1:CP0 in bits
//     13-8 and have BODEN in bit 6, bit 7 reads 1.
//   PIC16C62X EPROM programming specification: PIC16C620 (512 words),
//     PIC16C621 (1K), PIC16C622 (2K) in DIP18, the same commands, pulse and
//     supplies as DS30228; configuration as the A parts.
const std::vector<PicMidrangeSpec> &Pic16cEpromParts();

// The smaller and larger flash siblings, rows of the PIC16F628, PIC16F628A
// and PIC16F684 (same pins, commands, timing and configuration bits):
//   DS30034: PIC16F627 (1K words, 128 bytes of data EEPROM, DEVID 0x07A0).
//   DS41196: PIC16F627A (1K, 128 bytes, 0x1040), PIC16F648A (4K, 256 bytes,
//     0x1100).
//   DS41204: PIC16F688 (4K, 256 bytes, DIP14 as the PIC16F684, 0x1180).
const std::vector<PicMidrangeSpec> &Pic16fSizeSiblings();

class PicMidrange : public PicIcspChip {
 public:
  explicit PicMidrange(PicMidrangeSpec spec);

  // The memories, for tests (unchecked).
  std::vector<uint32_t> &Program() { return Cells(AreaKind::Code); }
  std::vector<uint32_t> &Eeprom() { return Cells(AreaKind::DataEeprom); }
  std::vector<uint32_t> &Ids() { return Cells(AreaKind::Id); }
  uint32_t &ConfigWord() { return Cells(AreaKind::Config)[0]; }
  uint32_t &Config2Word() { return Cells(AreaKind::Config)[1]; }  // secondConfig parts
  uint32_t CalibrationWord() { return Area(AreaKind::Calibration) ? Cells(AreaKind::Calibration)[0] : 0x3FFF; }
  bool TakesVppBeforeVcc() const override { return spec_.vppFirstEntry; }
  // Each configuration word with the bits it implements (the others read
  // as configMask, configOnes and config2Ones give them).
  std::vector<ChipArea> AreaList() const override;
  uint32_t HeldWord(size_t area, uint32_t word) const override;
  void SetHeldWord(size_t area, uint32_t word, uint32_t value) override;

  int entryRefusals = 0;
  int ignoredCommands = 0;
  int lostCycles = 0;
  int shortCycles = 0;
  int supplyRefusals = 0;

  // The part changes on its own only when a programming cycle ends; the
  // rest reacts to the leads (clock edges, supplies, the entry).
  uint64_t QuietUntilNs() const override { return active_ && busyUntil_ ? busyUntil_ : kQuietForever; }

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;
  void Command(int command, const SocketState &s) override;
  void Loaded(int data, const SocketState &s) override;
  std::pair<size_t, uint32_t> BaseWord(size_t view, uint32_t word) const override;

 private:
  enum class Target { None, Program, Data };

  size_t ConfigView() const;  // the configuration area in McuChip's view

  void StartProgramMode();
  void StopProgramMode();
  void Decode(int command, const SocketState &s);
  void Load(int command, int data);
  uint16_t ReadWord(int command) const;
  // The area and index of program-space address pc (IDs at 0x2000-0x2003,
  // device ID at 0x2006, configuration at 0x2007); false for the reserved
  // words.
  bool Locate(uint32_t pc, AreaKind &kind, uint32_t &index) const;
  bool ProgramSupplyOk(const SocketState &s) const;
  bool Busy(const SocketState &s) const { return busyUntil_ > s.nowNs; }
  void StartCycle(const SocketState &s, uint64_t ns, int kind);
  void FinishCycle();
  // Writes a word at chip address pc: erase first, or (programOnly) bits
  // 1 -> 0 only.
  void WriteAt(uint32_t pc, Target target, uint16_t value, bool programOnly);
  void ProgramOnly(uint32_t pc);

  PicMidrangeSpec spec_;
  bool active_ = false;   // in program mode, as the protocol sees it
  bool refused_ = false;  // entered with PGC/PGD not low: out until MCLR drops
  bool entryWasRefused_ = false;
  bool vddBeforeVpp_ = false;
  int command_ = 0;
  uint32_t pc_ = 0;
  uint16_t latch_ = 0x3FFF;
  std::vector<uint16_t> rowLatch_;
  Target loaded_ = Target::None;
  bool setup1_ = false, setupArmed_ = false;
  int bulkPending_ = 0;  // 0x09 or 0x0B waiting for 0x08
  uint64_t busyUntil_ = 0;
  int cycleKind_ = 0;
  uint32_t cyclePc_ = 0;
  uint16_t cycleData_ = 0;
  Target cycleTarget_ = Target::None;
  bool externalActive_ = false;
  uint64_t externalStart_ = 0;
};

}  // namespace sim
