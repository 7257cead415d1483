// Other OTP microcontrollers: what programming and reading the largest Holtek
// part costs on the USB link (the time of the simulated programmer's clock
// beside the data-only bound and the floor; bench/ModelledTime.h).  The
// floor's own time is the form's program pulses (five CmdWaitShort a word).
// Run: build/app/bench_other
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "bench/ModelledTime.h"
#include "devices/mcu-other/HoltekOtp.h"
#include "platform/MessageService.h"
#include "sim/chips/HoltekOtp.h"
#include "tests/devices/memory-serial/SerialRig.h"

int main() {
  using namespace kiv;
  using namespace kiv::test;
  ScriptedMessages messages;
  // The largest part an image can hold: its ROM record length (2 bytes)
  // counts the program bytes and five more.
  constexpr uint32_t words = 0x7FFC;
  std::mt19937 rng(1);
  std::vector<uint8_t> rom(words * 2), options(64, 0);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(rng() & (i % 2 ? 0x3F : 0xFF));
  const std::vector<uint8_t> image = WriteOtpImage(rom, options);

  std::printf("Holtek OTP, %u words (5-nibble addresses)\n\n", words);
  bench::PrintHeader();
  SerialRig rig(4590, std::make_unique<sim::HoltekOtp>("HT", words), KIVDEX_DATA_DIR);
  rig.sim->SetLogging(false);
  auto &f = rig.Open<THoltekOTP1>("HTOTP 1 fla=" + std::to_string(words) + " gnd=10 vcc=5000");
  std::memcpy(DataBuffer, image.data(), image.size());
  rig.shell.loadedEnd = static_cast<int>(image.size()) - 1;
  {
    const bench::Meter meter(*rig.sim);
    f.Click("Write");
    bench::PrintRow("THoltekOTP1", "HT 32K", "program", meter.Stop(), rom.size(),
                    double(words + 15) * 5 * sim::kWaitShortNs);
  }
  {
    const bench::Meter meter(*rig.sim);
    f.Click("ReadToFile");
    bench::PrintRow("THoltekOTP1", "HT 32K", "read", meter.Stop(), rom.size(), 0);
  }
  std::printf("\nEvery nibble is a port write and two line changes (program) or two line changes and a\n"
              "sample (read): the stream is several bytes a data byte, so the USB time leads.\n");
  return 0;
}
