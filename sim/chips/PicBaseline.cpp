#include "sim/chips/PicBaseline.h"

namespace sim {

// Absolute maximum ratings, a row a part (PicBaselineSpec::ratings): the
// flash parts kPicBaselineRatings; the EPROM parts their sheets' own,
// Microchip "PIC16C5X" (DS30453E, 15.0 Electrical Characteristics) and
// "PIC12C5XX" (DS40139A, 10.0): VDD 0 to 7.5 V, MCLR 0 to 14 V, all other
// pins -0.6 V to VDD + 0.6 V; "PIC16C505" (DS40192D, 10.0): VDD 0 to 7 V,
// MCLR 0 to 14 V, other pins to VDD + 0.6 V.
constexpr RatingsRow kPic16c5xRatings{7500, 8100, 14000}, kPic16c505Ratings{7000, 7600, 14000};

namespace {

std::vector<MemoryArea> PicBaselineAreasOf(const PicBaselineSpec &s) {
  std::vector<MemoryArea> a;
  a.push_back(MemoryArea(AreaKind::Code, "program", static_cast<uint32_t>(s.programWords), 12, 0xFFF)
                  .ReadLocked(LockRef{AreaKind::Config, 0, s.cpMask}, 0));
  a.emplace_back(AreaKind::Id, "user ID", 4, 12, 0xFFF);
  a.emplace_back(AreaKind::Calibration, "backup OSCCAL", 1, 12, 0xFFF);
  // The bits the part implements; the others read 1 whatever was written.
  a.push_back(MemoryArea(AreaKind::Config, "configuration word", 1, 12, 0xFFF).Existing(0xFFF & ~s.configOnes));
  return a;
}

}  // namespace

PicBaselineSpec PicBaselineSpec::F508() {
  PicBaselineSpec s;
  s.name = "PIC12F508";
  s.document = "DS41227";
  return s;
}

PicBaselineSpec PicBaselineSpec::F509() {
  PicBaselineSpec s = F508();
  s.name = "PIC12F509";
  s.programWords = 1024;
  s.osccal = 0x0C24;
  return s;
}

PicBaselineSpec PicBaselineSpec::F505() {
  PicBaselineSpec s = F509();
  s.name = "PIC16F505";
  // The DIP14 turned over socket rows 8-14: lead 1 (VDD) on socket pin 27.
  s.placement = Placement::Dip(14, 8, true);
  s.vddLead = 1;
  s.mclrLead = 4;
  s.clockLead = 12;
  s.dataLead = 13;
  s.vssLead = 14;
  s.osccal = 0x0C3A;
  s.cpMask = 0x010;
  s.configOnes = 0xFC0;
  return s;
}

PicBaselineSpec PicBaselineSpec::C505() {
  PicBaselineSpec s = F505();
  s.name = "PIC16C505";
  s.document = "PIC16C505 EPROM programming specification";
  s.ratings = kPic16c505Ratings;
  s.otp = true;
  s.backupOsccal = false;
  s.programNs = 100'000;
  s.programVddMinMv = 4750;
  s.programVddMaxMv = 5250;
  s.vihhMinMv = 12000;
  s.vihhMaxMv = 14000;
  return s;
}

PicBaselineSpec PicBaselineSpec::C508A() {
  PicBaselineSpec s = F508();
  s.name = "PIC12C508A";
  s.document = "DS40139";
  s.ratings = kPic16c5xRatings;
  s.otp = true;
  s.backupOsccal = false;
  s.osccal = 0x0C50;
  s.programNs = 100'000;
  s.programVddMinMv = 4750;
  s.programVddMaxMv = 5250;
  s.vihhMinMv = 12000;
  s.vihhMaxMv = 14000;
  return s;
}

PicBaselineSpec PicBaselineSpec::C509A() {
  PicBaselineSpec s = C508A();
  s.name = "PIC12C509A";
  s.programWords = 1024;
  s.osccal = 0x0C3C;
  return s;
}

PicBaselineSpec PicBaselineSpec::F54() {
  PicBaselineSpec s = F508();
  s.name = "PIC16F54";
  s.document = "DS41207";
  s.placement = Placement::Dip(18);
  s.mclrLead = 4;
  s.vddLead = 14;
  s.vssLead = 5;
  s.clockLead = 12;  // RB6
  s.dataLead = 13;   // RB7
  s.calibration = false;
  s.backupOsccal = false;
  s.configOnes = 0xFF0;
  return s;
}

PicBaselineSpec PicBaselineSpec::F57() {
  PicBaselineSpec s = F54();
  s.name = "PIC16F57";
  // The DIP28's leads 3 and 5 are not connected (N/C in the pin diagrams of
  // Microchip's "PIC16F57" DS41208 and "PIC16C5X" DS30453).
  s.placement = Placement::Dip(28).Unconnected({3, 5});
  s.programWords = 2048;
  s.mclrLead = 28;
  s.vddLead = 2;
  s.vssLead = 4;
  s.clockLead = 16;  // RB6
  s.dataLead = 17;   // RB7
  return s;
}

PicBaselineSpec PicBaselineSpec::C54() {
  PicBaselineSpec s = F54();
  s.name = "PIC16C54";
  s.ratings = kPic16c5xRatings;
  s.document = "DS30190";
  s.otp = true;
  s.parallel = true;
  s.t0ckiLead = 3;
  s.osc1Lead = 16;
  s.portLeads = {17, 18, 1, 2, 6, 7, 8, 9, 10, 11, 12, 13};
  s.cpMask = 0xFF8;
  s.configOnes = 0;
  s.programNs = 100'000;
  s.programVddMinMv = 4750;
  s.programVddMaxMv = 5250;
  s.vihhMinMv = 12750;
  s.vihhMaxMv = 13250;
  return s;
}

PicBaselineSpec PicBaselineSpec::C57() {
  PicBaselineSpec s = C54();
  s.name = "PIC16C57";
  s.placement = Placement::Dip(28).Unconnected({3, 5});  // leads 3 and 5 N/C, as the PIC16F57's
  s.programWords = 2048;
  s.mclrLead = 28;
  s.vddLead = 2;
  s.vssLead = 4;
  s.t0ckiLead = 1;
  s.osc1Lead = 27;
  s.portLeads = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  return s;
}

// The PIC12F509 with the internal oscillator's frequency select (IOSCFS) in
// configuration bit 5; same leads, memory map, calibration and timing.
PicBaselineSpec PicBaselineSpec::F510() {
  PicBaselineSpec s = F509();
  s.name = "PIC12F510";
  s.document = "PIC12F510/16F506 Flash memory programming specification";
  s.configOnes = 0xFC0;
  return s;
}

PicBaselineSpec PicBaselineSpec::C56() {
  PicBaselineSpec s = C54();
  s.name = "PIC16C56";
  s.programWords = 1024;
  return s;
}

PicBaselineSpec PicBaselineSpec::C58() {
  PicBaselineSpec s = C54();
  s.name = "PIC16C58";
  s.programWords = 2048;
  return s;
}

PicBaselineSpec PicBaselineSpec::C55() {
  PicBaselineSpec s = C57();
  s.name = "PIC16C55";
  s.programWords = 512;
  return s;
}

PicBaseline::PicBaseline(PicBaselineSpec spec)
    : PicIcspChip(spec.name, spec.placement,
                  PicSupplies(spec.vddLead, spec.vssLead, spec.mclrLead, spec.vihhMinMv, spec.vihhMaxMv, spec.ratings),
                  PicBaselineAreasOf(spec), {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)},
                  spec.parallel ? spec.osc1Lead : spec.clockLead, spec.parallel ? spec.t0ckiLead : spec.dataLead),
      spec_(std::move(spec)) {
  // A new part: the factory calibration in the last word and its backup.
  if (spec_.calibration) Program()[static_cast<size_t>(spec_.programWords - 1)] = static_cast<uint32_t>(spec_.osccal);
  if (spec_.backupOsccal) BackupOsccal() = static_cast<uint32_t>(spec_.osccal);
}

