// A bus of up to 32 bits on socket pins (an address or data bus of a chip
// model or an engine): the bus value of a set of pin levels and the pins
// high for a value, through tables a byte at a time, so the per-cycle work
// of a model or an engine does not walk the bus bit by bit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/Socket.h"

namespace sim {

class PinBits {
 public:
  PinBits() = default;
  // `pins[k]` is the socket pin of bit k (0: the bit reaches no pin).
  explicit PinBits(const std::vector<int> &pins) {
    for (size_t k = 0; k < pins.size() && k < 32; ++k) {
      const PinMask b = Bit(pins[k]);
      if (!b) {
        unconnected_ |= uint32_t{1} << k;
        continue;
      }
      mask_ |= b;
      const int pin = pins[k] - 1;
      for (int v = 0; v < 256; ++v) {
        if (v & (1 << (pin % 8))) gather_[size_t(pin / 8)][size_t(v)] |= uint32_t{1} << k;
      }
      if (to_.size() <= k / 8) to_.resize(k / 8 + 1, {});
      for (int v = 0; v < 256; ++v) {
        if (v & (1 << (k % 8))) to_[k / 8][size_t(v)] |= b;
      }
    }
  }

  // A chip's bus: `chipPins[k]` is the chip pin of bit k, on socket pin
  // chipPins[k] + offset.
  static PinBits OfChipPins(const std::vector<int> &chipPins, int offset) {
    std::vector<int> pins;
    pins.reserve(chipPins.size());
    for (int pin : chipPins) pins.push_back(pin + offset);
    return PinBits(pins);
  }

  // The socket pins of the bus.
  PinMask Mask() const { return mask_; }
  // The bits that reach no socket pin.
  uint32_t Unconnected() const { return unconnected_; }
  // The bus value of the levels (bit set = pin high); bits on no pin are 0.
  uint32_t Gather(PinMask levels) const {
    uint32_t v = 0;
    for (size_t i = 0; i < gather_.size(); ++i) v |= gather_[i][(levels >> (8 * i)) & 0xFF];
    return v;
  }
  // The pins of the bus that are high for `value`.
  PinMask Scatter(uint32_t value) const {
    PinMask m = 0;
    for (size_t i = 0; i < to_.size(); ++i) m |= to_[i][(value >> (8 * i)) & 0xFF];
    return m;
  }

 private:
  std::array<std::array<uint32_t, 256>, 6> gather_{};  // by socket byte (pins 1-8, 9-16, ...)
  std::vector<std::array<PinMask, 256>> to_;         // by value byte
  PinMask mask_ = 0;
  uint32_t unconnected_ = 0;
};

}  // namespace sim
