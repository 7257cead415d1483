// The classic parallel-memory forms on the USB link: for a full-size chip of
// each form, the transfers, the bytes each way, and the time a full-speed USB
// programmer would need (1,216,000 bytes/s of bulk data plus one 1 ms frame
// per transfer) next to the bound for the data alone.
//
//   build/bench/... : bench_parallel            (all forms)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/P27.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/Sram.h"

namespace {

constexpr double kBytesPerSecond = 1216000.0;
constexpr double kFrameSeconds = 0.001;

struct Result {
  long transfers = 0, sent = 0, received = 0;
};

Result Measure(sim::SimProgrammer &p) {
  Result r;
  for (const auto &t : p.Transfers()) {
    ++r.transfers;
    (t.out ? r.sent : r.received) += t.result;
  }
  return r;
}

void Report(const char *form, const char *chip, const char *op, const Result &r, double wall) {
  const double data = double(r.sent + r.received) / kBytesPerSecond;
  const double usb = data + double(r.transfers) * kFrameSeconds;
  std::printf("%-8s %-11s %-7s %9ld %10ld %10ld %9.3f s %9.3f s %6.3f   (simulated in %.1f s)\n", form, chip, op,
              r.transfers, r.sent, r.received, usb, data, usb / data, wall);
}

void Run(const char *formName, std::unique_ptr<kiv::ClassicParallelForm> form, int variant, const char *chip,
         const char *params, bool program) {
  sim::SimProgrammer p(4150);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  if (sim::FindEpromType(chip))
    p.InsertChip(std::make_unique<sim::Eprom27>(chip));
  else
    p.InsertChip(std::make_unique<sim::Sram>(chip));
  kiv::DeviceVariant = variant;
  kiv::DeviceParams = params;
  form->SetupDevice();
  const uint32_t size = form->Row().Size();
  std::mt19937 rng(1);
  for (uint32_t i = 0; i < size; ++i) kiv::DataBuffer[i] = uint8_t(rng());
  auto step = [&](const char *op, const char *button) {
    p.ClearLogs();
    const auto t0 = std::chrono::steady_clock::now();
    form->Click(button);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Report(formName, chip, op, Measure(p), wall);
  };
  if (program) {
    if (form->HasControl("Erase")) step("erase", "Erase");
    step("program", "Write");
    step("verify", "Verify");
  }
  step("read", "ReadButton");
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

}  // namespace

int main(int argc, char **argv) {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--read-only") == 0;
  std::printf("%-8s %-11s %-7s %9s %10s %10s %11s %11s %6s\n", "form", "chip", "step", "transfers", "sent",
              "received", "USB time", "data only", "ratio");
  Run("TP27x", std::make_unique<kiv::TP27x>(), 19, "M27C801", "", !quick);
  Run("TPW27x", std::make_unique<kiv::TPW27x>(), 4, "W27E040", "", !quick);
  Run("TP27sfx", std::make_unique<kiv::TP27sfx>(), 4, "SST27SF020", "", !quick);
  Run("TDsRAM", std::make_unique<kiv::TDsRAM>(), 8, "DS1250Y", "", !quick);
  return 0;
}