void PicBaseline::OnPowerLoss() {
  if (active_) Stop();
  refused_ = false;
}

void PicBaseline::Stop() {
  if (programming_ || busyUntil_) ++lostCycles;
  programming_ = false;
  busyUntil_ = 0;
  active_ = false;
  pulsing_ = false;
  if (spec_.parallel) {
    ReleaseLeads();
    driving_ = false;
  } else {
    StopPort();
  }
}

uint16_t PicBaseline::WordAt(int pc) const {
  AreaKind kind;
  uint32_t index;
  if (!Locate(pc, kind, index)) return 0xFFF;
  uint32_t w = McuChip::ReadWord(kind, index) & 0xFFF;
  if (kind == AreaKind::Config) w |= spec_.configOnes;
  return static_cast<uint16_t>(w);
}

bool PicBaseline::SupplyForProgramming(const SocketState &s) {
  if (!spec_.programVddMaxMv) return true;
  const int vdd = Supplies().leads.VccMv(Placed(), s);
  if (vdd >= spec_.programVddMinMv && vdd <= spec_.programVddMaxMv) return true;
  ++supplyRefusals;
  return false;
}

// Parallel program/verify mode: OSC1 high shows the word at the counter,
// its fall steps the counter; a T0CKI low time programs the port word.
void PicBaseline::Parallel(const SocketState &s) {
  const bool osc1 = LeadHigh(s, spec_.osc1Lead);
  const bool t0cki = LeadHigh(s, spec_.t0ckiLead);
  if (active_) {
    if (!t0cki && t0cki_) {
      pulsing_ = true;
      pulseStart_ = s.nowNs;
      pulseWord_ = 0;
      for (size_t k = 0; k < spec_.portLeads.size(); ++k)
        if (LeadHigh(s, spec_.portLeads[k])) pulseWord_ |= static_cast<uint16_t>(1u << k);
    } else if (t0cki && !t0cki_ && pulsing_) {
      pulsing_ = false;
      if (s.nowNs - pulseStart_ < spec_.programNs) {
        ++shortPulses;
      } else if (SupplyForProgramming(s)) {
        AreaKind kind;
        uint32_t index;
        if (Locate(pc_, kind, index)) McuChip::ProgramWord(kind, index, pulseWord_);
      }
    }
    if (!osc1 && osc1_) pc_ = pc_ + 1 >= 2 * spec_.programWords ? 0 : pc_ + 1;
    const bool drive = osc1 && t0cki;
    if (drive) {
      const uint16_t w = WordAt(pc_);
      for (size_t k = 0; k < spec_.portLeads.size(); ++k) DriveLead(spec_.portLeads[k], (w >> k) & 1);
    } else if (driving_) {
      for (int lead : spec_.portLeads) ReleaseLead(lead);
    }
    driving_ = drive;
  }
  osc1_ = osc1;
  t0cki_ = t0cki;
}

