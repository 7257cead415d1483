// Serial memory forms: what a whole-chip read costs on the USB link, per
// form, for the largest chip the form serves.  Printed per form: USB
// transfers, bytes out and in, the programmer time at full-speed USB
// (1,216,000 bytes/s of bulk data plus one 1 ms frame per transfer
// turnaround), the bound for the chip's data alone (size / 1,216,000 bytes/s)
// and their ratio.  Run: build/app/bench_serial
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "devices/memory-serial/I2c24.h"
#include "devices/memory-serial/Microwire.h"
#include "devices/memory-serial/Spi25.h"
#include "platform/MessageService.h"
#include "sim/chips/I2cEeprom24.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/Spi25.h"
#include "tests/devices/memory-serial/SerialRig.h"

namespace {

using namespace kiv;
using namespace kiv::test;

// Counts what crosses the USB port on the way to the simulated programmer.
class CountingPort : public UsbPort {
 public:
  explicit CountingPort(UsbPort &inner) : inner_(inner) {}
  bool Open(int t) override { return inner_.Open(t); }
  bool Attached() const override { return inner_.Attached(); }
  int BulkWrite(const uint8_t *b, int n) override {
    ++transfers;
    int r = inner_.BulkWrite(b, n);
    out += r > 0 ? r : 0;
    return r;
  }
  int BulkRead(uint8_t *b, int n) override {
    ++transfers;
    int r = inner_.BulkRead(b, n);
    in += r > 0 ? r : 0;
    return r;
  }
  std::string LibraryVersion() const override { return inner_.LibraryVersion(); }
  int DriverVersionNumber() const override { return inner_.DriverVersionNumber(); }
  long transfers = 0, out = 0, in = 0;

 private:
  UsbPort &inner_;
};

struct Case {
  const char *form;
  const char *chip;
  int model;
  std::string line;
  std::function<std::unique_ptr<sim::ChipModel>()> make;
  std::function<DeviceForm &(SerialRig &, const std::string &)> open;
  long size;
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
      {"TP93cxx", "93C86 x8", 4590, "P93 8", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86()); }, Opener<TP93cxx>(), 2048},
      {"TP93x16", "93C86 x16", 4590, "P93X16 5", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86()); }, Opener<TP93x16>(), 2048},
      {"TSt93sxx", "93S66", 4590, "ST93S 3", [] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::S66()); }, Opener<TSt93sxx>(), 512},
      {"TP93cxx310", "93C86 x16", 310, "P93C310 9", [m310] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86(), m310); }, Opener<TP93cxx310>(), 2048},
      {"TP93x16x310x", "93C86 x16", 310, "P93C310X16 5", [m310] { return std::make_unique<sim::Microwire93>(sim::Microwire93Spec::C86(), m310); }, Opener<TP93x16x310x>(), 2048},
      {"TP24c0x", "24C1024", 4590, "P24 11", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C1024()); }, Opener<TP24c0x>(), 131072},
      {"TP24c0x (single)", "24C1024", 4590, "P24 11 pic=1", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C1024()); }, Opener<TP24c0x>(), 131072},
      {"TP24c0x310", "24C1024", 310, "P24C310 11", [] { return std::make_unique<sim::I2cEeprom24>(sim::I2cEeprom24Spec::C1024()); }, Opener<TP24c0x310>(), 131072},
      {"TAt25spi1", "AT25256", 4590, "AT25SPI 1 len=32768 pag=64 dly=5 vcc=5000", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25256()); }, Opener<TAt25spi1>(), 32768},
      {"TActrans25x", "W25X40", 4590, "ACTRANS25 1 len=524288 pag=256 dly=3 era=4000 vcc=3300", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X40()); }, Opener<TActrans25x>(), 524288},
      {"TSst25xxx", "SST25VF040", 4590, "SST25 1 len=524288 vcc=3300", [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::Sst25vf040()); }, Opener<TSst25xxx>(), 524288},
  };
  std::printf("Whole-chip read (Read1), full-speed USB: 1,216,000 bytes/s + 1 ms per transfer\n\n");
  std::printf("%-18s %-10s %8s %10s %10s %10s %10s %10s %8s\n", "form", "chip", "bytes", "transfers", "out", "in",
              "time ms", "bound ms", "ratio");
  for (const Case &c : cases) {
    SerialRig rig(c.model, c.make(), KIVDEX_DATA_DIR);
    rig.sim->SetLogging(false);
    DeviceForm &form = c.open(rig, c.line);
    CountingPort port(*rig.sim);
    SetUsbPort(&port);
    form.Click("Read1");
    SetUsbPort(rig.sim.get());
    const double timeMs = (port.out + port.in) / 1216.0 + port.transfers * 1.0;
    const double boundMs = c.size / 1216.0;
    std::printf("%-18s %-10s %8ld %10ld %10ld %10ld %10.1f %10.1f %8.1f\n", c.form, c.chip, c.size, port.transfers,
                port.out, port.in, timeMs, boundMs, timeMs / boundMs);
  }
  std::printf(
      "\nEvery byte read through an engine is at least one queued CmdSerialIn, so the bytes out are at\n"
      "least the bytes in and the time is at least twice the bound; one 64-byte reply per OUT/IN pair of\n"
      "transfers adds 2 ms per 64 bytes.  The pin-driven forms clock every bit with pin commands and\n"
      "read one cell (Microwire) or byte (model 310 I2C) per reply.\n");
  return 0;
}
