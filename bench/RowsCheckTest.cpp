// The benches' rows (bench/rows.tsv, written by bench/write-rows.sh from the
// device-operation benches with KIVDEX_BENCH_ROWS; bench/README.md says how)
// checked two ways:
//
//   * against what bench/ModelledTime.h promises of every row: nothing under
//     its floor or its order bound, and nothing under the datasheet-best time
//     unless bench/sheet-explained.tsv marks the row "under" and
//     bench/README.md says why the datasheet's figure is beaten.  A row
//     without a datasheet figure carries "-";
//   * against what the benches print now: each bench is run (a short run
//     that leaves out the runs whose rows took the most processor time in
//     rows.tsv, ShortRuns, but the cheapest run of each bench) and
//     every row it prints must be in rows.tsv with the same modelled, floor,
//     sheet and order-bound figures, and every row of rows.tsv it did not
//     leave out must be printed.  The figures come from the simulated
//     programmer's clock, so they do not depend on the machine or the build;
//     the processor times do and are not compared.  KIVDEX_BENCH_ROWS_ALL=1
//     runs every bench whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

extern char **environ;

namespace rows_check {

struct Row {
  std::string form, chip, step;
  // The figures as printed (to 0.001 ms): modelled, floor, sheet ("-" for
  // none), order bound.
  std::string modelled, floor, sheet, order;
  double cpuS = 0;
  std::string bench;  // the section of rows.tsv ("parallel" for "# bench_parallel")
  int line = 0;
};

std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> f;
  std::stringstream in(line);
  for (std::string s; std::getline(in, s, '\t');) f.push_back(s);
  return f;
}

std::vector<Row> ReadRows(const std::string &path) {
  std::ifstream in(path);
  std::vector<Row> rows;
  std::string bench;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.rfind("# bench_", 0) == 0) bench = line.substr(8);
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    EXPECT_EQ(f.size(), 8u) << path << " line " << n;
    if (f.size() < 8) continue;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], std::stod(f[7]), bench, n});
  }
  return rows;
}

using Key = std::tuple<std::string, std::string, std::string>;
Key KeyOf(const Row &r) { return {r.form, r.chip, r.step}; }

// sheet-explained.tsv: where each row's datasheet figure comes from (form,
// chip, step or "*" for every step of the run, the kind of figure, its
// source); a row marked "under" in a sixth column may come in under it.
struct Explained {
  std::set<Key> listed, under;
  bool Lists(const Key &k) const {
    return listed.count(k) || listed.count({std::get<0>(k), std::get<1>(k), "*"});
  }
};

Explained ReadExplained() {
  std::ifstream in(KIVDEX_BENCH_DIR "/sheet-explained.tsv");
  Explained e;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    EXPECT_GE(f.size(), 5u) << "sheet-explained.tsv line " << n;
    if (f.size() < 5) continue;
    e.listed.insert({f[0], f[1], f[2]});
    if (f.size() > 5 && f[5] == "under") e.under.insert({f[0], f[1], f[2]});
  }
  return e;
}

const std::string kCommitted = KIVDEX_BENCH_DIR "/rows.tsv";

// The figures are printed to 0.001 ms.
constexpr double kRoundMs = 0.0015;

TEST(BenchRows, NoRowUnderItsFloorItsOrderBoundOrItsSheet) {
  const std::vector<Row> rows = ReadRows(kCommitted);
  ASSERT_GT(rows.size(), 300u) << "bench/rows.tsv holds every bench's rows";
  const Explained explained = ReadExplained();
  std::set<Key> used;
  for (const Row &r : rows) {
    const std::string where = r.form + " " + r.chip + " " + r.step + " (rows.tsv line " + std::to_string(r.line) + ")";
    EXPECT_FALSE(r.bench.empty()) << where << ": before the first \"# bench_\" line";
    const double modelled = std::stod(r.modelled);
    EXPECT_GE(modelled + kRoundMs, std::stod(r.floor)) << where << ": under its floor";
    EXPECT_GE(modelled + kRoundMs, std::stod(r.order)) << where << ": under its order bound";
    const Key k = KeyOf(r);
    if (r.sheet == "-") continue;
    EXPECT_TRUE(explained.Lists(k)) << where << ": sheet-explained.tsv does not say where its sheet comes from";
    const double sheet = std::stod(r.sheet);
    EXPECT_GT(sheet, 0.0) << where << ": a sheet of 0 (no figure is \"-\")";
    if (sheet > 0 && modelled / sheet < 1.00) {
      EXPECT_TRUE(explained.under.count(k)) << where << ": x sheet " << modelled / sheet
                                            << " under 1.00 and not marked \"under\" in sheet-explained.tsv";
      used.insert(k);
    }
  }
  // A row marked "under" that is no longer under its sheet is stale.
  for (const Key &k : explained.under) {
    EXPECT_TRUE(used.count(k)) << std::get<0>(k) << " " << std::get<1>(k) << " " << std::get<2>(k)
                               << ": marked \"under\" in sheet-explained.tsv but not under its sheet";
  }
}

