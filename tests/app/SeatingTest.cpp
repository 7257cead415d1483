// Every line of every shipped device list seats a chip model in the
// simulated socket when the simulator has a model of the line's part; the
// lines whose part has no model are listed, each with its reason, in
// unseated-lines.txt beside this test.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "app/SimSocket.h"
#include "shell/DeviceList.h"
#include "shell/Globals.h"
#include "sim/ChipModel.h"

namespace seating_test {
namespace {

const char *const kLists[] = {"device310.lst",  "device4150.lst", "device4160.lst",
                              "device4170.lst", "device4580.lst", "device4590.lst"};

std::string Key(const std::string &name) { return kiv::DeviceNameKey(name); }

std::string WithoutMakerPrefix(const std::string &k) {
  size_t i = 0;
  while (i < k.size() && std::isalpha(static_cast<unsigned char>(k[i]))) ++i;
  return k.substr(i);
}

// A model of the line's part: the model's name, or the name with a
// revision letter, with the line's maker prefix (or none where the model's
// name has none, as the serial memories' "24C02").
bool ModelOfPart(const std::string &lineName, const std::vector<std::string> &models) {
  const std::string k = Key(lineName);
  for (const std::string &m : models) {
    const std::string km = Key(m);
    for (const std::string &want : {k, WithoutMakerPrefix(k)}) {
      if (want.empty() || (want != k && km != WithoutMakerPrefix(km))) continue;
      if (km == want) return true;
      if (km.size() == want.size() + 1 && km.compare(0, want.size(), want) == 0 &&
          std::isalpha(static_cast<unsigned char>(km.back())) && std::isdigit(static_cast<unsigned char>(want.back())))
        return true;
    }
  }
  return false;
}

// The part a line names, without its 44-lead package word.
std::string PartOf(const std::string &name) {
  for (const char *word : {"*P44", "*Q44", " PLCC44", " TQFP44"})
    if (const size_t at = name.find(word); at != std::string::npos) return name.substr(0, at);
  return name;
}

// A reason that denies the part a model or a document: no reason for a line
// whose part the simulator has a model of (it must say what else is missing:
// a voltage, a package, a design).
bool DeniesTheModel(const std::string &reason) {
  return reason.rfind("no model of this part", 0) == 0 || reason.rfind("no stored document of this part", 0) == 0;
}

// "NAME,KEY VARIANT" of a line.
std::string EntryOf(const kiv::DeviceLine &l) {
  const size_t blank = l.params.find(' ');
  const size_t end = blank == std::string::npos ? std::string::npos : l.params.find(' ', blank + 1);
  return l.name + "," + l.params.substr(0, end);
}

std::map<std::string, std::string> UnseatedLines() {
  std::map<std::string, std::string> reasons;
  std::ifstream in(KIVDEX_SEATING_DATA);
  EXPECT_TRUE(in) << KIVDEX_SEATING_DATA;
  std::string raw;
  while (std::getline(in, raw)) {
    if (raw.empty() || raw[0] == '#') continue;
    const size_t eq = raw.find(" = ");
    EXPECT_NE(eq, std::string::npos) << raw;
    if (eq == std::string::npos) continue;
    EXPECT_TRUE(reasons.emplace(raw.substr(0, eq), raw.substr(eq + 3)).second) << "twice: " << raw;
  }
  return reasons;
}

TEST(Seating, EveryLineWithAModelSeatsIt) {
  const std::vector<std::string> models = kiv::SimulatedModelNames();
  const auto reasons = UnseatedLines();
  std::set<std::string> used;
  for (const char *list : kLists) {
    SCOPED_TRACE(list);
    std::ifstream in(std::filesystem::path(KIVDEX_PROGRAM_DATA) / list, std::ios::binary);
    ASSERT_TRUE(in);
    std::string raw;
    while (std::getline(in, raw)) {
      const auto line = kiv::ParseDeviceLine(raw);
      if (!line) continue;
      // Seating reads the line's parameters (the adapters of "pkg=", the rows).
      kiv::DeviceParams = line->params;
      kiv::SelectedDeviceName = line->name;
      const bool seated = kiv::MakeSimulatedChip(line->name) != nullptr;
      const std::string entry = EntryOf(*line);
      const auto reason = reasons.find(entry);
      if (seated) {
        EXPECT_EQ(reason, reasons.end()) << entry << " seats a chip: drop it from unseated-lines.txt";
        continue;
      }
      used.insert(entry);
      EXPECT_NE(reason, reasons.end()) << entry << " seats nothing and has no reason in unseated-lines.txt";
      if (reason != reasons.end() && ModelOfPart(PartOf(line->name), models)) {
        EXPECT_FALSE(DeniesTheModel(reason->second))
            << entry << ": the simulator has a model of this part, but the line seats nothing";
      }
    }
  }
  for (const auto &[entry, reason] : reasons) {
    EXPECT_TRUE(used.count(entry)) << entry << " is in no list (or seats a chip)";
    EXPECT_FALSE(reason.empty()) << entry;
  }
  kiv::DeviceParams.clear();
  kiv::SelectedDeviceName.clear();
}

// The matching rule: a name, its revision, a generic serial part; never
// another maker's part.
TEST(Seating, WhatCountsAsAModelOfTheLinesPart) {
  const std::vector<std::string> models = {"Am29F040B", "24C02", "M27C256B", "PIC16F84A"};
  for (const char *name : {"AM29F040", "AT24C02", "am29f040b", "PIC16F84"}) EXPECT_TRUE(ModelOfPart(name, models)) << name;
  for (const char *name : {"AM27C256", "27C256", "W29F040", "PIC16F84AB", "AM29F04"})
    EXPECT_FALSE(ModelOfPart(name, models)) << name;
}

}  // namespace
}  // namespace seating_test
