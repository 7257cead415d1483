#include "sim/chips/MdtOtp.h"

namespace sim {

namespace {

std::vector<MemoryArea> MdtOtpAreasOf(const MdtOtpSpec &s) {
  std::vector<MemoryArea> a;
  a.push_back(MemoryArea(AreaKind::Code, "program", static_cast<uint32_t>(s.words), 14, 0x3FFF)
                  .ReadLocked(LockRef{AreaKind::Config, 0, 0x2000}, 0));
  a.emplace_back(AreaKind::Config, "configuration word", 1, 14, 0x3FFF);
  return a;
}

McuSupplies MdtOtpSuppliesOf(const MdtOtpSpec &s) {
  McuSupplies m;
  m.leads = {{s.vddLead}, {s.vssLead}};
  m.vccMinMv = 2000;
  m.vccMaxMv = 5500;
  m.vppLead = s.mclrLead;
  m.vppMinMv = 11500;
  m.vppMaxMv = 12500;
  // Absolute maximum ratings: no public document: those of the PIC16C5X the parts follow (Microchip
  // "PIC16C5X", DS30453E, 15.0 Electrical Characteristics): VDD 0 to 7.5 V, MCLR 0 to 14 V, all other pins
  // -0.6 V to VDD + 0.6 V.
  m.ratings = {7500, 8100, 14000};
  return m;
}

}  // namespace

MdtOtpSpec MdtOtpSpec::Mdt2005() {
  MdtOtpSpec s;
  s.name = "MDT2005";
  return s;
}

MdtOtpSpec MdtOtpSpec::Mdt2010() {
  MdtOtpSpec s = Mdt2005();
  s.name = "MDT2010";
  s.words = 1024;
  return s;
}

// DIP28 with the PIC16C57 pinout: VDD 2, VSS 4, RA0-2 6-8, RB 10-17, OSC1
// 27, MCLR 28.
MdtOtpSpec MdtOtpSpec::Mdt2015() {
  MdtOtpSpec s;
  s.name = "MDT2015";
  s.placement = Placement::Dip(28);
  s.vddLead = 2;
  s.vssLead = 4;
  s.mclrLead = 28;
  s.strobeLead = 6;
  s.halfLead = 7;
  s.senseLead = 8;
  s.osc1Lead = 27;
  s.rbLeads = {10, 11, 12, 13, 14, 15, 16, 17};
  return s;
}

MdtOtpSpec MdtOtpSpec::Mdt2020() {
  MdtOtpSpec s = Mdt2015();
  s.name = "MDT2020";
  s.words = 2048;
  return s;
}

MdtOtpSpec MdtOtpSpec::Mdt2051() {
  MdtOtpSpec s = Mdt2010();
  s.name = "MDT2051";
  s.startClocks = 0;
  return s;
}

MdtOtp::MdtOtp(MdtOtpSpec spec)
    : McuChip(spec.name, spec.placement, MdtOtpSuppliesOf(spec), MdtOtpAreasOf(spec),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      spec_(std::move(spec)) {}

void MdtOtp::Release() {
  ReleaseLeads();
  driving_ = false;
}

void MdtOtp::OnPowerLoss() {
  active_ = false;
  Release();
}

void MdtOtp::OnUpdate(const SocketState &s) {
  const bool mode = InProgramMode();
  if (mode && !active_) {
    active_ = true;
    config_ = LeadHigh(s, spec_.rbLeads[0]);
    skipClocks_ = spec_.startClocks;
    clocks_ = 0;
    pc_ = -1;
    strobe_ = LeadHigh(s, spec_.strobeLead);
    osc1_ = LeadHigh(s, spec_.osc1Lead);
  } else if (!mode && active_) {
    active_ = false;
    Release();
  }
  if (!active_) return;

  // A clock is a whole high-low pulse: it counts on its falling edge, so
  // that OSC1 idling high (its pull-up, before any operation has driven it)
  // and idling low give the same count.
  const bool osc1 = LeadHigh(s, spec_.osc1Lead);
  if (!osc1 && osc1_) {
    if (skipClocks_ > 0) {
      --skipClocks_;
    } else if (++clocks_ == 4) {
      clocks_ = 0;
      ++pc_;
    }
  }
  osc1_ = osc1;

  const bool high = LeadHigh(s, spec_.halfLead);
  const AreaKind area = config_ ? AreaKind::Config : AreaKind::Code;
  const bool strobe = LeadHigh(s, spec_.strobeLead);
  if (!strobe && strobe_) {
    strobeStart_ = s.nowNs;
    strobeHigh_ = high;
    strobeData_ = 0;
    for (int k = 0; k < 7; ++k)
      if (LeadHigh(s, spec_.rbLeads[size_t(k)])) strobeData_ |= 1u << k;
  } else if (strobe && !strobe_) {
    if (s.nowNs - strobeStart_ < spec_.strobeNs) {
      ++shortStrobes;
    } else if (pc_ >= 0) {
      const uint32_t value = strobeHigh_ ? (strobeData_ << 7 | 0x7F) : (0x3F80 | strobeData_);
      ProgramWord(area, static_cast<uint32_t>(pc_), value);
    }
  }
  strobe_ = strobe;

  const bool drive = !LeadHigh(s, spec_.senseLead);
  if (drive) {
    const uint32_t w = pc_ < 0 ? 0x3FFF : ReadWord(area, static_cast<uint32_t>(pc_));
    const uint32_t half = high ? (w >> 7) & 0x7F : w & 0x7F;
    for (size_t k = 0; k < 8; ++k) DriveLead(spec_.rbLeads[k], (half >> k) & 1);
    driving_ = true;
  } else if (driving_) {
    for (int lead : spec_.rbLeads) ReleaseLead(lead);
    driving_ = false;
  }
}

}  // namespace sim
