// The serial memories' line keys, judged by the parts of each row: the sizes
// their chip models hold ("len="), the supply every part of the row works at
// ("vcc=", the models' band, within each part's plain grade), and the
// chip-erase wait ("era=").
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "app/SimSocket.h"
#include "shell/DeviceParams.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/SerialChip.h"
#include "sim/chips/Spi25.h"
#include "tests/app/PartsWindows.h"

namespace kiv::test {

namespace {

// The parts a row of a form serves, by the names the simulated socket seats
// them by.  A part the simulator has no model of is left out (its row is
// judged by the parts it has): the AT25512 (DIP8 row of the AT25 form),
// the AT25F1024 (the AT25F row) and the AK part whose address counts in half
// bytes.  The DIP14 rows' parts are the same dies in 14-lead packages.
const std::map<std::pair<std::string, int>, std::vector<std::string>> &RowParts() {
  static const std::map<std::pair<std::string, int>, std::vector<std::string>> rows = {
      {{"TAt25spi1", 1},
       {"AT25010", "AT25020", "AT25040", "AT25080", "AT25160", "AT25320", "AT25640", "AT25128", "AT25256"}},
      {{"TAt25spi1", 2}, {"AT25080", "AT25160", "AT25320", "AT25640", "AT25128", "AT25256"}},
      {{"TActrans25x", 1}, {"W25X05", "W25X10", "W25X20", "W25X40", "W25X80"}},
      {{"TActrans25x", 2}, {"AT25F512"}},
      {{"TSst25xxx", 1}, {"SST25VF512", "SST25VF010", "SST25VF020", "SST25VF040"}},
      {{"TAk6420x", 1}, {"AK6420A", "AK6440A", "AK6480A"}},
      {{"TAk6420x", 2}, {"AK6420AF", "AK6440AF", "AK6480AF"}},
      {{"TBr9016x", 1}, {"BR9010", "BR9020", "BR9040", "BR9080", "BR9016"}},
      {{"TSt93sxx", 1}, {"ST93S46"}},
      {{"TSt93sxx", 2}, {"ST93S56"}},
      {{"TSt93sxx", 3}, {"ST93S66"}},
  };
  return rows;
}

// The model of a part: the one the socket seats, or a member of a family
// whose sheet the seated model follows.
std::unique_ptr<sim::ChipModel> Model(const std::string &part) {
  if (auto chip = MakeSimulatedChip(part)) return chip;
  for (const sim::Spi25Spec &s : {sim::Spi25Spec::W25X10(), sim::Spi25Spec::W25X20(), sim::Spi25Spec::W25X80()})
    if (s.name == part) return std::make_unique<sim::Spi25>(s);
  return nullptr;
}

// What the models of a row's parts give: the sizes they hold and the supply
// band every one of them works in.
struct RowFigures {
  std::set<long> sizes;
  long vccMinMv = 0, vccMaxMv = 1L << 30;
};
const RowFigures &Figures(const std::string &formClass, const DeviceLine &line) {
  static std::map<std::pair<std::string, int>, RowFigures> cache;
  const std::pair<std::string, int> row{formClass, ParseDeviceParams(line.params).variant};
  const auto cached = cache.find(row);
  if (cached != cache.end()) return cached->second;
  RowFigures f;
  const auto parts = RowParts().find(row);
  for (const std::string &part : parts == RowParts().end() ? std::vector<std::string>() : parts->second) {
    const auto chip = Model(part);
    const auto *serial = dynamic_cast<const sim::SerialChip *>(chip.get());
    if (!serial) continue;
    f.sizes.insert(static_cast<long>(serial->Contents().size()));
    f.vccMinMv = std::max<long>(f.vccMinMv, serial->minVccMv);
    // A part whose plain grade takes less than the die works at.
    if (const auto *mw = dynamic_cast<const sim::Microwire93 *>(serial))
      f.vccMinMv = std::max<long>(f.vccMinMv, mw->Spec().gradeVccMinMv);
    f.vccMaxMv = std::min<long>(f.vccMaxMv, serial->maxVccMv);
  }
  if (f.sizes.empty()) f.vccMaxMv = 0;  // no part known: nothing taken
  return cache.emplace(row, f).first->second;
}

bool SizeTaken(const std::string &formClass, const DeviceLine &line, long v) {
  return Figures(formClass, line).sizes.count(v) > 0;
}
bool SupplyTaken(const std::string &formClass, const DeviceLine &line, long v) {
  const RowFigures &f = Figures(formClass, line);
  return v >= f.vccMinMv && v <= f.vccMaxMv;
}

}  // namespace

std::vector<PartsWindow> SerialMemoryPartsWindows() {
  std::vector<PartsWindow> w;
  for (const char *formClass : {"TAt25spi1", "TActrans25x", "TSst25xxx", "TAk6420x", "TBr9016x", "TSt93sxx"}) {
    const std::string c = formClass;
    w.push_back({c, "vcc", [c](const DeviceLine &line, long v) { return SupplyTaken(c, line, v); }});
    if (c != "TSt93sxx")
      w.push_back({c, "len", [c](const DeviceLine &line, long v) { return SizeTaken(c, line, v); }});
  }
  // The chip-erase wait: no stored sheet of the W25X or AT25F parts gives a
  // longest chip-erase time, so a line's own wait is the longest judged
  // taken; a shorter one every part takes (the erase reads the busy bit after
  // it and fails on a chip still erasing).
  w.push_back({"TActrans25x", "era", [](const DeviceLine &line, long v) {
                 return v > 0 && v <= GetParamIn(line.params, "era=");
               }});
  return w;
}

}  // namespace kiv::test
