// X5043 / X5045 CPU supervisor with a 4 Kbit SPI EEPROM, modelled from the
// Intersil (formerly Xicor) datasheet "X5043, X5045: 4K, 512 x 8 Bit CPU
// Supervisor with 4K SPI EEPROM" (FN8126).
//
// The memory is the 25-series EEPROM of the Spi25 model in its X5045 mode:
// 512 bytes, A8 carried in bit 3 of the READ (03h/0Bh) and WRITE (02h/0Ah)
// opcodes, one address byte, 16-byte page rolling over inside the page,
// WREN/WRDI/RDSR/WRSR, a self-timed write cycle of tWC = 10 ms (maximum)
// during which only RDSR is answered.  The status register is
//   bit 5 WD1, bit 4 WD0  watchdog time-out: 1.4 s, 600 ms, 200 ms, disabled
//   bit 3 BP1, bit 2 BP0  block lock: none, 180h-1FFh, 100h-1FFh, 000h-1FFh
//   bit 1 WEL, bit 0 WIP
// and WRSR writes bits 2-5 only (nonvolatile, a write cycle of its own).
// WP# low refuses every nonvolatile write (array and status).
//
// The supervisor: lead 7 is the reset output, RESET active high on the
// X5045 and RESET# active low on the X5043.  It is active while VCC is
// below the trip point and for tPURST (200 ms nominal) after VCC rises
// above it.  The watchdog restarts on every falling edge of CS#/WDI; when
// CS# stays idle for the selected time-out the reset output goes active
// for tRST (200 ms nominal) and the watchdog then starts again.  The serial
// interface keeps working while the reset output is active.
//
// Leads: 1 CS#/WDI, 2 SO, 3 WP#, 4 VSS, 5 SI, 6 SCK, 7 RESET, 8 VCC (8-lead);
// the 14-lead package has them on leads 1, 2, 6, 7, 8, 9, 13 and 14.
#pragma once

#include "sim/chips/Spi25.h"

namespace sim {

class X5045 : public Spi25 {
 public:
  enum class Part { X5043, X5045 };

  explicit X5045(Part part = Part::X5045, Dip8Position pos = Dip8Position::Bottom());

  // The 25-series EEPROM mode of the Spi25 model these parts use.
  static Spi25Spec Memory(Part part);
  // The 14-lead package bottom-aligned in the socket (lead 1 on pin 14):
  // its functional leads in the order of the 8-lead package.
  static Dip8Position Lead14Position() { return {{0, 14, 15, 19, 20, 21, 22, 26, 27}}; }

  std::string Name() const override { return part_ == Part::X5045 ? "X5045" : "X5043"; }
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override;
  PinMask OutputLevels() const override;
  // The status's WD1, WD0, BP1, BP0 are the part's configuration (its
  // watchdog time-out and block lock), not a flash's protection only.
  std::vector<ChipArea> AreaList() const override {
    std::vector<ChipArea> areas = Spi25::AreaList();
    for (ChipArea &a : areas)
      if (a.name == "status") a.kind = AreaKind::Config;
    return areas;
  }
  // The supervisor's timers run with the time alone: every update counts.
  uint64_t QuietUntilNs() const override { return 0; }

  // The reset output is active (whatever its polarity).
  bool ResetActive() const { return powered_ && resetActive_; }
  // Times the watchdog ran out.
  int watchdogResets = 0;

  static constexpr uint64_t kPowerOnResetNs = 200'000'000;  // tPURST
  static constexpr uint64_t kResetNs = 200'000'000;         // tRST
  // The watchdog time-out selected by WD1/WD0; 0 when disabled.
  static uint64_t WatchdogNs(uint8_t status);

 private:
  Part part_;
  bool csHigh_ = true;
  bool resetActive_ = false;
  uint64_t resetUntil_ = 0;
  uint64_t watchdogFrom_ = 0;
};

}  // namespace sim
