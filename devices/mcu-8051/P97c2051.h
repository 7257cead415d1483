// TP97c205x (window "P97c205x", key "P97C2051"): the 20-pin OTP 8051s
// 97C1051 and 97C2051.  The chip sits in socket pins 11 to 30 and runs on the
// programmer's clock (XTAL1, socket pin 15); its address counter steps at
// every change of level on P3.0 (socket pin 12).  The control lines go out
// through the design's ports 1, 2 and 3 as whole bytes; every byte takes 25
// PROG pulses at 12.5 V on RST; two lock bits, no erase.
//
// The form loads the classic 20-pin design and checks the socket contact of
// pins 11..30 before it switches a supply, as the AT89C2051 form does.
#pragma once

#include <vector>

#include "devices/mcu-8051/Frame8051.h"

namespace kiv {

class TP97c205x : public Mcu8051Form {
 public:
  TP97c205x();
  static std::vector<T51Row> DeviceTable();  // FillDeviceTable's rows
  const std::vector<T51Row> &Table() const override { return table_; }

  void SetupDevice() override;

  // The contact check, then the chip powered up with an RST pulse: the
  // address counter at 000H; false when the contact check failed.
  bool EnterProgramMode();
  // One step of the address counter: the next level on P3.0.
  void NextAddress();
  // The byte on P1 and 25 PROG pulses.
  void ProgramByte(uint8_t b);
  // Lock bit 1 or 2 (25 pulses in its mode); false when the power-up failed.
  bool WriteLockBit(int bit);
  // The signature read (IDClick), compared with the device line's bytes.
  bool CheckSignature();

  static constexpr uint32_t kContactMask = 0x3FFFFC00;  // socket pins 11..30
  static constexpr int kLockSamples = 129;

 private:
  void ReadRom();
  void BlankClick();
  void VerifyClick();
  void WriteClick();
  void SecrityClick();
  bool IDClick();
  // *at := the address of the chip's first byte that is not FFh (-1: the
  // chip is blank); false when the power-up or the supply check failed.
  bool FindProgrammedByte(int64_t *at);
  // The whole chip in 64-byte replies, in the read mode.
  bool ScanChip(BlockCheck check);
  void ReadMode();
  void Port(int n, uint8_t v);
  std::vector<T51Row> table_;
  uint8_t latch_[4] = {0, 0xFF, 0xFF, 0xFF};  // ports 1..3 as last written
  uint8_t readIoMode_ = 9;
  uint8_t toggles_ = 0;
};

extern TP97c205x *P97c205x;

}  // namespace kiv
