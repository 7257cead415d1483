// The AVR parallel forms on the USB link: for the largest shipped row of
// each form, erase, program, verify and read of the flash, with the time the
// simulated programmer's clock gives each step beside the floor and the
// datasheet figure (bench/ModelledTime.h).  Where the form waits longer than
// the datasheet (the byte writes' 2 ms against tWLRH 0.7 ms), the floor takes
// the form's waits; the datasheet figure is printed beside it.
//
//   build/bench/... : bench_avr
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

#include "bench/ModelledTime.h"
#include "devices/mcu-avr/At90s2323.h"
#include "devices/mcu-avr/At90s2323Hi.h"
#include "devices/mcu-avr/At90s8515.h"
#include "devices/mcu-avr/At90sPins.h"
#include "devices/mcu-avr/Atmega.h"
#include "devices/mcu-avr/Atiny1.h"
#include "devices/mcu-avr/Atiny13.h"
#include "devices/mcu-avr/Atiny2.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/AvrParallel.h"

namespace {

// Datasheet times: per flash write unit (a byte, or a page), per erase.
struct Sheet {
  double writeNs;  // per byte (AT90S tWLRH) or per page (ATmega tWLRH)
  bool perPage;
  double eraseNs;
};

// One benchmark run: a programmer of `model` with `chip` in its socket, the
// form set up on row `variant` and a random image in the buffer; each Step
// clicks a button and prints its row.
template <class Form>
class Session {
 public:
  Session(const char *formName, std::unique_ptr<Form> form, std::unique_ptr<sim::AvrParallel> chip, int variant,
          const char *params, const char *title, int model = 4150)
      : form_(std::move(form)), p_(model), formName_(formName), title_(title) {
    kiv::SetUsbPort(&p_);
    ep3_ = std::make_unique<kiv::TEp3>();
    kiv::Ep3 = ep3_.get();
    ep3_->Connect();
    p_.InsertChip(std::move(chip));
    kiv::DeviceVariant = variant;
    kiv::DeviceParams = params;
    kiv::DeviceTitle = title;
    form_->SetupDevice();
    size_ = uint32_t(form_->Row().FlashLast) + 1;
    std::mt19937 rng(1);
    for (uint32_t i = 0; i < size_; ++i) kiv::DataBuffer[i] = uint8_t(rng());
    p_.SetLogging(false);
  }
  ~Session() {
    kiv::SetUsbPort(nullptr);
    kiv::Ep3 = nullptr;
    kiv::ResetLinkState();
  }
  uint32_t Size() const { return size_; }
  Form &form() { return *form_; }
  // `sheetBytes`: the data the datasheet's procedure moves (none for a chip
  // erase; the flash otherwise).
  void Step(const char *op, const char *button, double sheetNs) { Step(op, button, size_, sheetNs); }
  void Step(const char *op, const char *button, uint64_t sheetBytes, double sheetNs) {
    const bench::Meter meter(p_);
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    form_->Click(button);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    bench::PrintRow(formName_, title_, op, meter.Stop(), sheetBytes, sheetNs, bench::RepliesOf(op));
    std::printf("%-18s (%s; simulated in %.3f s, %.3f s cpu)\n", "", form_->Message().c_str(), wall, cpu);
  }

