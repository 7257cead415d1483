#include "sim/chips/PicMidrange.h"

namespace sim {

namespace {
enum Cycle { kNone, kEraseProgram, kProgramOnly, kBulkProgram, kBulkData, kBulkAll, kChipErase, kChipEraseIds };
}  // namespace

std::vector<int> DipPosition(int leads, int first) {
  std::vector<int> s(static_cast<size_t>(leads) + 1, 0);
  for (int n = 1; n <= leads; ++n) s[n] = n <= leads / 2 ? first + n - 1 : 41 - (first + leads - n);
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F84A() {
  PicMidrangeSpec s;
  s.name = "PIC16F84A";
  s.document = "DS41046";
  s.sockets = DipPosition(18, 12);
  s.mclrLead = 4;
  s.vssLead = 5;
  s.vddLead = 14;
  s.pgcLead = 12;
  s.pgdLead = 13;
  s.programWords = 1024;
  s.eepromBytes = 64;
  s.deviceId = 0x0562;
  s.erase = EraseStyle::BulkCommands;
  s.protection = Protection::F84A;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F84() {
  PicMidrangeSpec s = F84A();
  s.name = "PIC16F84";
  s.document = "DS30262";
  s.deviceId = -1;
  s.erase = EraseStyle::SetupSequence;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F877A() {
  PicMidrangeSpec s;
  s.name = "PIC16F877A";
  s.document = "DS39589";
  s.sockets = DipPosition(40, 1);
  s.mclrLead = 1;
  s.vddLead = 32;
  s.vssLead = 31;
  s.pgcLead = 39;
  s.pgdLead = 40;
  s.programWords = 8192;
  s.eepromBytes = 256;
  s.deviceId = 0x0E23;
  s.erase = EraseStyle::ChipErase;
  s.externalProgramOnly = true;
  s.rowWords = 8;
  s.programOnlyNs = 1'000'000;
  s.eraseProgramNs = 8'000'000;
  s.eraseNs = 8'000'000;
  s.vihhMinMv = 12500;
  s.vihhMaxMv = 13500;
  s.protection = Protection::F87xA;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F876A() {
  PicMidrangeSpec s = F877A();
  s.name = "PIC16F876A";
  s.sockets = DipPosition(28, 7);
  s.mclrLead = 1;
  s.vssLead = 19;
  s.vddLead = 20;
  s.pgcLead = 27;
  s.pgdLead = 28;
  s.deviceId = 0x0E03;
  return s;
}

PicMidrange::PicMidrange(PicMidrangeSpec spec)
    : program(static_cast<size_t>(spec.programWords), 0x3FFF),
      eeprom(static_cast<size_t>(spec.eepromBytes), 0xFF),
      spec_(std::move(spec)),
      rowLatch_(static_cast<size_t>(spec_.rowWords), 0x3FFF) {
  config.fill(0x3FFF);
  config[6] = spec_.deviceId < 0 ? 0x3FFF : static_cast<uint16_t>(spec_.deviceId);
}

PinMask PicMidrange::OccupiedPins() const {
  PinMask m = 0;
  for (size_t n = 1; n < spec_.sockets.size(); ++n) m |= Bit(spec_.sockets[n]);
  return m;
}

std::vector<uint8_t> PicMidrange::Contents() const {
  std::vector<uint8_t> b(program.size() * 2);
  for (size_t w = 0; w < program.size(); ++w) {
    b[2 * w] = program[w] & 0xFF;
    b[2 * w + 1] = program[w] >> 8;
  }
  return b;
}

void PicMidrange::SetContents(const std::vector<uint8_t> &bytes) {
  for (size_t w = 0; w < program.size(); ++w)
    program[w] = 2 * w + 1 < bytes.size() ? ((bytes[2 * w] | bytes[2 * w + 1] << 8) & 0x3FFF) : 0x3FFF;
}

bool PicMidrange::In(const SocketState &s, int lead) const {
  const int v = s.Voltage(spec_.sockets[lead]);
  return v >= 0 && v * 2 >= supply_;
}

bool PicMidrange::ProgramProtected() const {
  const uint16_t c = config[7];
  if (spec_.protection == PicMidrangeSpec::Protection::F87xA) return !(c & 0x2000);
  return (c & 0x3FF0) != 0x3FF0;
}

bool PicMidrange::DataProtected() const {
  return spec_.protection == PicMidrangeSpec::Protection::F87xA && !(config[7] & 0x0100);
}

void PicMidrange::Update(const SocketState &s) {
  const int vss = s.Voltage(spec_.sockets[spec_.vssLead]);
  const int vdd = s.Voltage(spec_.sockets[spec_.vddLead]);
  supply_ = vss == 0 && vdd > 0 ? vdd : 0;
  const int mclr = s.Voltage(spec_.sockets[spec_.mclrLead]);
  const bool hv = mclr >= spec_.vihhMinMv;
  const bool on = supply_ >= spec_.minVddMv && supply_ <= spec_.maxVddMv;
  // A cycle whose time has passed is done before anything else changes.
  if (powered_ && mode_ == Mode::Program && busyUntil_ && s.nowNs >= busyUntil_) FinishCycle();

  if (!on) {
    if (powered_) {
      LeaveProgramMode();
      mode_ = Mode::Off;
    }
    powered_ = false;
    mclrHigh_ = hv;
    pgc_ = false;
    return;
  }
  if (!powered_) {
    powered_ = true;
    mode_ = Mode::Run;
    if (hv) ++entryRefusals;  // VPP before VDD: these parts want VDD first
  } else if (!mclrHigh_ && hv) {
    if (mode_ == Mode::Run && !In(s, spec_.pgcLead) && !In(s, spec_.pgdLead)) EnterProgramMode();
    else ++entryRefusals;
  } else if (mclrHigh_ && !hv && mode_ == Mode::Program) {
    LeaveProgramMode();
    mode_ = Mode::Run;
  }
  mclrHigh_ = hv;
  if (mode_ != Mode::Program) {
    pgc_ = In(s, spec_.pgcLead);
    return;
  }
  const bool pgc = In(s, spec_.pgcLead);
  if (pgc && !pgc_) Rising();
  if (!pgc && pgc_) Falling(s);
  pgc_ = pgc;
}

void PicMidrange::EnterProgramMode() {
  mode_ = Mode::Program;
  pc_ = 0;
  phase_ = Phase::Command;
  bits_ = 0;
  shift_ = 0;
  loaded_ = Target::None;
  setup1_ = setupArmed_ = false;
  bulkPending_ = 0;
  std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
}

void PicMidrange::LeaveProgramMode() {
  if (busyUntil_) ++lostCycles;  // the cycle in progress is lost
  busyUntil_ = 0;
  cycleKind_ = kNone;
  if (externalActive_) ++lostCycles;
  externalActive_ = false;
  driving_ = false;
  phase_ = Phase::Command;
}

void PicMidrange::Rising() {
  if (phase_ != Phase::Read) return;
  ++rising_;
  if (rising_ >= 2 && rising_ <= 15) {
    driving_ = true;
    outHigh_ = (outWord_ >> (rising_ - 2)) & 1;
  } else if (rising_ >= 16) {
    driving_ = false;
  }
}

void PicMidrange::Falling(const SocketState &s) {
  const bool bit = In(s, spec_.pgdLead);
  switch (phase_) {
    case Phase::Command:
      shift_ |= uint32_t{bit} << bits_;
      if (++bits_ == 6) {
        const int c = static_cast<int>(shift_);
        bits_ = 0;
        shift_ = 0;
        Decode(c, s);
      }
      return;
    case Phase::Load:
      shift_ |= uint32_t{bit} << bits_;
      if (++bits_ == 16) {
        const int data = static_cast<int>((shift_ >> 1) & 0x3FFF);
        phase_ = Phase::Command;
        bits_ = 0;
        shift_ = 0;
        if (Busy(s)) ++ignoredCommands;
        else Load(command_, data);
      }
      return;
    case Phase::Read:
      if (rising_ >= 16) {
        phase_ = Phase::Command;
        driving_ = false;
      }
      return;
  }
}

void PicMidrange::Load(int command, int data) {
  switch (command) {
    case 0x00:
      pc_ = 0x2000;
      latch_ = static_cast<uint16_t>(data);
      loaded_ = Target::Program;
      break;
    case 0x02:
      latch_ = static_cast<uint16_t>(data);
      rowLatch_[pc_ % rowLatch_.size()] = latch_;
      loaded_ = Target::Program;
      break;
    case 0x03:
      latch_ = static_cast<uint16_t>(data & 0xFF);
      loaded_ = Target::Data;
      break;
    default: break;
  }
}

uint16_t PicMidrange::ReadWord(int command) const {
  if (command == 0x05) {
    if (eeprom.empty()) return 0x3FFF;
    return DataProtected() ? 0 : eeprom[pc_ % eeprom.size()];
  }
  if (pc_ >= 0x2000) return (pc_ - 0x2000) < 8 ? config[pc_ - 0x2000] : 0x3FFF;
  return ProgramProtected() ? 0 : program[pc_ % program.size()];
}

void PicMidrange::Decode(int command, const SocketState &s) {
  if (command == 0x00 || command == 0x02 || command == 0x03) {
    command_ = command;
    phase_ = Phase::Load;
    return;
  }
  if (command == 0x04 || command == 0x05) {
    phase_ = Phase::Read;
    rising_ = 0;
    const bool busy = Busy(s);
    if (busy) ++ignoredCommands;
    // A busy chip, or a read of data memory on a part without one, leaves
    // PGD alone: the line reads as pulled up.
    outWord_ = busy ? 0x3FFF : ReadWord(command);
    if (busy || (command == 0x05 && eeprom.empty())) rising_ = 100;
    return;
  }
  if (Busy(s)) {
    ++ignoredCommands;
    return;
  }
  const bool setup = spec_.erase == PicMidrangeSpec::EraseStyle::SetupSequence;
  switch (command) {
    case 0x06:
      pc_ = (pc_ + 1) & 0x3FFF;
      break;
    case 0x01:
      if (setup) setup1_ = true;
      break;
    case 0x07:
      if (setup) setupArmed_ = setup1_;
      setup1_ = false;
      break;
    case 0x09:
    case 0x0B:
      if (spec_.erase == PicMidrangeSpec::EraseStyle::BulkCommands) bulkPending_ = command;
      break;
    case 0x08:
      if (setupArmed_ || bulkPending_) {
        int kind = kNone;
        if (supply_ < spec_.minEraseMv) {
          // A bulk erase below its supply range does nothing.
        } else if (setupArmed_) {
          kind = pc_ == 0x2007 ? kBulkAll : (loaded_ == Target::Data ? kBulkData : kBulkProgram);
        } else {
          kind = bulkPending_ == 0x0B ? kBulkData : (pc_ >= 0x2000 ? kBulkAll : kBulkProgram);
        }
        setupArmed_ = false;
        bulkPending_ = 0;
        if (kind != kNone) StartCycle(s, spec_.eraseNs, kind);
        break;
      }
      if (loaded_ == Target::None) break;  // no load before the programming command
      StartCycle(s, spec_.eraseProgramNs, kEraseProgram);
      break;
    case 0x18:
      if (loaded_ == Target::None) break;
      if (spec_.externalProgramOnly) {
        externalActive_ = true;
        externalStart_ = s.nowNs;
        cyclePc_ = pc_;
        cycleData_ = latch_;
        cycleTarget_ = loaded_;
        loaded_ = Target::None;
      } else {
        StartCycle(s, spec_.programOnlyNs, kProgramOnly);
      }
      break;
    case 0x17:
      if (spec_.externalProgramOnly && externalActive_) {
        externalActive_ = false;
        if (s.nowNs - externalStart_ < spec_.programOnlyNs) {
          ++shortCycles;
          std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
        } else {
          ProgramOnly(cyclePc_);
        }
      }
      break;
    case 0x1F:
      if (spec_.erase == PicMidrangeSpec::EraseStyle::ChipErase && supply_ >= spec_.minEraseMv)
        StartCycle(s, spec_.eraseNs, pc_ >= 0x2000 ? kChipEraseIds : kChipErase);
      break;
    default: break;
  }
}

void PicMidrange::StartCycle(const SocketState &s, uint64_t ns, int kind) {
  cycleKind_ = kind;
  cyclePc_ = pc_;
  cycleData_ = latch_;
  cycleTarget_ = loaded_;
  busyUntil_ = s.nowNs + ns;
  loaded_ = Target::None;
}

void PicMidrange::ProgramOnly(uint32_t pc) {
  if (cycleTarget_ == Target::Data) {
    if (!eeprom.empty()) eeprom[pc % eeprom.size()] = cycleData_ & 0xFF;
  } else if (pc >= 0x2000) {
    const uint32_t i = pc - 0x2000;
    if (i < 8 && i != 6) config[i] &= cycleData_;
  } else {
    const uint32_t row = rowLatch_.size();
    const uint32_t base = (pc % program.size()) / row * row;
    if (row == 1) rowLatch_[0] = cycleData_;
    for (uint32_t k = 0; k < row; ++k) program[base + k] &= rowLatch_[k];
  }
  std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
}

void PicMidrange::BulkErase(bool programArea, bool dataArea, bool configArea, bool ids) {
  if (programArea) std::fill(program.begin(), program.end(), 0x3FFF);
  if (dataArea) std::fill(eeprom.begin(), eeprom.end(), 0xFF);
  if (configArea) config[7] = 0x3FFF;
  if (ids)
    for (int i = 0; i < 4; ++i) config[i] = 0x3FFF;
}

void PicMidrange::FinishCycle() {
  const int kind = cycleKind_;
  busyUntil_ = 0;
  cycleKind_ = kNone;
  switch (kind) {
    case kEraseProgram:
      if (cycleTarget_ == Target::Data) {
        if (!eeprom.empty()) eeprom[cyclePc_ % eeprom.size()] = cycleData_ & 0xFF;
      } else if (cyclePc_ >= 0x2000) {
        const uint32_t i = cyclePc_ - 0x2000;
        if (i < 8 && i != 6) config[i] = cycleData_;
      } else {
        program[cyclePc_ % program.size()] = cycleData_;
      }
      std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
      break;
    case kProgramOnly: ProgramOnly(cyclePc_); break;
    case kBulkProgram: BulkErase(true, false, false, false); break;
    case kBulkData: BulkErase(false, true, false, false); break;
    case kBulkAll:
      // DS30262 with the address at the configuration word: everything;
      // DS41046 bulk program erase from the configuration space: program,
      // configuration word and IDs.
      BulkErase(true, spec_.erase == PicMidrangeSpec::EraseStyle::SetupSequence, true, true);
      break;
    case kChipErase: BulkErase(true, true, true, false); break;
    case kChipEraseIds: BulkErase(true, true, true, true); break;
    default: break;
  }
}

}  // namespace sim
