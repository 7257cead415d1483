#include "sim/chips/PicIcsp.h"

namespace sim {

McuSupplies PicSupplies(int vddLead, int vssLead, int mclrLead, int vihhMinMv, int vihhMaxMv, RatingsRow ratings) {
  McuSupplies m;
  m.leads = {{vddLead}, {vssLead}};
  m.vccMinMv = 2000;
  m.vccMaxMv = 5500;
  m.vppLead = mclrLead;
  m.vppMinMv = vihhMinMv;
  m.vppMaxMv = vihhMaxMv;
  m.ratings = ratings;
  return m;
}

PicIcspChip::PicIcspChip(std::string name, Placement placement, McuSupplies supplies, std::vector<MemoryArea> areas,
                         std::vector<EntryStep> entry, int clockLead, int dataLead)
    : McuChip(std::move(name), std::move(placement), std::move(supplies), std::move(areas), std::move(entry)),
      clockLead_(clockLead),
      dataLead_(dataLead) {}

void PicIcspChip::ResetPort() {
  phase_ = Phase::Command;
  bits_ = 0;
  shift_ = 0;
}

void PicIcspChip::BeginRead(uint16_t word, bool released) {
  phase_ = Phase::Read;
  outWord_ = word;
  rising_ = released ? 100 : 0;
}

void PicIcspChip::StopPort() {
  ReleaseLead(dataLead_);
  phase_ = Phase::Command;
}

void PicIcspChip::Clock(const SocketState &s, bool active) {
  const bool clk = LeadHigh(s, clockLead_);
  if (active) {
    if (clk && !clk_) Rising();
    if (!clk && clk_) Falling(s);
  }
  clk_ = clk;
}

void PicIcspChip::Rising() {
  if (phase_ != Phase::Read) return;
  ++rising_;
  if (rising_ >= 2 && rising_ <= 15) DriveLead(dataLead_, (outWord_ >> (rising_ - 2)) & 1);
  else if (rising_ >= 16) ReleaseLead(dataLead_);
}

void PicIcspChip::Falling(const SocketState &s) {
  const bool bit = LeadHigh(s, dataLead_);
  switch (phase_) {
    case Phase::Command:
      shift_ |= uint32_t{bit} << bits_;
      if (++bits_ == 6) {
        const int c = static_cast<int>(shift_);
        bits_ = 0;
        shift_ = 0;
        Command(c, s);
      }
      return;
    case Phase::Load:
      shift_ |= uint32_t{bit} << bits_;
      if (++bits_ == 16) {
        const int data = static_cast<int>((shift_ >> 1) & 0x3FFF);
        phase_ = Phase::Command;
        bits_ = 0;
        shift_ = 0;
        Loaded(data, s);
      }
      return;
    case Phase::Read:
      if (rising_ >= 16) StopPort();
      return;
  }
}

}  // namespace sim
