// The parallel memory forms' line keys against the parts of the line's row:
// the row's parts are the parts the shipped lines of the same key and row
// name, their figures the chip models' (each written from its datasheet).
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "shell/DeviceParams.h"
#include "shell/Globals.h"
#include "sim/ChipModel.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/Eeprom28.h"
#include "sim/chips/Eprom16.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/IntelFlash.h"
#include "sim/chips/JedecFlash.h"
#include "sim/chips/MxPageFlash.h"
#include "sim/Units.h"
#include "tests/app/PartsWindows.h"
#include "tests/app/ShippedListLines.h"

namespace kiv::test {

namespace {

// The models of the parts a line's row serves: every shipped line with the
// line's key and row whose part the simulator models, each seated as its
// own line seats it.
struct Row {
  std::vector<DeviceLine> lines;  // the lines whose part is modelled
  std::vector<std::shared_ptr<sim::ChipModel>> parts;
};
const Row &RowOf(const DeviceLine &line) {
  static std::map<std::pair<std::string, int>, Row> cache;
  const DeviceParamsParts p = ParseDeviceParams(line.params);
  const auto at = std::make_pair(p.key, p.variant);
  if (const auto found = cache.find(at); found != cache.end()) return found->second;
  static const std::vector<DeviceLine> shipped = [] {
    std::vector<DeviceLine> all;
    for (const std::string &list : ShippedListNames())
      for (const DeviceLine &l : ShippedListLines(list, [](std::string_view) { return false; }))
        if (l.hasName) all.push_back(l);
    return all;
  }();
  Row &row = cache[at];
  std::set<std::string> seen;
  const std::string params = DeviceParams;
  for (const DeviceLine &l : shipped) {
    const DeviceParamsParts q = ParseDeviceParams(l.params);
    if (q.key != p.key || q.variant != p.variant || !seen.insert(l.name).second) continue;
    DeviceParams = l.params;
    if (auto chip = MakeSimulatedChip(l.name)) {
      row.lines.push_back(l);
      row.parts.push_back(std::move(chip));
    }
  }
  DeviceParams = params;
  return row;
}
const std::vector<std::shared_ptr<sim::ChipModel>> &RowParts(const DeviceLine &line) { return RowOf(line).parts; }
const std::vector<DeviceLine> &RowPartLines(const DeviceLine &line) { return RowOf(line).lines; }

// Whether the row has modelled parts and every one of them takes the value.
template <class Spec>
bool EveryPart(const DeviceLine &line, const Spec *(*find)(const std::string &),
               const std::function<bool(const Spec &)> &takes) {
  const auto &parts = RowParts(line);
  return !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](const auto &chip) {
    const Spec *spec = find(chip->Name());
    return spec && takes(*spec);
  });
}

// A wait of `units` steps of `stepNs` that ends within `partNs` (a part's
// own time, to the form's whole step above it).
bool WaitWithin(long units, uint64_t stepNs, uint64_t partNs) {
  return units >= 1 && uint64_t(units) <= (partNs + stepNs - 1) / stepNs;
}

// The Intel block flash's main block erase at the VPP the 28F640 form gives
// (12 V, where the part has a 12 V window; the J3 runs at VCC on VPEN).
uint64_t MainEraseNs(const sim::IntelFlashSpec &s) { return s.vppHighMinMv ? s.mainEraseNs12V : s.mainEraseNs; }
bool HasUnlockCommand(const sim::IntelFlashSpec &s) { return s.locking == sim::IntelFlashSpec::Locking::PowerUpLocked; }
bool HasProtectionRegister(const sim::IntelFlashSpec &s) {
  return s.locking == sim::IntelFlashSpec::Locking::PowerUpLocked ||
         s.locking == sim::IntelFlashSpec::Locking::NonVolatile;
}

// "mem=" n read as 128 KB << (n - 1): a size one of the row's parts has.
bool SomePartHasSize(const DeviceLine &line, long v) {
  const auto &parts = RowParts(line);
  return v >= 1 && v <= 7 && std::any_of(parts.begin(), parts.end(), [&](const auto &chip) {
           return chip->Contents().size() == (size_t(0x20000) << (v - 1));
         });
}

// Whether every part of the line's row takes the value by `takes` (false
// on a row without modelled parts).
bool EveryChip(const DeviceLine &line, const std::function<bool(const sim::ChipModel &)> &takes) {
  const auto &parts = RowParts(line);
  return !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](const auto &chip) { return takes(*chip); });
}

