#include "sim/chips/X5045.h"

namespace sim {

Spi25Spec X5045::Memory(Part part) {
  Spi25Spec s{part == Part::X5045 ? "X5045" : "X5043", Spi25Spec::Kind::Eeprom, 512, 16, 1, true, 10'000'000};
  s.wpLow = Spi25Spec::WpLow::BlocksWrites;
  s.statusWritable = 0x3C;  // WD1, WD0, BP1, BP0
  return s;
}

X5045::X5045(Part part, Dip8Position pos) : Spi25(Memory(part), pos), part_(part) {
  minVccMv = 2700;  // the -2.7 grades; 4.5 V parts also run at 5 V
  // Absolute maximum ratings (Xicor X5043/X5045 datasheet): any pin -1 to
  // 7 V.  The sheet's ratings are not at hand: figures from the family's
  // typical ratings.
  ratings = {7000, 7000, 0};
}

uint64_t X5045::WatchdogNs(uint8_t status) {
  switch ((status >> 4) & 3) {
    case 0: return 1'400'000'000;
    case 1: return 600'000'000;
    case 2: return 200'000'000;
    default: return 0;
  }
}

void X5045::Update(const SocketState &s) {
  const bool wasPowered = powered_;
  Spi25::Update(s);
  if (!powered_) {
    resetActive_ = true;  // below the trip point
    csHigh_ = true;
    return;
  }
  if (!wasPowered) {
    resetActive_ = true;
    resetUntil_ = s.nowNs + kPowerOnResetNs;
    watchdogFrom_ = resetUntil_;
  }
  const bool csHigh = In(s, 1, true);
  if (csHigh_ && !csHigh) watchdogFrom_ = s.nowNs;  // a falling edge of WDI
  csHigh_ = csHigh;
  if (resetActive_ && s.nowNs >= resetUntil_) {
    resetActive_ = false;
    if (watchdogFrom_ < resetUntil_) watchdogFrom_ = resetUntil_;
  }
  const uint64_t timeout = WatchdogNs(Status());
  if (!resetActive_ && timeout && csHigh && s.nowNs >= watchdogFrom_ + timeout) {
    ++watchdogResets;
    resetActive_ = true;
    resetUntil_ = watchdogFrom_ + timeout + kResetNs;
    watchdogFrom_ = resetUntil_;
    if (s.nowNs >= resetUntil_) resetActive_ = false;
  }
}

PinMask X5045::OutputEnable() const {
  if (!powered_) return Spi25::OutputEnable();
  // RESET is driven both ways; RESET# (X5043) only pulls low.
  const bool drives = part_ == Part::X5045 || resetActive_;
  return Spi25::OutputEnable() | (drives ? LeadBit(7) : 0);
}

PinMask X5045::OutputLevels() const {
  PinMask m = Spi25::OutputLevels();
  if (powered_ && part_ == Part::X5045 && resetActive_) m |= LeadBit(7);
  return m;
}

}  // namespace sim
