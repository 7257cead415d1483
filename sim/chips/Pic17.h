// A PIC17C4x EPROM microcontroller in its parallel programming mode, after
// Microchip's PIC17C4X data sheet (DS30412: pins, memory, configuration
// locations) and its EPROM programming specification (DS30274):
//
//   PIC17C44   8K x 16 program memory, DIP40
//   PIC17C42A  2K x 16, PIC17C43  4K x 16: the same pins, bus, pulse and
//              configuration bits (rows of the PIC17C44)
//
// Leads (DIP40): VDD 1, VSS 10 and 31, MCLR/VPP 32, TEST 27, RC7:RC0
// (AD7:AD0) 9..2, RD7:RD0 (AD15:AD8) 33..40, RA0 26, RA1 25, RA2 24.
//
// Program mode: VDD on, TEST high, then MCLR raised to VPP (12.5-13.5 V);
// MCLR below that, or TEST low, leaves it (a part whose TEST is low when VPP
// rises counts an entry refusal).  The 16-bit bus AD15:AD0 carries the
// address and the data.  RA2 says who drives it: high, the programmer; low,
// the chip in its read phase.  RA1's rising edges step a cycle of three
// phases that starts at phase 0, address 0:
//   phase 0 -> 1   with RA2 high the bus is latched as the address, else the
//                  address steps by one;
//   phase 1 -> 2   the read phase begins: with RA2 low the chip drives the
//                  word at the address on the bus until the next step;
//   phase 2 -> 0   the programming phase begins.
// In phase 0 a pulse on RA0 (PGM) of at least 100 us with RA2 high and VDD
// within 4.75-5.25 V programs the bus word at the address, 1 -> 0 only; a
// shorter pulse writes nothing (shortCycles), so does one at another VDD
// (supplyRefusals).  At 0xFE00-0xFE0F such a pulse programs configuration
// bit (address - 0xFE00) to 0, whatever the bus holds; reads of 0xFE00-
// 0xFE07 give the configuration's low byte, of 0xFE08-0xFE0F its high
// byte, each in the word's low byte (the high byte reads 0xFF).  The
// configuration bits are FOSC0 0, FOSC1 1, WDTPS0 2, WDTPS1 3, PM0 4, PM1 6,
// PM2 15; the others read 1, and the area view (AreaList) shows these seven
// bits alone.  No erase (the windowed parts erase under UV).
#pragma once

#include <cstdint>
#include <string>

#include "sim/McuChip.h"

namespace sim {

struct Pic17Spec {
  std::string name = "PIC17C44";
  uint32_t programWords = 8192;
  Placement placement = Placement::Dip(40, 1, true);  // the programmer seats it turned
  uint64_t pulseNs = 100'000;
  int vppMinMv = 12500, vppMaxMv = 13500;
  int programVddMinMv = 4750, programVddMaxMv = 5250;

  static Pic17Spec C44() { return {}; }
  static Pic17Spec C42A() {
    Pic17Spec s;
    s.name = "PIC17C42A";
    s.programWords = 2048;
    return s;
  }
  static Pic17Spec C43() {
    Pic17Spec s;
    s.name = "PIC17C43";
    s.programWords = 4096;
    return s;
  }
};

class Pic17 : public McuChip {
 public:
  explicit Pic17(Pic17Spec spec = {});

  std::vector<uint32_t> &Program() { return Cells(AreaKind::Code); }
  uint32_t ConfigWord() { return Cells(AreaKind::Config)[0]; }

  int entryRefusals = 0;
  int shortCycles = 0;
  int supplyRefusals = 0;
  int busConflicts = 0;  // the chip driving the bus while RA2 is high (never happens)

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  uint16_t Bus(const SocketState &s) const;
  void DriveBus(uint16_t w);
  uint16_t ReadAt(uint32_t a) const;
  void Pulse(const SocketState &s, uint64_t width);

  Pic17Spec spec_;
  bool active_ = false, refused_ = false;
  int phase_ = 0;
  uint32_t address_ = 0;
  bool ra1_ = false, ra0_ = false, driving_ = false;
  uint64_t pulseStart_ = 0;
  uint16_t pulseWord_ = 0xFFFF;
  uint32_t pulseAddress_ = 0;
  bool pulseArmed_ = false;
};

}  // namespace sim
