// The chip's absolute maximum ratings against what the socket puts on its
// leads (SimProgrammer::CheckRatings).
#include <algorithm>
#include <bit>
#include <string>

#include "sim/SimProgrammer.h"
#include "sim/Units.h"

namespace sim {
namespace {

// The hazards' texts, built out of line: this check runs at every edge a
// design drives, and in the sanitizer build a function's stack frame (every
// temporary string in it) is poisoned and unpoisoned at every call.
[[gnu::noinline]] std::string PastRatingText(int mv, int pin, int max) {
  return Volts(mv) + " on pin " + std::to_string(pin) + ", past the " + Volts(max) + " the chip is rated for";
}

[[gnu::noinline]] std::string ProgramVccLowText(int vppMv, int vccMv, int minMv) {
  return "VPP " + Volts(vppMv) + " over VCC " + Volts(vccMv) + ", below the " + Volts(minMv) + " the chip programs at";
}

}  // namespace

PinMask SimProgrammer::CheckRatings() {
  const LeadRatings &r = chipRatings_;
  if (r.vccMaxMv <= 0) return 0;
  // The highest level anything puts on a socket pin now (a pin driver's
  // high is VCC's level, 5 V with VCC off): below every rating, nothing is
  // past one (the check of nearly every change, made of the socket's own
  // fields before anything is worked out).
  const PinMask leads = chipPins_ & ~badContact_;
  const int driverHighMv = socket_.vccMv > 0 ? socket_.vccMv : 5000;
  // (Levels compared by value: a std::min or std::max of references would
  // give this check a stack frame of its own to poison at every call.)
  const auto lower = [](int a, int b) { return a < b ? a : b; };
  const auto higher = [](int a, int b) { return a < b ? b : a; };
  const int top = higher(higher(socket_.vccMv, socket_.vppMv), driverHighMv);
  const PinMask hv = chipHighVoltage_ & leads;
  const int hvMax = r.highVoltageMaxMv > 0 ? r.highVoltageMaxMv : 1 << 30;
  const PinMask id = r.idMaxMv > 0 ? r.idPins & hv : 0;
  const int idMax = id ? r.idMaxMv : hvMax;
  const bool programming = r.programVccMinMv > 0 && socket_.vppMv > kHighVoltageMv && !SenseMode();
  if (top <= lower(lower(lower(r.vccMaxMv, r.leadMaxMv), hvMax), idMax) && !programming &&
      !lastOverRating_ && !lastProgramVccLow_)
    return 0;
  // (The supplies' masks followed by CheckHazards.)
  // Everything the rest reads as at its last run: it would find what it
  // found then, kept in lastOverRating_ and lastProgramVccLow_.
  const bool sense = SenseMode();
  const PinMask noVpp = lastHighVoltage_;
  if (ratingsKnown_ && ratingsSupplies_ == supplies_.Generation() && ratingsContact_ == badContact_ &&
      ratingsSense_ == sense && ratingsNoVpp_ == noVpp && !((socket_.driven ^ ratingsDriven_) & ratingDriverPins_) &&
      !((socket_.high ^ ratingsHigh_) & ratingDriverPins_))
    return ratingDriverPins_;
  // In the older models' sense mode the sense circuit, not the VPP
  // generator, drives the selected VPP pins at a logic level.
  const PinMask sensed = sense ? (socket_.vppPins | Bit(socket_.hvPin)) & ~supplies_.Held() : 0;

  // A programming voltage on a lead that takes none is CheckHazards' own
  // (noVpp).
  const PinMask vcc = r.vccPins & leads;
  const PinMask others = leads & ~vcc & ~hv & ~noVpp;
  // A lead at a level while the chip's supply is off (a pin driver's 5 V
  // with the VCC switch off, the contact test's sense voltage) is a lead
  // driven into an unpowered chip, the hand's and the supplies' checks'
  // concern, as a programming voltage without VCC is CheckHazards'; the
  // ratings count once the chip's supply lead has a supply.
  // (A supply lead with a supply above 0 V: the held pins at 1 mV or more.)
  const bool powered = (vcc & supplies_.Held() & supplies_.PinsAtLeast(socket_, 1)) != 0;
  const PinMask counted = powered ? ~PinMask{0} : 0;
  const PinMask over = ((supplies_.PinsAtLeast(socket_, r.vccMaxMv + 1) & vcc) |
                        (supplies_.PinsAtLeast(socket_, r.leadMaxMv + 1) & others) |
                        (supplies_.PinsAtLeast(socket_, hvMax + 1) & hv & ~id & ~vcc) |
                        (supplies_.PinsAtLeast(socket_, idMax + 1) & id & ~vcc)) &
                       counted & ~sensed;
  const size_t hazardsBefore = hazards_.size();
  for (int pin = 1; (over & ~lastOverRating_) && pin <= 48; ++pin) {
    if (!(over & ~lastOverRating_ & Bit(pin))) continue;
    const int max = (vcc & Bit(pin))  ? r.vccMaxMv
                    : (id & Bit(pin)) ? idMax
                    : (hv & Bit(pin)) ? hvMax
                                      : r.leadMaxMv;
    AddHazardOf([mv = supplies_.Voltage(socket_, pin), pin, max] { return PastRatingText(mv, pin, max); });
  }
  lastOverRating_ = over;

  // The supply the chip sees on its first supply lead.
  // (The first supply lead, by pin, with a level on it.)
  int vccMv = -1;
  for (PinMask left = vcc & SocketState::kAllPins; left && vccMv < 0; left &= left - 1)
    vccMv = supplies_.Voltage(socket_, std::countr_zero(left) + 1);
  const PinMask vpp = programming ? supplies_.PinsAtLeast(socket_, kHighVoltageMv + 1) & hv & ~vcc : 0;
  const bool low = vpp && vccMv > 0 && vccMv < r.programVccMinMv;
  if (low && !lastProgramVccLow_) {
    AddHazardOf([vppMv = socket_.vppMv, vccMv, minMv = r.programVccMinMv] {
      return ProgramVccLowText(vppMv, vccMv, minMv);
    });
  }
  lastProgramVccLow_ = low;

  // The inputs of this run, for the next.  A pin driver's level counts
  // above on a supply lead (its voltage) and on the leads of a class whose
  // threshold its high level reaches (every pin at 0 V or more counts at a
  // threshold of 0 or below); a grounded or supplied pin is the supplies'.
  // Kept only after a run that found nothing new.
  const int driverHigh = supplies_.DriverHighMv();
  const auto reaches = [](int high, int thresholdMv) { return thresholdMv <= 0 || high >= thresholdMv; };
  ratingDriverPins_ = vcc | (reaches(driverHigh, r.leadMaxMv + 1) ? others : 0) |
                      (reaches(driverHigh, hvMax + 1) ? hv & ~id & ~vcc : 0) |
                      (reaches(driverHigh, idMax + 1) ? id & ~vcc : 0) |
                      (programming && reaches(driverHigh, kHighVoltageMv + 1) ? hv & ~vcc : 0);
  ratingsKnown_ = hazards_.size() == hazardsBefore;
  ratingsSupplies_ = supplies_.Generation();
  ratingsContact_ = badContact_;
  ratingsSense_ = sense;
  ratingsNoVpp_ = noVpp;
  ratingsDriven_ = socket_.driven;
  ratingsHigh_ = socket_.high;
  return ratingDriverPins_;
}

}  // namespace sim
