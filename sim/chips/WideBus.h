// The pin side of the byte- and word-wide memories in package adapters (the
// 16-bit flash and EPROM parts of the wide-bus designs): a chip keeps its
// leads in its datasheet's numbering (WidePinout), sits in the socket through
// a Placement (its adapter), and this base turns the socket into bus events:
//
//   * powered: every VCC lead inside the part's range and every GND lead
//     grounded by a supply switch (a pin driver powers nothing);
//   * a read: CE# and OE# low, WE# high (and RP# high where the part has it)
//     -> the part's ReadWord(address) on the data leads;
//   * a write cycle: WE# or CE# rising while the other is low and OE# high
//     -> WriteWord(address, data) with the address and data at that edge;
//   * time: Tick(now) after every change, for embedded operations.
//
// Address and data leads count from bit 0; a part in byte mode uses the low
// eight data leads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ChipModel.h"
#include "sim/Package.h"
#include "sim/PinBits.h"
#include "sim/SupplyPins.h"

namespace sim {

struct WidePinout {
  std::vector<int> address;  // leads of A0 upward (the bus unit's address bits)
  std::vector<int> data;     // leads of DQ0 upward (8 or 16)
  int ce = 0, oe = 0, we = 0;  // ce 0: the part has no CE# (always selected)
  int rp = 0;   // RP# / RESET# (0: none)
  int wp = 0;   // WP# (0: none)
  int vpp = 0;  // the programming-voltage lead (0: none)
  // Address/address-multiplexed parts (the firmware hubs in their parallel
  // programming mode): R/C#, whose falling edge latches the address leads as
  // the row (the low address bits) and whose rising edge latches them as the
  // column (the bits above); the part then uses the latched address.  0: the
  // address leads are the address.
  int rc = 0;
  // A lead that must be high for the parallel bus to answer (IC of the
  // firmware hubs: low selects their in-system interface).  0: none.
  int modeHigh = 0;
  SupplyLeads supply;
  std::vector<int> extraHighVoltage;  // other leads rated for VID (A9, OE#...)
};

// A lead an adapter ties to the supply or to ground (a chip enable that
// must stay low, a BYTE# that selects word mode...).
struct LeadTie {
  int lead;
  enum class To { Vcc, Gnd } to;
};

class WideBusChip : public ChipModel {
 public:
  WideBusChip(std::string name, Placement at, WidePinout pins, int vccMinMv, int vccMaxMv);

  std::string Name() const override { return name_; }
  PinMask OccupiedPins() const override { return occupied_; }
  PinMask HighVoltagePins() const override { return highVoltage_; }
  LeadRatings Ratings() const override;
  PinMask OutputEnable() const override { return outputOn_ ? driveMask_ : 0; }
  PinMask OutputLevels() const override { return outputLevels_; }
  int GroundPin() const override;
  void Update(const SocketState &s) final;
  // Every pin but RP# and the mode lead: with the supplies as they were, the
  // power and the reset stay as they were, so a pin driver reaches the part
  // only through Tick and the bus cycle (strobes, latches, write cycles,
  // outputs), which Readdress runs as Update would.
  PinMask ReaddressPins() const override { return readdressPins_; }
  void Readdress(const SocketState &s) final;
  std::vector<std::string> ChipHazards() const override { return hazards_; }

  const Placement &At() const { return at_; }
  const WidePinout &Pins() const { return pins_; }