// The short run: the runs (a bench, a form and its chip) taken cheapest
// first by their rows' processor time in rows.tsv, as long as together they
// stay within this share of all the rows' time (a share, not a time, so
// that the load rows.tsv was written at moves nothing); the rest (the
// largest chips' programs and the long reads) are left out, but for the
// cheapest run of each bench, which always runs.
constexpr double kShortRunShare = 0.03;

using BenchRun = std::tuple<std::string, std::string, std::string>;  // bench, form, chip

std::set<BenchRun> ShortRuns(const std::vector<Row> &rows) {
  std::map<BenchRun, double> cpu;
  std::map<std::string, BenchRun> cheapest;
  double total = 0;
  for (const Row &r : rows) {
    cpu[{r.bench, r.form, r.chip}] += r.cpuS;
    total += r.cpuS;
  }
  std::vector<std::pair<double, BenchRun>> order;
  for (const auto &[run, s] : cpu) order.push_back({s, run});
  std::sort(order.begin(), order.end());
  std::set<BenchRun> runs;
  double sum = 0;
  for (const auto &[s, run] : order) {
    if (!cheapest.count(std::get<0>(run))) {
      cheapest[std::get<0>(run)] = run;
      runs.insert(run);
    }
    sum += s;
    if (sum <= kShortRunShare * total) runs.insert(run);
  }
  return runs;
}

// Runs `program` with `env` added to this process's environment, its output
// to /dev/null; its exit status (-1 if it could not start or did not exit).
int RunBench(const std::string &program, const std::vector<std::string> &env) {
  std::vector<std::string> vars;
  for (char **e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("KIVDEX_BENCH_", 0) != 0) vars.push_back(v);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char *> envp, argv{const_cast<char *>(program.c_str()), nullptr};
  for (std::string &v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class BenchRowsNow : public testing::TestWithParam<const char *> {};

TEST_P(BenchRowsNow, PrintsTheFiguresOfRowsTsv) {
  const std::string bench = GetParam();
  const std::vector<Row> rows = ReadRows(kCommitted);
  std::vector<Row> committed;
  for (const Row &r : rows)
    if (r.bench == bench) committed.push_back(r);
  ASSERT_FALSE(committed.empty()) << "rows.tsv has no \"# bench_" << bench << "\" section";

  const bool whole = std::getenv("KIVDEX_BENCH_ROWS_ALL") != nullptr;
  const std::set<BenchRun> shortRuns = ShortRuns(rows);
  const std::string dir = testing::TempDir();
  const std::string tag = bench + "." + std::to_string(getpid());
  const std::string skipPath = dir + "/bench_skip." + tag, rowsPath = dir + "/bench_rows." + tag;
  std::set<std::pair<std::string, std::string>> skipped;
  {
    std::ofstream skip(skipPath);
    for (const Row &r : committed) {
      if (whole || shortRuns.count({bench, r.form, r.chip}) || !skipped.insert({r.form, r.chip}).second) continue;
      skip << r.form << '\t' << r.chip << '\n';
    }
  }
  std::remove(rowsPath.c_str());
  const int status = RunBench(KIVDEX_BENCH_BIN_DIR "/bench_" + bench,
                              {"KIVDEX_BENCH_ROWS=" + rowsPath, "KIVDEX_BENCH_SKIP=" + (whole ? "" : skipPath)});
  EXPECT_EQ(status, 0) << "bench_" << bench;
  const std::vector<Row> printed = ReadRows(rowsPath);
  std::remove(skipPath.c_str());
  std::remove(rowsPath.c_str());

  std::map<Key, const Row *> now;
  for (const Row &r : printed) now[KeyOf(r)] = &r;
  size_t compared = 0;
  for (const Row &r : committed) {
    const std::string where =
        r.form + " " + r.chip + " " + r.step + " (rows.tsv line " + std::to_string(r.line) + ")";
    if (skipped.count({r.form, r.chip})) continue;
    const auto it = now.find(KeyOf(r));
    if (it == now.end()) {
      ADD_FAILURE() << where << ": bench_" << bench << " no longer prints it";
      continue;
    }
    const Row &p = *it->second;
    ++compared;
    EXPECT_EQ(p.modelled, r.modelled) << where << ": modelled ms";
    EXPECT_EQ(p.floor, r.floor) << where << ": floor ms";
    EXPECT_EQ(p.sheet, r.sheet) << where << ": sheet ms";
    EXPECT_EQ(p.order, r.order) << where << ": order bound ms";
    now.erase(it);
  }
  for (const auto &entry : now) {
    const Key &k = entry.first;
    ADD_FAILURE() << std::get<0>(k) << " " << std::get<1>(k) << " " << std::get<2>(k) << ": printed by bench_"
                  << bench << " but not in rows.tsv's section (or printed where the short run leaves it out)";
  }
  EXPECT_GT(compared, 0u) << "every run of bench_" << bench << " left out";
}

INSTANTIATE_TEST_SUITE_P(Benches, BenchRowsNow,
                         testing::Values("parallel", "serial", "8051", "avr", "pic", "other", "pld", "wide_bus",
                                         "logic"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace rows_check
