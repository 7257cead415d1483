// The benches' rows (bench/rows.tsv, written by the device-operation benches
// with KIVDEX_BENCH_ROWS; bench/README.md says how) checked against what
// bench/ModelledTime.h promises of every row: nothing under its floor or its
// order bound, and nothing under the datasheet-best time unless
// bench/sheet-explained.tsv names the row and bench/README.md says why the
// datasheet's figure is beaten.  A row without a datasheet figure carries "-".
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace rows_check {

struct Row {
  std::string form, chip, step, sheet;
  double modelledMs = 0, floorMs = 0, orderMs = 0;
  int line = 0;
};

std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  for (std::string s; std::getline(in, s, '\t');) f.push_back(s);
  return f;
}

std::vector<Row> ReadRows() {
  std::ifstream in(KIVDEX_BENCH_DIR "/rows.tsv");
  std::vector<Row> rows;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    EXPECT_GE(f.size(), 7u) << "rows.tsv line " << n;
    if (f.size() < 7) continue;
    rows.push_back({f[0], f[1], f[2], f[5], std::stod(f[3]), std::stod(f[4]), std::stod(f[6]), n});
  }
  return rows;
}

using Key = std::tuple<std::string, std::string, std::string>;

std::set<Key> Explained() {
  std::ifstream in(KIVDEX_BENCH_DIR "/sheet-explained.tsv");
  std::set<Key> keys;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    if (f.size() >= 3) keys.insert({f[0], f[1], f[2]});
  }
  return keys;
}

// The figures are printed to 0.001 ms.
constexpr double kRoundMs = 0.0015;

TEST(BenchRows, NoRowUnderItsFloorItsOrderBoundOrItsSheet) {
  const std::vector<Row> rows = ReadRows();
  ASSERT_GT(rows.size(), 300u) << "bench/rows.tsv holds every bench's rows";
  const std::set<Key> explained = Explained();
  std::set<Key> used;
  for (const Row &r : rows) {
    const std::string where = r.form + " " + r.chip + " " + r.step + " (rows.tsv line " + std::to_string(r.line) + ")";
    EXPECT_GE(r.modelledMs + kRoundMs, r.floorMs) << where << ": under its floor";
    EXPECT_GE(r.modelledMs + kRoundMs, r.orderMs) << where << ": under its order bound";
    if (r.sheet == "-") continue;
    const double sheet = std::stod(r.sheet);
    EXPECT_GT(sheet, 0.0) << where << ": a sheet of 0 (no figure is \"-\")";
    if (sheet > 0 && r.modelledMs / sheet < 1.00) {
      const Key k{r.form, r.chip, r.step};
      EXPECT_TRUE(explained.count(k)) << where << ": x sheet " << r.modelledMs / sheet
                                      << " under 1.00 and not in sheet-explained.tsv";
      used.insert(k);
    }
  }
  // An explanation for a row that is no longer under its sheet is stale.
  for (const Key &k : explained) {
    EXPECT_TRUE(used.count(k)) << std::get<0>(k) << " " << std::get<1>(k) << " " << std::get<2>(k)
                               << ": in sheet-explained.tsv but not under its sheet";
  }
}

}  // namespace rows_check
