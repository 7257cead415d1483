#include "sim/chips/PicMidrange.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

enum Cycle { kNone, kEraseProgram, kProgramOnly, kBulkProgram, kBulkData, kBulkAll, kChipErase, kChipEraseIds };

std::vector<MemoryArea> PicMidrangeAreasOf(const PicMidrangeSpec &s) {
  const LockRef program{AreaKind::Config, 0, s.programLockMask};
  const LockRef data{AreaKind::Config, 0, s.dataLockMask};
  std::vector<MemoryArea> a;
  a.push_back(MemoryArea(AreaKind::Code, "program", static_cast<uint32_t>(s.programWords), 14, 0x3FFF,
                         WriteRule::Overwrite)
                  .ReadLocked(program, 0));
  if (s.eepromBytes > 0)
    a.push_back(MemoryArea(AreaKind::DataEeprom, "data EEPROM", static_cast<uint32_t>(s.eepromBytes), 8, 0xFF,
                           WriteRule::Overwrite)
                    .ReadLocked(data, 0));
  a.emplace_back(AreaKind::Id, "user ID", 4, 14, 0x3FFF, WriteRule::Overwrite, false);
  // The bits the first word implements (the view shows a second word apart:
  // PicMidrange::AreaList).
  a.push_back(MemoryArea(AreaKind::Config, "configuration word", s.secondConfig ? 2 : 1, 14, 0x3FFF,
                         WriteRule::Overwrite)
                  .Existing(s.configMask & ~s.configOnes & 0x3FFF));
  a.emplace_back(AreaKind::Signature, "device ID", 1, 14,
                 s.deviceId < 0 ? 0x3FFFu : static_cast<uint32_t>(s.deviceId), WriteRule::ReadOnly, false);
  if (s.calibrationWord >= 0)
    a.emplace_back(AreaKind::Calibration, "calibration word", 1, 14, static_cast<uint32_t>(s.calibrationWord),
                   WriteRule::ReadOnly, false);
  return a;
}

}  // namespace

