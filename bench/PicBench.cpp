// The serial PIC forms on the USB link: for the largest chip of each form,
// read, program and (where the part has one) data-EEPROM write, with the
// time the simulated programmer's clock gives each step beside the chip's
// the floor and the datasheet figure (bench/ModelledTime.h).
// A read needs 4 bytes out (0x32 c, 0x31 c) and 2 in per word; a program
// step needs its recipe's bytes per word and the datasheet time of each
// word (or the form's wait where it is longer: the floor takes the stream's
// own waits).
//
//   build/bench/... : bench_pic
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>

#include "bench/ModelledTime.h"
#include "devices/mcu-pic/Mdt2000.h"
#include "devices/mcu-pic/P12f508.h"
#include "devices/mcu-pic/P12f6xx.h"
#include "devices/mcu-pic/P16c54.h"
#include "devices/mcu-pic/P16c6x.h"
#include "devices/mcu-pic/P16c8x.h"
#include "devices/mcu-pic/P16f628a.h"
#include "devices/mcu-pic/P16f7x.h"
#include "devices/mcu-pic/P16f87x.h"
#include "devices/mcu-pic/P16f87xa.h"
#include "devices/mcu-pic/P16fEEx.h"
#include "devices/mcu-pic/P17c4x.h"
#include "devices/mcu-pic/P18fxx2.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/MdtOtp.h"
#include "sim/chips/PicBaseline.h"
#include "sim/chips/PicMidrange.h"
#include "sim/chips/Pic17.h"
#include "sim/chips/Pic18.h"

