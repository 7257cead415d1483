// Word-serial EEPROMs of 16-bit registers behind a three-wire port that a
// microcontroller's clocked serial port drives: the Asahi Kasei AK6420A,
// AK6440A and AK6480A, and the ROHM BR90 series.
//
// AK6420A/40A/80A, from the AKM datasheet "AK6420A/40A/80A 2K/4K/8Kbit Serial
// CMOS EEPROM" (DAS01E-00, 1999/05): 128, 256 or 512 registers of 16 bits;
// 1.8 V to 5.5 V; a negative-clock synchronous interface: an instruction is
// received when CS falls while SK is high, DI is taken on rising SK edges,
// DO changes on falling ones; an instruction is an op-code block of 8 bits,
// an address block of 8 bits and data of 2 x 8 bits, most significant bit
// first; READ runs on through the registers (automatic address increment),
// WRITE is self-timed with automatic erase, WREN / WRDS gate it (the chip
// comes up write-disabled), and no instruction is accepted while a write
// runs.  The op-code values follow the AKM serial EEPROMs of this interface
// (AK9844A datasheet: READ 1010100, WRITE 1010010, WREN 1010001 1, WRDS
// 1010000 0, the last op-code bit the top address bit).  Not in the public
// text, taken from the frames the programmer's form sends (from the form's
// sequence: no public document): the address field
// (the two low op-code bits and the address byte) counts bytes, so register
// = field / 2; the write time is taken as 10 ms.
//
// BR90 series (ROHM BR9010/9020/9040/9080/9016: 64, 128, 256, 512, 1024
// registers of 16 bits), as far as its public description goes (16-bit
// words, three-wire serial port, write enable); the frame is from the form's
// sequence: no public document: 16 bits of op-code and address, the
// address least significant bit first and right-aligned in those 16 bits (8
// bits up to 256 registers, 9 for 512, 10 for 1024), the op-code in the bits
// before it (READ 101010, WRITE 101001, WEN 101000 11, WDS 101000 00); the
// data word least significant bit first.  The same CS, clock edges, write
// enable and write time as the AK parts.
//
// Leads of the 8-lead packages: STD 1 CS#, 2 SK, 3 DI, 4 DO, 5 GND, 8 VCC;
// the AF placement's package rotated by two leads (1 DI, 2 DO, 3 GND, 6 VCC,
// 7 CS#, 8 SK), as the form's row gives its supply pins.  The other leads
// are not modelled.
#pragma once

#include <string>

#include "sim/chips/SerialChip.h"

namespace sim {

struct WordSerialSpec {
  enum class Frame { Ak, Br90 };
  std::string name;
  Frame frame = Frame::Ak;
  int words = 128;
  uint64_t writeNs = 10'000'000;

  static WordSerialSpec Ak6420a() { return {"AK6420A", Frame::Ak, 128}; }
  static WordSerialSpec Ak6440a() { return {"AK6440A", Frame::Ak, 256}; }
  static WordSerialSpec Ak6480a() { return {"AK6480A", Frame::Ak, 512}; }
  static WordSerialSpec Br9010() { return {"BR9010", Frame::Br90, 64}; }
  static WordSerialSpec Br9020() { return {"BR9020", Frame::Br90, 128}; }
  static WordSerialSpec Br9040() { return {"BR9040", Frame::Br90, 256}; }
  static WordSerialSpec Br9080() { return {"BR9080", Frame::Br90, 512}; }
  static WordSerialSpec Br9016() { return {"BR9016", Frame::Br90, 1024}; }
};

// Which lead carries what.
struct WordSerialLeads {
  int cs, sk, di, dout, gnd, vcc;
  static WordSerialLeads Std() { return {1, 2, 3, 4, 5, 8}; }
  static WordSerialLeads Af() { return {7, 8, 1, 2, 3, 6}; }
};

class WordSerialEeprom : public SerialChip {
 public:
  explicit WordSerialEeprom(WordSerialSpec spec, Dip8Position pos = Dip8Position::Bottom(),
                            WordSerialLeads leads = WordSerialLeads::Std());
  // The AF placement of the forms: leads 1-4 on socket pins 12-15, 5-8 on 26-29.
  static Dip8Position AfPosition() { return {{0, 12, 13, 14, 15, 26, 27, 28, 29}}; }

  std::string Name() const override { return spec_.name; }
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override { return doDriven_ ? LeadBit(leads_.dout) : 0; }
  PinMask OutputLevels() const override { return doDriven_ && doHigh_ ? LeadBit(leads_.dout) : 0; }

  uint16_t Word(int w) const { return static_cast<uint16_t>(mem_[2 * w] | mem_[2 * w + 1] << 8); }
  // Test view: write instructions refused (not enabled, busy).
  int refused = 0;

 private:
  enum class Op { None, Read, Write, Enable, Disable };
  void PowerOnReset(const SocketState &s) override;
  void PowerLost() override;
  void Rising(const SocketState &s);
  void Falling();
  void Decode();
  int AddressBits() const;
  bool Busy(uint64_t now) const { return busyUntil_ > now; }

  WordSerialSpec spec_;
  WordSerialLeads leads_;
  bool selected_ = false, sk_ = true;
  bool active_ = false;  // an instruction is being received (CS fell with SK high)
  int bits_ = 0;
  uint32_t shift_ = 0;
  Op op_ = Op::None;
  int word_ = 0;
  bool enabled_ = false;
  uint64_t busyUntil_ = 0;
  int pendingWord_ = -1;
  uint16_t pendingData_ = 0;
  bool doDriven_ = false, doHigh_ = false;
  int outBit_ = 0;
};

}  // namespace sim
