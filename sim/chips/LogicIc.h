// Gate-level models of logic ICs for the IC tester and the logic analyser.
// Each follows its maker's data sheet: pinout, function table, supply range
// (below it the chip is dead: no output is driven), push-pull outputs.
//
//   Hc00   74HC00 quad 2-input NAND        TI SN74HC00 data sheet (SCLS181)
//   Hc04   74HC04 hex inverter             TI SN74HC04 data sheet (SCLS078)
//   Hc86   74HC86 quad 2-input XOR         TI SN74HC86 data sheet (SCLS100)
//   Hc138  74HC138 3-to-8 line decoder     TI SN74HC138 data sheet (SCLS107)
//   Hc161  74HC161 4-bit binary counter    TI SN74HC161 data sheet (SCLS297)
//   Cd4011 CD4011B quad 2-input NAND       TI CD4011B data sheet (SCHS021)
//   Cd4520 CD4520B dual binary up counter  TI CD4520B data sheet (SCHS080)
//
// 74HC parts work from 2 V to 6 V, CD4000B parts from 3 V to 18 V
// (recommended operating conditions).  A lead may be given a fault: an
// output stuck at a level, as in a damaged chip.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sim/ChipModel.h"
#include "sim/Package.h"
#include "sim/SupplyPins.h"

namespace sim {

class LogicIc : public ChipModel {
 public:
  std::string Name() const override { return name_; }
  PinMask OccupiedPins() const override { return occupied_; }
  int GroundPin() const override { return at_.Socket(gndLead_); }
  // Absolute maximum ratings: the 74HC parts (TI SN74HC00 family) VCC -0.5
  // to 7 V and inputs to VCC + 0.5 V; the CD4000B parts (TI CD4011B,
  // CD4520B) VDD -0.5 to 20 V and inputs to VDD + 0.5 V.  The sheets'
  // ratings are not at hand: figures from the families' typical ratings.
  LeadRatings Ratings() const override {
    return Rated(maxMv_ > 7000 ? RatingsRow{20000, 20000, 0} : RatingsRow{7000, 7000, 0}, Bit(at_.Socket(vccLead_)));
  }
  void Update(const SocketState &s) override;
  // Nothing changes it but its inputs, and a lead's driver reaches only the
  // evaluation of its function (its power follows the supply switches
  // alone): the analyser's vectors take the short way.
  uint64_t QuietUntilNs() const override { return kQuietForever; }
  PinMask ReaddressPins() const override { return occupied_; }
  void Readdress(const SocketState &s) override;
  PinMask OutputEnable() const override { return powered_ ? outEnable_ : 0; }
  PinMask OutputLevels() const override { return outLevels_; }

  // The output on `lead` stays at `level` whatever the inputs.
  void StickOutput(int lead, bool level) { stuck_[lead] = level; }
  bool Powered() const { return powered_; }

 protected:
  LogicIc(std::string name, Placement at, int vccLead, int gndLead, int minMv, int maxMv);
  // Computes the outputs from the inputs (called while powered).
  virtual void Evaluate(const SocketState &s) = 0;
  virtual void PowerOn() {}
  // An input lead's level: high at half the supply or more; a floating input
  // reads as the socket's pull-ups leave it.
  bool In(const SocketState &s, int lead) const {
    const int mv = supplies_.Voltage(s, at_.Socket(lead));
    if (mv < 0) return s.pullUps;
    return mv * 2 >= supplyMv_;
  }
  // The socket pins whose inputs read high, as In() reads them.
  PinMask HighInputs(const SocketState &s) const {
    PinMask m = supplies_.PinsAtLeast(s, (supplyMv_ + 1) / 2);
    if (s.pullUps) m |= supplies_.FloatingPins(s);
    return m;
  }
  void Out(int lead, bool level) {
    const PinMask b = Bit(at_.Socket(lead));
    outEnable_ |= b;
    if (level) outLevels_ |= b;
    else outLevels_ &= ~b;
  }

  std::string name_;
  Placement at_;
  int vccLead_, gndLead_, minMv_, maxMv_;
  int supplyMv_ = 0;
  bool powered_ = false;
  PinMask outEnable_ = 0, outLevels_ = 0;
  std::map<int, bool> stuck_;

 private:
  void Evaluated();  // the stuck outputs over the evaluated ones
  PinMask occupied_;
  // The supplies as the last update saw them (In() reads the levels through
  // them), and whether they power the chip.
  SupplyPins supplies_;
};

class Hc00 : public LogicIc {
 public:
  Hc00() : LogicIc("74HC00", Placement::Dip(14), 14, 7, 2000, 6000) {}

 protected:
  void Evaluate(const SocketState &s) override;
};

class Hc04 : public LogicIc {
 public:
  Hc04() : LogicIc("74HC04", Placement::Dip(14), 14, 7, 2000, 6000) {}

 protected:
  void Evaluate(const SocketState &s) override;
};

class Hc86 : public LogicIc {
 public:
  Hc86() : LogicIc("74HC86", Placement::Dip(14), 14, 7, 2000, 6000) {}

 protected:
  void Evaluate(const SocketState &s) override;
};

class Cd4011 : public LogicIc {
 public:
  Cd4011() : LogicIc("CD4011B", Placement::Dip(14), 14, 7, 3000, 18000) {}

 protected:
  void Evaluate(const SocketState &s) override;
};

class Hc138 : public LogicIc {
 public:
  Hc138() : LogicIc("74HC138", Placement::Dip(16), 16, 8, 2000, 6000) {}

 protected:
  void Evaluate(const SocketState &s) override;
};

class Hc161 : public LogicIc {
 public:
  Hc161() : LogicIc("74HC161", Placement::Dip(16), 16, 8, 2000, 6000) {}
  int Count() const { return q_; }

 protected:
  void Evaluate(const SocketState &s) override;
  void PowerOn() override;

 private:
  int q_ = 0;
  bool lastClk_ = false;
};

class Cd4520 : public LogicIc {
 public:
  Cd4520() : LogicIc("CD4520B", Placement::Dip(16), 16, 8, 3000, 18000) {}
  int Count(int counter) const { return q_[counter]; }

 protected:
  void Evaluate(const SocketState &s) override;
  void PowerOn() override;

 private:
  int q_[2] = {0, 0};
  bool lastClock_[2] = {false, false}, lastEnable_[2] = {false, false};
};

// The analyser harness: a board in the socket with its inputs on socket
// pins 1..24 (P1..P24), its outputs on 32..39 (P32..P39), ground on 25 and
// VCC on 40, wired as the analyser prints it.  `outputs` gives the output
// byte (bit 7 = P32 ... bit 0 = P39) for an input vector (bit k = P(k+1)).
class AnalyserHarness : public LogicIc {
 public:
  using Function = std::function<uint8_t(uint32_t)>;
  explicit AnalyserHarness(Function outputs, std::string name = "analyser harness");
  // The standard board: P32 = P1 AND P2, P33 = P1 OR P2, P34 = P1 XOR P2,
  // P35 = a 74HC157 slice (TI SN74HC157 data sheet, SCLS035: Y = A with the
  // select input low, B with it high; strobe G tied low) with A = P1,
  // B = P2, select = P3; P36..P39 low.
  static std::unique_ptr<AnalyserHarness> Standard();

 protected:
  void Evaluate(const SocketState &s) override;

 private:
  Function outputs_;
};

}  // namespace sim
