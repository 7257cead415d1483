// The classic byte-wide bus design ("kiv4130"): what the parallel-memory forms
// drive through output ports 1 and 2, the data-port sample, the 1 KB block
// read, the address counter and the write strobes.  docs/programmer.md,
// "Design kiv4130", describes it; this is its implementation.
//
//   port 1 bit k    -> socket pin 9 + k (the forms write the low address byte
//                      bit-reversed, so A0 lands on pin 16 and A7 on pin 9)
//   port 2 bit k    -> data line Dk: socket pins 17, 18, 19, 21, 22, 23, 24, 25;
//                      driven while the I/O mode is a write mode (0x0F),
//                      released in the read mode (0x0C)
//   CmdReadPort3    -> sample: the data lines, bit k = Dk
//   CmdReadBlock    -> 1,024 bytes from the current address upward; the
//                      counter advances by one per byte
//   CmdNextAddress  -> the counter advances by one
//   address counter -> the levels of A0..A13 (port 1, then pins 31, 30, 27,
//                      29, 8, 32: the same pins in every classic layout); a
//                      carry out of A13 wraps A0..A9 only and leaves A10..A13
//                      as they were; a byte accessed after such a wrap is
//                      counted (CounterWraps) until port 1 is written again
//   strobes         -> CmdWriteStrobe pin 35, CmdWriteStrobe2 pin 33,
//                      CmdWriteStrobe3 pin 5, CmdErasePulse pin 7: the pin low
//                      for 1 us, then high, with the byte of port 2 on the bus
//
// The 8051 side of the same design (ClassicBus8051.cpp; docs/programmer.md,
// "Design kiv4130: 8051"):
//   port 0 bit k    -> socket pin 1 + k (P1 of a 40-pin 8051: A0..A7)
//   CmdDataOut b    -> b on the chip's P0 (P0.k on socket pin 39 - k), driven
//                      only while the I/O mode is 0x0F; 0x07 and 0x09 release
//   CmdDataIn       -> sample: P0
//   CmdSendReply256 with no sample pending -> 256 samples of P0, one per
//                      address from the low byte of port 0 upward (the low
//                      byte steps and wraps within 8 bits; 4 us a byte)
#pragma once

#include <cstdint>
#include <string>

#include "sim/Engine.h"

namespace sim {

class ClassicBusEngine : public Engine {
 public:
  static constexpr int kPort1Pin0 = 9;
  static const int kDataPins[8];
  static const int kCounterPins[6];  // A8..A13
  static constexpr uint64_t kByteCycleNs = 250;
  static constexpr uint64_t kStrobeNs = 1000;

  explicit ClassicBusEngine(std::string design = "kiv4130") : design_(std::move(design)) {}
  std::string Design() const override { return design_; }
  bool Execute(const uint8_t *cmd, int len, SimProgrammer &p) override;
  void Reset(SimProgrammer &p) override;

  // Pieces the command cycles of other families on this design use.
  uint32_t CurrentAddress(const SimProgrammer &p) const;
  // Drives A0..A13 (port 1 and the counter pins); notifies the chip once.
  void DriveAddress14(uint32_t a, SimProgrammer &p);
  // Drives port 2 onto the data lines in a write mode, releases them in a read mode.
  void DriveDataPort(SimProgrammer &p);
  // One write strobe of port 2 on a pin.
  void Strobe(int pin, SimProgrammer &p);
  uint8_t ReadData(SimProgrammer &p);
  void NextAddress(SimProgrammer &p);
  uint8_t Port2() const { return port2_; }
  void SetPort2(uint8_t v, SimProgrammer &p) {
    port2_ = v;
    DriveDataPort(p);
  }
  // Bytes read or written after the counter carried out of A13 and wrapped
  // (a real chip would see the wrong address): tests expect none.
  int CounterWraps() const { return wraps_; }

  // ---- The 8051 side (ClassicBus8051.cpp) ----
  static const int kP1Pins[8];  // port 0 bit k: socket pins 1..8
  static const int kP0Pins[8];  // CmdDataOut bit k: socket pins 39..32
  static constexpr uint64_t kAutoReadCycleNs = 4000;  // 48 clocks of 12 MHz
  bool AnswerEmptyReply(int size, SimProgrammer &p) override;
  void IoModeChanged(SimProgrammer &p) override;
  // "kiv4130at51plcc44": the forms' DIP40 pin numbers reach the chip through
  // the 44-pin adapter (DIP40 pin n on PLCC lead n + 1 .. n + 4, lead k on
  // socket pin k - 2, leads 1 and 2 on 47 and 48).
  int MapPin(int pin) const override;

 private:
  bool Execute8051(const uint8_t *cmd, int len, SimProgrammer &p);
  void DrivePort0(uint8_t v, SimProgrammer &p);
  void DriveP0(SimProgrammer &p);
  uint8_t port0_ = 0;
  uint8_t dataOut_ = 0xFF;
  bool p0Driven_ = false;

  void Access(SimProgrammer &p);  // a byte is read or written at the counter
  std::string design_;
  uint8_t port2_ = 0xFF;
  bool wrapped_ = false;
  int wraps_ = 0;
};

}  // namespace sim
