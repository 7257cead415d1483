// TPhi89c5x (window "Philip P89C51Uxx,P89c51Rx+", key "PHI89C51"): the
// Philips P89C51/52/54/58Uxx, P89C51RA+ to RD+ and P89C51RA2 to RD2 flash
// parts in parallel mode with 12 V on EA/VPP: code, three security bits,
// status byte and boot vector, and the initialisation pulse.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TPhi89c5x : public Mcu8051Form {
 public:
  TPhi89c5x();
  static std::vector<T51Row> DeviceTable();  // FillDeviceTable's rows
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  // Power-up into programming mode: VCC off, all pins low, clock on XTAL1,
  // VCC on, the read-code mode, address 0 (queued and flushed).
  void EnterProgramMode();
  void ProgramByte(uint8_t b);
  // IDClick's probe; false when the contact check failed (nothing read).
  bool Probe();

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void ReadMode(bool eaHigh);
  void WriteClick();
  void EraseClick();
  void SecrityClick();
  void ConfigClick();
  void Button2Click();
  // The configuration read (lock, status, vector, clock byte) into
  // ReplyBuffer; the words of a configuration write take their reading.
  bool ReadConfigBytes();
  bool ReadConfigWords(std::vector<WrittenWord> &words);
  void InitClick();
  void IDClick() { Probe(); }
  bool ContactFirst();
  std::vector<T51Row> table_;
};

extern TPhi89c5x *Phi89c5x;

}  // namespace kiv