PicMidrangeSpec PicMidrangeSpec::F84A() {
  PicMidrangeSpec s;
  s.name = "PIC16F84A";
  s.document = "DS41046";
  s.placement = Placement::Dip(18);
  s.mclrLead = 4;
  s.vssLead = 5;
  s.vddLead = 14;
  s.pgcLead = 12;
  s.pgdLead = 13;
  s.programWords = 1024;
  s.eepromBytes = 64;
  s.deviceId = 0x0562;
  s.erase = EraseStyle::BulkCommands;
  s.programLockMask = 0x3FF0;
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
  s.placement = Placement::Dip(40);
  s.mclrLead = 1;
  s.vddLead = 32;
  s.vssLead = 31;
  s.pgcLead = 39;
  s.pgdLead = 40;
  s.programWords = 8192;
  s.eepromBytes = 256;
  s.deviceId = 0x0E23;
  s.erase = EraseStyle::ChipAndBulkCommands;
  s.bulkSelfTimed = true;
  s.externalProgramOnly = true;
  s.rowWords = 8;
  s.programOnlyNs = 1'000'000;
  s.eraseProgramNs = 8'000'000;
  s.eraseNs = 8'000'000;
  s.vihhMinMv = 12500;
  s.vihhMaxMv = 13500;
  s.programLockMask = 0x2000;
  s.dataLockMask = 0x0100;
  // DS39582 configuration word: CP 13, DEBUG 11, WRT1:0 10-9, CPD 8, LVP 7,
  // BOREN 6, PWRTEN 3, WDTEN 2, FOSC1:0 1-0; bits 12 and 5-4 are not
  // implemented and read 1.
  s.configMask = 0x2FCF;
  s.configOnes = 0x1030;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F628A() {
  PicMidrangeSpec s = F84A();
  s.name = "PIC16F628A";
  s.document = "DS41196";
  s.programWords = 2048;
  s.eepromBytes = 128;
  s.deviceId = 0x1066;
  s.erase = EraseStyle::BulkCommands;
  s.bulkSelfTimed = true;
  s.vppFirstEntry = true;
  s.eraseProgramNs = 4'000'000;
  s.eraseProgramDataNs = 6'000'000;
  s.eraseNs = 6'000'000;
  s.vihhMinMv = 10000;
  s.vihhMaxMv = 13500;
  s.programLockMask = 0x2000;
  s.dataLockMask = 0x0100;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F629() {
  PicMidrangeSpec s;
  s.name = "PIC12F629";
  s.document = "DS41191";
  s.placement = Placement::Dip(8);
  s.vddLead = 1;
  s.mclrLead = 4;
  s.pgcLead = 6;
  s.pgdLead = 7;
  s.vssLead = 8;
  s.programWords = 1024;
  s.eepromBytes = 128;
  s.deviceId = 0x0F80;
  s.erase = EraseStyle::BulkCommands;
  s.bulkSelfTimed = true;
  s.vppFirstEntry = true;
  s.beginProgramErases = false;
  s.eraseProgramNs = 2'500'000;
  s.eraseProgramDataNs = 6'000'000;
  s.eraseNs = 8'000'000;
  s.vihhMinMv = 9000;
  s.vihhMaxMv = 13500;
  s.programLockMask = 0x0080;
  s.dataLockMask = 0x0100;
  s.configMask = 0x31FF;
  s.foscHighBit = 2;
  s.highBitsIgnored = true;
  s.factoryCalibration = 0x3480;
  s.factoryBandGap = 0b10;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F675() {
  PicMidrangeSpec s = F629();
  s.name = "PIC12F675";
  s.deviceId = 0x0FC0;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F630() {
  PicMidrangeSpec s = F629();
  s.name = "PIC16F630";
  // The DIP14 turned over socket rows 8-14: lead 1 (VDD) on socket pin 27.
  s.placement = Placement::Dip(14, 8, true);
  s.vddLead = 1;
  s.mclrLead = 4;
  s.pgcLead = 12;
  s.pgdLead = 13;
  s.vssLead = 14;
  s.deviceId = 0x10C0;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F676() {
  PicMidrangeSpec s = F630();
  s.name = "PIC16F676";
  s.deviceId = 0x10E0;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F77() {
  PicMidrangeSpec s;
  s.name = "PIC16F77";
  s.document = "DS30324";
  s.placement = Placement::Dip(40);
  s.mclrLead = 1;
  s.vddLead = 32;
  s.vssLead = 31;
  s.pgcLead = 39;
  s.pgdLead = 40;
  s.programWords = 8192;
  s.eepromBytes = 0;
  s.deviceId = 0x0660;
  s.erase = EraseStyle::BulkCommands;
  s.bulkSelfTimed = true;
  s.bulkTakesConfig = true;
  s.externalProgramOnly = true;
  s.externalBegin = 0x08;
  s.externalEnd = 0x0E;
  s.beginProgramErases = false;
  s.programOnlyNs = 1'000'000;
  s.eraseNs = 30'000'000;
  s.vihhMinMv = 12000;
  s.vihhMaxMv = 13500;
  // Microchip "PIC16F7X" (DS30325B, 15.0 Electrical Characteristics): VDD
  // -0.3 to 6.5 V, MCLR 0 to 13.5 V, other pins to VDD + 0.3 V.
  s.ratings = {6500, 6800, 13500};
  s.programLockMask = 0x0010;
  s.configOnes = 0x3FA0;
  s.highBitsIgnored = true;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F76() {
  PicMidrangeSpec s = F77();
  s.name = "PIC16F76";
  s.placement = Placement::Dip(28);
  s.mclrLead = 1;
  s.vssLead = 19;
  s.vddLead = 20;
  s.pgcLead = 27;
  s.pgdLead = 28;
  s.deviceId = 0x0640;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F73() {
  PicMidrangeSpec s = F76();
  s.name = "PIC16F73";
  s.programWords = 4096;
  s.deviceId = 0x0600;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F877() {
  PicMidrangeSpec s = F877A();
  s.name = "PIC16F877";
  s.document = "DS39025";
  s.deviceId = 0x09A0;
  s.erase = EraseStyle::SetupSequence;
  s.bulkSelfTimed = false;
  s.externalProgramOnly = false;
  s.rowWords = 1;
  s.configMask = 0x3FFF;
  s.programOnlyNs = 4'000'000;
  s.eraseProgramNs = 8'000'000;
  s.eraseProgramDataNs = 8'000'000;
  s.eraseNs = 8'000'000;
  s.vihhMinMv = 12000;
  s.vihhMaxMv = 14000;
  s.programLockMask = 0x3030;
  s.dataLockMask = 0x0100;
  s.configOnes = 0x0400;
  s.highBitsIgnored = true;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F876() {
  PicMidrangeSpec s = F877();
  s.name = "PIC16F876";
  s.placement = Placement::Dip(28);
  s.vssLead = 19;
  s.vddLead = 20;
  s.pgcLead = 27;
  s.pgdLead = 28;
  s.deviceId = 0x09E0;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F628() {
  PicMidrangeSpec s = F84A();
  s.name = "PIC16F628";
  s.document = "DS30034";
  s.programWords = 2048;
  s.eepromBytes = 128;
  s.deviceId = 0x07C0;
  s.erase = EraseStyle::SetupSequence;
  s.programOnlyNs = 4'000'000;
  s.vihhMinMv = 9000;
  s.vihhMaxMv = 13500;
  s.programLockMask = 0x3C00;
  s.dataLockMask = 0x0100;
  s.highBitsIgnored = true;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F72() {
  PicMidrangeSpec s = F76();
  s.name = "PIC16F72";
  s.programWords = 2048;
  s.deviceId = 0x00A0;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F74() {
  PicMidrangeSpec s = F77();
  s.name = "PIC16F74";
  s.programWords = 4096;
  s.deviceId = 0x0620;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F683() {
  PicMidrangeSpec s = F629();
  s.name = "PIC12F683";
  s.document = "DS41204";
  s.programWords = 2048;
  s.eepromBytes = 256;
  s.deviceId = 0x0460;
  s.calibrationWord = 0x1E5A;
  s.programLockMask = 0x0040;
  s.dataLockMask = 0x0080;
  s.configMask = 0x0FFF;
  s.configOnes = 0x3000;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F684() {
  PicMidrangeSpec s = F683();
  s.name = "PIC16F684";
  s.placement = F630().placement;
  s.vddLead = 1;
  s.mclrLead = 4;
  s.pgcLead = 12;
  s.pgdLead = 13;
  s.vssLead = 14;
  s.eepromBytes = 256;
  s.deviceId = 0x1080;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F777() {
  PicMidrangeSpec s = F77();
  s.name = "PIC16F777";
  s.document = "DS30492";
  s.ratings = kPicMidrangeRatings;  // the PIC16F7X7 sheet's ratings are not at hand
  s.deviceId = 0x0DE0;
  s.secondConfig = true;
  s.config2Ones = 0x3FBC;
  s.programLockMask = 0x2000;
  s.configOnes = 0x0600;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::F767() {
  PicMidrangeSpec s = F777();
  s.name = "PIC16F767";
  s.placement = Placement::Dip(28);
  s.vssLead = 19;
  s.vddLead = 20;
  s.pgcLead = 27;
  s.pgdLead = 28;
  s.deviceId = 0x0EA0;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::C74A() {
  PicMidrangeSpec s = F77();
  s.name = "PIC16C74A";
  s.document = "DS30228";
  s.programWords = 4096;
  s.deviceId = -1;
  s.erase = EraseStyle::None;
  s.bulkSelfTimed = false;
  s.bulkTakesConfig = false;
  s.programOnlyNs = 100'000;
  s.programVddMinMv = 4750;
  s.programVddMaxMv = 5250;
  s.vihhMinMv = 12000;
  s.vihhMaxMv = 14000;
  s.programLockMask = 0x0030;
  s.configOnes = 0x0080;
  s.highBitsIgnored = false;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::C62() {
  PicMidrangeSpec s = C74A();
  s.name = "PIC16C62";
  s.placement = Placement::Dip(28);
  s.vssLead = 19;
  s.vddLead = 20;
  s.pgcLead = 27;
  s.pgdLead = 28;
  s.programWords = 2048;
  s.configOnes = 0x3F80;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::C74APlcc44() {
  PicMidrangeSpec s = C74A();
  s.name = "PIC16C74A (PLCC44)";
  s.placement = Pic16Plcc44Adapter();
  s.mclrLead = 2;
  s.vddLead = 12;
  s.vssLead = 13;
  s.pgcLead = 43;
  s.pgdLead = 44;
  return s;
}

PicMidrangeSpec PicMidrangeSpec::C74AQfp44() {
  PicMidrangeSpec s = C74A();
  s.name = "PIC16C74A (TQFP44)";
  s.placement = Pic16Qfp44Adapter();
  s.mclrLead = 18;
  s.vddLead = 7;
  s.vssLead = 6;
  s.pgcLead = 16;
  s.pgdLead = 17;
  return s;
}

namespace {

Placement Adapter44(const char *name, std::initializer_list<std::pair<int, int>> wired) {
  std::vector<int> socket(44, 0);
  for (const auto &[lead, pin] : wired) socket[static_cast<size_t>(lead - 1)] = pin;
  return Placement::Adapter(name, socket);
}

}  // namespace

// PLCC44: MCLR 2, VDD 12/35, VSS 13/34, RB6 43, RB7 44; TQFP44: MCLR 18,
// VDD 7/28, VSS 6/29, RB6 16, RB7 17 (the 40-pin parts' 44-lead pinouts).
Placement Pic16Plcc44Adapter() {
  return Adapter44("pic16plcc44", {{2, 22}, {12, 11}, {35, 11}, {13, 10}, {34, 10}, {43, 16}, {44, 19}});
}

Placement Pic16Qfp44Adapter() {
  return Adapter44("pic16qfp44", {{18, 22}, {7, 11}, {28, 11}, {6, 10}, {29, 10}, {16, 17}, {17, 20}});
}

PicMidrangeSpec PicMidrangeSpec::F876A() {
  PicMidrangeSpec s = F877A();
  s.name = "PIC16F876A";
  s.placement = Placement::Dip(28);
  s.mclrLead = 1;
  s.vssLead = 19;
  s.vddLead = 20;
  s.pgcLead = 27;
  s.pgdLead = 28;
  s.deviceId = 0x0E03;
  return s;
}

const std::vector<PicMidrangeSpec> &Pic16cEpromParts() {
  static const std::vector<PicMidrangeSpec> parts = [] {
    // size in words, the A parts' configuration (else the plain parts'), pins.
    const auto row = [](const PicMidrangeSpec &base, const char *name, int words, bool aConfig) {
      PicMidrangeSpec s = base;
      s.name = name;
      s.programWords = words;
      s.configOnes = aConfig ? 0x0080 : 0x3F80;
      return s;
    };
    PicMidrangeSpec dip18 = PicMidrangeSpec::C74A();
    dip18.placement = Placement::Dip(18);
    dip18.mclrLead = 4;
    dip18.vssLead = 5;
    dip18.vddLead = 14;
    dip18.pgcLead = 12;
    dip18.pgdLead = 13;
    const PicMidrangeSpec dip40 = PicMidrangeSpec::C74A(), dip28 = PicMidrangeSpec::C62();
    std::vector<PicMidrangeSpec> v = {
        row(dip40, "PIC16C64", 2048, false), row(dip40, "PIC16C64A", 2048, true),
        row(dip40, "PIC16C65", 4096, false), row(dip40, "PIC16C65A", 4096, true),
        row(dip40, "PIC16C74", 4096, false), row(dip40, "PIC16C77", 8192, true),
        row(dip28, "PIC16C72", 2048, true),  row(dip28, "PIC16C73", 4096, false),
        row(dip28, "PIC16C76", 8192, true),
    };
    for (const char *name : {"PIC16C61", "PIC16C71"}) {
      PicMidrangeSpec s = row(dip18, name, 1024, false);
      s.programLockMask = 0x0010;
      s.configOnes = 0x3FE0;
      v.push_back(s);
    }
    for (const auto &[name, words] : {std::pair{"PIC16C620", 512}, std::pair{"PIC16C621", 1024},
                                       std::pair{"PIC16C622", 2048}}) {
      PicMidrangeSpec s = row(dip18, name, words, true);
      s.document = "PIC16C62X EPROM programming specification";
      v.push_back(s);
    }
    return v;
  }();
  return parts;
}

namespace {

// A sibling of a modelled part that differs only in its sizes and device ID
// (DS39025's other members: pins, commands and timing as on the PIC16F876
// (28-pin) or PIC16F877 (40-pin)).
PicMidrangeSpec SizeSibling(PicMidrangeSpec s, const char *name, int words, int eeprom, int deviceId) {
  s.name = name;
  s.programWords = words;
  s.eepromBytes = eeprom;
  s.deviceId = deviceId;
  return s;
}

}  // namespace

PicMidrangeSpec PicMidrangeSpec::F870() { return SizeSibling(F876(), "PIC16F870", 2048, 64, 0x0D00); }
PicMidrangeSpec PicMidrangeSpec::F871() { return SizeSibling(F877(), "PIC16F871", 2048, 64, 0x0D20); }
PicMidrangeSpec PicMidrangeSpec::F872() { return SizeSibling(F876(), "PIC16F872", 2048, 64, 0x08E0); }
PicMidrangeSpec PicMidrangeSpec::F873() { return SizeSibling(F876(), "PIC16F873", 4096, 128, 0x0960); }
PicMidrangeSpec PicMidrangeSpec::F874() { return SizeSibling(F877(), "PIC16F874", 4096, 128, 0x0920); }

PicMidrangeSpec PicMidrangeSpec::F83() {
  PicMidrangeSpec s = F84();
  s.name = "PIC16F83";
  s.programWords = 512;
  return s;
}

const std::vector<PicMidrangeSpec> &Pic16fSizeSiblings() {
  static const std::vector<PicMidrangeSpec> parts = [] {
    const auto row = SizeSibling;
    return std::vector<PicMidrangeSpec>{
        row(PicMidrangeSpec::F628(), "PIC16F627", 1024, 128, 0x07A0),
        row(PicMidrangeSpec::F628A(), "PIC16F627A", 1024, 128, 0x1040),
        row(PicMidrangeSpec::F628A(), "PIC16F648A", 4096, 256, 0x1100),
        row(PicMidrangeSpec::F684(), "PIC16F688", 4096, 256, 0x1180),
    };
  }();
  return parts;
}

PicMidrange::PicMidrange(PicMidrangeSpec spec)
    : PicIcspChip(spec.name, spec.placement,
                  PicSupplies(spec.vddLead, spec.vssLead, spec.mclrLead, spec.vihhMinMv, spec.vihhMaxMv, spec.ratings),
                  PicMidrangeAreasOf(spec),
                  spec.vppFirstEntry
                      ? std::vector<EntryStep>{EntryStep(EntryStep::VppOn)}
                      : std::vector<EntryStep>{EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)},
                  spec.pgcLead, spec.pgdLead),
      spec_(std::move(spec)),
      rowLatch_(static_cast<size_t>(spec_.rowWords), 0x3FFF) {
  if (spec_.factoryCalibration >= 0)
    Program()[static_cast<size_t>(spec_.programWords - 1)] = static_cast<uint32_t>(spec_.factoryCalibration);
  if (spec_.factoryBandGap >= 0)
    ConfigWord() = (ConfigWord() & 0x0FFF) | static_cast<uint32_t>(spec_.factoryBandGap) << 12;
}

void PicMidrange::OnPowerLoss() {
  if (active_) StopProgramMode();
  refused_ = false;
}

void PicMidrange::OnUpdate(const SocketState &s) {
  // A cycle whose time has passed is done before anything else changes.
  if (active_ && busyUntil_ && s.nowNs >= busyUntil_) FinishCycle();
  if (EntryRefused() && !entryWasRefused_) ++entryRefusals;
  if (!VppInWindow()) vddBeforeVpp_ = Powered();
  entryWasRefused_ = EntryRefused();

  const bool mode = InProgramMode();
  if (mode && !active_ && !refused_) {
    const uint32_t config = Cells(AreaKind::Config)[0];
    const int fosc = static_cast<int>(((config >> spec_.foscHighBit) & 1) << 2 | (config & 3));
    const bool vppFirstNeeded = spec_.vppFirstEntry && !(config & 0x20) && (fosc == 4 || fosc == 5);
    // PGC and PGD must be low while MCLR rises; a part running its own
    // program (MCLR off, internal oscillator) takes only VPP before VDD.
    if (PortLeadsHigh(s) || (vppFirstNeeded && vddBeforeVpp_)) {
      refused_ = true;
      ++entryRefusals;
    } else {
      StartProgramMode();
    }
  }
  if (!mode) {
    if (active_) StopProgramMode();
    refused_ = false;
  }
  Clock(s, active_);
}

void PicMidrange::StartProgramMode() {
  active_ = true;
  pc_ = 0;
  ResetPort();
  loaded_ = Target::None;
  setup1_ = setupArmed_ = false;
  bulkPending_ = 0;
  std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
}

void PicMidrange::StopProgramMode() {
  if (busyUntil_ || externalActive_) ++lostCycles;  // the cycle in progress is lost
  busyUntil_ = 0;
  cycleKind_ = kNone;
  externalActive_ = false;
  active_ = false;
  StopPort();
}

void PicMidrange::Command(int command, const SocketState &s) {
  if (spec_.highBitsIgnored && command != 0x17 && command != 0x18 && command != 0x1F) command &= 0x0F;
  Decode(command, s);
}

void PicMidrange::Loaded(int data, const SocketState &s) {
  if (Busy(s)) ++ignoredCommands;
  else Load(command_, data);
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

bool PicMidrange::Locate(uint32_t pc, AreaKind &kind, uint32_t &index) const {
  if (pc < 0x2000) {
    kind = AreaKind::Code;
    index = pc % static_cast<uint32_t>(spec_.programWords);
    return true;
  }
  const uint32_t i = pc - 0x2000;
  if (i < 4) {
    kind = AreaKind::Id;
    index = i;
  } else if (i == 6) {
    kind = AreaKind::Signature;
    index = 0;
  } else if (i == 7) {
    kind = AreaKind::Config;
    index = 0;
  } else if (i == 8 && spec_.secondConfig) {
    kind = AreaKind::Config;
    index = 1;
  } else if (i == 8 && spec_.calibrationWord >= 0) {
    kind = AreaKind::Calibration;
    index = 0;
  } else {
    return false;
  }
  return true;
}

size_t PicMidrange::ConfigView() const {
  const std::vector<ChipArea> base = McuChip::AreaList();
  for (size_t i = 0; i < base.size(); ++i)
    if (base[i].kind == AreaKind::Config) return i;
  return base.size();
}

// The two configuration words of a part that has them implement different
// bits: each is an area of the view of its own.
std::vector<ChipArea> PicMidrange::AreaList() const {
  std::vector<ChipArea> view = McuChip::AreaList();
  const size_t c = ConfigView();
  if (!spec_.secondConfig || c >= view.size()) return view;
  ChipArea second = view[c];
  view[c].name = "configuration word 1";
  view[c].words = 1;
  second.name = "configuration word 2";
  second.words = 1;
  second.existing = 0x3FFF & ~spec_.config2Ones;
  view.insert(view.begin() + long(c) + 1, second);
  return view;
}

// The second word's area is word 1 of the configuration area; the areas
// behind it are McuChip's shifted by one.  A word past a one-word area is
// held nowhere.
std::pair<size_t, uint32_t> PicMidrange::BaseWord(size_t view, uint32_t word) const {
  const size_t c = ConfigView();
  if (!spec_.secondConfig || view < c) return {view, word};
  if (view <= c + 1) return word == 0 ? std::pair<size_t, uint32_t>{c, uint32_t(view - c)}
                                      : std::pair<size_t, uint32_t>{~size_t{0}, 0};
  return {view - 1, word};
}

uint32_t PicMidrange::HeldWord(size_t area, uint32_t word) const {
  const auto [base, w] = BaseWord(area, word);
  return McuChip::HeldWord(base, w);
}

void PicMidrange::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  const auto [base, w] = BaseWord(area, word);
  McuChip::SetHeldWord(base, w, value);
}

uint16_t PicMidrange::ReadWord(int command) const {
  if (command == 0x05) {
    const MemoryArea *ee = Area(AreaKind::DataEeprom);
    return ee ? static_cast<uint16_t>(McuChip::ReadWord(AreaKind::DataEeprom, pc_ % ee->words)) : 0x3FFF;
  }
  AreaKind kind;
  uint32_t index;
  if (!Locate(pc_, kind, index)) return 0x3FFF;
  const uint32_t word = McuChip::ReadWord(kind, index);
  if (kind == AreaKind::Config && index == 1) return static_cast<uint16_t>(word | spec_.config2Ones);
  return static_cast<uint16_t>(kind == AreaKind::Config ? (word & spec_.configMask) | spec_.configOnes : word);
}

void PicMidrange::Decode(int command, const SocketState &s) {
  if (command == 0x00 || command == 0x02 || command == 0x03) {
    command_ = command;
    BeginLoad();
    return;
  }
  if (command == 0x04 || command == 0x05) {
    const bool busy = Busy(s);
    if (busy) ++ignoredCommands;
    // A busy chip, or a read of data memory on a part without one, leaves
    // PGD alone: the line reads as pulled up.
    BeginRead(busy ? 0x3FFF : ReadWord(command), busy || (command == 0x05 && !Area(AreaKind::DataEeprom)));
    return;
  }
  if (Busy(s)) {
    ++ignoredCommands;
    return;
  }
  if (spec_.externalProgramOnly && command == spec_.externalBegin) {
    if (loaded_ == Target::None) return;  // no load before the programming command
    externalActive_ = true;
    externalStart_ = s.nowNs;
    cyclePc_ = pc_;
    cycleData_ = latch_;
    cycleTarget_ = loaded_;
    loaded_ = Target::None;
    return;
  }
  if (spec_.externalProgramOnly && command == spec_.externalEnd) {
    if (!externalActive_) return;
    externalActive_ = false;
    if (s.nowNs - externalStart_ < spec_.programOnlyNs) {
      ++shortCycles;
      std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
    } else if (!ProgramSupplyOk(s)) {
      ++supplyRefusals;
      std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
    } else {
      ProgramOnly(cyclePc_);
    }
    return;
  }
  const bool setup = spec_.erase == PicMidrangeSpec::EraseStyle::SetupSequence;
  const int supply = Supplies().leads.VccMv(Placed(), s);
  switch (command) {
    case 0x06: pc_ = (pc_ + 1) & 0x3FFF; break;
    case 0x01:
      if (setup) setup1_ = true;
      break;
    case 0x07:
      if (setup) setupArmed_ = setup1_;
      setup1_ = false;
      break;
    case 0x09:
    case 0x0B:
      if (spec_.erase != PicMidrangeSpec::EraseStyle::BulkCommands &&
          spec_.erase != PicMidrangeSpec::EraseStyle::ChipAndBulkCommands)
        break;
      if (!spec_.bulkSelfTimed) {
        bulkPending_ = command;
      } else if (supply >= spec_.minEraseMv) {
        StartCycle(s, spec_.eraseNs, command == 0x0B ? kBulkData : (pc_ >= 0x2000 ? kBulkAll : kBulkProgram));
      }
      break;
    case 0x08:
      if (setupArmed_ || bulkPending_) {
        int kind = kNone;
        if (supply < spec_.minEraseMv) {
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
      StartCycle(s, loaded_ == Target::Data ? spec_.eraseProgramDataNs : spec_.eraseProgramNs, kEraseProgram);
      break;
    case 0x18:
      if (spec_.erase != PicMidrangeSpec::EraseStyle::None && loaded_ != Target::None) StartCycle(s, spec_.programOnlyNs, kProgramOnly);
      break;
    case 0x1F:
      if (spec_.erase == PicMidrangeSpec::EraseStyle::ChipAndBulkCommands && supply >= spec_.minEraseMv)
        StartCycle(s, spec_.eraseNs, pc_ >= 0x2000 ? kChipEraseIds : kChipErase);
      break;
    default: break;
  }
}

bool PicMidrange::ProgramSupplyOk(const SocketState &s) const {
  if (spec_.programVddMaxMv == 0) return true;
  const int vdd = Supplies().leads.VccMv(Placed(), s);
  return vdd >= spec_.programVddMinMv && vdd <= spec_.programVddMaxMv;
}

void PicMidrange::StartCycle(const SocketState &s, uint64_t ns, int kind) {
  cycleKind_ = kind;
  cyclePc_ = pc_;
  cycleData_ = latch_;
  cycleTarget_ = loaded_;
  busyUntil_ = s.nowNs + ns;
  loaded_ = Target::None;
}

void PicMidrange::WriteAt(uint32_t pc, Target target, uint16_t value, bool programOnly) {
  if (target == Target::Data) {
    const MemoryArea *ee = Area(AreaKind::DataEeprom);
    if (!ee) return;
    McuChip::ProgramWord(AreaKind::DataEeprom, pc % ee->words, value);  // bytes erase themselves
    return;
  }
  AreaKind kind;
  uint32_t address;
  // Reserved words, the device ID and the calibration word take nothing.
  if (!Locate(pc, kind, address) || kind == AreaKind::Signature || kind == AreaKind::Calibration) return;
  if (programOnly) value &= static_cast<uint16_t>(Cells(kind)[address]);
  McuChip::ProgramWord(kind, address, value);
}

void PicMidrange::ProgramOnly(uint32_t pc) {
  if (cycleTarget_ == Target::Program && pc < 0x2000 && rowLatch_.size() > 1) {
    const uint32_t row = static_cast<uint32_t>(rowLatch_.size());
    const uint32_t base = (pc % static_cast<uint32_t>(spec_.programWords)) / row * row;
    for (uint32_t k = 0; k < row; ++k) WriteAt(base + k, Target::Program, rowLatch_[k], true);
  } else {
    WriteAt(pc, cycleTarget_, cycleData_, true);
  }
  std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
}

void PicMidrange::FinishCycle() {
  const int kind = cycleKind_;
  busyUntil_ = 0;
  cycleKind_ = kNone;
  switch (kind) {
    case kEraseProgram:
      WriteAt(cyclePc_, cycleTarget_, cycleData_, !spec_.beginProgramErases);
      std::fill(rowLatch_.begin(), rowLatch_.end(), 0x3FFF);
      break;
    case kProgramOnly: ProgramOnly(cyclePc_); break;
    case kBulkProgram:
      EraseArea(AreaKind::Code);
      if (spec_.bulkTakesConfig) EraseArea(AreaKind::Config);
      break;
    case kBulkData:
      if (Area(AreaKind::DataEeprom)) EraseArea(AreaKind::DataEeprom);
      break;
    case kBulkAll:
      // DS30262 with the address at the configuration word: everything;
      // DS41046 bulk program erase from the configuration space: program,
      // configuration word and IDs.
      EraseArea(AreaKind::Code);
      EraseArea(AreaKind::Config);
      EraseArea(AreaKind::Id);
      if (spec_.erase == PicMidrangeSpec::EraseStyle::SetupSequence && Area(AreaKind::DataEeprom))
        EraseArea(AreaKind::DataEeprom);
      break;
    case kChipErase: ChipErase(); break;
    case kChipEraseIds:
      ChipErase();
      EraseArea(AreaKind::Id);
      break;
    default: break;
  }
}

}  // namespace sim
