#include "sim/chips/Pic18.h"

#include <cstdio>

#include "sim/chips/PicIcsp.h"
#include "sim/chips/PicMidrange.h"

namespace sim {

// Absolute maximum ratings of the family: Microchip "PIC18F2525/2620/4525/
// 4620" (DS39626E) and "PIC18F1230/1330" (DS39758D), Electrical
// Characteristics: VDD -0.3 to 7.5 V, MCLR 0 to 13.25 V, other pins to
// VDD + 0.3 V.  The PIC18FXX2 and PIC18F2420/2520 sheets are not at hand:
// their parts take the family's figures.
constexpr RatingsRow kPic18Ratings{7500, 7800, 13250};

namespace {

constexpr uint32_t kIdBase = 0x200000;
constexpr uint32_t kConfigBase = 0x300000;
constexpr uint32_t kDevId = 0x3FFFFE;
constexpr uint32_t kEraseControl = 0x3C0004;
constexpr uint32_t kPanelControl = 0x3C0006;
constexpr uint32_t kIdPanel = 0x10000;
// A fourth clock held this long is a hold, not a clock (EPROM pulses).
constexpr uint64_t kHoldNs = 1000;

// Special function registers (access bank).
enum : int {
  kTblptrU = 0xF8,
  kTblptrH = 0xF7,
  kTblptrL = 0xF6,
  kTablat = 0xF5,
  kEeadrh = 0xAA,
  kEeadr = 0xA9,
  kEedata = 0xA8,
  kEecon2 = 0xA7,
  kEecon1 = 0xA6,
};
// EECON1 bits.
enum : int { kRd = 0, kWr = 1, kWren = 2, kFree = 4, kCfgs = 6, kEepgd = 7 };

std::vector<MemoryArea> Pic18AreasOf(const Pic18Spec &s) {
  const bool flash = s.writes == Pic18Spec::Writes::FlashPanels;
  std::vector<MemoryArea> a = {
      MemoryArea(AreaKind::Code, "program memory", s.programBytes, 8, 0xFF, WriteRule::ClearBits),
      MemoryArea(AreaKind::Id, "ID locations", 8, 8, 0xFF, WriteRule::ClearBits),
      MemoryArea(AreaKind::Config, "configuration", 16, 8, 0xFF, flash ? WriteRule::Overwrite : WriteRule::ClearBits),
      MemoryArea(AreaKind::Signature, "device ID", 2, 8, 0x00, WriteRule::ReadOnly, false),
  };
  if (s.eepromBytes > 0)
    a.emplace_back(AreaKind::DataEeprom, "data EEPROM", static_cast<uint32_t>(s.eepromBytes), 8, 0xFF,
                   WriteRule::Overwrite);
  return a;
}

// PIC18FXX2 configuration bytes 0x300000-0x30000D (DS39576 Table 5-1):
// OSCSEN FOSC2:0, BORV1:0 BOREN PWRTEN, WDTPS2:0 WDTEN, CCP2MX, DEBUG LVP
// STVREN, CP3:0, CPD CPB, WRT3:0, WRTD WRTB WRTC, EBTR3:0, EBTRB.
constexpr std::array<uint8_t, 16> kFxx2Config = {0x00, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x85, 0x00,
                                                 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40, 0x00, 0x00};

}  // namespace

Pic18Spec Pic18Spec::F452() {
  Pic18Spec s;
  s.name = "PIC18F452";
  s.document = "DS39576";
  s.placement = Placement::Dip(40);
  s.mclrLead = 1, s.vddLead = 32, s.vssLead = 31, s.pgcLead = 39, s.pgdLead = 40;
  s.programBytes = 32768;
  s.eepromBytes = 256;
  s.deviceId = 0x0427;  // DEV10:3 0x04, DEV2:0 001, revision 7
  s.configBits = kFxx2Config;
  return s;
}

Pic18Spec Pic18Spec::F252() {
  Pic18Spec s = F452();
  s.name = "PIC18F252";
  s.placement = Placement::Dip(28);
  s.mclrLead = 1, s.vddLead = 20, s.vssLead = 19, s.pgcLead = 27, s.pgdLead = 28;
  s.deviceId = 0x0407;
  return s;
}

Pic18Spec Pic18Spec::F452Plcc44() { return Pic18Plcc44(F452()); }

Pic18Spec Pic18Plcc44(Pic18Spec s) {
  s.name += " (PLCC44)";
  s.placement = Pic16Plcc44Adapter();
  s.mclrLead = 2, s.vddLead = 12, s.vssLead = 13, s.pgcLead = 43, s.pgdLead = 44;
  return s;
}

Pic18Spec Pic18Spec::F4520() {
  Pic18Spec s = F452();
  s.name = "PIC18F4520";
  s.document = "DS39622";
  s.deviceId = 0x1087;  // DEV10:3 0x10, DEV2:0 100, revision 7
  s.bufferBytes = 32;
  s.panelBytes = 32768;
  s.panelModeRegister = false;
  s.erase = EraseCodes::F2xxx;
  s.bootBytes = 0x800;
  // IESO FCMEN FOSC3:0, BORV BOREN PWRTEN, WDTPS3:0 WDTEN, MCLRE LPT1OSC
  // PBADEN CCP2MX, DEBUG XINST LVP STVREN, then as the FXX2.
  s.configBits = {0x00, 0xCF, 0x1F, 0x1F, 0x00, 0x87, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40, 0x00, 0x00};
  return s;
}

Pic18Spec Pic18Spec::C452() {
  Pic18Spec s = F452();
  s.name = "PIC18C452";
  s.document = "DS39028";
  s.eepromBytes = 0;
  s.deviceId = -1;
  s.writes = Writes::EpromWords;
  s.erase = EraseCodes::None;
  s.panelModeRegister = false;
  s.protectedBlocks = 0;
  s.tableWriteStep = 1;
  s.programNs = 100'000;
  s.vihhMinMv = 12000, s.vihhMaxMv = 14000;
  s.programVddMinMv = 4750, s.programVddMaxMv = 5250;
  // CP1:CP0 (CONFIG1L, every pair), OSCSEN FOSC2:0, BORV BOREN PWRTEN,
  // WDTPS WDTEN, CCP2MX, STVREN.
  s.configBits = {0xFF, 0x27, 0x0F, 0x0F, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  return s;
}

const std::vector<Pic18Spec> &Pic18Siblings() {
  static const std::vector<Pic18Spec> parts = [] {
    const auto row = [](Pic18Spec s, const char *name, uint32_t bytes, int deviceId) {
      s.name = name;
      s.programBytes = bytes;
      s.deviceId = deviceId;
      if (bytes == 16384 && s.protectedBlocks > 0) {
        s.protectedBlocks = 2;
        for (int i : {8, 10, 12}) s.configBits[static_cast<size_t>(i)] = 0x03;  // CP, WRT, EBTR 1:0
      }
      return s;
    };
    Pic18Spec f258 = Pic18Spec::F252(), f458 = Pic18Spec::F452();
    for (Pic18Spec *s : {&f258, &f458}) s->configBits[5] = 0x00;  // no CCP2MX
    const Pic18Spec c252 = [] {
      Pic18Spec s = Pic18Spec::C452();
      const Pic18Spec dip28 = Pic18Spec::F252();
      s.placement = dip28.placement;
      s.mclrLead = dip28.mclrLead, s.vddLead = dip28.vddLead, s.vssLead = dip28.vssLead;
      s.pgcLead = dip28.pgcLead, s.pgdLead = dip28.pgdLead;
      return s;
    }();
    return std::vector<Pic18Spec>{
        row(Pic18Spec::F252(), "PIC18F242", 16384, 0x0480), row(Pic18Spec::F452(), "PIC18F442", 16384, 0x04A0),
        row(f258, "PIC18F248", 16384, 0x0800),              row(f258, "PIC18F258", 32768, 0x0840),
        row(f458, "PIC18F448", 16384, 0x0820),              row(f458, "PIC18F458", 32768, 0x0860),
        row(c252, "PIC18C242", 16384, -1),                  row(c252, "PIC18C252", 32768, -1),
        row(Pic18Spec::C452(), "PIC18C442", 16384, -1),
    };
  }();
  return parts;
}

Pic18::Pic18(Pic18Spec spec)
    : McuChip(spec.name, spec.placement,
              PicSupplies(spec.vddLead, spec.vssLead, spec.mclrLead, spec.vihhMinMv, spec.vihhMaxMv, kPic18Ratings),
              Pic18AreasOf(spec),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      spec_(std::move(spec)) {
  if (spec_.deviceId >= 0) {
    Cells(AreaKind::Signature)[0] = static_cast<uint32_t>(spec_.deviceId & 0xFF);
    Cells(AreaKind::Signature)[1] = static_cast<uint32_t>(spec_.deviceId >> 8 & 0xFF);
  }
}

std::vector<ChipArea> Pic18::AreaList() const {
  std::vector<ChipArea> view;
  for (const ChipArea &a : McuChip::AreaList()) {
    if (a.kind != AreaKind::Config) {
      view.push_back(a);
      continue;
    }
    for (uint32_t i = 0; i < a.words && i < spec_.configBits.size(); ++i) {
      if (!spec_.configBits[i]) continue;
      ChipArea byte = a;
      char name[40];
      std::snprintf(name, sizeof name, "configuration %06Xh", 0x300000u + i);
      byte.name = name;
      byte.words = 1;
      byte.existing = a.existing & spec_.configBits[i];
      view.push_back(byte);
    }
  }
  return view;
}

std::pair<size_t, uint32_t> Pic18::Viewed(size_t area, uint32_t word) const {
  const std::vector<ChipArea> base = McuChip::AreaList();
  size_t view = 0;
  for (size_t k = 0; k < base.size(); ++k) {
    if (base[k].kind != AreaKind::Config) {
      if (view++ == area) return {k, word};
      continue;
    }
    for (uint32_t i = 0; i < base[k].words && i < spec_.configBits.size(); ++i)
      if (spec_.configBits[i] && view++ == area) return {k, word == 0 ? i : ~0u};
  }
  return {base.size(), 0};
}

uint32_t Pic18::HeldWord(size_t area, uint32_t word) const {
  const auto [k, w] = Viewed(area, word);
  return McuChip::HeldWord(k, w);
}

void Pic18::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  const auto [k, w] = Viewed(area, word);
  McuChip::SetHeldWord(k, w, value);
}

uint8_t Pic18::ConfigByte(int i) const {
  if (i < 0 || i >= 16) return 0;
  return static_cast<uint8_t>(ReadWord(AreaKind::Config, static_cast<uint32_t>(i)) & spec_.configBits[i]);
}

void Pic18::OnPowerLoss() {
  if (active_) Stop();
  refused_ = false;
}

void Pic18::Start() {
  active_ = true;
  phase_ = Phase::Command;
  bits_ = 0;
  shift_ = 0;
  tblptr_ = 0;
  tablat_ = w_ = 0;
  eeadr_ = eeadrh_ = eedata_ = eecon1_ = 0;
  unlock_ = 0;
  gotoSecond_ = false;
  multiPanel_ = false;
  buffers_.clear();
  programPending_ = configPending_ = wordLatched_ = false;
  erasePending_ = 0;
  eraseUntil_ = eeUntil_ = 0;
}

void Pic18::Stop() {
  if (eraseUntil_ || eeUntil_) ++lostCycles;
  eraseUntil_ = eeUntil_ = 0;
  ReleaseLeads();
  active_ = false;
}

void Pic18::OnUpdate(const SocketState &s) {
  if (active_ && eraseUntil_ && s.nowNs >= eraseUntil_) FinishErase();
  if (active_ && eeUntil_ && s.nowNs >= eeUntil_) FinishEepromWrite();
  const bool mode = InProgramMode();
  if (mode && !active_ && !refused_) {
    if (LeadHigh(s, spec_.pgcLead) || LeadHigh(s, spec_.pgdLead)) {
      refused_ = true;
      ++entryRefusals;
    } else {
      Start();
    }
  }
  if (!mode) {
    if (active_) Stop();
    refused_ = false;
  }
  const bool clk = LeadHigh(s, spec_.pgcLead);
  if (active_) {
    if (clk && !clk_) Rising(s);
    if (!clk && clk_) Falling(s);
  }
  clk_ = clk;
}

void Pic18::Rising(const SocketState &s) {
  if (phase_ == Phase::Command && bits_ == 3) holdStart_ = s.nowNs;
  if (phase_ == Phase::ReadOut) DriveLead(spec_.pgdLead, (out_ >> bits_) & 1);
}

void Pic18::Falling(const SocketState &s) {
  const bool bit = LeadHigh(s, spec_.pgdLead);
  switch (phase_) {
    case Phase::Command:
      shift_ |= uint32_t{bit} << bits_;
      if (++bits_ < 4) return;
      command_ = static_cast<int>(shift_);
      bits_ = 0;
      shift_ = 0;
      FourthClock(s);
      if (command_ == 0x2 || (command_ >= 0x8 && command_ <= 0xB)) {
        if (Busy(s)) {
          ++ignoredCommands;
        } else if (command_ != 0x2) {
          if (command_ == 0xB) tblptr_ = (tblptr_ + 1) & 0x3FFFFF;
          tablat_ = TableRead(tblptr_);
          if (command_ == 0x9) tblptr_ = (tblptr_ + 1) & 0x3FFFFF;
          if (command_ == 0xA) tblptr_ = (tblptr_ - 1) & 0x3FFFFF;
        }
        out_ = tablat_;
        phase_ = Phase::ReadDummy;
      } else {
        phase_ = Phase::Operand;
      }
      return;
    case Phase::Operand:
      shift_ |= uint32_t{bit} << bits_;
      if (++bits_ < 16) return;
      phase_ = Phase::Command;
      bits_ = 0;
      if (Busy(s)) {
        ++ignoredCommands;
      } else if (erasePending_ && --erasePending_ == 0) {
        eraseUntil_ = s.nowNs + spec_.eraseNs;
      } else {
        Execute(command_, static_cast<int>(shift_), s);
      }
      shift_ = 0;
      return;
    case Phase::ReadDummy:
      if (++bits_ == 8) {
        phase_ = Phase::ReadOut;
        bits_ = 0;
      }
      return;
    case Phase::ReadOut:
      if (++bits_ == 8) {
        ReleaseLead(spec_.pgdLead);
        phase_ = Phase::Command;
        bits_ = 0;
      }
      return;
  }
}

// The fourth clock of a command: the end of a programming hold.
void Pic18::FourthClock(const SocketState &s) {
  const uint64_t held = s.nowNs - holdStart_;
  if (Flash()) {
    if (programPending_ || configPending_) {
      if (held >= spec_.programNs) {
        Commit();
      } else {
        ++shortCycles;
        buffers_.clear();
      }
      programPending_ = configPending_ = false;
    }
  } else if (wordLatched_ && held >= kHoldNs) {
    const bool vddOk = spec_.programVddMinMv == 0 || (s.vccMv >= spec_.programVddMinMv && s.vccMv <= spec_.programVddMaxMv);
    if (held < spec_.programNs) {
      ++shortCycles;
    } else if (!vddOk) {
      ++supplyRefusals;
    } else if (latchAddress_ >= kConfigBase && latchAddress_ < kConfigBase + 16) {
      const uint32_t i = (latchAddress_ - kConfigBase) & ~1u;
      ProgramWord(AreaKind::Config, i, latchWord_ & 0xFF);
      ProgramWord(AreaKind::Config, i + 1, latchWord_ >> 8);
    } else if (latchAddress_ >= kIdBase && latchAddress_ < kIdBase + 8) {
      const uint32_t i = (latchAddress_ - kIdBase) & ~1u;
      ProgramWord(AreaKind::Id, i, latchWord_ & 0xFF);
      ProgramWord(AreaKind::Id, i + 1, latchWord_ >> 8);
    } else {
      const uint32_t a = latchAddress_ & ~1u;
      ProgramWord(AreaKind::Code, a, latchWord_ & 0xFF);
      ProgramWord(AreaKind::Code, a + 1, latchWord_ >> 8);
    }
  }
}

void Pic18::Execute(int command, int operand, const SocketState &s) {
  switch (command) {
    case 0x0: Instruction(operand, s); return;
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF: TableWrite(command, operand); return;
    default: ++unknownCommands; return;
  }
}

uint8_t Pic18::Reg(int f) const {
  switch (f) {
    case kTblptrU: return static_cast<uint8_t>(tblptr_ >> 16 & 0x3F);
    case kTblptrH: return static_cast<uint8_t>(tblptr_ >> 8);
    case kTblptrL: return static_cast<uint8_t>(tblptr_);
    case kTablat: return tablat_;
    case kEeadr: return eeadr_;
    case kEeadrh: return eeadrh_;
    case kEedata: return eedata_;
    case kEecon2: return 0;
    case kEecon1: return static_cast<uint8_t>(eecon1_ | (eeUntil_ ? 1 << kWr : 0));
    default: return 0;
  }
}

void Pic18::SetReg(int f, uint8_t v, const SocketState &s) {
  switch (f) {
    case kTblptrU: tblptr_ = (tblptr_ & 0xFFFF) | uint32_t{v & 0x3Fu} << 16; return;
    case kTblptrH: tblptr_ = (tblptr_ & 0x3F00FF) | uint32_t{v} << 8; return;
    case kTblptrL: tblptr_ = (tblptr_ & 0x3FFF00) | v; return;
    case kTablat: tablat_ = v; return;
    case kEeadr: eeadr_ = v; return;
    case kEeadrh: eeadrh_ = v; return;
    case kEedata: eedata_ = v; return;
    case kEecon2: unlock_ = v == 0x55 ? 1 : (v == 0xAA && unlock_ == 1 ? 2 : 0); return;
    case kEecon1:
      for (int b : {kRd, kWr})
        if ((v >> b) & 1) SetEecon1Bit(b, true, s);
      eecon1_ = static_cast<uint8_t>(v & ~((1 << kRd) | (1 << kWr)));
      return;
    default: return;
  }
}

void Pic18::SetEecon1Bit(int bit, bool on, const SocketState &s) {
  const bool data = !((eecon1_ >> kEepgd) & 1) && !((eecon1_ >> kCfgs) & 1);
  const uint32_t size = static_cast<uint32_t>(spec_.eepromBytes);
  const uint32_t address = size ? (uint32_t{eeadr_} | uint32_t{eeadrh_} << 8) % size : 0;
  if (bit == kRd) {
    if (on && data && size) {
      const bool cpd = !((ConfigByte(9) >> 7) & 1) && spec_.protectedBlocks;
      eedata_ = cpd ? 0 : static_cast<uint8_t>(ReadWord(AreaKind::DataEeprom, address));
    }
    return;
  }
  if (bit == kWr) {
    if (!on) return;
    if (!data || !size || !((eecon1_ >> kWren) & 1) || unlock_ != 2 || eeUntil_) {
      ++eepromRefusals;
      return;
    }
    eeAddress_ = address;
    eeValue_ = eedata_;
    eeUntil_ = s.nowNs + spec_.eepromWriteNs;
    return;
  }
  if (on) eecon1_ = static_cast<uint8_t>(eecon1_ | 1 << bit);
  else eecon1_ = static_cast<uint8_t>(eecon1_ & ~(1 << bit));
}

void Pic18::Instruction(int op, const SocketState &s) {
  if (gotoSecond_) {  // the second word of GOTO: taken, nothing to do here
    gotoSecond_ = false;
    if ((op & 0xF000) != 0xF000) ++unknownInstructions;
    return;
  }
  const int f = op & 0xFF;
  const bool access = !(op & 0x100) && f >= 0x80;  // access bank SFRs (a = 0)
  const bool movlw = (op & 0xFF00) == 0x0E00;
  // Only MOVLW and MOVWF EECON2 keep the 0x55/0xAA sequence for the BSF
  // EECON1,WR that follows it.
  const int saved = unlock_;
  unlock_ = 0;
  if (op == 0x0000) return;  // NOP
  if (movlw) {
    w_ = static_cast<uint8_t>(f);
    unlock_ = saved;
  } else if ((op & 0xFF00) == 0x6E00) {  // MOVWF f, 0
    if (f == kEecon2) unlock_ = saved;
    if (access) SetReg(f, w_, s);
  } else if ((op & 0xFC00) == 0x5000) {  // MOVF f, d, a
    const uint8_t v = access ? Reg(f) : 0;
    if (!(op & 0x200)) w_ = v;
  } else if ((op & 0xFC00) == 0x2800) {  // INCF f, d, a
    const uint8_t v = static_cast<uint8_t>((access ? Reg(f) : 0) + 1);
    if (op & 0x200) {
      if (access) SetReg(f, v, s);
    } else {
      w_ = v;
    }
  } else if ((op & 0xF000) == 0x8000 || (op & 0xF000) == 0x9000) {  // BSF / BCF f, b, a
    const int bit = (op >> 9) & 7;
    const bool on = (op & 0xF000) == 0x8000;
    if (!access) return;
    if (f == kEecon1) {
      unlock_ = saved;
      SetEecon1Bit(bit, on, s);
      unlock_ = 0;
    } else {
      const uint8_t v = Reg(f);
      SetReg(f, static_cast<uint8_t>(on ? v | 1 << bit : v & ~(1 << bit)), s);
    }
  } else if ((op & 0xFF00) == 0xEF00) {  // GOTO, first word
    gotoSecond_ = true;
  } else {
    ++unknownInstructions;
  }
}

bool Pic18::CodeProtected(uint32_t a) const {
  if (!spec_.protectedBlocks) return false;
  if (a < spec_.bootBytes) return !((ConfigByte(9) >> 6) & 1);
  const uint32_t block = a / spec_.blockBytes;
  if (block >= static_cast<uint32_t>(spec_.protectedBlocks)) return false;
  return !((ConfigByte(8) >> block) & 1);
}

uint8_t Pic18::TableRead(uint32_t a) const {
  if (a < spec_.programBytes) return CodeProtected(a) ? 0 : static_cast<uint8_t>(ReadWord(AreaKind::Code, a));
  if (a >= kIdBase && a < kIdBase + 8) return static_cast<uint8_t>(ReadWord(AreaKind::Id, a - kIdBase));
  if (a >= kConfigBase && a < kConfigBase + 16) return ConfigByte(static_cast<int>(a - kConfigBase));
  if (a == kDevId || a == kDevId + 1) return static_cast<uint8_t>(ReadWord(AreaKind::Signature, a - kDevId));
  return 0;
}

void Pic18::TableWrite(int command, int operand) {
  const uint32_t a = tblptr_;
  const uint8_t lo = static_cast<uint8_t>(operand), hi = static_cast<uint8_t>(operand >> 8);
  const uint8_t byte = (a & 1) ? hi : lo;
  if (a == kEraseControl || a == kEraseControl + 1) {
    if (spec_.erase != Pic18Spec::EraseCodes::None) {
      eraseCode_ = (a & 1) ? (eraseCode_ & 0xFF) | byte << 8 : (eraseCode_ & 0xFF00) | byte;
      if (!(a & 1)) erasePending_ = 2;
    }
  } else if (a == kPanelControl) {
    if (spec_.panelModeRegister) multiPanel_ = (byte & 0x40) != 0;
  } else if (!Flash()) {
    wordLatched_ = true;
    latchAddress_ = a;
    latchWord_ = static_cast<uint16_t>(operand);
  } else if (a >= kConfigBase && a < kConfigBase + 16) {
    if (command == 0xF) {
      configPending_ = true;
      pendingAddress_ = a;
      configValue_ = byte;
    }
  } else if (a < spec_.programBytes || (a >= kIdBase && a < kIdBase + 8)) {
    const bool id = a >= kIdBase;
    const uint32_t offset = id ? a - kIdBase : a;
    const uint32_t panel = id ? kIdPanel : offset / spec_.panelBytes;
    const uint32_t size = id ? 8u : static_cast<uint32_t>(spec_.bufferBytes);
    Buffer &b = buffers_[panel];
    if (b.data.size() != size) b.data.assign(size, 0xFF);
    b.base = (offset & ~(size - 1)) | (id ? kIdBase : 0);
    const uint32_t at = offset & (size - 1) & ~1u;
    b.data[at] = lo;
    b.data[at + 1] = hi;
    b.loaded = true;
    if (command == 0xF) {
      programPending_ = true;
      pendingAddress_ = a;
    }
  }
  if (command == 0xD) tblptr_ = (tblptr_ + static_cast<uint32_t>(spec_.tableWriteStep)) & 0x3FFFFF;
  if (command == 0xE) tblptr_ = (tblptr_ - static_cast<uint32_t>(spec_.tableWriteStep)) & 0x3FFFFF;
}

void Pic18::Commit() {
  if (configPending_) {
    ProgramWord(AreaKind::Config, pendingAddress_ - kConfigBase, configValue_);
    return;
  }
  const bool id = pendingAddress_ >= kIdBase;
  const uint32_t selected = id ? kIdPanel : pendingAddress_ / spec_.panelBytes;
  for (auto &[panel, b] : buffers_) {
    if (!b.loaded) continue;
    if (panel != selected && (id || panel == kIdPanel || !multiPanel_)) continue;
    for (uint32_t i = 0; i < b.data.size(); ++i) {
      if (panel == kIdPanel) ProgramWord(AreaKind::Id, b.base - kIdBase + i, b.data[i]);
      else ProgramWord(AreaKind::Code, b.base + i, b.data[i]);
    }
    b.data.assign(b.data.size(), 0xFF);
    b.loaded = false;
  }
}

void Pic18::FinishErase() {
  eraseUntil_ = 0;
  auto eraseCode = [&](uint32_t from, uint32_t to) {
    auto &code = Cells(AreaKind::Code);
    for (uint32_t a = from; a < to && a < code.size(); ++a) code[a] = 0xFF;
  };
  auto erase = [&](AreaKind k) {
    if (Area(k)) EraseArea(k);
  };
  if (spec_.erase == Pic18Spec::EraseCodes::Fxx2) {
    const int code = eraseCode_ & 0xFF;
    if (code == 0x80) {
      ChipErase();
    } else if (code == 0x81) {
      erase(AreaKind::DataEeprom);
    } else if (code == 0x83) {
      eraseCode(0, spec_.bootBytes);
    } else if (code >= 0x88 && code <= 0x8B) {
      const uint32_t panel = static_cast<uint32_t>(code - 0x88);
      eraseCode(panel * 0x2000, (panel + 1) * 0x2000);
    }
  } else if (spec_.erase == Pic18Spec::EraseCodes::F2xxx) {
    switch (eraseCode_) {
      case 0x3F8F: ChipErase(); break;
      case 0x0084: erase(AreaKind::DataEeprom); break;
      case 0x0081: eraseCode(0, spec_.bootBytes); break;
      case 0x0082: erase(AreaKind::Config); break;
      case 0x0180: eraseCode(spec_.bootBytes, 0x2000); break;
      case 0x0280: eraseCode(0x2000, 0x4000); break;
      case 0x0480: eraseCode(0x4000, 0x6000); break;
      case 0x0880: eraseCode(0x6000, 0x8000); break;
      default: break;
    }
  }
  eraseCode_ = 0;
}

void Pic18::FinishEepromWrite() {
  eeUntil_ = 0;
  ProgramWord(AreaKind::DataEeprom, eeAddress_, eeValue_);
}

}  // namespace sim
