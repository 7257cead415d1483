#include "sim/chips/Em78Otp.h"

namespace sim {
namespace {

// Pin maps of the designs (socket pins): aux lines 1-6, data, shift clock.
constexpr int kP156Lines[7] = {0, 17, 18, 26, 19, 27, 24};
constexpr int kP153Lines[7] = {0, 31, 32, 27, 33, 28, 29};
constexpr int kP458Lines[7] = {0, 16, 17, 21, 27, 23, 20};
constexpr int kP451Lines[7] = {0, 13, 14, 36, 40, 0, 0};
constexpr int kP451Data[7] = {28, 29, 30, 31, 32, 33, 34};

Em78Part Serial(const char *name, uint32_t words, int leads, int firstRow, int vcc, int vpp, int gnd, int entry,
                const int (&lines)[7], int data, int clock, int areaLine, uint32_t secWord, uint32_t secMask) {
  Em78Part p{name, words, leads, firstRow, vcc, vpp, gnd, entry, Em78Link::Serial, {}, {}, clock, areaLine,
             secWord, secMask};
  for (int i = 0; i < 7; ++i) p.line[i] = lines[i];
  p.data[0] = data;
  return p;
}

Em78Part P156(const char *name, uint32_t words) {
  return Serial(name, words, 18, 0, 25, 15, 16, 1, kP156Lines, 28, 29, 6, 0, 1u << 9);
}
Em78Part P447(const char *name, uint32_t words) {
  return Serial(name, words, 28, 0, 8, 34, 10, 2, kP156Lines, 28, 29, 6, 0, 1u << 9);
}

}  // namespace

const std::vector<Em78Part> &Em78Parts() {
  static const std::vector<Em78Part> parts = [] {
    std::vector<Em78Part> v{P156("EM78P156", 0x400),    P156("EM78P156E", 0x400),  P156("EM78P256", 0x800),
                            P156("EM78P456", 0x1000),   P447("EM78P247SA", 0x800), P447("EM78P247SB", 0x800),
                            P447("EM78P447SA", 0x1000), P447("EM78P447SB", 0x1000), P447("EM78P447", 0x1000)};
    v.push_back(Serial("EM78P153", 0x200, 14, 8, 11, 14, 30, 1, kP153Lines, 12, 13, 2, 1, 1u << 7));
    v.push_back(Serial("EM78P458", 0x1000, 20, 0, 26, 22, 15, 1, kP458Lines, 19, 18, 1, 0, 1u << 9));
    v.push_back(Serial("EM78P459", 0x1000, 20, 0, 26, 22, 15, 1, kP458Lines, 19, 18, 1, 0, 1u << 9));
    Em78Part p451{"EM78P451", 0x1000, 40, 0, 38, 2, 1, 1, Em78Link::Parallel, {}, {}, 0, 0, 0, 1u << 9};
    for (int i = 0; i < 7; ++i) {
      p451.line[i] = kP451Lines[i];
      p451.data[i] = kP451Data[i];
    }
    v.push_back(p451);
    return v;
  }();
  return parts;
}

const Em78Part *FindEm78Part(const std::string &name) {
  for (const Em78Part &p : Em78Parts())
    if (name == p.name) return &p;
  return nullptr;
}

namespace {
std::vector<MemoryArea> Em78OtpAreas(const Em78Part &p) {
  MemoryArea code(AreaKind::Code, "program", p.words, 13, 0x1FFF, WriteRule::ClearBits, false);
  code.ReadLocked({AreaKind::Config, p.securityWord, p.securityMask}, 0);
  return {code, MemoryArea(AreaKind::Config, "configuration", 3, 13, 0x1FFF, WriteRule::ClearBits, false)};
}
McuSupplies Em78Supplies(const Em78Part &p, const Placement &pl) {
  McuSupplies s;
  s.leads = {{pl.LeadsOn(p.vcc).front()}, {pl.LeadsOn(p.gnd).front()}};
  s.vccMinMv = 2200;
  s.vccMaxMv = 5500;
  s.vppLead = pl.LeadsOn(p.vpp).front();
  s.vppMinMv = 11500;
  s.vppMaxMv = 13000;
  // Absolute maximum ratings: Elan EM78P156E datasheet: inputs VSS - 0.3 V to VDD + 0.5 V, no supply figure
  // above the 5.5 V operating limit: the model's own 6 V.  The sheet is not at hand in this form: figures
  // from the family's typical ratings.
  s.ratings = {6000, 6500, 0};
  return s;
}
}  // namespace

Em78Otp::Em78Otp(const Em78Part &part)
    : McuChip(part.name, Placement::Dip(part.leads, part.firstRow),
              Em78Supplies(part, Placement::Dip(part.leads, part.firstRow)), Em78OtpAreas(part),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      part_(part) {}

uint32_t Em78Otp::Address() const {
  const int a = falls_ / 2 - part_.entrySteps;
  return a < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(a);
}

uint32_t Em78Otp::Current() const { return ReadWord(CurrentArea(), Address()); }

void Em78Otp::Program(uint32_t value) { ProgramWord(CurrentArea(), Address(), value & 0x1FFF); }

void Em78Otp::ReleaseData() {
  for (int pin : part_.data)
    if (pin) Release(pin);
}

void Em78Otp::OnPowerLoss() {
  ReleaseData();
  inMode_ = false;
}

void Em78Otp::OnUpdate(const SocketState &s) {
  const bool mode = InProgramMode();
  if (mode && !inMode_) {  // VPP has just come: the area line chooses the area
    const int areaPin = part_.link == Em78Link::Serial ? part_.line[part_.areaLine] : 0;
    if (part_.link == Em78Link::Serial) {
      config_ = High(s, areaPin);
    } else {
      uint32_t code = 0;
      for (int k = 0; k < 7; ++k)
        if (High(s, part_.data[k])) code |= 1u << k;
      config_ = code == 2;
    }
    falls_ = 0;
    in_ = high_ = 0;
    outBit_ = -1;
  }
  if (!mode && inMode_) ReleaseData();
  inMode_ = mode;
  if (mode) {
    if (part_.link == Em78Link::Serial)
      Serial(s);
    else
      Parallel(s);
  }
  for (int n = 1; n < 7; ++n) lines_[n] = part_.line[n] ? High(s, part_.line[n]) : false;
  clock_ = part_.clock ? High(s, part_.clock) : false;
}

void Em78Otp::Serial(const SocketState &s) {
  const int *L = part_.line;
  const bool read = !High(s, L[5]), prog = High(s, L[3]), step = High(s, L[6]), clk = High(s, part_.clock);
  if (lines_[6] && !step) ++falls_;
  if (lines_[5] && read) {  // read line falling: the current word goes out
    out_ = Current();
    outBit_ = 12;
    Drive(part_.data[0], (out_ >> outBit_) & 1);
  }
  if (!lines_[5] && !read) {
    Release(part_.data[0]);
    outBit_ = -1;
  }
  if (!clock_ && clk && !read) in_ = ((in_ << 1) | (High(s, part_.data[0]) ? 1u : 0u)) & 0x1FFF;
  if (clock_ && !clk && read && outBit_ >= 0) {
    --outBit_;
    if (outBit_ >= 0) Drive(part_.data[0], (out_ >> outBit_) & 1);
  }
  if (lines_[3] && !prog) pulseStart_ = s.nowNs;
  if (!lines_[3] && prog && s.nowNs - pulseStart_ >= kProgramPulseNs) Program(in_);
}

void Em78Otp::Parallel(const SocketState &s) {
  const int *L = part_.line;
  const bool l1 = High(s, L[1]), l2 = High(s, L[2]), l3 = High(s, L[3]), l4 = High(s, L[4]);
  auto port = [&] {
    uint32_t v = 0;
    for (int k = 0; k < 7; ++k)
      if (High(s, part_.data[k])) v |= 1u << k;
    return v;
  };
  if (lines_[1] && !l1) ++falls_;
  if (l3) {
    ReleaseData();
    if (lines_[2] && !l2) high_ = port() & 0x3F;
    if (lines_[4] && !l4) pulseStart_ = s.nowNs;
    if (!lines_[4] && l4 && s.nowNs - pulseStart_ >= kProgramPulseNs) Program(high_ << 7 | (port() & 0x7F));
  } else {
    const uint32_t w = Current();
    const uint32_t half = l2 ? (w >> 7) & 0x3F : w & 0x7F;
    for (int k = 0; k < 7; ++k) Drive(part_.data[k], (half >> k) & 1);
  }
}

}  // namespace sim
