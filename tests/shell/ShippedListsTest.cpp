// Every line of the device lists that ship in the program folder must open a
// form that works: its key is in the dispatcher's table, its form is
// registered, its variant is a row of that form's table and it gives the
// parameters the form needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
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
      const bool refused = !FindDispatchEntry(p.key) || EditionLacksRow(line->params);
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

// A list shared by several models offers each what works on it: on the
// 4140 and 4150 the selection leaves out the DS89C4x0 lines their set-up
// refuses (device4150.lst serves the Chinese 4160 too); the English edition
// leaves out the ATtiny26 line of the 40-pin adapter, which its form, always
// seating the DIP20, cannot reach.  Nothing else is left out beyond what the
// edition lacks.
TEST(ShippedDeviceLists, EachModelIsOfferedWhatWorksOnIt) {
  const std::set<std::string> ds89 = {"DS89C420", "DS89C430", "DS89C440", "DS89C450"};
  for (const Edition edition : {Edition::Chinese, Edition::English}) {
    SetEdition(edition);
    for (const int model : {310, 4140, 4150, 4160, 4170, 4580, 4590}) {
      const std::string list = DeviceListFileName(model);
      SCOPED_TRACE(list + " on the " + std::to_string(model) + (edition == Edition::English ? " (English)" : ""));
      std::ifstream in(std::filesystem::path(KIVDEX_PROGRAM_DATA) / list, std::ios::binary);
      ASSERT_TRUE(in);
      std::set<std::string> left, expected;
      std::string raw;
      while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const auto line = ParseDeviceLine(raw);
        if (!line || EditionSkipsLine(line->params)) continue;
        if (SelectionSkipsLine(line->params, model)) left.insert(line->name);
        if ((ds89.count(line->name) && (model == 4140 || model == 4150)) ||
            (line->name == "ATtiny26(40-pin)" && edition == Edition::English))
          expected.insert(line->name);
      }
      EXPECT_EQ(left, expected);
    }
  }
  SetEdition(Edition::Chinese);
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

// The README's table of form rows without a line: "| Key | Rows | Reason |",
// rows "3", "1, 2", "9-19" or "any".
struct ReadmeRows {
  std::map<std::string, std::set<int>> rows;
  std::set<std::string> anyRow;
  std::vector<std::string> faults;
};

ReadmeRows ReadReadmeTable(const std::string &heading = "### Form rows without a device line") {
  ReadmeRows t;
  std::ifstream in(KIVDEX_README);
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("### ", 0) == 0) inTable = line == heading;
    if (!inTable || line.rfind("| ", 0) != 0 || line.rfind("| Key ", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream ss(line.substr(2));
    std::string cell;
    while (std::getline(ss, cell, '|')) {
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      cells.push_back(cell);
    }
    if (cells.size() < 3 || cells[2].empty()) {
      t.faults.push_back("no reason: " + line);
      continue;
    }
    static const char *const kReasons[] = {"no such part exists", "placeholder", "package fits no socket",
                                           "the form refuses it", "the form's sequence cannot program the part",
                                           "no document gives", "served under another key",
                                           "served under other rows"};
    const std::string &why = cells[2];
    bool known = false;
    for (const char *r : kReasons)
      known = known || why.rfind(r, 0) == 0 || why.find(std::string(": ") + r) != std::string::npos;
    if (!known) t.faults.push_back("no known reason: " + line);
    if (cells[1] == "any") {
      t.anyRow.insert(cells[0]);
      continue;
    }
    std::stringstream rs(cells[1]);
    std::string item;
    while (std::getline(rs, item, ',')) {
      const size_t dash = item.find('-');
      const int from = std::stoi(item), to = dash == std::string::npos ? from : std::stoi(item.substr(dash + 1));
      for (int v = from; v <= to; ++v)
        if (!t.rows[cells[0]].insert(v).second) t.faults.push_back("twice: " + cells[0] + " " + std::to_string(v));
    }
  }
  return t;
}

