// The AT89C1051/2051/4051 in parallel programming mode (see the header).
#include "sim/chips/At89cx051.h"

#include <stdexcept>

namespace sim {

namespace {

constexpr uint64_t kEntryDelayNs = 10'000'000;   // VCC to RST high
constexpr uint64_t kProgMinNs = 1'000;           // tGLGH
constexpr uint64_t kProgMaxNs = 110'000;
constexpr uint64_t kWriteCycleNs = 2'000'000;    // tWC
constexpr uint64_t kEraseMinNs = 10'000'000;

const At89cx051Type kAt89cx051Types[] = {
    {"AT89C1051", 0x400, 0x11},
    {"AT89C2051", 0x800, 0x21},
    {"AT89C4051", 0x1000, 0x41},
};

const At89cx051Type &At89cx051TypeOrThrow(const std::string &name) {
  if (const auto *t = FindAt89cx051Type(name)) return *t;
  throw std::invalid_argument("no 20-pin AT89C part " + name);
}

McuSupplies PartSupplies() {
  McuSupplies s;
  s.leads.vcc = {At89cx051::kVcc};
  s.leads.gnd = {At89cx051::kGnd};
  s.vccMinMv = 4500;
  s.vccMaxMv = 5500;
  s.vppLead = At89cx051::kRst;
  s.vppMinMv = 11500;
  s.vppMaxMv = 12500;
  // Absolute maximum ratings: the AT89C2051 sheet's are not at hand; those of the family's Atmel
  // "AT89C51RC" (1920D-MICRO-6/08): maximum operating voltage 6.6 V, any pin -1 to 7 V;
  // RST/VPP above its window is the model's own hazard.
  s.ratings = {6600, 7000, 0};
  return s;
}


}  // namespace

const At89cx051Type *FindAt89cx051Type(const std::string &name) {
  for (const auto &t : kAt89cx051Types)
    if (name == t.name) return &t;
  return nullptr;
}

At89cx051::At89cx051(const std::string &typeName)
    : Dip20Mcu51(typeName, Placement::Dip(20), PartSupplies(), Areas(At89cx051TypeOrThrow(typeName).codeBytes, true),
              {EntryStep::VccOn, EntryStep(EntryStep::LeadHigh, kRst, kEntryDelayNs)}),
      type_(At89cx051TypeOrThrow(typeName)) {
  auto &sig = Cells(AreaKind::Signature);
  sig[0] = 0x1E;
  sig[1] = type_.partByte;
}

void At89cx051::OnPowerLoss() {
  counter_ = 0;
  busyUntilNs_ = 0;
  progMode_ = Mode::None;
  prevRst_ = false;
  prevProg_ = true;
}

// PROG rises: the pulse's width decides what it did.
void At89cx051::ProgEnd(const SocketState &s) {
  const uint64_t width = s.nowNs - progFallNs_;
  const Mode mode = progMode_;
  progMode_ = Mode::None;
  if (!VppInWindow() || mode == Mode::None || mode == Mode::ReadCode || mode == Mode::ReadSignature) return;
  if (mode == Mode::Erase) {
    if (width >= kEraseMinNs)
      ChipErase();
    else
      ++refusedPulses_;
    return;
  }
  if (width < kProgMinNs || width > kProgMaxNs || progFallNs_ < busyUntilNs_) {
    ++refusedPulses_;
    return;
  }
  busyUntilNs_ = s.nowNs + kWriteCycleNs;
  switch (mode) {
    case Mode::WriteCode: ProgramWord(AreaKind::Code, counter_, latched_); break;
    case Mode::Lock1: ProgramWord(AreaKind::Lock, 0, ReadWord(AreaKind::Lock, 0) & ~0x01u); break;
    case Mode::Lock2: ProgramWord(AreaKind::Lock, 0, ReadWord(AreaKind::Lock, 0) & ~0x02u); break;
    default: break;
  }
}

void At89cx051::OnUpdate(const SocketState &s) {
  const bool rst = LeadHigh(s, kRst), xtal = LeadHigh(s, kXtal1), prog = LeadHigh(s, kProg);
  if (!Powered()) {
    ReleaseLeads();
    prevRst_ = rst;
    prevXtal_ = xtal;
    prevProg_ = prog;
    return;
  }
  if (rst && !prevRst_) counter_ = 0;
  const bool active = InProgramMode();
  if (active && xtal && !prevXtal_) counter_ = (counter_ + 1) % type_.codeBytes;
  const Mode mode = active ? ModeOf(s, true) : Mode::None;
  if (active && !prog && prevProg_) {
    progFallNs_ = s.nowNs;
    progMode_ = mode;
    latched_ = P1(s);
  } else if (prog && !prevProg_) {
    if (active) ProgEnd(s);
    progMode_ = Mode::None;
  }
  prevRst_ = rst;
  prevXtal_ = xtal;
  prevProg_ = prog;
  AnswerOnP1(s, active, mode);
}

}  // namespace sim
