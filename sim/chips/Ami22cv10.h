// The 22CV10 (AMI 22CV10, 22CV10A, 22CV10A+, 22CV10Z) in its edit mode.
//
// Source: from the form's sequence: no public document (the fuse map is the
// Lattice GAL22V10 data sheet's).  No maker's document of the 22CV10's
// programming or fuse map was found; the
// model takes the 22V10 fuse map it is a replacement for (5,892 fuses:
// array 0-5807 of 132 product terms x 44 columns, macrocell bits 5808-5827,
// signature 5828-5891; see Gal22v10.h) and derives the edit mode from the
// programmer's pin sequences (marked so, and nowhere loosened):
//   * VPP 14.0 V to 15.0 V on lead 1 after VCC on lead 24 (GND lead 12);
//   * SCLK (lead 10) rising takes SDIN (lead 11) into the shift register;
//   * STB (lead 13) low for at least 350 ms with P/V (lead 3) high programs
//     when STB rises: the last six bits shifted are the row address, least
//     significant first, the bits before them its data (rows 0-43: column
//     i, bit k = fuse i + 44k; 44 the signature in its first 64 bits; 61 the
//     security cell, a '0' sets it); with ARCH (lead 15) high the first 20
//     bits shifted go to the macrocell bits in fuse order (100 ms is enough
//     there), and with ARCH and ERASE (lead 4) high the strobe erases the
//     whole chip; a cell only clears;
//   * the line-group read: with P/V and ARCH low, STB high and READ (lead 4)
//     high the chip shows one column of eight product-term lines on leads
//     16-23 (lead
//     16 + b: line 8g + b); g is the group on leads 7, 8, 9, 10, 11 (bit 0
//     first); each rising edge of lead 6 moves to the next column, the first
//     after a group change or entering the edit mode showing column 0; lines
//     beyond the array leave their leads undriven;
//   * with the security cell set the array reads '1'.
#pragma once

#include <string>

#include "sim/chips/Gal22v10.h"

namespace sim {

class Ami22cv10Chip : public Gal22v10Chip {
 public:
  Ami22cv10Chip();
  std::vector<int> EditLeads() const override;
  // The 22V10 view; only the array has a read here (the line-group read):
  // the macrocell bits, the signature and the security cell have none.
  std::vector<ChipArea> AreaList() const override;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  int Group(const SocketState &s) const;
  void ShowColumn();

  bool sclk_ = false, stb_ = true, colClock_ = false, editSeen_ = false;
  uint64_t stbFallNs_ = 0;
  std::string shifted_;
  int group_ = 0, next_ = 0, shown_ = 0;
};

}  // namespace sim