// Every row a form's line check accepts (in either edition) has a line in
// some list or a reason in the README's table, and no row of the table has
// a line: the table, the forms' tables and the lists cannot drift apart.
TEST(ShippedDeviceLists, EveryFormRowHasALineOrAReadmeReason) {
  std::set<std::pair<std::string, int>> lined;
  for (const char *name : kLists) {
    std::ifstream in(std::filesystem::path(KIVDEX_PROGRAM_DATA) / name, std::ios::binary);
    std::string raw;
    while (std::getline(in, raw)) {
      if (const auto line = ParseDeviceLine(raw)) {
        const DeviceParamsParts p = ParseDeviceParams(line->params);
        lined.insert({p.key, p.variant});
      }
    }
  }
  const ReadmeRows readme = ReadReadmeTable();
  for (const std::string &f : readme.faults) ADD_FAILURE() << f;
  EXPECT_GT(readme.rows.size(), 3u);
  constexpr int kProbe = 80;  // variants tried; a check taking all of them has no table
  std::map<std::string, std::set<int>> formRows;
  for (const Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    for (const DispatchEntry &d : kDispatchTable) {
      if (!FindDispatchEntry(d.key)) continue;
      const FormLineCheck *c = FormRegistry::Instance().LineCheck(d.formClass);
      ASSERT_NE(c, nullptr) << d.formClass;
      // A row the frame's address bound refuses (a device past the form's
      // socket address lines) is no row a line can take.
      auto reached = [c](int v) {
        return !c->deviceBytes || !c->addressReach || c->addressReach(v) == 0 ||
               c->deviceBytes(v, "") <= c->addressReach(v);
      };
      for (int v = 0; v < kProbe; ++v)
        if (!EditionLacksRow(std::string(d.key) + " " + std::to_string(v)) && reached(v))
          formRows[d.key].insert(v);
    }
  }
  SetEdition(Edition::Chinese);
  for (const auto &[key, rows] : formRows) {
    SCOPED_TRACE(key);
    if (rows.size() == size_t(kProbe)) {
      EXPECT_TRUE(readme.anyRow.count(key)) << "the line gives the row: README says \"any\"";
      continue;
    }
    const auto listed = readme.rows.find(key);
    for (int v : rows) {
      const bool hasLine = lined.count({key, v}) > 0;
      const bool inReadme = listed != readme.rows.end() && listed->second.count(v);
      EXPECT_TRUE(hasLine || inReadme) << "row " << v << " has no line and no reason in README";
      EXPECT_FALSE(hasLine && inReadme) << "row " << v << " has a line: drop it from README";
    }
  }
  for (const auto &[key, rows] : readme.rows) {
    const auto form = formRows.find(key);
    ASSERT_NE(form, formRows.end()) << "README names key " << key << ", which opens no form";
    for (int v : rows) EXPECT_TRUE(form->second.count(v)) << key << " " << v << " is no row of its form";
  }
  // The rows the README says are refused at selection are refused.
  const ReadmeRows refused = ReadReadmeTable("### Form rows refused at selection");
  for (const std::string &f : refused.faults) ADD_FAILURE() << f;
  EXPECT_TRUE(refused.anyRow.empty());
  for (const auto &[key, rows] : refused.rows) {
    const auto form = formRows.find(key);
    ASSERT_NE(form, formRows.end()) << "README names key " << key << ", which opens no form";
    for (int v : rows) EXPECT_FALSE(form->second.count(v)) << key << " " << v << " is taken at selection";
  }
}

// A hand-made line the forms refuse says why in the edition's own words: the
// Chinese edition showed "器件列表行有错: variant 25".
TEST(ShippedDeviceLists, RefusalsSpeakTheEditionsLanguage) {
  const char *const lines[] = {
      "P29F 99",                                   // no row of the form
      "SPI_P51 1 vcc=5000",                        // a parameter the row needs
      "SPI_P51 1 vcc=6000 len=16384",
      "AT49F 3 tmp=26",
      "P29F 6 upr=99",
      "AMD29f040 3 upr=99 vcc=5000",
      "ATTINY2 1 pkg=28",
      "ATMEGAX 1 pkg=40",
      "ATMEGAX 4 pkg=28",
      "ATMEGA48 1 pkg=20",
      "MX29X161X 1 mem=5 dly=30 gnd=21 vcc=5000",
      "HN29AND 1 pkg=4804 we0=66",
      "HN29AND 1 pkg=4401 we0=71",
      "HN29AND 1 pkg=4802 we0=71",
      "F640 8 mem=1 dly=6 vcc=5000",
  };
  const auto ascii = [](const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  for (const Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    for (const char *line : lines) {
      if (e == Edition::English && EditionLacksKey(line)) continue;  // a Chinese form only
      const std::string why = CheckDeviceLine(line);
      EXPECT_FALSE(why.empty()) << line;
      EXPECT_EQ(ascii(why), e == Edition::English) << line << ": " << why;
    }
  }
  SetEdition(Edition::Chinese);
}

// Registers a stand-in form and check for TStc89x: last in this file, as it
// replaces the real ones for the rest of the run.
TEST(ShippedDeviceLists, TheCheckFindsBadLines) {
  FormRegistry::Instance().Register("TStc89x", [] { return nullptr; });
  FormLineCheck check;
  check.rowCount = 3;
  check.requiredParams = {"vcc="};
  FormRegistry::Instance().RegisterLineCheck("TStc89x", check);
  const std::pair<const char *, const char *> cases[] = {
      {"MPU STC STC89C52RC,STC89 1 vcc=5000", ""},
      {"# comment", ""},
      {"MPU STC STC89C52RC,STC89 3 vcc=5000", "器件行的型号 3 不在本窗口的器件表中"},
      {"MPU STC STC89C52RC,STC89 1", "器件行缺少 vcc="},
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