 protected:
  // The part's answers.
  virtual uint16_t ReadWord(uint32_t address) = 0;
  virtual void WriteWord(uint32_t address, uint16_t data, const SocketState &s) = 0;
  // Power came or went (a power-up resets the command state).
  virtual void PowerChanged(bool on) {}
  // RP# went low: the part resets (default: as a power-up).
  virtual void ResetPulled() { PowerChanged(true); }
  // Time passed or the socket changed; the part finishes its embedded operations.
  virtual void Tick(const SocketState &s) {}
  // A lead's level (undriven leads follow the pull-ups) and voltage.
  bool LeadHigh(const SocketState &s, int lead) const {
    const PinMask b = LeadBit(lead);
    if (!b) return s.pullUps;
    if (levelsKnown_) return (levels_ & b) != 0;
    return LeadHighNow(s, SocketOf(lead));
  }
  // During an update: the level of a lead given by its LeadBit (0: a lead
  // on no socket pin, which follows the pull-ups).
  bool HighAt(const SocketState &s, PinMask leadBit) const {
    return leadBit ? (levels_ & leadBit) != 0 : s.pullUps;
  }
  PinMask OeBit() const { return oeBit_; }
  PinMask CeBit() const { return ceBit_; }
  // The socket pin of a lead as a mask (0: none), looked up once.
  PinMask LeadBit(int lead) const {
    return lead > 0 && size_t(lead) < leadBit_.size() ? leadBit_[size_t(lead)] : 0;
  }
  // No pin of the socket is above `mv` now: a test that spares the lead
  // voltages where the supplies and drivers reach no such level.
  static bool NoneAbove(const SocketState &s, int mv) {
    return s.vccMv <= mv && s.vppMv <= mv && 5000 <= mv;
  }
  // During an update: the socket pins above `mv` (SocketState::PinsAtLeast).
  PinMask PinsAbove(const SocketState &s, int mv) const { return supplyPins_.PinsAtLeast(s, mv + 1); }
  int LeadMv(const SocketState &s, int lead) const {
    const int pin = SocketOf(lead);
    // During an update, from the supplies worked out for it.
    return levelsKnown_ ? supplyPins_.Voltage(s, pin) : s.Voltage(pin);
  }
  void Hazard(const std::string &text);
  bool Powered() const { return powered_; }
  // The bus side's own state for StateNow: words 0..2.
  void BusState(StateWords &w) const;
  // The data bus width the part drives now (16, or 8 in byte mode).
  virtual int DataWidth() const { return int(pins_.data.size()); }

  // The levels on the address and data leads now.
  uint32_t AddressIn(const SocketState &s) const;
  uint16_t DataIn(const SocketState &s) const;
  // The address the part works with: the address leads, or on an
  // address-multiplexed part the row and column latched last.
  uint32_t BusAddress(const SocketState &s) const;

 private:
  void Drive(uint16_t value);
  // Works out levels_ for an update (forgotten when `forget` goes).
  struct Forget {
    bool &known;
    ~Forget() { known = false; }
  };
  // True when the supplies differ from those of the last update (a
  // Readdress knows they do not).
  bool WorkOutLevels(const SocketState &s, bool suppliesAsBefore);
  void LatchRowColumn(const SocketState &s);
  void BusCycle(const SocketState &s);
  PinMask readdressPins_ = 0;
  bool LeadHighNow(const SocketState &s, int pin) const;
  // The socket pin of a lead (0: none), looked up once.
  int SocketOf(int lead) const {
    return lead > 0 && size_t(lead) < socketOf_.size() ? socketOf_[size_t(lead)] : 0;
  }

  std::string name_;
  Placement at_;
  WidePinout pins_;
  int vccMinMv_, vccMaxMv_;
  // The data leads the part drives when it outputs: the low eight in byte
  // mode (DQ8..DQ14 float and DQ15 is the A-1 input there).
  PinMask driveMask_ = 0;
  PinMask occupied_ = 0;
  std::vector<int> socketOf_;
  std::vector<PinMask> leadBit_;
  PinMask ceBit_ = 0, oeBit_ = 0, weBit_ = 0, rpBit_ = 0, modeBit_ = 0;
  PinBits dataBus_, addressBus_;
  PinMask highVoltage_ = 0;
  bool powered_ = false;
  bool ce_ = true, we_ = true, reset_ = false;
  bool rc_ = true;
  uint32_t row_ = 0, column_ = 0;
  bool outputOn_ = false;
  PinMask outputLevels_ = 0;
  bool overVoltageSeen_ = false;
  // During Update: the socket's pins at a high level and those left
  // floating, worked out once for every lead the part reads.
  bool levelsKnown_ = false;
  PinMask levels_ = 0;
  // The supplies the power state was last worked out from, and what they
  // put on the pins.
  SupplyPins supplyPins_;
  // The pins the supplies hold at a high level, and whether a driver's
  // high is one, for the supplies supplyPins_ follows.
  PinMask heldHigh_ = 0;
  bool driverHigh_ = false, heldHighKnown_ = false;
  bool suppliesKnown_ = false;
  bool suppliesPowered_ = false;
  int suppliesVccMv_ = 0;
  std::vector<std::string> hazards_;
};

}  // namespace sim
