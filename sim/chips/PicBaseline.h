// A 12-bit-core (baseline) PIC microcontroller in its serial programming
// mode, one table of parts written from Microchip's programming
// specifications:
//
//   PIC12F508/509, PIC16F505   DS41227 (flash)
//   PIC12F510                  the PIC12F510/16F506 Flash memory programming
//                              specification (as the PIC12F509, IOSCFS bit 5)
//   PIC16F54, PIC16F57         DS41207 (flash, no oscillator calibration)
//   PIC12C508A/509A            DS40139 (EPROM, one-time programmable)
//   PIC16C54/56/58, 16C55/57   DS30190 (EPROM, parallel program/verify mode)
//
// What reaches the chip: VDD and VSS, MCLR/VPP, ICSPCLK and ICSPDAT.  Program
// mode is entered when MCLR rises to VIHH (12-13.5 V here) with VDD already
// on and ICSPCLK/ICSPDAT low; a
// chip that sees VPP before VDD, or a data pin high at the rise, does not
// enter it (entryRefusals).
//
// The address counter starts on the configuration word at every entry; the
// first Increment Address moves it to program word 0.  With N program words,
// word N-1 holds the factory oscillator calibration (a MOVLW k), N..N+3 are
// the user IDs and N+4 the backup OSCCAL word (the counter runs on through
// them and wraps to word 0 after the reserved space).
//
// Commands are 6 bits, LSB first, on falling clock edges; a load takes a
// 16-bit frame (start bit, the 12 data bits, 3 stop bits); a read drives the
// 12 data bits, then 0s, from the 2nd rising edge.  Codes: 02 Load Data, 04
// Read Data, 06 Increment Address, 08 Begin Programming (externally timed:
// 0E End Programming after at least TPROG 2 ms writes the loaded word, bits
// 1 -> 0 only; shorter writes nothing: shortCycles), 09 Bulk Erase
// (self-timed TERA 10 ms; commands during it are ignored; VDD 4.5 V or more):
// with the counter on the configuration word it erases the program memory
// and the configuration word, with the counter in the ID area (N..N+4) the
// IDs and the backup OSCCAL too; elsewhere it erases the program memory
// only.  A load must come before every Begin Programming.
//
// Command bits 5-4 are don't-care (the specifications' "x x" columns).
//
// The PIC16F54 (DIP18) and PIC16F57 (DIP28) run external oscillators only:
// no calibration word, no backup OSCCAL; every program word is the user's.
//
// The one-time-programmable PIC16C505 and PIC12C508A/509A (EPROM): no bulk
// erase and no backup OSCCAL; a Begin ... End Programming pulse of at least 100 us at VDD
// 4.75-5.25 V programs the loaded word (1 -> 0 only); a shorter pulse writes
// nothing (shortCycles), one at another VDD neither (supplyRefusals).
//
// The PIC16C5x take their words in parallel: program/verify mode is entered
// when MCLR rises to VIHH (12.75-13.25 V) with VDD on and OSC1 low; the
// counter starts on the configuration word.  While OSC1 is high the chip
// drives the word at the counter on RA3:0 (bits 3-0) and RB7:0 (bits 11-4)
// (the verify read; T0CKI high); OSC1's falling edge steps the counter.
// T0CKI low is the programming pulse: the port levels at its falling edge
// are the word, and a low time of at least 100 us at VDD 4.75-5.25 V
// programs it (1 -> 0 only); a shorter pulse writes nothing (shortPulses).
// No calibration word, no backup; configuration FOSC1:0 bits 1-0, WDTE 2,
// CP bits 11-3 (any 0 protects: the program memory reads 0).
//
// Configuration (12F508/509, 12C508A/509A): FOSC1:0 bits 1-0, WDTE 2, CP 3
// (0: the program memory reads 0), MCLRE 4, bits 11-5 read 1; (16F505):
// FOSC2:0 bits 2-0, WDTE 3, CP 4, MCLRE 5, bits 11-6 read 1; (12F510):
// FOSC1:0 bits 1-0, WDTE 2, CP 3, MCLRE 4, IOSCFS 5, bits 11-6 read 1; (16F54/57):
// FOSC1:0 bits 1-0, WDTE 2, CP 3, bits 11-4 read 1.  The area view
// (AreaList) shows the configuration word with the bits the part implements
// (those configOnes leaves), the documents above; the user IDs whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/PicIcsp.h"

