#include "sim/chips/Ami22cv10.h"

namespace sim {
namespace {

constexpr int kAmi22cv10Vpp = 1, kAmi22cv10Vcc = 24, kAmi22cv10Gnd = 12;
constexpr int kPv = 3, kRead = 4, kColumnClock = 6, kArch = 15;
constexpr int kAmi22cv10Sclk = 10, kAmi22cv10Sdin = 11, kAmi22cv10Stb = 13;
constexpr int kErase = kRead;
constexpr int kGroupLeads[5] = {7, 8, 9, 10, 11};
constexpr int kFirstOutput = 16;
constexpr uint64_t kRowNs = 350'000'000, kArchNs = 100'000'000;

McuSupplies CvSupplies() {
  McuSupplies s;
  s.leads.vcc = {kAmi22cv10Vcc};
  s.leads.gnd = {kAmi22cv10Gnd};
  s.vccMinMv = 4750;
  s.vccMaxMv = 5250;
  s.vppLead = kAmi22cv10Vpp;
  s.vppMinMv = 14000;
  s.vppMaxMv = 15000;
  // Absolute maximum ratings: no sheet of the part is at hand; those of the
  // 22V10 it replaces (the Lattice family's: VCC -0.5 to 7 V, inputs to
  // VCC + 1 V).  VPP above its window is the model's own hazard.
  s.ratings = {7000, 8000, 0};
  return s;
}

}  // namespace

Ami22cv10Chip::Ami22cv10Chip() : Gal22v10Chip("22CV10", CvSupplies(), false) {}

// The line-group read shows eight lines on leads 16-23.
std::vector<int> Ami22cv10Chip::EditLeads() const {
  std::vector<int> leads = {kAmi22cv10Vcc,  kAmi22cv10Gnd,  kAmi22cv10Vpp, kPv,   kRead, kColumnClock,
                            kAmi22cv10Sclk, kAmi22cv10Sdin, kAmi22cv10Stb, kArch};
  for (int g : kGroupLeads) leads.push_back(g);
  for (int b = 0; b < 8; ++b) leads.push_back(kFirstOutput + b);
  return leads;
}

std::vector<ChipArea> Ami22cv10Chip::AreaList() const {
  std::vector<ChipArea> areas = Gal22v10Chip::AreaList();
  for (ChipArea &a : areas) a.noRead = a.kind != AreaKind::Code;
  return areas;
}

void Ami22cv10Chip::OnPowerLoss() {
  Gal22v10Chip::OnPowerLoss();
  shifted_.clear();
  editSeen_ = false;
  group_ = next_ = shown_ = 0;
}

int Ami22cv10Chip::Group(const SocketState &s) const {
  int g = 0;
  for (int b = 0; b < 5; ++b)
    if (LeadHigh(s, kGroupLeads[b])) g |= 1 << b;
  return g;
}

void Ami22cv10Chip::ShowColumn() {
  const std::string column = ReadRow(shown_, false);
  for (int b = 0; b < 8; ++b) {
    const int line = 8 * group_ + b;
    if (line < kTerms) DriveLead(kFirstOutput + b, column[size_t(line)] == '1');
  }
}

void Ami22cv10Chip::OnUpdate(const SocketState &s) {
  const bool sclk = LeadHigh(s, kAmi22cv10Sclk), stb = LeadHigh(s, kAmi22cv10Stb), colClock = LeadHigh(s, kColumnClock);
  if (!InProgramMode()) {
    sclk_ = sclk;
    stb_ = stb;
    colClock_ = colClock;
    shifted_.clear();
    editSeen_ = false;
    ReleaseLeads();
    return;
  }
  const bool program = LeadHigh(s, kPv), arch = LeadHigh(s, kArch), erase = arch && LeadHigh(s, kErase);
  const int group = Group(s);
  if (!editSeen_ || group != group_) {
    editSeen_ = true;
    group_ = group;
    next_ = 0;
  }
  if (sclk && !sclk_) shifted_ += LeadHigh(s, kAmi22cv10Sdin) ? '1' : '0';
  if (colClock && !colClock_) {
    shown_ = next_;
    next_ = (next_ + 1) % kColumns;
  }
  if (!stb && stb_) stbFallNs_ = s.nowNs;
  if (stb && !stb_ && program) {
    const uint64_t need = arch && !erase ? kArchNs : kRowNs;
    const size_t n = shifted_.size();
    if (s.nowNs - stbFallNs_ < need) {
      CountShortPulse();
    } else if (arch) {
      Program(0, !erase, erase, shifted_);
    } else if (n >= 6) {
      int row = 0;
      for (size_t b = 0; b < 6; ++b)
        if (shifted_[n - 6 + b] == '1') row |= 1 << b;
      Program(row, false, false, shifted_.substr(0, n - 6));
    }
    shifted_.clear();
  }
  sclk_ = sclk;
  stb_ = stb;
  colClock_ = colClock;
  ReleaseLeads();
  if (!program && !arch && stb && LeadHigh(s, kRead)) ShowColumn();
}

}  // namespace sim
