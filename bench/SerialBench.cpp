// Serial memory forms: what a whole-chip read costs on the USB link, per
// form, for the largest chip the form serves: the time of the simulated
// programmer's clock beside the floor and the
// datasheet figure (the chip's bits at its datasheet read clock;
// bench/ModelledTime.h).  Run: build/app/bench_serial
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "devices/memory-serial/I2c24.h"
#include "devices/memory-serial/Microwire.h"
#include "devices/memory-serial/Spi25.h"
#include "devices/memory-serial/WordSerial.h"
#include "devices/memory-serial/X5045.h"
#include "platform/MessageService.h"
#include "sim/chips/I2cEeprom24.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/Spi25.h"
#include "sim/chips/WordSerial.h"
#include "sim/chips/X5045.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "bench/ModelledTime.h"

namespace {

using namespace kiv;
using namespace kiv::test;

struct Case {
  const char *form;
  const char *chip;
  int model;
  std::string line;
  std::function<std::unique_ptr<sim::ChipModel>()> make;
  std::function<DeviceForm &(SerialRig &, const std::string &)> open;
  long size;
  double bitsPerByte, clockHz;  // the datasheet's read: bits a byte, clock
};

template <class F>
std::function<DeviceForm &(SerialRig &, const std::string &)> Opener() {
  return [](SerialRig &r, const std::string &l) -> DeviceForm & { return r.Open<F>(l); };
}

}  // namespace

