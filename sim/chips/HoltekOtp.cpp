#include "sim/chips/HoltekOtp.h"

namespace sim {
namespace {
std::vector<MemoryArea> HoltekOtpAreas(uint32_t words) {
  return {MemoryArea(AreaKind::Code, "program", words, 14, 0, WriteRule::SetBits, false),
          MemoryArea(AreaKind::Config, "options", 32, 16, 0, WriteRule::SetBits, false)};
}
McuSupplies HoltekSupplies(const HoltekPins &p) {
  McuSupplies s;
  s.leads = {{p.vcc}, {p.gnd}};
  s.vccMinMv = 2200;
  s.vccMaxMv = 5500;
  s.vppLead = p.vpp;
  s.vppMinMv = 11500;
  s.vppMaxMv = 13500;
  // Absolute maximum ratings: Holtek HT48R05A-1 datasheet: supply VSS - 0.3 V to VSS + 6.0 V, inputs to VDD +
  // 0.3 V.  The sheet is not at hand in this form: figures from the family's typical ratings.
  s.ratings = {6000, 6300, 0};
  return s;
}
}  // namespace

HoltekPins HoltekPins::Std() {
  return {{1, 2, 3, 4}, 16, 17, 18, 12, 11, 8, Placement::Dip(18, 3)};
}
HoltekPins HoltekPins::Ht48ra0() {
  return {{16, 17, 18, 19}, 20, 1, 2, 6, 10, 9, Placement::Dip(20, 3)};
}

HoltekOtp::HoltekOtp(std::string name, uint32_t words, HoltekPins pins)
    : McuChip(std::move(name), pins.placement, HoltekSupplies(pins), HoltekOtpAreas(words),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      pins_(pins),
      words_(words) {}

void HoltekOtp::Release() {
  for (int lead : pins_.d) ReleaseLead(lead);
}

void HoltekOtp::OnPowerLoss() {
  Release();
  mode_ = Mode::Idle;
  clk_ = true;
  l2_ = true;
  l3_ = false;
}

void HoltekOtp::OnUpdate(const SocketState &s) {
  if (!Powered()) return;
  const bool clk = LeadHigh(s, pins_.clk), l2 = LeadHigh(s, pins_.l2), l3 = LeadHigh(s, pins_.l3);
  if (l2_ && !l2) {  // an access begins
    mode_ = l3 ? Mode::Id : Mode::Address;
    nibbles_ = 0;
    value_ = 0;
    outNibble_ = 0;
  }
  if (!l2_ && l2) {
    mode_ = Mode::Idle;
    Release();
  }
  if (l3_ != l3 && mode_ != Mode::Id) {
    Release();
    outNibble_ = 0;
    nibbles_ = mode_ == Mode::Word ? 0 : nibbles_;
    value_ = mode_ == Mode::Word ? 0 : value_;
  }
  const bool falling = clk_ && !clk, rising = !clk_ && clk;
  if (!l2 && mode_ != Mode::Idle) {
    if (mode_ == Mode::Id && falling) {
      DriveLead(pins_.d[0], (kId >> (outNibble_ & 7)) & 1);
      ++outNibble_;
    } else if (l3 && mode_ == Mode::Word && falling) {
      uint32_t w = ReadWord(area_ == 2 ? AreaKind::Config : AreaKind::Code, address_);
      if (area_ == 0 && (ReadWord(AreaKind::Config, 0) & 1)) w = 0;  // secured
      const uint32_t nibble = (w >> (4 * outNibble_)) & 0xF;
      for (int k = 0; k < 4; ++k) DriveLead(pins_.d[k], (nibble >> k) & 1);
      if (++outNibble_ == 4) {
        outNibble_ = 0;
        ++address_;
      }
    } else if (!l3 && falling) {
      fellNs_ = s.nowNs;
    } else if (!l3 && rising) {
      uint32_t nibble = 0;
      for (int k = 0; k < 4; ++k)
        if (LeadHigh(s, pins_.d[k])) nibble |= 1u << k;
      value_ |= nibble << (4 * nibbles_);
      ++nibbles_;
      if (mode_ == Mode::Address && nibbles_ == AddressNibbles()) {
        const int shift = AddressNibbles() == 5 ? 18 : 14;
        area_ = static_cast<int>(value_ >> shift);
        address_ = value_ & ((1u << shift) - 1);
        mode_ = Mode::Word;
        nibbles_ = 0;
        value_ = 0;
      } else if (mode_ == Mode::Word && nibbles_ == 4) {
        if (s.nowNs - fellNs_ >= kProgramPulseNs && (area_ == 0 || area_ == 2))
          ProgramWord(area_ == 2 ? AreaKind::Config : AreaKind::Code, address_, value_);
        nibbles_ = 0;
        value_ = 0;
      }
    }
  }
  clk_ = clk;
  l2_ = l2;
  l3_ = l3;
}

}  // namespace sim
