// The PALCE16V8H in the edit mode the PALCE form drives.
//
// Source: from the form's sequence: no public document.  No maker's document
// of the PALCE16V8's programming was found.  The model
// is derived from the programmer's pin sequences alone and kept small
// (marked so, and nowhere loosened): it keeps the GAL16V8's row layout
// (Gal.h: rows of 64 bits, the signature row after the array, row 60 the
// 82-bit architecture row, 61 security, 63 bulk erase), with the 34 array
// rows the form writes (2,176 array cells; its fuse list is 2,322 fuses, not
// the 2,194 of a 16V8 JEDEC file).  DIP20, VCC lead 20, GND lead 10:
//   * VPP 9.5 V to 10.5 V on lead 3 after VCC enters the edit mode;
//   * STB (lead 8) low starts a row load: with ADDR (lead 4) high each SCLK
//     (lead 1) rising edge takes a row-address bit from SDIO (lead 2), most
//     significant first; with DATA (lead 5) high it takes the row's next bit;
//   * STB rising starts programming the loaded row; the row is programmed
//     once STB has stayed high for 20 ms (100 ms for the bulk erase) with no
//     SCLK edge: a shorter hold programs nothing;
//   * a cell only clears; the security cell makes the array and the
//     architecture row read '1'.
// It has no row read: nothing comes out on SDIO.
#pragma once

#include <string>

#include "sim/chips/Gal.h"

namespace sim {

class Palce16v8Chip : public GalChip {
 public:
  Palce16v8Chip();
  std::vector<int> EditLeads() const override;
  // The GAL view, every area without a read: the part has no row read.
  std::vector<ChipArea> AreaList() const override;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  void Finish(uint64_t nowNs, bool aborted);

  bool sclk_ = false, stb_ = true, pending_ = false;
  uint64_t stbRiseNs_ = 0;
  int address_ = 0, addressBits_ = 0;
  std::string data_;
};

}  // namespace sim