namespace {

struct Case {
  const char *form;
  std::function<std::unique_ptr<kiv::PicForm>()> make;
  const char *params;  // the device line's parameters (key and variant first)
  std::function<sim::PicMidrangeSpec()> spec;
  double programWordNs;  // datasheet time per program word
  double dataByteNs;     // ... per data-EEPROM byte (0: no EEPROM)
};

template <class F>
std::function<std::unique_ptr<kiv::PicForm>()> Make() {
  return [] { return std::make_unique<F>(); };
}

// The chip of a case: its model, name and sizes.
struct Chip {
  std::unique_ptr<sim::ChipModel> model;
  std::string name;
  int programWords = 0, eepromBytes = 0;
};

void Run(const char *formName, const std::function<std::unique_ptr<kiv::PicForm>()> &make, const char *params,
         Chip chip, double programWordNs, double dataByteNs) {
  if (bench::Skipped(formName, chip.name)) return;
  sim::SimProgrammer p(4590);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  struct {
    std::string name;
    int programWords, eepromBytes;
  } spec{chip.name, chip.programWords, chip.eepromBytes};
  p.InsertChip(std::move(chip.model));
  const kiv::DeviceParamsParts parts = kiv::ParseDeviceParams(params);
  kiv::DeviceVariant = parts.variant;
  kiv::DeviceParams = params;
  std::copy(std::begin(parts.id), std::end(parts.id), kiv::ExpectedId);
  kiv::DeviceTitle = spec.name;
  std::unique_ptr<kiv::PicForm> form = make();
  form->SetupDevice();
  const int words = spec.programWords;
  std::mt19937 rng(1);
  for (int i = 0; i < 2 * words; ++i) kiv::DataBuffer[i] = uint8_t(rng()) & (i & 1 ? 0x3F : 0xFF);
  for (int k = 0; k < spec.eepromBytes; ++k) kiv::DataBuffer[kiv::kPicEepromBase + k] = uint8_t(rng());
  p.SetLogging(false);
  auto step = [&](const char *op, const char *button, uint64_t bytes, double sheetNs) {
    const bench::Meter meter(p);
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    form->Click(button);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    bench::PrintRow(formName, spec.name.c_str(), op, meter.Stop(), bytes, sheetNs, bench::RepliesOf(op));
    std::printf("%-18s (%s; simulated in %.3f s, %.3f s cpu)\n", "", form->Message().c_str(), wall, cpu);
  };
  step("read", "ReadToFile", 2u * words, 0);
  step("program", "Write", 2u * words, programWordNs < 0 ? bench::kNoSheet : words * programWordNs);
  if (dataByteNs > 0) step("ee write", "WrData", spec.eepromBytes, spec.eepromBytes * dataByteNs);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

}  // namespace

int main() {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  bench::PrintHeader();
  using S = sim::PicMidrangeSpec;
  // Datasheet times per word: DS39589 TPROG 1 ms a row of 8 words (0x18 ...
  // 0x17; the chip's fastest write, whatever the form does), EEPROM 8 ms
  // (erase and write);
  // DS41046 0x08 8 ms, data 8 ms; DS41196 program 4 ms, data 6 ms; DS41191
  // 2.5 ms, data 6 ms; DS30324 1 ms; DS39025 / DS30034 0x18 4 ms, data 8 ms;
  // DS30228 one 100 us pulse.
  const Case cases[] = {
      {"TP16f87xa1", Make<kiv::TP16f87xa1>(), "PIC1687XA 8 #0e 20 00 00 fla=8192 ee=256 dly=1 cfg=1 pkg=40",
       S::F877A, 1e6 / 8, 8e6},
      {"TP16c8x", Make<kiv::TP16c8x>(), "P16C84 6 #05 60 00 00", S::F84A, 8e6, 8e6},
      {"TP16f628a1", Make<kiv::TP16f628a1>(), "P16F628A 9 #10 60 00 00 fla=2048 ee=128 dly=5 pkg=18", S::F628A,
       4e6, 6e6},
      {"TP12fxxx", Make<kiv::TP12fxxx>(), "PIC12F 9 #0f c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8", S::F675, 2.5e6,
       6e6},
      {"TP16f630x", Make<kiv::TP16f630x>(), "PIC16F630 9 #10 e0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=14", S::F676,
       2.5e6, 6e6},
      {"TP12f16f6xx1", Make<kiv::TP12f16f6xx1>(), "PIC12F6XX 9 #0f c0 00 00 fla=1024 ee=128 dly=3 cfg=0 pkg=8",
       S::F675, 2.5e6, 6e6},
      {"TP16f7x1", Make<kiv::TP16f7x1>(), "P16F7X 8 #06 60 00 00", S::F77, 1e6, 0},
      {"TP16fx", Make<kiv::TP16fx>(), "PIC16F 8 #06 60 00 00 fla=8192 cfg=2 pkg=40", S::F77, 1e6, 0},
      {"TP16fEEx", Make<kiv::TP16fEEx>(), "PIC16FEE 8 #09 a0 00 00 fla=8192 ee=256 dly=4 cfg=0 pkg=40", S::F877, 4e6,
       8e6},
      {"TP16f87x", Make<kiv::TP16f87x>(), "P16F87X 8 #09 a0 00 00", S::F877, 4e6, 8e6},
      {"TP16f628x", Make<kiv::TP16f628x>(), "P16F628 2 #07 c0 00 00", S::F628, 4e6, 8e6},
      {"TP16c6x", Make<kiv::TP16c6x>(), "P16C61 6", S::C74A, 0.1e6, 0},
      {"TP16cxxx1", Make<kiv::TP16cxxx1>(), "P16CXXX 6 fla=4096 cfg=2 pkg=40", S::C74A, 0.1e6, 0},
  };
  for (const Case &c : cases) {
    const sim::PicMidrangeSpec spec = c.spec();
    Run(c.form, c.make, c.params,
        {std::make_unique<sim::PicMidrange>(spec), spec.name, spec.programWords, spec.eepromBytes}, c.programWordNs,
        c.dataByteNs);
  }
  // Baseline parts (DS41227: TPROG 2 ms a word).
  const sim::PicBaselineSpec f509 = sim::PicBaselineSpec::F509();
  Run("TP12f508x", Make<kiv::TP12f508x>(), "P12F508 2",
      {std::make_unique<sim::PicBaseline>(f509), f509.name, f509.programWords, 0}, 2e6, 0);
  const sim::PicBaselineSpec f505 = sim::PicBaselineSpec::F505();
  Run("TP16f50x1", Make<kiv::TP16f50x1>(), "PIC16F5XX 2 fla=1024 cfg=0 pkg=14",
      {std::make_unique<sim::PicBaseline>(f505), f505.name, f505.programWords, 0}, 2e6, 0);
  // DS40139 / DS30190: one 100 us pulse a word (the forms' pulse counts:
  // TP12c508x's middle speed two, TP16c57x's normal speed one); DS41207:
  // TPROG 2 ms.
  const sim::PicBaselineSpec c509 = sim::PicBaselineSpec::C509A();
  Run("TP12c508x", Make<kiv::TP12c508x>(), "P12C508 2",
      {std::make_unique<sim::PicBaseline>(c509), c509.name, c509.programWords, 0}, 0.2e6, 0);
  const sim::PicBaselineSpec f57 = sim::PicBaselineSpec::F57();
  Run("TP16f5x", Make<kiv::TP16f5x>(), "PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29",
      {std::make_unique<sim::PicBaseline>(f57), f57.name, f57.programWords, 0}, 2e6, 0);
  const sim::PicBaselineSpec c57 = sim::PicBaselineSpec::C57();
  Run("TP16c57x", Make<kiv::TP16c57x>(), "P16C57 2 vcc=5000 vpp=13000",
      {std::make_unique<sim::PicBaseline>(c57), c57.name, c57.programWords, 0}, 0.1e6, 0);
  // The MDT2020 has no public timing: no sheet for its program (the floor
  // takes the form's waits).  The read marks the buffer as an MDT image, so
  // the write that follows takes it.
  const sim::MdtOtpSpec mdt = sim::MdtOtpSpec::Mdt2020();
  Run("TMdt20xx", Make<kiv::TMdt20xx>(), "MDT2000 4",
      {std::make_unique<sim::MdtOtp>(mdt), mdt.name, mdt.words, 0}, bench::kNoSheet, 0);
  // PIC18 (DS39576: P9 1 ms per 8-byte panel, data EEPROM 4 ms a byte;
  // DS39028: a 100 us pulse a word) and PIC17 (a 100 us pulse a word); the
  // forms' waits (dly= 1 ms, eet= 5 ms) are longer and make the floor.
  const sim::Pic18Spec f452 = sim::Pic18Spec::F452();
  Run("TP18fxx2", Make<kiv::TP18fxx2>(), "P18FXX2 1 #20 04 00 00 fla=32768 ee=256 dly=1 eet=5 pkg=40",
      {std::make_unique<sim::Pic18>(f452), f452.name, int(f452.programBytes / 2), f452.eepromBytes}, 0.25e6, 4e6);
  const sim::Pic18Spec c452 = sim::Pic18Spec::C452();
  Run("TP18cxxx", Make<kiv::TP18cxxx>(), "P18CXXX 1 fla=32768 dly=1 pm=2 pkg=40",
      {std::make_unique<sim::Pic18>(c452), c452.name, int(c452.programBytes / 2), 0}, 0.1e6, 0);
  const sim::Pic17Spec c44 = sim::Pic17Spec::C44();
  Run("TP17c4x", Make<kiv::TP17c4x>(), "P17C4X 1 fla=8192 pm=2 pkg=40",
      {std::make_unique<sim::Pic17>(c44), c44.name, int(c44.programWords), 0}, 0.1e6, 0);
  return 0;
}
