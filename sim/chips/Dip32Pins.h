// The byte-wide JEDEC 32-pin package as the classic socket holds it (chip pin
// n on socket pin n + 4): the pins the 12 V flash models read and drive.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/Socket.h"

namespace sim::dip32 {

inline constexpr int kAddressPins[19] = {16, 15, 14, 13, 12, 11, 10, 9, 31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
inline constexpr int kDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
inline constexpr int kVpp = 5, kGnd = 20, kCe = 26, kOe = 28, kA9 = 30, kWe = 35, kVcc = 36;

// The logic level of a pin: VIH from 2 V; a floating pin reads the pull-ups.
inline bool Level(const SocketState &s, int pin) {
  const int v = s.Voltage(pin);
  if (v < 0) return s.pullUps;
  return v >= 2000;
}
inline uint32_t Address(const SocketState &s, const std::vector<int> &pins) {
  uint32_t a = 0;
  for (size_t bit = 0; bit < pins.size(); ++bit)
    if (Level(s, pins[bit])) a |= 1u << bit;
  return a;
}
inline uint8_t DataIn(const SocketState &s) {
  uint8_t d = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (Level(s, kDataPins[bit])) d |= uint8_t(1u << bit);
  return d;
}
inline PinMask DataMask() {
  PinMask m = 0;
  for (int p : kDataPins) m |= Bit(p);
  return m;
}
inline PinMask DataLevels(uint8_t b) {
  PinMask m = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (b & (1u << bit)) m |= Bit(kDataPins[bit]);
  return m;
}
// The address pins of a part of `size` bytes, A0 upwards.
inline std::vector<int> AddressPins(uint32_t size) {
  std::vector<int> v;
  for (int bit = 0; (1u << bit) < size && bit < 19; ++bit) v.push_back(kAddressPins[bit]);
  return v;
}
inline PinMask Footprint() {
  PinMask m = 0;
  for (int p = 5; p <= 36; ++p) m |= Bit(p);
  return m;
}

}  // namespace sim::dip32
