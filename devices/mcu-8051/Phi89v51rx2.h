// TPhi89v51rx3 (window "Philip P89v/lv", key "P89V51RX2XX"): the Philips
// P89V51RB2 to RD2 on the P89C51Rx2 form's table, controls and auto
// sequence, with its own entry: no oscillator, the mode pins set once, and
// VCC switched on, off and on again with PSEN high.
//
// Its sequences give no erase pulse: an erase reports "END" only when the
// chip then reads blank.  They set no mode for the status byte, boot vector,
// clock bit or security bits, so those writes would land in the code at 0,
// 1 and 2 and the read-back would show code bytes: those buttons and their
// auto steps are disabled, and so is the ID button (no signature mode).
#pragma once

#include "devices/mcu-8051/Phi89c51rx2.h"

namespace kiv {

class TPhi89v51rx3 : public TPhi89c51rx2 {
 public:
  TPhi89v51rx3();

  void SetupDevice() override;
  void EnterProgramMode() override;

 private:
  void ModePins(bool, bool, bool, bool) override {}
  void LongPulse() override {}
  void ReadRom() override;
  void EraseClick() override;
  // The code alone: these sequences reach no security bits (the
  // configuration read's byte was code byte 0, and a programmed chip failed
  // as a secured one).
  void BlankClick() override;
  // No signature mode in these sequences: nothing is read (the ID button
  // showed code bytes 0 to 2 as the maker's and part's codes, and is off).
  bool Probe() override;
  // The code read mode of the read-back and the blank check.
  void ReadMode();
  // The read or the blank check over the code, after `text`.
  void ScanCode(BlockCheck check, const std::string &text, const BlockTexts8051 &texts);
};

extern TPhi89v51rx3 *Phi89v51rx3;

}  // namespace kiv
