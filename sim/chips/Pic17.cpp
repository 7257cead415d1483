#include "sim/chips/Pic17.h"

#include "sim/chips/PicIcsp.h"

namespace sim {

namespace {

constexpr int kTest = 27, kRa0 = 26, kRa1 = 25, kRa2 = 24;
constexpr int kMclr = 32, kVdd = 1, kVss = 10;
// AD0..AD7 on RC0..RC7 (leads 2..9), AD8..AD15 on RD0..RD7 (leads 40..33).
int BusLead(int bit) { return bit < 8 ? 2 + bit : 40 - (bit - 8); }
constexpr uint32_t kPic17ConfigBase = 0xFE00;
// FOSC0, FOSC1, WDTPS0, WDTPS1, PM0, PM1, PM2.
constexpr uint32_t kConfigBits = 0x805F;

McuSupplies Pic17Supplies(const Pic17Spec &s) {
  McuSupplies m = PicSupplies(kVdd, kVss, kMclr, s.vppMinMv, s.vppMaxMv);
  m.leads = {{kVdd}, {kVss}};  // VSS lead 10 joined inside
  m.vccMinMv = 4500;
  return m;
}

}  // namespace

Pic17::Pic17(Pic17Spec spec)
    : McuChip(spec.name, spec.placement, Pic17Supplies(spec),
              {MemoryArea(AreaKind::Code, "program memory", spec.programWords, 16, 0xFFFF, WriteRule::ClearBits),
               MemoryArea(AreaKind::Config, "configuration", 1, 16, 0xFFFF, WriteRule::ClearBits)
                   .Existing(kConfigBits)},
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::LeadHigh, kTest), EntryStep(EntryStep::VppOn)}),
      spec_(std::move(spec)) {}

void Pic17::OnPowerLoss() {
  active_ = false;
  refused_ = false;
  ReleaseLeads();
  driving_ = false;
}

uint16_t Pic17::Bus(const SocketState &s) const {
  unsigned w = 0;
  for (int b = 0; b < 16; ++b)
    if (LeadHigh(s, BusLead(b))) w |= 1u << b;
  return static_cast<uint16_t>(w);
}

void Pic17::DriveBus(uint16_t w) {
  for (int b = 0; b < 16; ++b) DriveLead(BusLead(b), (w >> b) & 1);
  driving_ = true;
}

uint16_t Pic17::ReadAt(uint32_t a) const {
  if (a >= kPic17ConfigBase && a < kPic17ConfigBase + 16) {
    const uint32_t c = ReadWord(AreaKind::Config, 0) | ~kConfigBits;
    return static_cast<uint16_t>(0xFF00 | (a < kPic17ConfigBase + 8 ? c & 0xFF : c >> 8 & 0xFF));
  }
  return static_cast<uint16_t>(ReadWord(AreaKind::Code, a));
}

void Pic17::Pulse(const SocketState &s, uint64_t width) {
  if (width < spec_.pulseNs) {
    ++shortCycles;
    return;
  }
  if (s.vccMv < spec_.programVddMinMv || s.vccMv > spec_.programVddMaxMv) {
    ++supplyRefusals;
    return;
  }
  if (pulseAddress_ >= kPic17ConfigBase && pulseAddress_ < kPic17ConfigBase + 16) {
    ProgramWord(AreaKind::Config, 0, ~(1u << (pulseAddress_ - kPic17ConfigBase)) & 0xFFFF);
  } else {
    ProgramWord(AreaKind::Code, pulseAddress_, pulseWord_);
  }
}

void Pic17::OnUpdate(const SocketState &s) {
  const bool mode = InProgramMode();
  if (EntryRefused() && !refused_) {
    refused_ = true;
    ++entryRefusals;
  }
  if (mode && !active_) {
    active_ = true;
    phase_ = 0;
    address_ = 0;
    pulseArmed_ = false;
    ra1_ = LeadHigh(s, kRa1);
    ra0_ = LeadHigh(s, kRa0);
  }
  if (!mode) {
    if (active_) {
      active_ = false;
      ReleaseLeads();
      driving_ = false;
    }
    if (!EntryRefused()) refused_ = false;
    return;
  }
  const bool ra2 = LeadHigh(s, kRa2);
  const bool ra1 = LeadHigh(s, kRa1);
  const bool ra0 = LeadHigh(s, kRa0);
  if (ra1 && !ra1_) {
    if (phase_ == 0) {
      address_ = ra2 ? Bus(s) : (address_ + 1) & 0xFFFF;
      phase_ = 1;
    } else if (phase_ == 1) {
      phase_ = 2;
    } else {
      phase_ = 0;
    }
  }
  ra1_ = ra1;
  // The read phase: the chip drives the bus while RA2 is low.
  const bool drive = phase_ == 2 && !ra2;
  if (drive && !driving_) DriveBus(ReadAt(address_));
  if (!drive && driving_) {
    ReleaseLeads();
    driving_ = false;
  }
  if (ra0 && !ra0_) {
    pulseArmed_ = phase_ == 0 && ra2;
    pulseStart_ = s.nowNs;
    pulseAddress_ = address_;
  }
  if (ra0 && pulseArmed_) pulseWord_ = Bus(s);
  if (!ra0 && ra0_ && pulseArmed_) {
    pulseArmed_ = false;
    Pulse(s, s.nowNs - pulseStart_);
  }
  ra0_ = ra0;
}

}  // namespace sim
