// The identification codes a memory answers (maker, device), kept by the
// chip model so that a test may change them through the area view: a
// read-only signature area, which no erase or program changes.
#pragma once

#include <array>
#include <cstdint>

#include "sim/ChipAreas.h"

namespace sim {

struct IdCodes {
  std::array<uint8_t, 2> bytes{};  // maker, device

  static ChipArea Area(const char *name) { return ChipArea{name, AreaKind::Signature, 2, 8, 0xFF, 0xFF, false, true}; }
  uint8_t operator[](uint32_t word) const { return word < bytes.size() ? bytes[word] : 0; }
  void Set(uint32_t word, uint32_t value) {
    if (word < bytes.size()) bytes[word] = uint8_t(value);
  }
};

}  // namespace sim
