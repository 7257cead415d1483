// A 93Cxx Microwire serial EEPROM (93C46 ... 93C86, and the ST 93S46/56/66
// with a protect register), modelled from the makers' datasheets.
//
// Leads: 1 CS, 2 SK, 3 DI, 4 DO, 5 GND, 6 ORG (93S: PE), 7 NC (93S: PRE),
// 8 VCC.  ORG high or open selects 16-bit words, low 8-bit bytes.  Every
// instruction starts with a 1 on DI clocked in on a rising SK edge while CS is
// high (leading zeros are ignored); DI is sampled on rising SK edges and DO
// changes after them.  READ puts a dummy 0 on DO after the last address bit
// and then the data, MSB first, running on into the next cells.  WRITE,
// ERASE, ERAL and WRAL need EWEN (the chip powers up disabled) and start a
// self-timed cycle when CS falls; during it every instruction is ignored (the
// cycle in progress completes whatever CS does), and with CS high DO shows
// ready (1) / busy (0).  A cycle cut by a power loss is lost.
//
// The Microchip 'B' parts (93C46B, 93C56B, 93C66B, 93C76B, 93C86B; data
// sheets "93AA46A/B/C, 93LC46A/B/C, 93C46A/B/C 1K Microwire Compatible Serial
// EEPROM" and its 2K, 4K, 8K and 16K siblings) have the 16-bit organisation
// only: lead 6 is not connected and the words are 16 bits whatever it carries.
#pragma once

#include <string>

#include "sim/chips/SerialChip.h"

namespace sim {

struct Microwire93Spec {
  std::string name;
  int bits = 1024;       // memory size in bits
  int addrBitsX8 = 7;    // address bits of an instruction, 8-bit organisation
  int addrBitsX16 = 6;   // 16-bit organisation
  bool st93s = false;    // 93S: fixed 16-bit, PE on lead 6, PRE on lead 7
  bool x16Only = false;  // Microchip 'B' parts: 16-bit words, lead 6 not connected
  uint64_t writeNs = 4'000'000;     // tWP of WRITE / ERASE
  uint64_t eraseAllNs = 8'000'000;  // ERAL / WRAL
  // The lowest supply the sheet gives the part's plain grade where its
  // grades differ (0: none but the chip's working band, minVccMv).  ST's
  // "M93S66, M93S56, M93S46" sheet (April 2004): 4.5 to 5.5 V for the plain
  // M93Sx6, 2.5 V up for the -W grade and 1.8 V up for the -R grade; the
  // model works down to the -R grade's supply, a line for the plain part
  // stays within its own band.
  int gradeVccMinMv = 0;

  static Microwire93Spec C46() { return {"93C46", 1024, 7, 6}; }
  static Microwire93Spec C56() { return {"93C56", 2048, 9, 8}; }
  static Microwire93Spec C57() { return {"93C57", 2048, 8, 7}; }
  static Microwire93Spec C66() { return {"93C66", 4096, 9, 8}; }
  static Microwire93Spec C76() { return {"93C76", 8192, 11, 10}; }
  static Microwire93Spec C86() { return {"93C86", 16384, 11, 10}; }
  static Microwire93Spec X16Only(Microwire93Spec s) {
    s.name += "B";
    s.x16Only = true;
    return s;
  }
  static Microwire93Spec C46B() { return X16Only(C46()); }
  static Microwire93Spec C56B() { return X16Only(C56()); }
  static Microwire93Spec C66B() { return X16Only(C66()); }
  static Microwire93Spec C76B() { return X16Only(C76()); }
  static Microwire93Spec C86B() { return X16Only(C86()); }
  static Microwire93Spec St93s(const char *name, int bits, int addrBits) {
    Microwire93Spec s{name, bits, addrBits, addrBits, true};
    s.gradeVccMinMv = 4500;
    return s;
  }
  static Microwire93Spec S46() { return St93s("93S46", 1024, 6); }
  static Microwire93Spec S56() { return St93s("93S56", 2048, 8); }
  static Microwire93Spec S66() { return St93s("93S66", 4096, 8); }
};

class Microwire93 : public SerialChip {
 public:
  explicit Microwire93(Microwire93Spec spec, Dip8Position pos = Dip8Position::Bottom());

  std::string Name() const override { return spec_.name; }
  const Microwire93Spec &Spec() const { return spec_; }
  void Update(const SocketState &s) override;
  PinMask OutputEnable() const override { return doDriven_ ? LeadBit(4) : 0; }
  PinMask OutputLevels() const override { return doDriven_ && doHigh_ ? LeadBit(4) : 0; }

  // 93S protect register (16 bits: protect address in the high byte; bit 0
  // clear = protection on).  Writes at or above the address are refused.
  uint16_t protectRegister = 0xFFFF;
  // Test view: instructions refused because the chip was busy or not enabled.
  int ignoredInstructions = 0;

 private:
  enum class State { WaitStart, Opcode, Address, Data, ReadOut, Done };
  enum class Op { None, Write, Erase, EraseAll, WriteAll };

  void PowerOnReset(const SocketState &s) override;
  void PowerLost() override;
  void Rising(const SocketState &s);
  void CsFalling(const SocketState &s);
  void FinishCycle();
  bool X16() const { return x16_; }
  int Cells() const { return spec_.bits / (x16_ ? 16 : 8); }
  uint32_t Cell(int a) const;
  void SetCell(int a, uint32_t v);
  bool Protected(int a) const;

  Microwire93Spec spec_;
  bool cs_ = false, sk_ = false;
  State state_ = State::WaitStart;
  int count_ = 0;
  uint32_t opcode_ = 0, address_ = 0, data_ = 0;
  int addrBits_ = 0;
  bool x16_ = true;
  bool readProtect_ = false;
  uint32_t outWord_ = 0;
  int outBit_ = 0;
  bool ewen_ = false;
  // The instruction clocked in, started when CS falls.
  Op pending_ = Op::None;
  uint32_t pendAddr_ = 0, pendData_ = 0;
  bool pendPe_ = false;
  // The self-timed cycle in progress.
  Op cycleOp_ = Op::None;
  uint32_t cycleAddr_ = 0, cycleData_ = 0;
  bool cycleX16_ = true;
  bool busy_ = false;
  bool cycleStarted_ = false;
  uint64_t busyUntil_ = 0;
  bool doDriven_ = false, doHigh_ = false;
};

}  // namespace sim
