// TAt89x8252x (window "AT89x8252/89x53", key "AT89X8252"): the Atmel
// AT89LS8252 (its flash and EEPROM as one 10 KB array) and AT89LS53 in
// parallel mode with 12 V on EA/VPP, which stays on EA/VPP while reading.
// The lock bits are written as one data byte per pulse.
#pragma once

#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TAt89x8252x : public Mcu8051Form {
 public:
  TAt89x8252x();
  static std::vector<T51Row> DeviceTable();
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  bool PrepareChip();
  // Supplies, clock and the base levels (queued and flushed); every handler
  // follows it with SetVpp(12000).
  void EnterProgramMode();
  void ProgramByte(uint8_t b);
  // One lock-byte pulse; false on over-current (VPP stays on its pin).
  bool WriteLockBit(uint8_t code);
  bool Probe();

 private:
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  // The probe puts 12 V on EA/VPP: the contacts are checked first, so that
  // no programming voltage reaches a chip whose VCC or ground lead is open.
  void IDClick() {
    if (ContactFirst()) Probe();
  }
  bool ContactFirst();
  // EnterProgramMode, 12 V, I/O mode, base levels and read-code mode, 12 V
  // on EA/VPP, the over-current check.
  bool ReadSetup();
  // The signature reads FFH, FFH: lock bit 2 (or 3) hides the chip (the
  // datasheet's lock modes 2 and 3 disable verify).  Probes the chip.
  bool SignatureHidden();
  std::vector<T51Row> table_;
};

extern TAt89x8252x *At89x8252x;

}  // namespace kiv
