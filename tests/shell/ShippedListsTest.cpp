// Every line of the device lists that ship in the program folder must open a
// form that works: its key is in the dispatcher's table, its form is
// registered, its variant is a row of that form's table and it gives the
// parameters the form needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <vector>

#include "platform/Edition.h"
#include "shell/DeviceList.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"

namespace kiv::test {
namespace {

const char *const kLists[] = {"device310.lst",  "device4150.lst", "device4160.lst",
                              "device4170.lst", "device4580.lst", "device4590.lst"};

// What is wrong with one raw line of a list ("" when nothing).
std::string LineFault(const std::string &raw) {
  std::string line = raw;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  for (unsigned char c : line) {
    if (c < 0x20 || c >= 0x80) return "a byte that is not printable ASCII";
  }
  if (line.size() >= static_cast<size_t>(kListPieceLength)) return "longer than 498 characters";
  const auto parsed = ParseDeviceLine(line);
  if (!parsed) return {};  // a comment or separator line
  const DeviceLine &l = *parsed;
  if (CategoryIndexOfCode(l.category) < 0 || line.size() < 4 || line[3] != ' ') return "no category";
  if (!l.hasName || l.name.empty() || l.maker.empty()) return "no maker or device name";
  if (l.head.back() != ',') return "no comma";
  const DeviceParamsParts p = ParseDeviceParams(l.params);
  if (!p.hasBlank) return "no variant";
  const DispatchEntry *e = FindDispatchEntry(p.key);
  if (!e) return "key " + p.key + " is not in the table";
  if (!FormRegistry::Instance().Has(e->formClass)) return std::string("form ") + e->formClass + " is not built";
  static const std::regex kShape(
      R"(^\S+ \d+( #[0-9A-Fa-f]{2}[ -][0-9A-Fa-f]{2}[ -][0-9A-Fa-f]{2}[ -][0-9A-Fa-f]{2})?)"
      R"(( [a-z0-9]+=-?\d+| adp=\S+)*$)");
  if (!std::regex_match(l.params, kShape)) return "malformed parameters";
  if (std::string why = CheckDeviceLine(l.params); !why.empty()) return why;
  return {};
}

// Every class of the key table is built in each edition that has its key:
// its form and its line check are registered.  The Chinese-only keys open
// nothing in the English edition.
TEST(KeyTableRegistration, EveryClassIsRegisteredInItsEditions) {
  for (const Edition edition : {Edition::Chinese, Edition::English}) {
    SetEdition(edition);
    SCOPED_TRACE(edition == Edition::English ? "English" : "Chinese");
    for (const DispatchEntry &e : kDispatchTable) {
      const DispatchEntry *found = FindDispatchEntry(e.key);
      if (e.chineseOnly && edition == Edition::English) {
        EXPECT_EQ(found, nullptr) << e.key;
        continue;
      }
      ASSERT_EQ(found, &e) << e.key;
      EXPECT_TRUE(FormRegistry::Instance().Has(e.formClass)) << e.key << " " << e.formClass;
      EXPECT_NE(FormRegistry::Instance().LineCheck(e.formClass), nullptr) << e.formClass;
    }
  }
  SetEdition(Edition::Chinese);
}

// The English edition reads device4160.lst of its own and the lists of the
// other programmers, which serve both editions: there it skips the lines of
// keys and rows it lacks (and only those: the Chinese edition offers every
// line).
struct ListEdition {
  const char *list;
  Edition edition;
};
std::vector<ListEdition> ListsByEdition() {
  std::vector<ListEdition> v;
  for (const char *name : kLists) {
    if (std::string(name) != "device4160.lst") v.push_back({name, Edition::Chinese});
    v.push_back({name, Edition::English});
  }
  return v;
}

TEST(ShippedDeviceLists, EveryLineOpensAWorkingFormInBothEditions) {
  int skipped = 0;
  for (const ListEdition &le : ListsByEdition()) {
    const bool english = le.edition == Edition::English;
    SCOPED_TRACE(std::string(le.list) + (english ? " (English)" : " (Chinese)"));
    SetEdition(le.edition);
    std::ifstream in(std::filesystem::path(KIVDEX_PROGRAM_DATA) / le.list, std::ios::binary);
    ASSERT_TRUE(in) << "missing";
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
      ++number;
      const auto line = ParseDeviceLine(raw);
      if (line && EditionSkipsLine(line->params)) {
        // The English edition's own list holds only what it opens.
        EXPECT_NE(std::string(le.list), "device4160.lst") << "line " << number << ": " << raw;
        ++skipped;
        continue;
      }
      EXPECT_EQ(LineFault(raw), "") << "line " << number << ": " << raw;
    }
  }
  EXPECT_GT(skipped, 0);
  SetEdition(Edition::Chinese);
}

// The lists that serve both editions: the English selection skips every line
// of a key it lacks (the SVF player's) and of a row its form's table lacks
// (the SST37VF512 and the AT28C64B rows of the Chinese tables), so it never
// opens one.
TEST(ShippedDeviceLists, TheEnglishEditionSkipsWhatItLacks) {
  SetEdition(Edition::English);
  std::set<std::string> skippedKeys, skippedNames;
  for (const char *name : kLists) {
    SCOPED_TRACE(name);
    std::ifstream in(std::filesystem::path(KIVDEX_PROGRAM_DATA) / name, std::ios::binary);
    ASSERT_TRUE(in) << "missing";
    std::string raw;
    while (std::getline(in, raw)) {
      const auto line = ParseDeviceLine(raw);
      if (!line) continue;
      const DeviceParamsParts p = ParseDeviceParams(line->params);
      const bool refused = !FindDispatchEntry(p.key) || CheckDeviceLine(line->params).rfind("variant ", 0) == 0;
      EXPECT_EQ(EditionSkipsLine(line->params), refused) << raw;
      if (refused) {
        skippedKeys.insert(p.key);
        skippedNames.insert(line->name);
      }
    }
  }
  EXPECT_TRUE(skippedKeys.count("XC95X"));
  EXPECT_TRUE(skippedKeys.count("ATTINY26PARA"));
  EXPECT_TRUE(skippedNames.count("SST37VF512"));
  EXPECT_TRUE(skippedNames.count("AT28C64B"));
  SetEdition(Edition::Chinese);
  for (const char *params : {"XC95X 0", "AT28CX 8"}) EXPECT_FALSE(EditionSkipsLine(params)) << params;
}

// Key ATTINY1 in the English edition is a serial downloading design: its
// ATtiny11 row (no serial downloading) takes no line there.
TEST(ShippedDeviceLists, TheEnglishAttiny1FormRefusesTheTiny11Row) {
  for (const Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    EXPECT_EQ(CheckDeviceLine("ATTINY1 2 #1e 90 05 00"), "");
    EXPECT_EQ(CheckDeviceLine("ATTINY1 1 #1e 90 04 00").empty(), e == Edition::Chinese);
  }
  SetEdition(Edition::Chinese);
}

TEST(ShippedDeviceLists, TheCheckFindsBadLines) {
  FormRegistry::Instance().Register("TStc89x", [] { return nullptr; });
  FormLineCheck check;
  check.rowCount = 3;
  check.requiredParams = {"vcc="};
  FormRegistry::Instance().RegisterLineCheck("TStc89x", check);
  const std::pair<const char *, const char *> cases[] = {
      {"MPU STC STC89C52RC,STC89 1 vcc=5000", ""},
      {"# comment", ""},
      {"MPU STC STC89C52RC,STC89 3 vcc=5000", "variant 3"},
      {"MPU STC STC89C52RC,STC89 1", "vcc="},
      {"MPU STC STC89C52RC,STC89 1 vcc=5000 #", "malformed parameters"},
      {"MPU STC STC89C52RC,STC89 1 #1e 51 ff vcc=5000", "malformed parameters"},
      {"MPU STC STC89C52RC,STC90 1", "key STC90 is not in the table"},
      {"MPU STC STC89C52RC STC89 1", "no comma"},
      {"XYZ STC STC89C52RC,STC89 1", "no category"},
      {"MPU STC STC\xb5,STC89 1", "a byte that is not printable ASCII"},
      {"MPU STC STC89C52RC,STC89", "no variant"},
  };
  for (auto [line, fault] : cases) EXPECT_EQ(LineFault(line), fault) << line;
  // A key of the table whose form is not built (while there is one).
  for (const DispatchEntry &e : kDispatchTable) {
    if (FormRegistry::Instance().Has(e.formClass) || e.chineseOnly) continue;
    EXPECT_EQ(LineFault(std::string("MPU X Y,") + e.key + " 0"),
              std::string("form ") + e.formClass + " is not built");
    break;
  }
}

}  // namespace
}  // namespace kiv::test