int main() {
  ScriptedMessages messages;
  const auto m310 = sim::Dip8Position::Model310();
  const Case cases[] = {
      {"TP93cxx", "93C86 x8", 4590, "P93 8", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86()); }, Opener<TP93cxx>(), 2048, 8, 2e6},
      {"TP93x16", "93C86 x16", 4590, "P93X16 5", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86()); }, Opener<TP93x16>(), 2048, 8, 2e6},
      {"TP93cxx", "93C66 x8", 4590, "P93 3", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C66()); }, Opener<TP93cxx>(), 512, 8, 2e6},
      {"TSt93sxx", "93S66", 4590, "ST93S 3", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::S66()); }, Opener<TSt93sxx>(), 512, 8, 2e6},
      {"TP93cxx310", "93C86 x16", 310, "P93C310 9", [m310] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86(), m310); }, Opener<TP93cxx310>(), 2048, 8, 2e6},
      {"TP93x16x310x", "93C86 x16", 310, "P93C310X16 5", [m310] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86(), m310); }, Opener<TP93x16x310x>(), 2048, 8, 2e6},
      {"TP24c0x", "24C256", 4590, "P24 9", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C256()); }, Opener<TP24c0x>(), 32768, 9, 1e6},
      {"TP24c0x", "24C512", 4590, "P24 10", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C512()); }, Opener<TP24c0x>(), 65536, 9, 1e6},
      {"TP24c0x", "24C1024", 4590, "P24 11", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C1024()); }, Opener<TP24c0x>(), 131072, 9, 1e6},
      {"TP24c0x (single)", "24C1024", 4590, "P24 11 pic=1", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C1024()); }, Opener<TP24c0x>(), 131072, 9, 1e6},
      {"TP24c0x310", "24C1024", 310, "P24C310 11", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C1024()); }, Opener<TP24c0x310>(), 131072, 9, 1e6},
      {"TAt25spi1", "AT25256", 4590, "AT25SPI 1 len=32768 pag=64 dly=5 vcc=5000", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25256()); }, Opener<TAt25spi1>(), 32768, 8, 5e6},
      {"TActrans25x", "W25X40", 4590, "ACTRANS25 1 len=524288 pag=256 dly=3 era=4000 vcc=3300", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X40()); }, Opener<TActrans25x>(), 524288, 8, 33e6},
      {"TSst25xxx", "SST25VF040", 4590, "SST25 1 len=524288 vcc=3300", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::Sst25vf040()); }, Opener<TSst25xxx>(), 524288, 8, 20e6},
      {"TX5045x", "X5045", 4590, "X5045 1", [] { return std::make_unique<sim::X5045>(); }, Opener<TX5045x>(), 512, 24, 3.3e6},
      {"TAk6420x", "AK6480A", 4590, "AK64SCI 1 len=1024 dly=10 vcc=5000", [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Ak6480a()); }, Opener<TAk6420x>(), 1024, 8, 1e6},
      {"TBr9016x", "BR9016", 4590, "BR90 1 len=2048 dly=10 vcc=5000", [] { return std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Br9016()); }, Opener<TBr9016x>(), 2048, 8, 1e6},
  };
  // Datasheet read clocks: Microchip 93C86 and ST M93S66 2 MHz; Atmel
  // AT24C1024 1 MHz (nine clocks a byte with the acknowledge); Atmel AT25256
  // 5 MHz; Winbond W25X40 33 MHz (Read Data 03h); SST25VF040 20 MHz; X5045
  // 3.3 MHz, each byte a frame of its own (opcode, address, data: 24 clocks);
  // AK6480A 1 MHz at 2.5 V (the BR90 taken alike).
  std::printf("Whole-chip read (Read1)\n\n");
  bench::PrintHeader();
  for (const Case &c : cases) {
    if (bench::Skipped(c.form, c.chip)) continue;
    SerialRig rig(c.model, c.make(), KIVDEX_DATA_DIR);
    rig.sim->SetLogging(false);
    DeviceForm &form = c.open(rig, c.line);
    const bench::Meter meter(*rig.sim);
    form.Click("Read1");
    bench::PrintRow(c.form, c.chip, "read", meter.Stop(), c.size, c.size * c.bitsPerByte / c.clockHz * 1e9);
  }
  // One table of writes: the cases `pick` takes, each chip written whole
  // (with a random image when `random`), beside the datasheet time `sheet`.
  auto writes = [&cases](const char *title, const char *step, bool random, auto pick, auto sheet) {
    std::printf("\n%s\n\n", title);
    bench::PrintHeader();
    for (const Case &c : cases) {
      if (!pick(c) || bench::Skipped(c.form, c.chip)) continue;
      SerialRig rig(c.model, c.make(), KIVDEX_DATA_DIR);
      rig.sim->SetLogging(false);
      DeviceForm &form = c.open(rig, c.line);
      if (random) rig.RandomImage(static_cast<size_t>(c.size));
      const bench::Meter meter(*rig.sim);
      form.Click("Write");
      bench::PrintRow(c.form, c.chip, step, meter.Stop(), c.size, sheet(c), bench::RepliesOf(step));
    }
  };
  // Whole-chip page writes: tWR a page (5 ms, the sheets' maximum: Atmel
  // AT24C256, AT24C512 and AT24C1024 give no typical figure) and the page's
  // clocking (64 bytes on the 24C256, 128 on the 24C512, 256 on the
  // 24C1024; with the device address and two address bytes, nine clocks a
  // byte at 1 MHz): the chip does not acknowledge while it writes, so the
  // next page's clocking cannot overlap tWR.
  writes("Whole-chip write (Write)", "write", false,
         [](const Case &c) { return std::string(c.form) == "TP24c0x"; },
         [](const Case &c) {
           const long page = c.size >= 131072 ? 256 : c.size >= 65536 ? 128 : 64;
           return double(c.size / page) * (5e6 + double(3 + page) * c.bitsPerByte / c.clockHz * 1e9);
         });
  // The SPI flash's page program: Winbond W25X40 tPP 1.5 ms a 256-byte page
  // (typical), the data at 33 MHz.
  writes("Whole-chip program, SPI flash (Write)", "program", true,
         [](const Case &c) { return std::string(c.chip) == "W25X40"; },
         [](const Case &c) { return double(c.size) / 256 * 1.5e6 + double(c.size) * 8 / c.clockHz * 1e9; });
  // Byte and word writes: the datasheet's figure is the write time of the
  // chip's fastest write: the X5045's 16-byte page (tWC 5 ms typical, FN8126)
  // with its WREN and WRITE frames at 3.3 MHz (8 + 18 x 8 clocks), which
  // cannot overlap the write cycle; the word-serial parts 10 ms a word, which
  // the forms' own waits ("dly=" + 1 ms, 10 ms) cover.
  writes("Whole-chip write, byte or word at a time (Write)", "write", true,
         [](const Case &c) {
           const std::string form = c.form;
           return form == "TX5045x" || form == "TAk6420x" || form == "TBr9016x";
         },
         [](const Case &c) {
           if (std::string(c.form) == "TX5045x") return double(c.size / 16) * (5e6 + (8 + 18 * 8) / c.clockHz * 1e9);
           return double(c.size / 2) * 10e6;
         });
  // Microwire: the 93C66's fastest write of a whole chip is a WRITE a 16-bit
  // word (x16 organisation, whatever the form's), 256 words of tWP 4 ms and
  // 27 clocks at 2 MHz.
  writes("Whole-chip write, Microwire (Write)", "write", true,
         [](const Case &c) { return std::string(c.chip) == "93C66 x8"; },
         [](const Case &c) { return double(c.size / 2) * (4e6 + 27 / c.clockHz * 1e9); });
  std::printf(
      "\nEvery byte read through an engine is at least one queued CmdSerialIn, so the bytes out are at\n"
      "least the bytes in.  The pin-driven forms clock every bit with pin commands and read one cell\n"
      "(Microwire) or byte (model 310 I2C) per reply.\n");
  return 0;
}