// ... of the row's parts of the line's size ("mem=" n: 128 KB << (n - 1)),
// the parts a line names where a row seats parts of several sizes.
bool EveryChipOfItsSize(const DeviceLine &line, const std::function<bool(const sim::ChipModel &)> &takes) {
  const long mem = GetParamIn(line.params, "mem=");
  if (mem < 1 || mem > 7) return false;
  const size_t size = size_t(0x20000) << (mem - 1);
  bool any = false;
  for (const auto &chip : RowParts(line)) {
    if (chip->Contents().size() != size) continue;
    if (!takes(*chip)) return false;
    any = true;
  }
  return any;
}

// The longest a part's chip erase takes (0: the model gives no maximum): the
// AMD-type flash every sector at its maximum, the AT29C page-write flash its
// software chip erase (Atmel's tEC, a maximum).
uint64_t ChipEraseMaxNs(const sim::ChipModel &chip) {
  if (const sim::AmdFlashSpec *s = sim::FindAmdFlashPart(chip.Name())) return sim::AmdFlashChipEraseMaxNs(*s);
  if (const sim::Eeprom28Spec *s = sim::FindEeprom28Part(chip.Name())) return s->softwareEraseNs;
  return 0;
}

bool HasRegisterArea(const sim::ChipModel &chip) {
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  return std::any_of(areas.begin(), areas.end(),
                     [](const sim::ChipArea &a) { return a.name.find("protection register") != std::string::npos; });
}

}  // namespace

