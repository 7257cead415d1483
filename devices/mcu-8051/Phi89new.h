// TPhi89new (window "Philip P89C58/54/52/51Bx Da020720", key "PHI89NEW"):
// the Philips P89C51BP to P89C58BP, P89C51RA+ to RD+, P89C51RA2 to RD2 and
// P89C51X2 to P89C58X2 flash parts in parallel mode: code, three security
// bits and, on the X2 rows, the 6/12-clock bit.
//
// Every operation enters programming mode with EA/VPP routed at 4.5 V
// (kVppMv): Philips publishes no parallel programming voltage for these
// parts, so the sequence's own value holds.  A byte is written by a 2 us PROG
// pulse and the chip erase holds PROG low for 500 ms.  Philips publishes no
// parallel pulse widths either (the P89C51RA2xx/RB2xx/RC2xx/RD2xx data
// sheet of 2002 Jul 18, the P89C660/662/664/668 data sheet of 2002 Oct 28
// and AN461 say only that the parts are parallel programmable): the figures
// are those of the P89C51 form's sequence for the same parts
// (TPhi89c5x::ProgramByte, PROG low for two CmdWaitTiny; philips::
// LongProgPulse, PROG low for five CmdWait100ms), which the chip model takes
// as its minimums.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TPhi89new : public Mcu8051Form {
 public:
  TPhi89new();
  // FillDeviceTable's rows (the English edition: rows 0 to 12, no clock bit).
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  void EnterProgramMode();
  bool PrepareChip();
  static void ProgramByte(uint8_t b);
  bool Probe();

  // The voltage on EA/VPP of these sequences, read, blank check and verify
  // included: 4.5 V.  Philips publishes no parallel programming or read
  // voltage for the BP, Rx+, Rx2 and X2 parts, so the sequences' own value
  // holds.
  static constexpr int kVppMv = 4500;
  static constexpr int kVccMv = 5000;

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void EraseClick();
  void SecrityClick();
  void IDClick() { Probe(); }
  bool Contact();
  std::vector<T51Row> table_;
};

extern TPhi89new *Phi89new;

}  // namespace kiv
