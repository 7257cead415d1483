// The Philips P87LPC762 and P87LPC764 (20-pin OTP 8051s, 2 KB and 4 KB) in
// their programming mode, at the level of the register transfers of the
// "lp76x" design (docs/programmer.md, "Design lp76x").  From the Philips
// data sheet "P87LPC762 Low power, low price, low pin count (20 pin)
// microcontroller with 2 kbyte OTP" (and its 4 KB sibling P87LPC764): the
// DIP20 pinout (P1.5/RST lead 4, VSS lead 5, VDD lead 15), the memory map
// (code from 0, 32 bytes of user code at FCE0-FCFF, the signature at
// FC30/FC31, the two configuration bytes UCFG1/UCFG2 at FD00/FD01), the OTP
// cell (programming only clears bits) and the configuration bits (security
// bits in UCFG2 bits 6 and 7, the word's bits 14 and 15).  The programming
// specification's pulse figures were not among the documents at hand; the
// model's, stated below and in the programmer documentation, are from the
// form's sequence: no public document.
//
// What the model does:
//   * placement: the 20-pin chip in socket rows 6 to 15 (lead 1 on socket
//     pin 6, lead 11 on 26), as the form's picture shows it;
//   * entry: VDD (4.5 to 5.5 V) on lead 15, then VPP on RST (lead 4) in the
//     window 10.5 to 13.0 V: program mode;
//   * the register interface on leads 16 and 17 (socket pins 31 and 32):
//     address low and high byte, data, and the commands read, address + 1,
//     programming pulse start and end; nothing answers outside program mode;
//   * a programming pulse of at least 25 us programs the data byte at the
//     address (AND); a shorter one programs nothing and is counted;
//   * reads answer the cell at the address (code, user code, signature,
//     configuration); addresses elsewhere read FFH; with a security bit
//     programmed (UCFG2 bit 6 or 7 = 0) code and user code read FFH and
//     refuse programming.
#pragma once

#include <cstdint>
#include <string>

#include "sim/ByteChannel.h"
#include "sim/McuChip.h"

namespace sim {

class P87lpc76x : public McuChip, public ByteChannel {
 public:
  // "P87LPC762" or "P87LPC764"; throws for any other name.
  explicit P87lpc76x(const std::string &typeName);

  // Register numbers of the interface (the design's transfers).
  enum Reg { kAddressLow = 0, kAddressHigh = 1, kData = 2, kCommand = 3 };
  enum Command : uint8_t { kRead = 1, kIncrement = 2, kPulseStart = 3, kPulseEnd = 4 };

  static constexpr int kRst = 4, kVss = 5, kVdd = 15, kLink0 = 16, kLink1 = 17;
  static constexpr uint16_t kSignature = 0xFC30, kUserCode = 0xFCE0, kConfig = 0xFD00;
  static constexpr uint64_t kPulseMinNs = 25'000;

  ByteChannel *ChannelOn(PinMask socketPins) override;
  void WriteRegister(int reg, uint8_t value, uint64_t nowNs) override;
  bool ReadRegister(int reg, uint8_t &value, uint64_t nowNs) override;

  uint16_t Address() const { return address_; }
  uint16_t ConfigWord() const;
  int ShortPulses() const { return shortPulses_; }

 protected:
  void OnPowerLoss() override;

 private:
  // The area and word index of a chip address; false outside every area.
  bool Locate(uint16_t address, AreaKind &kind, uint32_t &index) const;
  bool Secured() const;

  uint32_t size_;
  uint16_t address_ = 0;
  uint8_t data_ = 0xFF, read_ = 0xFF;
  bool pulsing_ = false;
  uint64_t pulseStartNs_ = 0;
  int shortPulses_ = 0;
};

}  // namespace sim
