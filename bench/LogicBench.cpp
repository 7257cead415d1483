// The logic tools on the simulated programmer: a generated program-and-verify
// SVF played into an XC9572XL, a 74HC161 test, a search of the TTL74 library
// and 20- and 24-input recordings of the analyser, each with its transfers,
// bytes and modelled time beside the floor (bench/ModelledTime.h); then the
// analyser's synthesis in wall time.  Run: build/app/bench_logic
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/ModelledTime.h"
#include "devices/logic/Xc95.h"
#include "platform/MessageService.h"
#include "sim/chips/JtagTap.h"
#include "sim/chips/LogicIc.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tools/DisLogic.h"
#include "tools/IcTest.h"
#include "tools/LogicSynth.h"

namespace {

using namespace kiv;
using namespace kiv::test;

class SvfShell : public kiv::test::RecordingShell {
 public:
  std::string BufferFileName() const override { return "bench.svf"; }
};

// An SVF file shaped as the vendor tools write them: identify, enter ISP
// mode, bulk erase, `rows` program rows (FPGM, 50 bits, each with its
// programming wait), then every row verified (FVFY, TDO compared).  The
// model keeps no programmed data (docs/programmer.md): the verify compares
// what it captures.
std::vector<std::string> ProgramAndVerify(int rows) {
  std::vector<std::string> f = {
      "// generated program-and-verify file", "TRST OFF;", "ENDIR IDLE;", "ENDDR IDLE;", "STATE RESET IDLE;",
      "SIR 8 TDI (fe);", "SDR 32 TDI (00000000) TDO (59604093) MASK (0fffffff);", "SIR 8 TDI (e8);",
      "SDR 6 TDI (05);", "RUNTEST 1 TCK;", "SIR 8 TDI (ed);", "SDR 18 TDI (03ffff);", "RUNTEST 25000 TCK;",
      "SIR 8 TDI (ea);"};
  char line[160];
  for (int r = 0; r < rows; ++r) {
    std::snprintf(line, sizeof line, "SDR 50 TDI (%013llx);",
                  static_cast<unsigned long long>(((uint64_t(r) << 32) | (0x5A5A5A5Au ^ uint32_t(r * 2654435761u))) &
                                                  ((1ull << 50) - 1)));
    f.push_back(line);
    f.push_back("RUNTEST 50 TCK;");
  }
  f.push_back("SIR 8 TDI (ee);");
  for (int r = 0; r < rows; ++r) {
    std::snprintf(line, sizeof line, "SDR 50 TDI (%013llx) TDO (0000000000000) MASK (3ffffffffffff);",
                  static_cast<unsigned long long>(uint64_t(r) << 32));
    f.push_back(line);
  }
  f.push_back("SIR 8 TDI (f0);");
  f.push_back("SIR 8 TDI (ff);");
  return f;
}

void SvfRow(int rows) {
  char name[32];
  std::snprintf(name, sizeof name, "%d rows", rows);
  if (bench::Skipped("TXc95x", name)) return;
  SerialRig rig(4150, sim::MakeXc9572xlChain(), KIVDEX_DATA_DIR);
  rig.sim->SetLogging(false);
  SvfShell shell;
  SetShellServices(&shell);
  const std::vector<std::string> file = ProgramAndVerify(rows);
  TXc95x::SvfScript = [&] { return std::optional<std::vector<std::string>>(file); };
  TXc95x &form = rig.Open<TXc95x>("XC95X 0");
  auto &chain = static_cast<sim::JtagChain &>(rig.Chip());
  const uint64_t clocks = chain.Clocks();
  const bench::Meter meter(*rig.sim);
  form.Click("Button1");
  const bench::Measured m = meter.Stop();
  const std::vector<std::string> log = form.Lines("RichEdit1");
  // The sheet: every TCK the file asks for (its RUNTEST clocks among them)
  // at the design's 4 us; the waits the stream adds are not in it.
  const double tckNs = double(chain.Clocks() - clocks) * 4000.0;
  bench::PrintRow("TXc95x", name, log.empty() ? "?" : log.back().c_str(), m, 0, tckNs);
  SetShellServices(&rig.shell);
  TXc95x::SvfScript = nullptr;
}

void TesterRows() {
  if (!bench::Skipped("TICTestx", "74HC161")) {
    SerialRig rig(4150, std::make_unique<sim::Hc161>(), KIVDEX_DATA_DIR);
    rig.sim->SetLogging(false);
    TICTestx &form = rig.Open<TICTestx>("ICTEST 0");
    const auto items = form.Items("ListBox1");
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == "74xx161") form.SetItemIndex("ListBox1", static_cast<int>(i));
    form.Changed("ListBox1");
    const bench::Meter meter(*rig.sim);
    form.Click("Test1");
    bench::PrintRow("TICTestx", "74HC161", form.Message() == "好!" ? "test" : "BAD", meter.Stop(), 0, bench::kNoSheet);
  }
  if (!bench::Skipped("TICTestx", "TTL74/HC00")) {
    ScriptedMessages messages;
    SerialRig rig(4150, std::make_unique<sim::Hc00>(), KIVDEX_DATA_DIR);
    rig.sim->SetLogging(false);
    TICTestx &form = rig.Open<TICTestx>("ICTEST 0");
    messages.Queue(Answer::Yes);
    const bench::Meter meter(*rig.sim);
    form.Click("Button1");
    const char *step = form.Items("ListBox2").size() == 2 ? "search" : "BAD";
    bench::PrintRow("TICTestx", "TTL74/HC00", step, meter.Stop(), 0, bench::kNoSheet, bench::RepliesOf(step));
  }
}