 private:
  std::unique_ptr<Form> form_;
  sim::SimProgrammer p_;
  std::unique_ptr<kiv::TEp3> ep3_;  // made once the port is set
  const char *formName_, *title_;
  uint32_t size_ = 0;
};

void Run(const char *formName, std::unique_ptr<kiv::AvrParallelForm> form, int variant, const char *params,
         const char *chip, Sheet sheet, int model = 4150) {
  if (bench::Skipped(formName, chip)) return;
  Session<kiv::AvrParallelForm> run(formName, std::move(form), std::make_unique<sim::AvrParallel>(chip), variant,
                                    params, chip, model);
  const uint32_t size = run.Size();
  const double pages = sheet.perPage ? double(size) / run.form().Row().FlashPage : double(size);
  run.Step("erase", "Erase", 0, sheet.eraseNs);
  run.Step("program", "Write", pages * sheet.writeNs);
  run.Step("verify", "Verify", 0);
  run.Step("read", "Read1", 0);
}

// The serial downloading forms: the frames' bits at the design's documented
// clock join the datasheet time (5 us a bit on every AVR serial downloading
// design), and every step's datasheet time starts with the 20 ms the part
// wants before the programming enable.  The ATtiny26 form waits 6 ms a page
// against tWD_FLASH 4.5 ms.
struct SerialSheet {
  double bitNs;
  double pageOrWordNs;  // tWD per page (ATtiny26) or per byte (AT90S2323)
  int writeUnits;       // pages, or bytes
  int framesPerUnit;    // four-byte frames a write unit sends
  double eraseNs;
};

void RunSerial(const char *formName, std::unique_ptr<kiv::AvrSpiForm> form, const char *params, const char *chip,
               SerialSheet sheet) {
  if (bench::Skipped(formName, chip)) return;
  Session<kiv::AvrSpiForm> run(formName, std::move(form), std::make_unique<sim::AvrParallel>(chip), 1, params, chip);
  constexpr double kEnableNs = 20e6;
  const double frameNs = 32 * sheet.bitNs;
  // One programming-enable frame begins every step.
  auto step = [&](const char *op, const char *button, double sheetNs, double frames) {
    run.Step(op, button, std::strcmp(op, "erase") == 0 ? 0 : run.Size(),
             kEnableNs + sheetNs + (frames + 1) * frameNs);
  };
  const double words = run.Size() / 2.0;
  step("erase", "Erase", sheet.eraseNs, 1);
  step("program", "Write", sheet.writeUnits * sheet.pageOrWordNs, double(sheet.writeUnits) * sheet.framesPerUnit);
  step("verify", "Verify", 0, 2 * words);
  step("read", "Read1", 0, 2 * words);
}

// The high-voltage serial form: every frame's SCI clocks at the design's
// documented rate join the datasheet time (11 us a frame on "Atiny12").
// The form waits 4 ms after each byte written; the ATtiny11/12 datasheet
// prints no write time (PB2 tells the end; the model takes 1 ms), so those
// programs have no figure (`byteNs` kNoSheet: "—").
void RunHvsp(const char *formName, std::unique_ptr<kiv::TAtiny1x> form, int variant, const char *chip,
             double frameNs, double byteNs, double writeFramesPerWord = 9) {
  if (bench::Skipped(formName, chip)) return;
  Session<kiv::TAtiny1x> run(formName, std::move(form),
                             std::make_unique<sim::AvrParallel>(chip, sim::AvrPackage::HvspSeat), variant, "", chip);
  auto step = [&](const char *op, const char *button, double sheetNs, double frames) {
    run.Step(op, button, std::strcmp(op, "erase") == 0 ? 0 : run.Size(),
             sheetNs < 0 ? bench::kNoSheet : sheetNs + frames * frameNs);
  };
  const double words = run.Size() / 2.0;
  step("erase", "Erase", 4e6, 3);
  step("program", "Write", byteNs < 0 ? bench::kNoSheet : run.Size() * byteNs, writeFramesPerWord * words);
  step("verify", "Verify", 0, 7 * words);
  step("read", "Read1", 0, 7 * words);
}

}  // namespace

