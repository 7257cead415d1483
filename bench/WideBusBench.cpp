// The wide-bus forms on the USB link: for the largest part of each form,
// erase, program, verify and read, with the time the simulated programmer's
// clock gives each step beside the the floor and the
// datasheet figure (bench/ModelledTime.h).
//
//   build/bench/... : bench_wide_bus [--read-only] [form class, e.g. TF640x]
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <random>

#include "bench/ModelledTime.h"
#include "devices/memory-parallel/F640.h"
#include "devices/memory-parallel/Hn29w25611.h"
#include "devices/memory-parallel/I27c.h"
#include "devices/memory-parallel/Mx29x161x.h"
#include "devices/memory-parallel/P29f640.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/Eprom16.h"
#include "sim/chips/Hn29v25611.h"
#include "sim/chips/IntelFlash.h"
#include "sim/chips/MxPageFlash.h"
#include "sim/engines/WideBusEngine.h"

namespace {

// A form class named on the command line: only that form is measured.
const char *onlyForm = nullptr;

struct Sheet {
  double programNsPerByte, eraseNs, accessNsPerByte;
};

void Run(const char *formName, kiv::WideBusForm &form, std::unique_ptr<sim::ChipModel> chip, const char *line,
         bool program, Sheet sheet) {
  if (onlyForm && std::strcmp(onlyForm, formName) != 0) return;
  const std::string name = chip->Name();
  if (bench::Skipped(formName, name)) return;
  sim::SimProgrammer p(4590);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  p.InsertChip(std::move(chip));
  kiv::DeviceParams = line;
  kiv::DeviceVariant = std::atoi(std::strchr(line, ' ') + 1);
  std::memset(kiv::ExpectedId, 0, 4);
  form.RunSetupDevice();
  const uint32_t size = uint32_t(form.Row().LastAddress) + 1;
  form.SetHexValue("Edit3", size - 1);
  std::mt19937 rng(1);
  for (uint32_t i = 0; i < size; ++i) kiv::DataBuffer[i] = uint8_t(rng());
  p.SetLogging(false);
  auto step = [&](const char *op, const char *button, uint64_t sheetBytes, double sheetNs) {
    const bench::Meter meter(p);
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    form.Click(button);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    bench::PrintRow(formName, name.c_str(), op, meter.Stop(), sheetBytes, sheetNs, bench::RepliesOf(op));
    std::printf("%-18s %s (simulated in %.3f s, %.3f s cpu)\n", "", form.Message().c_str(), wall, cpu);
  };
  if (program) {
    // The erase commands move no data.
    if (form.HasControl("Erase")) step("erase", "Erase", 0, sheet.eraseNs);
    step("program", "Write", size, size * sheet.programNsPerByte);
    step("verify", "Verify", size, size * sheet.accessNsPerByte);
  }
  step("read", "ReadButton", size, size * sheet.accessNsPerByte);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

}  // namespace

int main(int argc, char **argv) {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--read-only") == 0)
      quick = true;
    else
      onlyForm = argv[i];
  }
  bench::PrintHeader();
  {
    // Intel 28F640C3B (datasheet 290645): 8 us a word with 12 V VPP, 0.4 s
    // a parameter block and 0.6 s a main block (8 + 127 blocks), 70 ns access.
    // The form's own waits ("dly=" 6: 0.6 s a block) are the longer figure.
    kiv::TF640x form;
    auto chip = std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F640C3B"),
                                                  sim::FindWideBusDesign("intel48tsop16")->adapter,
                                                  sim::C3Tsop48Pinout());
    Run("TF640x", form, std::move(chip), "F640 1 mem=7 dly=6 oth=2 vcc=3300", !quick,
        {8e3 / 2, 8 * 0.4e9 + 127 * 0.6e9, 70.0 / 2});
  }
  {
    // Intel 28F640J3A (datasheet 290667) in its 56-lead adapter: its
    // fastest write, the write buffer, 218 us a 32-byte buffer (its "6.8 us
    // per byte effective programming time" x 32); 1 s a block
    // erase (64 blocks of 128 KB); 120 ns access.
    kiv::TF640x form;
    auto chip = std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F640J3A"), sim::J3Tsop56Adapter(),
                                                  sim::J3Tsop56Pinout());
    Run("TF640x", form, std::move(chip), "F640 3 mem=7 dly=10 oth=4 vcc=3300", !quick,
        {218e3 / 32, 64 * 1e9, 120.0 / 2});
  }
  {
    // MXIC MX29F1610A (PM0506): 0.9 ms a 128-byte page, 1.3 s a sector (16
    // for the chip erase), 90 ns access.  The form waits 10 ms a page.
    kiv::TMx29x161x1 form;
    auto chip = std::make_unique<sim::MxPageFlash>(*sim::FindMxPageFlashPart("MX29F1610A"),
                                                   sim::FindWideBusDesign("mx1611sop44")->adapter);
    Run("TMx29x161x1", form, std::move(chip), "MX29X161X 1 mem=5 dly=30 gnd=30 vcc=5000", !quick,
        {0.9e6 / 128, 16 * 1.3e9, 90.0});
  }
  {
    // ST M27C4002: one 100 us PRESTO II pulse a word, 60 ns access (no erase).
    kiv::Ti27cx form;
    auto chip = std::make_unique<sim::Eprom16>(*sim::FindEprom16Part("M27C4002"),
                                               sim::FindWideBusDesign("at27c4096dip40")->adapter);
    Run("Ti27cx", form, std::move(chip), "I27CX 3 mem=4 dly=10 vcc=6250", !quick, {100e3 / 2, 0, 60.0 / 2});
  }
  {
    // ST M27C322 (4 MB): one 50 us PRESTO III pulse a word, 80 ns access,
    // VPP 12 V on G/VPP in its 42-lead DIP.
    kiv::Ti27cx form;
    auto chip = std::make_unique<sim::Eprom16>(*sim::FindEprom16Part("M27C322"),
                                               sim::FindWideBusDesign("m27c322dip42")->adapter);
    Run("Ti27cx", form, std::move(chip), "I27CX 6 mem=7 dly=5 vcc=6250", !quick, {50e3 / 2, 0, 80.0 / 2});
  }
  {
    // Spansion S29GL064N (S29GL-N data sheet): 60 us a word, 0.5 s a sector
    // (128 for the chip erase), 90 ns access.  The form waits "dly=" x 100 ms
    // and then polls DQ6.
    kiv::TP29f640x form;
    auto chip = std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("S29GL064N"),
                                                sim::FindWideBusDesign("tsop48p29")->adapter, sim::Am29Tsop48Pinout());
    Run("TP29f640x", form, std::move(chip), "P29F640 2 mem=7 dly=640 cm3=3 vcc=3300", !quick,
        {60e3 / 2, 128 * 0.5e9, 90.0 / 2});
  }
  {
    // Fujitsu MBM29F800TA (DS05-20841) in byte mode on the byte-wide TSOP48
    // design: 8 us a byte, 1 s a sector (19 for the chip erase), 70 ns
    // access.  The form waits "dly=" x 100 ms and then polls DQ6.
    kiv::TP29f640x form;
    auto chip = std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("MBM29F800TA"),
                                                sim::FindWideBusDesign("mbm29f008tsop48")->adapter,
                                                sim::Am29Tsop48Pinout());
    Run("TP29f640x", form, std::move(chip), "P29F640 11 mem=4 dly=190 vcc=5000", !quick, {8e3, 19 * 1e9, 70.0});
  }
  {
    // AMD Am29LV400BB (publication 21523) through the package-coded form's
    // "tsop29cmd2aa" design: 11 us a word, 0.7 s a sector (11 for the chip
    // erase), 90 ns access.  The form waits "dly=" x 100 ms and then polls
    // DQ6.
    kiv::THn29w25611x form;
    auto chip = std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29LV400BB"),
                                                sim::FindWideBusDesign("tsop29cmd2aa")->adapter,
                                                sim::Am29Tsop48Pinout());
    Run("THn29w25611x", form, std::move(chip), "HN29AND 1 pkg=4802 we0=66 era=2901 dly=80", !quick,
        {11e3 / 2, 11 * 0.7e9, 90.0 / 2});
  }
  {
    // The form's own row, the HN29V25611 model: no datasheet is public, so
    // no figure ("—"; the model takes the HN29W25611's sector times spread:
    // 3 us a word, 1.5 ms a 2 KB sector, 0.38 s the chip erase).
    kiv::THn29w25611x form;
    auto chip = std::make_unique<sim::Hn29v25611>(sim::FindWideBusDesign("tsop29cmd2aa")->adapter);
    Run("THn29w25611x", form, std::move(chip), "HN29AND 1 pkg=4802 we0=66 era=2901 dly=5", !quick,
        {bench::kNoSheet, bench::kNoSheet, bench::kNoSheet});
  }
  return 0;
}
