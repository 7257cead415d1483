// Other OTP microcontrollers: what programming and reading the largest part
// of each form costs on the USB link (the time of the simulated programmer's
// clock beside the floor and the datasheet-best time; bench/ModelledTime.h).  The
// floor's own time is the forms' program pulses: five CmdWaitShort a Holtek
// word, one an EM78 word, one a CR80 half at "烧写1次".
// Run: build/app/bench_other
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "bench/ModelledTime.h"
#include "devices/mcu-other/Cr80.h"
#include "devices/mcu-other/Em78.h"
#include "devices/mcu-other/HoltekOtp.h"
#include "platform/MessageService.h"
#include "sim/chips/Cr80Otp.h"
#include "sim/chips/Em78Otp.h"
#include "sim/chips/HoltekOtp.h"
#include "tests/devices/memory-serial/SerialRig.h"

namespace {

// Random words of `bits` bits, low byte first, into the buffer.
void LoadWords(uint32_t words, int bits) {
  std::mt19937 rng(2);
  for (uint32_t k = 0; k < words; ++k) {
    const unsigned w = rng() & ((1u << bits) - 1);
    kiv::DataBuffer[2 * k] = static_cast<uint8_t>(w);
    kiv::DataBuffer[2 * k + 1] = static_cast<uint8_t>(w >> 8);
  }
}

// Program and read of one part on a form.  None of these parts has a public
// programming document: no datasheet figure ("—" for x sheet).
template <class F>
void Run(const char *form, const char *chip, std::unique_ptr<sim::ChipModel> model, const std::string &line,
         uint32_t words, int bits) {
  if (bench::Skipped(form, chip)) return;
  kiv::test::SerialRig rig(4590, std::move(model), KIVDEX_DATA_DIR);
  rig.sim->SetLogging(false);
  auto &f = rig.Open<F>(line);
  LoadWords(words, bits);
  {
    const bench::Meter meter(*rig.sim);
    f.Click("Write");
    bench::PrintRow(form, chip, "program", meter.Stop(), 0, bench::kNoSheet, bench::RepliesOf("program"));
  }
  {
    const bench::Meter meter(*rig.sim);
    f.Click("ReadToFile");
    bench::PrintRow(form, chip, "read", meter.Stop(), 0, bench::kNoSheet);
  }
}

}  // namespace

int main() {
  using namespace kiv;
  using namespace kiv::test;
  ScriptedMessages messages;
  // The largest part of the standard row: the HT48R10A-1's 1K words.
  constexpr uint32_t words = 0x400;
  std::mt19937 rng(1);
  std::vector<uint8_t> rom(words * 2), options(64, 0);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(rng() & (i % 2 ? 0x3F : 0xFF));
  const std::vector<uint8_t> image = WriteOtpImage(rom, options);

  std::printf("Holtek OTP, %u words; EM78 and CR80 parts\n\n", words);
  bench::PrintHeader();
  if (!bench::Skipped("THoltekOTP1", "HT48R10A-1")) {
    SerialRig rig(4590, std::make_unique<sim::HoltekOtp>("HT48R10A-1", words), KIVDEX_DATA_DIR);
    rig.sim->SetLogging(false);
    auto &f = rig.Open<THoltekOTP1>("HTOTP 1 fla=" + std::to_string(words) + " gnd=10 vcc=5000");
    std::memcpy(DataBuffer, image.data(), image.size());
    rig.shell.loadedEnd = static_cast<int>(image.size()) - 1;
    {
      const bench::Meter meter(*rig.sim);
      f.Click("Write");
      bench::PrintRow("THoltekOTP1", "HT48R10A-1", "program", meter.Stop(), 0, bench::kNoSheet,
                      bench::RepliesOf("program"));
    }
    {
      const bench::Meter meter(*rig.sim);
      f.Click("ReadToFile");
      bench::PrintRow("THoltekOTP1", "HT48R10A-1", "read", meter.Stop(), 0, bench::kNoSheet);
    }
  }
  for (int i = 0; i < 3; ++i) messages.Queue(Answer::Yes);  // the ".CDS" questions
  const auto em78 = [](const char *part) { return std::make_unique<sim::Em78Otp>(*sim::FindEm78Part(part)); };
  Run<TEm78p156>("TEm78p156", "EM78P456", em78("EM78P456"), "EMC78P156E 3", 0x1000, 13);
  Run<TEm78p458x>("TEm78p458x", "EM78P458", em78("EM78P458"), "EMC78P458 1", 0x1000, 13);
  Run<TEm78p451x>("TEm78p451x", "EM78P451", em78("EM78P451"), "EMC78P451 1", 0x1000, 13);
  Run<TCr80px00x>("TCr80px00x", "CR80P200", std::make_unique<sim::Cr80Otp>(*sim::FindCr80Part("CR80P200")),
                  "CR80PX00 2", 0x800, 14);
  std::printf("\nEvery nibble is a port write and two line changes (program) or two line changes and a\n"
              "sample (read): the stream is several bytes a data byte, so the USB time leads.\n");
  return 0;
}
