// The 20-pin OTP 8051s 97C1051 and 97C2051 (1 KB and 2 KB of one-time
// programmable code; GMS97C1051/GMS97C2051 of LG Semicon, later Hynix) in
// their parallel programming mode.  Source of both rows: the AT89C2051
// datasheet (Atmel 0368H, the Flash Programming Modes table) for what the
// 20-pin family shares and the Siemens C501-1E user manual ("OTP Memory
// Operation") for the pulses; the rest from the form's sequence: no public
// document.  The makers' data sheets were not among the documents at hand, so the model keeps to what the 20-pin programming
// mode of this pin-compatible family shares with the AT89C2051 (Atmel
// 0368H: modes on P3.3, P3.4, P3.5, P3.7, data on P1, PROG on P3.2) and to
// the quick-pulse rule of the 8051 OTP parts (Siemens C501-1E user manual,
// "OTP Memory Operation": 25 PROG pulses at VPP 12.75 V +- 0.25 V):
//   * leads of the DIP20 as the AT89C2051's; in the programmer's socket lead
//     k sits on socket pin k + 10;
//   * entry: VCC (lead 20) at 4.5 to 5.5 V, then a low-high pulse on RST
//     (lead 1), which resets the address counter to 000H;
//   * the clock runs on XTAL1 (lead 5); the address counter steps by one at
//     every change of level on P3.0 (lead 2) once P3.0 has been low after
//     the reset (bringing it to its idle low level does not count), so the
//     programmer's clock does not move it;
//   * modes (P3.3 P3.4 P3.5 P3.7): write code L H H H, read code L L H H,
//     lock bit 1 H H H H, lock bit 2 H H L L, signature L L L L;
//   * write code: VPP 12.5 to 13.0 V on RST; each low pulse of PROG (lead 6)
//     counts for the byte on P1 at the counter; the byte is programmed (AND:
//     an OTP cell only goes from 1 to 0) at the 25th pulse with the same
//     byte at the same address, so a byte with fewer pulses stays blank;
//   * a lock bit takes 25 pulses in its mode at VPP; LB1 stops further
//     programming, LB2 also stops verify (code then reads FFH);
//   * read code / signature (RST at logic high, PROG high): P1 outputs the
//     byte at the counter; the signature is not published in the documents
//     at hand, so its two bytes read FFH unless a test sets them.
//   * There is no erase (OTP).
#pragma once

#include <cstdint>
#include <string>

#include "sim/chips/Dip20Mcu51.h"

namespace sim {

class Otp97cx051 : public Dip20Mcu51 {
 public:
  // "97C1051" or "97C2051"; throws for any other name.
  explicit Otp97cx051(const std::string &typeName);

  // PROG pulses that ended outside a programming mode or without VPP.
  int IgnoredPulses() const { return ignoredPulses_; }

  static constexpr int kPulsesPerByte = 25;

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  void Pulse(Mode mode, uint8_t data);

  uint32_t size_;
  bool reset_ = false;  // RST rose after VCC came
  bool armed_ = false;  // P3.0 was low since: its changes count
  bool prevRst_ = false, prevP30_ = false, prevProg_ = true;
  Mode progMode_ = Mode::None;
  uint8_t latched_ = 0xFF;
  // The pulses counted for the current cell: mode, address, byte, count.
  Mode pulseMode_ = Mode::None;
  uint32_t pulseAddress_ = 0;
  uint8_t pulseData_ = 0xFF;
  int pulses_ = 0;
  int ignoredPulses_ = 0;
};

}  // namespace sim
