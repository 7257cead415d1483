// The Winbond W79E824 (20-pin flash 8051: 4 KB program flash, 256 bytes of
// data flash, two configuration bytes) in its programming mode, at the level
// of the transfers of the "w79e82x" design (docs/programmer.md, "Design
// w79e82x").  From the Winbond "W79E825/824/823 8-bit microcontroller" data
// sheet as the family is known: the DIP20 pinout (RST lead 4, VSS lead 5,
// VDD lead 15), the memory map (flash from 0, the data flash mapped at
// FC00-FCFF in programming mode, CONFIG1/CONFIG2 at FD00/FD01), erased
// cells FFH, programming clears bits only, a chip erase blanks flash, data
// flash and both configuration bytes; CONFIG2 bit 7 locks the code and bit
// 6 the data flash (a locked area reads FFH).  The data sheet was not among
// the documents at hand; the entry key and the timings below are the
// design's, stated where the form's stream fixes them: from the form's
// sequence: no public document.
//
// What the model does:
//   * placement: DIP20 in socket rows 6 to 15 (lead 1 on socket pin 6);
//   * entry: VDD (4.5 to 5.5 V), VPP 10.0 to 11.0 V on RST, then the key
//     55H AAH 03H shifted in most significant bit first; any other 24 bits
//     refuse the mode until VPP or VDD goes away;
//   * registers: address low and high, command (0 read, 1 program, 6
//     erase), a data strobe that steps the address, reads of the byte at the
//     address, and a programming pulse on the byte given with it: at least
//     20 us programs one byte (command 1), at least 50 ms erases the chip
//     (command 6); a shorter pulse does nothing and is counted.
#pragma once

#include <cstdint>
#include <string>

#include "sim/ByteChannel.h"
#include "sim/McuChip.h"

namespace sim {

class W79e82x : public McuChip, public ByteChannel {
 public:
  // "W79E824"; throws for any other name.
  explicit W79e82x(const std::string &typeName);

  enum Reg { kEntryBit = 0, kAddressLow, kAddressHigh, kCommand, kStep, kPulseStart, kPulseEnd, kData };
  static constexpr int kRst = 4, kVss = 5, kVdd = 15, kLink0 = 8, kLink1 = 9;
  static constexpr uint32_t kEntryKey = 0x55AA03;
  static constexpr uint16_t kEeprom = 0xFC00, kConfig = 0xFD00;
  static constexpr uint64_t kProgramMinNs = 20'000, kEraseMinNs = 50'000'000;
  // The flash of the family's DIP20 parts as the data sheet's title names
  // them: W79E825 8 KB, W79E824 4 KB, W79E823 2 KB (the model runs the
  // W79E824 alone).
  static constexpr uint32_t kFamilyFlashBytes[3] = {0x2000, 0x1000, 0x800};

  ByteChannel *ChannelOn(PinMask socketPins) override;
  void WriteRegister(int reg, uint8_t value, uint64_t nowNs) override;
  bool ReadRegister(int reg, uint8_t &value, uint64_t nowNs) override;

  bool Entered() const { return entered_ && InProgramMode(); }
  bool KeyRefused() const { return keyRefused_; }
  uint8_t Config(int k) const { return uint8_t(ReadWord(AreaKind::Config, uint32_t(k))); }
  int ShortPulses() const { return shortPulses_; }

 protected:
  void OnUpdate(const SocketState &s) override;
  void OnPowerLoss() override;

 private:
  bool Locate(uint16_t address, AreaKind &kind, uint32_t &index) const;

  uint32_t shift_ = 0;
  int bits_ = 0;
  bool entered_ = false, keyRefused_ = false;
  uint16_t address_ = 0;
  uint8_t command_ = 0, data_ = 0xFF;
  bool pulsing_ = false;
  uint64_t pulseStartNs_ = 0;
  int shortPulses_ = 0;
};

}  // namespace sim
