#include "sim/chips/Palce16v8.h"

namespace sim {
namespace {

constexpr int kPalce16v8Sclk = 1, kSdio = 2, kAddr = 4, kPalce16v8Data = 5, kStb = 8;
constexpr int kPalce16v8EraseRow = 63;
constexpr uint64_t kProgramNs = 20'000'000, kPalce16v8EraseNs = 100'000'000;

// The GalChip layout with the PALCE's leads; the serial leads of the GAL
// protocol are unused (its own OnUpdate drives nothing).
const GalChip::Layout kPalce16V8 = {"PALCE16V8", 20, 20, 10, 34, kSdio, kPalce16v8Sclk, kStb, kSdio, kPalce16v8Data,
                                    {0, 0, 0, 0, 0, 0}, kProgramNs, nullptr, 3, 9500, 10500};

}  // namespace

Palce16v8Chip::Palce16v8Chip() : GalChip(kPalce16V8) {}

std::vector<int> Palce16v8Chip::EditLeads() const {
  return {20, 10, 3, kPalce16v8Sclk, kSdio, kAddr, kPalce16v8Data, kStb};
}

std::vector<ChipArea> Palce16v8Chip::AreaList() const {
  std::vector<ChipArea> areas = GalChip::AreaList();
  for (ChipArea &a : areas) a.noRead = true;
  return areas;
}

void Palce16v8Chip::OnPowerLoss() {
  GalChip::OnPowerLoss();
  pending_ = false;
  address_ = addressBits_ = 0;
  data_.clear();
}

// A programming in progress ends: programmed when STB stayed high long
// enough, otherwise counted as a short pulse.
void Palce16v8Chip::Finish(uint64_t nowNs, bool aborted) {
  if (!pending_) return;
  const uint64_t need = address_ == kPalce16v8EraseRow ? kPalce16v8EraseNs : kProgramNs;
  if (nowNs - stbRiseNs_ >= need) {
    pending_ = false;
    ProgramRow(address_, data_);
  } else if (aborted) {
    pending_ = false;
    CountShortPulse();
  }
}

void Palce16v8Chip::OnUpdate(const SocketState &s) {
  ReleaseLeads();
  const bool sclk = LeadHigh(s, kPalce16v8Sclk), stb = LeadHigh(s, kStb);
  if (!InProgramMode()) {
    if (pending_) {  // the edit mode left before the row was programmed
      pending_ = false;
      CountShortPulse();
    }
    sclk_ = sclk;
    stb_ = stb;
    return;
  }
  const bool edge = sclk && !sclk_;
  Finish(s.nowNs, (!stb && stb_) || edge);
  if (!stb && stb_) {
    address_ = addressBits_ = 0;
    data_.clear();
  }
  if (edge && !stb) {
    if (LeadHigh(s, kAddr)) {
      address_ = ((address_ << 1) | (LeadHigh(s, kSdio) ? 1 : 0)) & 0x3F;
      ++addressBits_;
    } else if (LeadHigh(s, kPalce16v8Data)) {
      data_ += LeadHigh(s, kSdio) ? '1' : '0';
    }
  }
  if (stb && !stb_ && addressBits_ >= 6) {
    pending_ = true;
    stbRiseNs_ = s.nowNs;
  }
  sclk_ = sclk;
  stb_ = stb;
}

}  // namespace sim
