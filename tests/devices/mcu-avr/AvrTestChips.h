// AVR chip models with a cell that does not take a write, for the tests of
// the forms' read-backs.
#pragma once

#include "sim/chips/AvrParallel.h"

namespace avr_test_chips {

// The cell stays as it was after every update: index `cell` of `area`
// (negative: from the end) keeps the value `stuck` ORs into it.
template <sim::AreaKind kArea, int kCell, uint32_t kStuck>
class StuckCell : public sim::AvrParallel {
 public:
  using sim::AvrParallel::AvrParallel;

 protected:
  void OnUpdate(const sim::SocketState &s) override {
    sim::AvrParallel::OnUpdate(s);
    auto &cells = Cells(kArea);
    cells[kCell < 0 ? cells.size() - size_t(-kCell) : size_t(kCell)] |= kStuck;
  }
};

// A cell the chip erase does not clear: index `kCell` of `kArea` (negative:
// from the end) keeps programmed the bits `kKeep` leaves out.
template <sim::AreaKind kArea, int kCell, uint32_t kKeep>
class NotErased : public sim::AvrParallel {
 public:
  using sim::AvrParallel::AvrParallel;

 protected:
  void OnUpdate(const sim::SocketState &s) override {
    sim::AvrParallel::OnUpdate(s);
    auto &cells = Cells(kArea);
    cells[kCell < 0 ? cells.size() - size_t(-kCell) : size_t(kCell)] &= kKeep;
  }
};

// The last data EEPROM cell stays FFh; the ATtiny13's DWEN (high fuse bit 3)
// stays unprogrammed.
using StuckLastEeprom = StuckCell<sim::AreaKind::DataEeprom, -1, 0xFF>;
using StuckDwen = StuckCell<sim::AreaKind::Fuses, 1, 0x08>;

}  // namespace avr_test_chips