void RecordingRow(int inputs) {
  if (bench::Skipped("TDisLogic1", inputs == 24 ? "24 inputs" : "20 inputs")) return;
  SerialRig rig(4150, sim::AnalyserHarness::Standard(), KIVDEX_DATA_DIR);
  rig.sim->SetLogging(false);
  TDisLogic1 &form = rig.Open<TDisLogic1>("LOGIC 0");
  form.SetItemIndex("RadioGroup1", inputs == 24 ? 1 : 0);
  form.Changed("RadioGroup1");
  const bench::Meter meter(*rig.sim);
  form.Click("Button1");
  const uint64_t vectors = uint64_t(1) << inputs;
  // The datasheet figure of a recording: the design's two cycles of 24 MHz
  // a vector and a byte a vector back (the stream's own waits, the power-up
  // among them, are not in it).
  const bench::Measured m = meter.Stop();
  const double inNs = double(vectors) * 1e9 / 12e6;
  bench::PrintRow("TDisLogic1", inputs == 24 ? "24 inputs" : "20 inputs",
                  form.Lines("RichEdit1").back() == "OK" ? "record" : "BAD", m, vectors, inNs);
}

double SynthSeconds(int inputs, const std::function<bool(uint32_t)> &f, const char *what) {
  std::vector<uint8_t> table(size_t(1) << inputs);
  for (uint32_t v = 0; v < table.size(); ++v) table[v] = f(v) ? 1 : 0;
  const auto t0 = std::chrono::steady_clock::now();
  const logic::Synthesis s = logic::Synthesise(table, inputs, 0x01, 0);
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const char *status = s.status == logic::SynthStatus::Ok ? "ok" : s.status == logic::SynthStatus::TooManyTerms
                                                                          ? "over 64 terms"
                                                                          : "constant";
  std::printf("%-26s %2d inputs  %9.3f s  %-14s %3zu terms  %7d primes\n", what, inputs, sec, status, s.terms.size(),
              s.primeCount);
  return sec;
}

}  // namespace

int main() {
  ScriptedMessages messages;
  std::printf("SVF player, IC tester and analyser on the simulated programmer\n\n");
  bench::PrintHeader();
  SvfRow(108);
  SvfRow(1000);
  TesterRows();
  RecordingRow(20);
  RecordingRow(24);
  if (bench::ShortRun()) return 0;  // no rows below

  std::printf("\nSynthesis (wall time; goal 0.2 s at 16 inputs)\n\n");
  for (int inputs : {16, 20, 24}) {
    std::mt19937 rng(inputs);
    std::vector<uint8_t> random(size_t(1) << 16);
    for (auto &b : random) b = static_cast<uint8_t>(rng() & 1);
    SynthSeconds(inputs, [&](uint32_t v) { return random[(v ^ (v >> 16)) & 0xFFFF] != 0; }, "random");
    // A tree of 2:1 muxes: the low inputs select one of the others.
    SynthSeconds(inputs, [&](uint32_t v) {
      const int sel = static_cast<int>(v & 7);
      return ((v >> (3 + sel)) & 1) != 0;
    }, "mux tree (8:1)");
    SynthSeconds(inputs, [&](uint32_t v) { return (std::popcount(v & 0x3F) & 1) != 0; }, "parity of 6");
    SynthSeconds(inputs, [&](uint32_t v) { return (std::popcount(v & 0x3FF) & 1) != 0; }, "parity of 10");
    SynthSeconds(inputs, [&](uint32_t v) { return (v & 0xF) == 0xA || ((v >> 4) & 0x3) == 0x3; }, "structured");
  }
  return 0;
}