void PicBaseline::OnUpdate(const SocketState &s) {
  if (active_ && busyUntil_ && s.nowNs >= busyUntil_) {
    // The bulk erase is done.
    busyUntil_ = 0;
    EraseArea(AreaKind::Code);
    if (erasePc_ < 0) EraseArea(AreaKind::Config);
    if (erasePc_ >= spec_.programWords && erasePc_ <= spec_.programWords + 4) {
      EraseArea(AreaKind::Config);
      EraseArea(AreaKind::Id);
      EraseArea(AreaKind::Calibration);
    }
  }
  if (EntryRefused() && !entryWasRefused_) ++entryRefusals;
  entryWasRefused_ = EntryRefused();
  const bool mode = InProgramMode();
  if (mode && !active_ && !refused_) {
    if (spec_.parallel ? LeadHigh(s, spec_.osc1Lead) : PortLeadsHigh(s)) {
      refused_ = true;
      ++entryRefusals;
    } else {
      active_ = true;
      pc_ = -1;
      ResetPort();
      loaded_ = false;
      pulsing_ = false;
    }
  }
  if (!mode) {
    if (active_) Stop();
    refused_ = false;
  }
  if (spec_.parallel)
    Parallel(s);
  else
    Clock(s, active_);
}

void PicBaseline::Loaded(int data, const SocketState &s) {
  if (busyUntil_ > s.nowNs) {
    ++ignoredCommands;
  } else {
    latch_ = static_cast<uint16_t>(data & 0xFFF);
    loaded_ = true;
  }
}

bool PicBaseline::Locate(int pc, AreaKind &kind, uint32_t &index) const {
  const int n = spec_.programWords;
  if (pc < 0) {
    kind = AreaKind::Config;
    index = 0;
  } else if (pc < n) {
    kind = AreaKind::Code;
    index = static_cast<uint32_t>(pc);
  } else if (pc < n + 4) {
    kind = AreaKind::Id;
    index = static_cast<uint32_t>(pc - n);
  } else if (pc == n + 4 && spec_.backupOsccal) {
    kind = AreaKind::Calibration;
    index = 0;
  } else {
    return false;
  }
  return true;
}

void PicBaseline::Command(int raw, const SocketState &s) {
  const int command = raw & 0x0F;  // bits 5-4 don't-care
  if (command == 0x02) {
    BeginLoad();
    return;
  }
  const bool busy = busyUntil_ > s.nowNs;
  if (command == 0x04) {
    AreaKind kind;
    uint32_t index;
    uint16_t word = 0xFFF;
    if (busy) {
      ++ignoredCommands;
    } else if (Locate(pc_, kind, index)) {
      word = WordAt(pc_);
    }
    BeginRead(word, busy);  // a busy chip leaves the line released
    return;
  }
  if (busy) {
    ++ignoredCommands;
    return;
  }
  switch (command) {
    case 0x06:
      // Past the reserved words after the IDs the counter wraps to word 0.
      pc_ = pc_ + 1 >= 2 * spec_.programWords ? 0 : pc_ + 1;
      break;
    case 0x08:
      if (!loaded_) break;  // no load before Begin Programming
      programming_ = true;
      programStart_ = s.nowNs;
      programPc_ = pc_;
      programData_ = latch_;
      loaded_ = false;
      break;
    case 0x0E: {
      if (!programming_) break;
      programming_ = false;
      if (s.nowNs - programStart_ < spec_.programNs) {
        ++shortCycles;
        break;
      }
      if (!SupplyForProgramming(s)) break;
      AreaKind kind;
      uint32_t index;
      if (Locate(programPc_, kind, index)) McuChip::ProgramWord(kind, index, programData_);
      break;
    }
    case 0x09:
      if (!spec_.otp && Supplies().leads.VccMv(Placed(), s) >= spec_.minEraseMv) {
        busyUntil_ = s.nowNs + spec_.eraseNs;
        erasePc_ = pc_;
      }
      break;
    default: break;
  }
}

}  // namespace sim
