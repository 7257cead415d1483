// The chip's absolute maximum ratings against what the socket puts on its
// leads (SimProgrammer::CheckRatings).
#include <algorithm>
#include <string>

#include "sim/SimProgrammer.h"
#include "sim/Units.h"

namespace sim {

void SimProgrammer::CheckRatings() {
  const LeadRatings r = chip_->Ratings();
  if (r.vccMaxMv <= 0) return;
  supplies_.Follow(socket_);
  // The highest level anything puts on a socket pin now: below every
  // rating, nothing is past one (the check of nearly every change).
  const PinMask leads = chip_->OccupiedPins() & ~badContact_;
  // In the older models' sense mode the sense circuit, not the VPP
  // generator, drives the selected VPP pins at a logic level.
  const PinMask sensed = SenseMode() ? (socket_.vppPins | Bit(socket_.hvPin)) & ~supplies_.Held() : 0;
  const int top = std::max({socket_.vccMv, socket_.vppMv, supplies_.DriverHighMv()});
  const PinMask hv = chip_->HighVoltagePins() & leads;
  const int hvMax = r.highVoltageMaxMv > 0 ? r.highVoltageMaxMv : 1 << 30;
  const PinMask id = r.idMaxMv > 0 ? r.idPins & hv : 0;
  const int idMax = id ? r.idMaxMv : hvMax;
  const bool programming = r.programVccMinMv > 0 && socket_.vppMv > kHighVoltageMv && !SenseMode();
  if (top <= std::min({r.vccMaxMv, r.leadMaxMv, hvMax, idMax}) && !programming && !lastOverRating_ && !lastProgramVccLow_)
    return;

  // A programming voltage on a lead that takes none is CheckHazards' own.
  const PinMask noVpp = lastHighVoltage_;
  const PinMask vcc = r.vccPins & leads;
  const PinMask others = leads & ~vcc & ~hv & ~noVpp;
  // A lead at a level while the chip's supply is off (a pin driver's 5 V
  // with the VCC switch off, the contact test's sense voltage) is a lead
  // driven into an unpowered chip, the hand's and the supplies' checks'
  // concern, as a programming voltage without VCC is CheckHazards'; the
  // ratings count once the chip's supply lead has a supply.
  bool powered = false;
  for (int pin = 1; pin <= 48 && !powered; ++pin)
    powered = (vcc & Bit(pin)) && supplies_.SupplyMv(pin) > 0;
  const PinMask counted = powered ? ~PinMask{0} : 0;
  const PinMask over = ((supplies_.PinsAtLeast(socket_, r.vccMaxMv + 1) & vcc) |
                        (supplies_.PinsAtLeast(socket_, r.leadMaxMv + 1) & others) |
                        (supplies_.PinsAtLeast(socket_, hvMax + 1) & hv & ~id & ~vcc) |
                        (supplies_.PinsAtLeast(socket_, idMax + 1) & id & ~vcc)) &
                       counted & ~sensed;
  for (int pin = 1; (over & ~lastOverRating_) && pin <= 48; ++pin) {
    if (!(over & ~lastOverRating_ & Bit(pin))) continue;
    const int max = (vcc & Bit(pin))  ? r.vccMaxMv
                    : (id & Bit(pin)) ? idMax
                    : (hv & Bit(pin)) ? hvMax
                                      : r.leadMaxMv;
    AddHazard(Volts(supplies_.Voltage(socket_, pin)) + " on pin " + std::to_string(pin) + ", past the " +
              Volts(max) + " the chip is rated for");
  }
  lastOverRating_ = over;

  // The supply the chip sees on its first supply lead.
  int vccMv = -1;
  for (int pin = 1; pin <= 48 && vccMv < 0; ++pin)
    if (vcc & Bit(pin)) vccMv = supplies_.Voltage(socket_, pin);
  const PinMask vpp = programming ? supplies_.PinsAtLeast(socket_, kHighVoltageMv + 1) & hv & ~vcc : 0;
  const bool low = vpp && vccMv > 0 && vccMv < r.programVccMinMv;
  if (low && !lastProgramVccLow_) {
    AddHazard("VPP " + Volts(socket_.vppMv) + " over VCC " + Volts(vccMv) + ", below the " +
              Volts(r.programVccMinMv) + " the chip programs at");
  }
  lastProgramVccLow_ = low;
}

}  // namespace sim
