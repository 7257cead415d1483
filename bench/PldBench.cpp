// The PLD forms on the USB link: write, verify and read of a whole fuse map
// on the GAL16V8, GAL20V8, 22V10 and 22CV10 models, with the simulated programmer's clock
// beside the the floor and the
// chips' own time (bench/ModelledTime.h).  The GAL programs a row with the
// form's strobe (40 ms on the 16V8, 20 ms on the 20V8), so the floor of a
// write is that strobe per row; the 22CV10's strobe is its form's 350 ms,
// and its power-up waits 700 ms.  No maker publishes these parts'
// programming times, so a write has no datasheet figure ("—"); a verify or
// read counts the fuses' bytes on the bus.
//
//   build/bench/... : bench_pld
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "bench/ModelledTime.h"
#include "devices/logic/Ami22cv10.h"
#include "devices/logic/Gal.h"
#include "devices/logic/P22v10.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Ami22cv10.h"
#include "sim/chips/Gal.h"
#include "sim/chips/Gal22v10.h"

namespace {

template <class Form>
void Run(const char *formName, const char *chip, std::unique_ptr<sim::ChipModel> model, int variant, int fuses) {
  if (bench::Skipped(formName, chip)) return;
  sim::SimProgrammer p(4150);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  p.InsertChip(std::move(model));
  kiv::PldWindowDefaultState() = {};
  kiv::DeviceVariant = variant;
  kiv::DeviceTitle = chip;
  Form form;
  form.SetupDevice();
  const kiv::PldDeviceRow &row = *form.Row();
  std::mt19937 rng(1);
  for (int i = 0; i < fuses; ++i) kiv::DataBuffer[i] = (rng() & 1) ? '1' : '0';
  for (int t = 0; t < 64; ++t) kiv::DataBuffer[row.ArrayFuses() + 80 + t] = '1';
  p.SetLogging(false);
  auto step = [&](const char *op, const char *button, double sheetNs) {
    const bench::Meter meter(p);
    form.Click(button);
    bench::PrintRow(formName, chip, op, meter.Stop(), uint64_t(fuses), sheetNs, bench::RepliesOf(op));
    std::printf("%-18s (%s)\n", "", form.Message().c_str());
  };
  step("write", "Write", bench::kNoSheet);
  step("verify", "Verify", 0);
  step("read", "Read1", 0);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

}  // namespace

int main() {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  bench::PrintHeader();
  using sim::GalChip;
  Run<kiv::TGALx>("TGALx", "GAL16V8", std::make_unique<GalChip>(GalChip::Type::Gal16V8), 1, 2194);
  Run<kiv::TGALx>("TGALx", "GAL20V8", std::make_unique<GalChip>(GalChip::Type::Gal20V8), 4, 2706);
  Run<kiv::TP22V10x>("TP22V10x", "ATF22V10", std::make_unique<sim::Gal22v10Chip>(), 2, 5892);
  Run<kiv::TAmi22cv10x>("TAmi22cv10x", "22CV10", std::make_unique<sim::Ami22cv10Chip>(), 1, 5892);
  return 0;
}
