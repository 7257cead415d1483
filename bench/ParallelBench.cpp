// The classic parallel-memory forms on the USB link: for a full-size chip of
// each form, erase (where the form has it), program, verify and read, with
// the time the simulated programmer's clock gives each step beside the
// chip's the floor and the datasheet figure
// (bench/ModelledTime.h).
//
//   build/bench/... : bench_parallel [--read-only]
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/PageEeprom.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/Sst28vf040.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Eeprom28.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/FirmwareHub.h"
#include "sim/chips/Flash28F.h"
#include "sim/chips/Flash28FBlock.h"
#include "sim/chips/IntelFlash.h"
#include "sim/chips/JedecFlash.h"
#include "sim/chips/Sst28sf.h"
#include "sim/chips/Sram.h"
#include "bench/ModelledTime.h"

namespace {

// The datasheet times of one chip: per byte programmed (its fastest write:
// a page's time over its bytes), the erase, per byte read (access time), and
// the reads of each byte the datasheet's erase procedure asks for (the
// 28F020's pre-program and erase verify: 2; a chip-erase command moves no
// data).
struct Sheet {
  double programNs, eraseNs, accessNs;
  int eraseReads = 0;
};

// The form is made once the link is up (its constructor may reset the
// socket).
template <class Form>
void Run(const char *formName, int variant, const char *chip, const char *params, bool program, Sheet sheet) {
  if (bench::Skipped(formName, chip)) return;
  sim::SimProgrammer p(4150);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  const std::unique_ptr<kiv::ClassicParallelForm> form = std::make_unique<Form>();
  if (sim::FindEpromType(chip))
    p.InsertChip(std::make_unique<sim::Eprom27>(chip));
  else if (const sim::Eeprom28Spec *e = sim::FindEeprom28Part(chip))
    p.InsertChip(std::make_unique<sim::Eeprom28>(*e));
  else if (const sim::Flash28FSpec *f = sim::FindFlash28FPart(chip))
    p.InsertChip(std::make_unique<sim::Flash28F>(*f));
  else if (const sim::Flash28FBlockSpec *b = sim::FindFlash28FBlockPart(chip))
    p.InsertChip(std::make_unique<sim::Flash28FBlock>(*b));
  else if (const sim::SstHubSpec *h = sim::FindSstHubPart(chip))
    p.InsertChip(std::make_unique<sim::SstFirmwareHub>(*h));
  else if (const sim::IntelFlashSpec *i = sim::FindIntelFlashPart(chip))
    p.InsertChip(std::make_unique<sim::IntelFlash>(*i, sim::FirmwareHubAdapter(), sim::FirmwareHubPinout()));
  else if (const sim::JedecFlashSpec *j = sim::FindJedecFlashPart(chip))
    p.InsertChip(std::make_unique<sim::JedecFlash>(*j));
  else if (std::string(chip) == "SST28SF040A")
    p.InsertChip(std::make_unique<sim::Sst28sf>());
  else
    p.InsertChip(std::make_unique<sim::Sram>(chip));
  kiv::DeviceVariant = variant;
  kiv::DeviceParams = params;
  form->SetupDevice();
  const uint32_t size = form->Row().Size();
  std::mt19937 rng(1);
  for (uint32_t i = 0; i < size; ++i) kiv::DataBuffer[i] = uint8_t(rng());
  p.SetLogging(false);
  auto step = [&](const char *op, const char *button, uint64_t sheetBytes, double sheetNs) {
    const bench::Meter meter(p);
    form->Click(button);
    bench::PrintRow(formName, chip, op, meter.Stop(), sheetBytes, sheetNs, bench::RepliesOf(op));
  };
  if (program) {
    if (form->HasControl("Erase"))
      step("erase", "Erase", uint64_t(sheet.eraseReads) * size,
           sheet.eraseNs + double(sheet.eraseReads) * size * sheet.accessNs);
    step("program", "Write", size, size * sheet.programNs);
    step("verify", "Verify", size, size * sheet.accessNs);
  }
  step("read", "ReadButton", size, size * sheet.accessNs);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

}  // namespace

int main(int argc, char **argv) {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  const bool quick = argc > 1 && std::strcmp(argv[1], "--read-only") == 0;
  bench::PrintHeader();
  // Datasheets: ST M27C801 (50 us program pulse, 100 ns access, -100 part);
  // Winbond W27E040 (100 us pulse, 100 ms erase, 90 ns); SST27SF020 (20 us
  // byte program, 100 ms erase, 70 ns); Dallas DS1250Y-70 (70 ns cycles).
  Run<kiv::TP27x>("TP27x", 19, "M27C801", "", !quick, {50e3, 0, 100});
  // ST M27C256B and M27C512: one 100 us PRESTO II pulse a byte, 100 ns access.
  Run<kiv::TP27x>("TP27x", 13, "M27C256B", "", !quick, {100e3, 0, 100});
  Run<kiv::TP27x>("TP27x", 14, "M27C512", "", !quick, {100e3, 0, 100});
  // AMD Am29F040B: 7 us a byte, eight 64 KB sectors of 1 s for the chip
  // erase, 70 ns access.
  Run<kiv::TAMD29f040x>("TAMD29f040x", 5, "Am29F040B", "AMD29f040 5 #01,A4,00,00 vcc=5000",
      !quick, {7e3, 8e9, 70});
  // SST SST39SF010A (S71147: 14 us a byte, 70 ms chip erase, 70 ns access;
  // typical figures).
  Run<kiv::Tsst29xf1>("Tsst29xf1", 3, "SST39SF010A", "SST29XF 3 #BF B5 00 00", !quick,
      {14e3, 70e6, 70});
  Run<kiv::TPW27x>("TPW27x", 4, "W27E040", "", !quick, {100e3, 100e6, 90});
  Run<kiv::TP27sfx>("TP27sfx", 4, "SST27SF020", "", !quick, {20e3, 100e6, 70});
  Run<kiv::TDsRAM>("TDsRAM", 8, "DS1250Y", "", !quick, {70, 0, 70});
  // Atmel AT28C040 (10 ms a 256-byte page, 200 ns access), AT28C256 (10 ms
  // a 64-byte page, 150 ns), AT28C64X (1 ms a byte, 150 ns).
  Run<kiv::TP28cx>("TP28cx", 6, "AT28C040", "", !quick, {10e6 / 256, 0, 200});
  Run<kiv::TAt28c256x>("TAt28c256x", 2, "AT28C256", "", !quick, {10e6 / 64, 10e6, 150});
  Run<kiv::TP2816x>("TP2816x", 7, "AT28C64X", "era=1", !quick, {1e6, 10e6, 150});
  // Page-write flash, the largest chip of each form: AT29C040A (10 ms a
  // 256-byte sector, the maximum: no typical given; 20 ms chip erase, 120
  // ns), SST29EE020 (S71062: 5 ms a 128-byte page, typical; 20 ms, 120 ns),
  // W29C040 (5 ms a 256-byte page, typical; 50 ms, 90 ns), AT29C256 (10 ms
  // a 64-byte page, the maximum; 10 ms, 70 ns), X28C010 (FN8105: 19 us a
  // byte in 256-byte pages, typical; no erase, 120 ns).
  Run<kiv::TP29cx>("TP29cx", 7, "AT29C040A", "", !quick, {10e6 / 256, 20e6, 120});
  Run<kiv::TSst29eex>("TSst29eex", 5, "SST29EE020", "", !quick, {5e6 / 128, 20e6, 120});
  Run<kiv::TW29cx>("TW29cx", 6, "W29C040", "", !quick, {5e6 / 256, 50e6, 90});
  Run<kiv::TP29c256>("TP29c256", 1, "AT29C256", "", !quick, {10e6 / 64, 10e6, 70});
  Run<kiv::TX28cx1>("TX28cx1", 4, "X28C010", "", !quick, {19e3, 0, 120});
  // Intel 28F020 (290663: 10 us program pulse, 2 s typical chip erase, 150
  // ns; its erase procedure programs every byte to 00 and reads it back,
  // then erases and reads every byte back: two reads a byte over the bus);
  // 28F002BC (10 us a byte, five blocks of 1 to 2.4 s, 120 ns); SST28SF040A
  // (35 us a byte, 20 ms chip erase, 120 ns).
  Run<kiv::TPi28fxxx>("TPi28fxxx", 5, "28F020", "", !quick, {10e3, 2e9, 150, 2});
  Run<kiv::TPi28f001x>("TPi28f001x", 3, "28F002BC-T", "", !quick, {10e3, 6.8e9, 120});
  Run<kiv::TSst28vf040>("TSst28vf040", 6, "SST28SF040A", "", !quick, {35e3, 20e6, 120});
  // The 1 MB firmware hubs: Intel 82802AC (290658: 9 us a byte with 12 V
  // VPP, 0.8 s a 64 KB block; the form waits 500 ms a try) and SST49LF008A
  // (S71161: 14 us a byte, 70 ms chip erase; the form waits 200 ms); one
  // read cycle of the "i82802" design is 120 ns.
  Run<kiv::TI82802ax>("TI82802ax", 3, "82802AC", "", !quick, {9e3, 16 * 0.8e9, 120});
  Run<kiv::TSst49lf008x>("TSst49lf008x", 4, "SST49LF008A", "", !quick, {14e3, 70e6, 120});
  return 0;
}