namespace sim {

struct PicBaselineSpec {
  std::string name;
  std::string document;
  Placement placement = Placement::Dip(8);
  int mclrLead = 4, vddLead = 1, vssLead = 8, clockLead = 6, dataLead = 7;
  int programWords = 512;
  int osccal = 0x0C10;  // the factory MOVLW in word N-1 (and the backup)
  bool calibration = true;  // word N-1 holds the factory MOVLW
  bool backupOsccal = true;
  uint32_t cpMask = 0x008;      // configuration bit whose 0 protects the program memory
  uint32_t configOnes = 0xFE0;  // unimplemented configuration bits, read 1
  uint64_t programNs = 2'000'000;
  uint64_t eraseNs = 10'000'000;
  int minEraseMv = 4500;
  int vihhMinMv = 12000, vihhMaxMv = 13500;
  bool otp = false;  // EPROM: no bulk erase
  int programVddMinMv = 0, programVddMaxMv = 0;  // 0: any operating VDD
  RatingsRow ratings = kPicBaselineRatings;      // the part's absolute maximum ratings

  static PicBaselineSpec F508();
  static PicBaselineSpec F509();
  static PicBaselineSpec F505();
  static PicBaselineSpec C505();
  static PicBaselineSpec C508A();
  static PicBaselineSpec C509A();
  static PicBaselineSpec F54();
  static PicBaselineSpec F57();
  static PicBaselineSpec C54();
  static PicBaselineSpec C57();
  static PicBaselineSpec F510();
  // DS30190 rows of the PIC16C54 (DIP18) and PIC16C57 (DIP28): PIC16C56 1K
  // and PIC16C58 2K words in DIP18, PIC16C55 512 words in DIP28.
  static PicBaselineSpec C56();
  static PicBaselineSpec C58();
  static PicBaselineSpec C55();

  // Parallel mode: RA0-RA3 then RB0-RB7 (word bits 0-11), T0CKI and OSC1.
  bool parallel = false;
  std::array<int, 12> portLeads{};
  int t0ckiLead = 0, osc1Lead = 0;
};

class PicBaseline : public PicIcspChip {
 public:
  explicit PicBaseline(PicBaselineSpec spec);

  std::vector<uint32_t> &Program() { return Cells(AreaKind::Code); }
  std::vector<uint32_t> &Ids() { return Cells(AreaKind::Id); }
  uint32_t &ConfigWord() { return Cells(AreaKind::Config)[0]; }
  uint32_t &BackupOsccal() { return Cells(AreaKind::Calibration)[0]; }

  int entryRefusals = 0;
  int ignoredCommands = 0;
  int lostCycles = 0;
  int shortCycles = 0;
  int supplyRefusals = 0;
  int shortPulses = 0;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;
  void Command(int command, const SocketState &s) override;
  void Loaded(int data, const SocketState &s) override;

 private:
  // Area and index of the counter's place; false for the reserved space.
  bool Locate(int pc, AreaKind &kind, uint32_t &index) const;
  uint16_t WordAt(int pc) const;
  void Stop();
  void Parallel(const SocketState &s);
  bool SupplyForProgramming(const SocketState &s);

  PicBaselineSpec spec_;
  bool active_ = false, refused_ = false, entryWasRefused_ = false;
  int pc_ = -1;  // -1: the configuration word
  uint16_t latch_ = 0xFFF;
  bool loaded_ = false;
  bool programming_ = false;
  uint64_t programStart_ = 0;
  int programPc_ = 0;
  uint16_t programData_ = 0;
  uint64_t busyUntil_ = 0;
  int erasePc_ = 0;
  bool osc1_ = false, t0cki_ = true, pulsing_ = false, driving_ = false;
  uint64_t pulseStart_ = 0;
  uint16_t pulseWord_ = 0;
};

}  // namespace sim