int main() {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  bench::PrintHeader();
  // AT90S parts (and the ATtiny28, the same table): tWLRH 0.7 ms typical
  // per byte (0.9 ms at most); the chip erase is a WR pulse the programmer
  // holds, tWLWH_CE 5 ms at the shortest.
  Run("TAt90s8515x", std::make_unique<kiv::TAt90s8515x>(), 2, "", "AT90S8515", {0.7e6, false, 5e6});
  Run("TAt90s8535x", std::make_unique<kiv::TAt90s8535x>(), 4, "", "AT90S8535", {0.7e6, false, 5e6});
  Run("TAt90s2333x", std::make_unique<kiv::TAt90s2333x>(), 2, "", "AT90S4433", {0.7e6, false, 5e6});
  // ATmega: tWLRH 4.5 ms per page, tWLRH_CE 9 ms, the maximums (the sheets
  // give 3.7 and 7.5 ms as the minimums and no typical figure); the
  // ATmega162, ATmega168 and ATtiny2313 alike.
  Run("TAtmegax", std::make_unique<kiv::TAtmegax>(), 3, "pkg=41", "ATmega32", {4.5e6, true, 9e6});
  Run("TAtmegax", std::make_unique<kiv::TAtmegax>(), 1, "pkg=28", "ATmega8", {4.5e6, true, 9e6});
  Run("TAtmegax", std::make_unique<kiv::TAtmegax>(), 2, "pkg=41", "ATmega16", {4.5e6, true, 9e6});
  Run("TAtiny28x", std::make_unique<kiv::TAtiny28x>(), 1, "", "ATtiny28", {0.7e6, false, 5e6});
  // ATmega161/163: tWLRH_FLASH 12 ms typical per page (8 to 15 ms),
  // tWLRH_CE 23 ms typical (16 to 30 ms).
  Run("TAtmega161x", std::make_unique<kiv::TAtmega161x>(), 1, "", "ATmega161", {12e6, true, 23e6});
  Run("TAtmega162x", std::make_unique<kiv::TAtmega162x>(), 2, "", "ATmega162", {4.5e6, true, 9e6});
  Run("TAtmega163x", std::make_unique<kiv::TAtmega163x>(), 3, "", "ATmega163", {12e6, true, 23e6});
  Run("TAtmega48x", std::make_unique<kiv::TAtmega48x>(), 3, "pkg=28", "ATmega168", {4.5e6, true, 9e6});
  Run("TAtiny2313x", std::make_unique<kiv::TAtiny2313x>(), 1, "", "ATtiny2313", {4.5e6, true, 9e6});
  // The pin-level forms: every signal a pin command, writes paced by RDY/BSY.
  Run("TAT90sx", std::make_unique<kiv::TAT90sx>(), 4, "", "AT90S8515", {0.7e6, false, 5e6});
  Run("TAt90s8515x_kiv310", std::make_unique<kiv::TAt90s8515x_kiv310>(), 2, "", "AT90S8515", {0.7e6, false, 5e6},
      310);
  // Serial downloading.  ATtiny26: 64 pages of 33 frames, tWD_FLASH 4.5 ms
  // a page, tWD_ERASE 9 ms.  AT90S2323: a frame a byte, tWD_PROG 4 ms a
  // byte, tWD_ERASE 8 ms.
  RunSerial("TAtiny2x", std::make_unique<kiv::TAtiny2x>(), "pkg=20", "ATtiny26", {5000, 4.5e6, 64, 33, 9e6});
  RunSerial("TAt90s2323x", std::make_unique<kiv::TAt90s2323x>(), "", "AT90S2323", {5000, 4e6, 2048, 1, 8e6});
  // High-voltage serial: ATtiny12, 9 frames a word written, 7 a word read.
  RunHvsp("TAtiny1x", std::make_unique<kiv::TAtiny1x>(), 2, "ATtiny12", 11e3, bench::kNoSheet);
  // AT90S2323 at 12 V: the ATtiny12's frames over 2 KB (the model takes the
  // ATtiny12's 1 ms a byte; the form waits 4 ms).
  RunHvsp("TAt90s2323Hix", std::make_unique<kiv::TAt90s2323Hix>(), 1, "AT90S2323", 11e3, bench::kNoSheet);
  // ATtiny13: pages of 16 words, 5 frames a word and 4 a page, tWD_FLASH
  // 4.5 ms a page (the form waits 8 ms: the floor takes its waits).
  RunHvsp("TAtiny13x", std::make_unique<kiv::TAtiny13x>(), 1, "ATtiny13", 11e3, 4.5e6 / 32, 5 + 4.0 / 16);
  return 0;
}
