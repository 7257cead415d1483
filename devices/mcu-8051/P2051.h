// TP2051x (window "P205x", key "P2051"): the Atmel 20-pin flash 8051s
// AT89C1051, AT89C2051 and AT89C4051.  The chip sits in socket pins 11 to 30
// and has no address pins: power-up with RST low resets its address counter,
// one XTAL1 pulse (socket pin 15) steps it; data on P1 (socket pins 22..29,
// the design's second data port), 12 V on RST (socket pin 11).
#pragma once

#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TP2051x : public Mcu8051Form {
 public:
  TP2051x();
  static std::vector<T51Row> DeviceTable();  // FillDeviceTable's rows
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  // The contact check over socket pins 11..30 against GND pin 20.
  bool CheckContacts();
  // Powers the chip up with RST low, then raises RST: the chip's address
  // counter is at 000H.  False when the contact check fails.
  bool PowerUp();
  // Programs lock bit 1 or 2; false when the power-up or the current check
  // failed.
  bool WriteLockBit(int bit);

  static constexpr uint32_t kContactMask = 0x3FFFFC00;  // socket pins 11..30

 protected:
  // The contact check, then the frame's passes (the buffer-window refusal
  // in both editions; the mass-production wait on pins 11..30).
  void RunAutoSequence() override;

 private:
  void ReadRom();
  void EraseClick();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void IDClick() { Probe(); }
  // Reads the two signature bytes (ReadId[0], [1]; [2] := FFh); false when
  // the power-up's contact check failed (nothing read).
  bool Probe();
  void SecrityClick();
  // Powers up and reads the whole chip in 64-byte replies (CmdDataIn2 and an
  // XTAL1 pulse per byte); false after a difference, a failed contact or
  // current check.  `pinsFirst`: the read mode's pins before the I/O mode.
  bool ScanChip(BlockCheck check, bool pinsFirst);
  static void ReadMode();
  static void Clock();
  std::vector<T51Row> table_;
};

extern TP2051x *P2051x;

}  // namespace kiv