std::vector<PartsWindow> MemoryPartsWindows() {
  using sim::Eprom16Spec;
  using sim::IntelFlashSpec;
  std::vector<PartsWindow> w;
  // The 28F640 form: "mem=" n is 128 KB << (n - 1), a size one of the row's
  // parts has; "dly=" the 100 ms waits after each block erase, within the
  // main block's erase time; "oth=" 2 the block unlock (the C3's, whose
  // blocks power up locked), 4 the protection register; "vcc=" the parts'
  // supply.
  w.push_back({"TF640x", "mem", SomePartHasSize});
  w.push_back({"TF640x", "dly", [](const DeviceLine &line, long v) {
                 return EveryPart<IntelFlashSpec>(line, sim::FindIntelFlashPart, [v](const IntelFlashSpec &s) {
                   return WaitWithin(v, 100 * sim::kMs, MainEraseNs(s));
                 });
               }});
  w.push_back({"TF640x", "oth", [](const DeviceLine &line, long v) {
                 return (v & ~6L) == 0 &&
                        EveryPart<IntelFlashSpec>(line, sim::FindIntelFlashPart, [v](const IntelFlashSpec &s) {
                          return (!(v & 2) || HasUnlockCommand(s)) && (!(v & 4) || HasProtectionRegister(s));
                        });
               }});
  w.push_back({"TF640x", "vcc", [](const DeviceLine &line, long v) {
                 return EveryPart<IntelFlashSpec>(line, sim::FindIntelFlashPart, [v](const IntelFlashSpec &s) {
                   return v >= s.vccMinMv && v <= s.vccMaxMv;
                 });
               }});
  // The 16-bit EPROM form: the program pulse is "dly=" 10 us waits, at the
  // delay box's 1, 2 or 4 times, within every part's pulse; "vcc=" the
  // programming VCC every part takes.
  w.push_back({"Ti27cx", "dly", [](const DeviceLine &line, long v) {
                 return EveryPart<Eprom16Spec>(line, sim::FindEprom16Part, [v](const Eprom16Spec &s) {
                   return uint64_t(v) * 10 * sim::kUs >= s.pulseMinNs && uint64_t(v) * 40 * sim::kUs <= s.pulseMaxNs;
                 });
               }});
  w.push_back({"Ti27cx", "vcc", [](const DeviceLine &line, long v) {
                 return EveryPart<Eprom16Spec>(line, sim::FindEprom16Part, [v](const Eprom16Spec &s) {
                   return v >= s.vccProgramMinMv && v <= s.vccProgramMaxMv;
                 });
               }});
  // The 29F640 form: "mem=" as the 28F640's; "vcc=" a supply every part of
  // the row works at.
  w.push_back({"TP29f640x", "mem", SomePartHasSize});
  w.push_back({"TP29f640x", "vcc", [](const DeviceLine &line, long v) {
                 const auto &parts = RowParts(line);
                 return !parts.empty() && std::all_of(parts.begin(), parts.end(), [v](const auto &chip) {
                   if (const sim::AmdFlashSpec *s = sim::FindAmdFlashPart(chip->Name()))
                     return v >= s->vccMinMv && v <= s->vccMaxMv;
                   return dynamic_cast<const sim::Eeprom28 *>(chip.get()) && v >= sim::Eeprom28::kVccMinMv &&
                          v <= sim::Eeprom28::kVccMaxMv;
                 });
               }});
  // The 29F640 form's "dly=": the 100 ms waits (and one more) before it
  // polls the chip erase, within every part's longest chip erase.
  w.push_back({"TP29f640x", "dly", [](const DeviceLine &line, long v) {
                 return EveryChip(line, [v](const sim::ChipModel &chip) {
                   const uint64_t ns = ChipEraseMaxNs(chip);
                   return ns && WaitWithin(v, 100 * sim::kMs, ns);
                 });
               }});
  // "cm3=" 3: the unlock cycles at 555h/2AAh instead of 5555h/2AAAh, the
  // same command to a part that decodes A10-A0 only.
  w.push_back({"TP29f640x", "cm3", [](const DeviceLine &line, long v) {
                 return v == 0 || (v == 3 && EveryChip(line, [](const sim::ChipModel &chip) {
                                     const sim::AmdFlashSpec *s = sim::FindAmdFlashPart(chip.Name());
                                     return s && s->commandAddressBits <= 11;
                                   }));
               }});
  // "msk=" the boxes and buttons shown: the protection register (8) where
  // every part has one, the temporary unprotect (1) where every part of the
  // line's size has it (the AMD-type flash whose datasheet gives VID on
  // RESET#: not the S29GL064N, which shares its row at 8 MB), protect
  // and unprotect (2, 4) where the line names a protection method.
  w.push_back({"TP29f640x", "msk", [](const DeviceLine &line, long v) {
                 const bool amd = EveryChip(
                     line, [](const sim::ChipModel &chip) { return sim::FindAmdFlashPart(chip.Name()) != nullptr; });
                 const bool temporary = EveryChipOfItsSize(line, [](const sim::ChipModel &chip) {
                   const sim::AmdFlashSpec *s = sim::FindAmdFlashPart(chip.Name());
                   return s && (s->protectMethods & sim::kTemporaryUnprotect);
                 });
                 return (v & ~15L) == 0 && (!(v & 8) || EveryChip(line, HasRegisterArea)) &&
                        (!(v & 1) || temporary) && (!(v & 6) || (amd && GetParamIn(line.params, "prt=") != 0));
               }});
  // "prt=" the sector protection method, one every part's datasheet gives:
  // 1 VID on RESET#, 2 VID on A9 and OE#, 3 the chip protect command (no
  // part of these rows has it).
  w.push_back({"TP29f640x", "prt", [](const DeviceLine &line, long v) {
                 const int method = v == 1 ? sim::kProtectByReset : v == 2 ? sim::kProtectByA9 : 0;
                 return v == 0 || (method && EveryChip(line, [method](const sim::ChipModel &chip) {
                                     const sim::AmdFlashSpec *s = sim::FindAmdFlashPart(chip.Name());
                                     return s && (s->protectMethods & method);
                                   }));
               }});
  // The package-coded form: "pkg=" a package design the row's parts come in
  // (each line's part seated as its own line seats it).
  w.push_back({"THn29w25611x", "pkg", [](const DeviceLine &line, long v) {
                 const auto &parts = RowPartLines(line);
                 return std::any_of(parts.begin(), parts.end(),
                                    [v](const DeviceLine &l) { return GetParamIn(l.params, "pkg=") == v; });
               }});
  // The SST27SF/37VF form: "vcc=" a supply every part of the row works and
  // is programmed at.
  w.push_back({"TP27sfx", "vcc", [](const DeviceLine &line, long v) {
                 return EveryPart<sim::EpromType>(line, sim::FindEpromType, [v](const sim::EpromType &s) {
                   return v >= std::max(s.vccMinMv, s.progVccMinMv) && v <= std::min(s.vccMaxMv, s.progVccMaxMv);
                 });
               }});
  // The AT49F form: "era=" the seconds waited after the chip erase, within
  // every part's chip erase (to the whole second above it).
  w.push_back({"TAt49fx", "era", [](const DeviceLine &line, long v) {
                 return EveryPart<sim::JedecFlashSpec>(line, sim::FindJedecFlashPart, [v](const sim::JedecFlashSpec &s) {
                   const uint64_t chipNs = s.chipEraseNs ? s.chipEraseNs : s.sectorEraseNs * s.sectors.size();
                   return WaitWithin(v, sim::kS, chipNs);
                 });
               }});
  // The MXIC page flash form: "dly=" the 100 ms waits after the chip erase,
  // within its sixteen sectors' erase.
  w.push_back({"TMx29x161x1", "dly", [](const DeviceLine &line, long v) {
                 return EveryPart<sim::MxPageFlashSpec>(line, sim::FindMxPageFlashPart, [v](const sim::MxPageFlashSpec &s) {
                   return WaitWithin(v, 100 * sim::kMs,
                                     s.sectorEraseNs * (sim::MxPageFlash::kSize / sim::MxPageFlash::kSector));
                 });
               }});
  return w;
}

}  // namespace kiv::test
