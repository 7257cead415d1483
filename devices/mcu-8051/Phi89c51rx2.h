// TPhi89c51rx2 (window "Philip P89C51Rx2Hxx,P89c66x", key "PHI89RX2"): the
// Philips P89C51RA2 to RD2 flash parts in parallel mode: code, three
// security bits, status byte, boot vector and the 6/12-clock bit.
//
// The sequences are the ones of the P89C51 form with a 10 us PROG pulse and
// the clock bit.  They drive EA/VPP at 12 V: the only parallel interface
// Philips documents for these parts is the 87C51-compatible one, with
// 11.5 to 12.5 V on EA/VPP (the chip model's window), not 4.5 V.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TPhi89c51rx2 : public Mcu8051Form {
 public:
  TPhi89c51rx2();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  void EnterProgramMode();
  bool PrepareChip();
  static void ProgramByte(uint8_t b);
  bool Probe();

  // The programming voltage these parts take on EA/VPP.
  static constexpr int kVppMv = 12000;

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void SecrityClick();
  void ConfigClick();
  void Button2Click();
  void IDClick() { Probe(); }
  bool Contact();
  std::vector<T51Row> table_;
};

extern TPhi89c51rx2 *Phi89c51rx2;

}  // namespace kiv
