#include "sim/chips/PicBaseline.h"

namespace sim {

namespace {

std::vector<MemoryArea> AreasOf(const PicBaselineSpec &s) {
  std::vector<MemoryArea> a;
  a.push_back(MemoryArea(AreaKind::Code, "program", static_cast<uint32_t>(s.programWords), 12, 0xFFF)
                  .ReadLocked(LockRef{AreaKind::Config, 0, s.cpMask}, 0));
  a.emplace_back(AreaKind::Id, "user ID", 4, 12, 0xFFF);
  a.emplace_back(AreaKind::Calibration, "backup OSCCAL", 1, 12, 0xFFF);
  a.emplace_back(AreaKind::Config, "configuration word", 1, 12, 0xFFF);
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
  s.otp = true;
  s.backupOsccal = false;
  s.programNs = 100'000;
  s.programVddMinMv = 4750;
  s.programVddMaxMv = 5250;
  s.vihhMinMv = 12000;
  s.vihhMaxMv = 14000;
  return s;
}

PicBaseline::PicBaseline(PicBaselineSpec spec)
    : PicIcspChip(spec.name, spec.placement,
                  PicSupplies(spec.vddLead, spec.vssLead, spec.mclrLead, spec.vihhMinMv, spec.vihhMaxMv),
                  AreasOf(spec), {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}, spec.clockLead,
                  spec.dataLead),
      spec_(std::move(spec)) {
  // A new part: the factory calibration in the last word and its backup.
  Program()[static_cast<size_t>(spec_.programWords - 1)] = static_cast<uint32_t>(spec_.osccal);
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
  StopPort();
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
    if (PortLeadsHigh(s)) {
      refused_ = true;
      ++entryRefusals;
    } else {
      active_ = true;
      pc_ = -1;
      ResetPort();
      loaded_ = false;
    }
  }
  if (!mode) {
    if (active_) Stop();
    refused_ = false;
  }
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

void PicBaseline::Command(int command, const SocketState &s) {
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
      uint32_t w = McuChip::ReadWord(kind, index) & 0xFFF;
      if (kind == AreaKind::Config) w |= spec_.configOnes;
      word = static_cast<uint16_t>(w);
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
      if (spec_.programVddMaxMv) {
        const int vdd = Supplies().leads.VccMv(Placed(), s);
        if (vdd < spec_.programVddMinMv || vdd > spec_.programVddMaxMv) {
          ++supplyRefusals;
          break;
        }
      }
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
