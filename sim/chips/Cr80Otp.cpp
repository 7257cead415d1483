#include "sim/chips/Cr80Otp.h"

namespace sim {
namespace {

// The seven data leads of the design's ports 0 and 1 (socket pins).
constexpr int kCr80OtpData[7] = {17, 18, 19, 20, 21, 22, 23};

std::vector<MemoryArea> Areas(const Cr80Part &p) {
  MemoryArea code(AreaKind::Code, "program", p.words, 14, 0x3FFF, WriteRule::ClearBits, false);
  code.ReadLocked({AreaKind::Lock, 0, 1}, 0).WriteLocked({AreaKind::Id, 4, 0x3FFF});
  return {code, MemoryArea(AreaKind::Id, "OTP row", 8, 14, 0x3FFF, WriteRule::ClearBits, false),
          MemoryArea(AreaKind::Config, "options", 8, 14, 0x3FFF, WriteRule::ClearBits, false),
          MemoryArea(AreaKind::Lock, "security", 1, 14, 0x3FFF, WriteRule::ClearBits, false)};
}
McuSupplies Cr80Supplies(const Cr80Part &p) {
  const Placement pl = Placement::Dip(p.leads);
  McuSupplies s;
  s.leads = {{pl.LeadsOn(p.vcc).front()}, {pl.LeadsOn(p.gnd).front()}};
  s.vccMinMv = 2200;
  s.vccMaxMv = 5500;
  s.vppLead = pl.LeadsOn(p.vpp).front();
  s.vppMinMv = 11500;
  s.vppMaxMv = 13000;
  // Absolute maximum ratings: inputs to VDD + 0.5 V, no supply figure above the 5.5 V operating limit: the
  // model's own 6 V (no sheet of the parts at hand: figures from the family's typical ratings).
  s.ratings = {6000, 6500, 0};
  return s;
}
}  // namespace

const std::vector<Cr80Part> &Cr80Parts() {
  // Lines of the design: 1 -> 12, 2 -> 30, 3 -> 13, 4 -> 15, 5 -> 29,
  // 6 -> 26, 7 -> 27, 8 -> 28, 10 -> 31, 11 -> 32.
  static const std::vector<Cr80Part> parts{
      {"CR80P100", 0x400, 18, 25, 14, 16, 12, 29, 26, 28, 13, 15, 27, 5, 0},
      {"CR80P200", 0x800, 28, 8, 7, 10, 12, 30, 32, 13, 29, 26, 31, 5, 0},
      {"CR81P100", 0x400, 18, 25, 14, 16, 12, 29, 26, 28, 13, 15, 27, 2, 2},
  };
  return parts;
}

const Cr80Part *FindCr80Part(const std::string &name) {
  for (const Cr80Part &p : Cr80Parts())
    if (name == p.name) return &p;
  return nullptr;
}

Cr80Otp::Cr80Otp(const Cr80Part &part)
    : McuChip(part.name, Placement::Dip(part.leads), Cr80Supplies(part), Areas(part),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      part_(part) {}

AreaKind Cr80Otp::Kind() const {
  switch (area_) {
    case 1: return AreaKind::Id;
    case 2: return AreaKind::Config;
    case 5: return AreaKind::Lock;
    default: return AreaKind::Code;
  }
}

uint32_t Cr80Otp::Address() const {
  int k = (falls_ - part_.entryPulses) / 4;
  if (falls_ < part_.entryPulses) return 0xFFFFFFFFu;
  if (area_ == 0 || area_ == 2) k -= part_.skipWords;
  return k < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(k);
}

void Cr80Otp::ReleaseData() {
  for (int pin : kCr80OtpData) ReleaseLead(Lead(pin));
}

void Cr80Otp::OnPowerLoss() {
  ReleaseData();
  inMode_ = false;
}

void Cr80Otp::OnUpdate(const SocketState &s) {
  const bool mode = InProgramMode();
  auto port = [&] {
    uint32_t v = 0;
    for (int k = 0; k < 7; ++k)
      if (High(s, kCr80OtpData[k])) v |= 1u << k;
    return v;
  };
  if (mode && !inMode_) {
    area_ = static_cast<int>(port());
    falls_ = 0;
  }
  if (!mode && inMode_) ReleaseData();
  inMode_ = mode;
  const bool clock = High(s, part_.clock), e = High(s, part_.e);
  if (mode) {
    if (clock_ && !clock) ++falls_;
    const bool upper = High(s, part_.c);
    if (High(s, part_.line1)) {
      const uint32_t w = ReadWord(Kind(), Address());
      const uint32_t half = upper ? (w >> 7) & 0x7F : w & 0x7F;
      for (int k = 0; k < 7; ++k) DriveLead(Lead(kCr80OtpData[k]), (half >> k) & 1);
    } else {
      ReleaseData();
      if (e_ && !e) burnStart_ = s.nowNs;
      if (!e_ && e && High(s, part_.d) && s.nowNs - burnStart_ >= kBurnNs) {
        ++pulses_;
        const uint32_t half = port();
        ProgramWord(Kind(), Address(), upper ? (half << 7) | 0x7F : 0x3F80 | half);
      }
    }
  }
  clock_ = clock;
  e_ = e;
}

}  // namespace sim
