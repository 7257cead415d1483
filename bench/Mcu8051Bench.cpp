// The 8051 forms on the USB link: for the largest row of each form, program,
// verify and read, with the time the simulated programmer's clock gives each
// step beside the floor and the datasheet figure
// (bench/ModelledTime.h).  The prologue (contact test, power-up, signature,
// modes) is the time before the block loop's first 256-byte read; for verify
// and read it is printed on its own line, beside the block loop measured
// against the chip's access time and the supplies-off tail after it.
//
//   build/bench/... : bench_8051
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ModelledTime.h"
#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/At89c5xwd.h"
#include "devices/mcu-8051/At89s5x.h"
#include "devices/mcu-8051/IS89c52a.h"
#include "devices/mcu-8051/Ds89c4x0.h"
#include "devices/mcu-8051/P97c2051.h"
#include "devices/mcu-8051/Pks010.h"
#include "devices/mcu-8051/Phi87lp.h"
#include "devices/mcu-8051/Phi87c58.h"
#include "devices/mcu-8051/Phi87c591.h"
#include "devices/mcu-8051/V87c58.h"
#include "devices/mcu-8051/Phi89c51rx2xx.h"
#include "devices/mcu-8051/Phi89new.h"
#include "devices/mcu-8051/Phi89v51rx2.h"
#include "devices/mcu-8051/Sst89.h"
#include "devices/mcu-8051/Winbond51.h"
#include "devices/mcu-8051/Syncmos.h"
#include "devices/mcu-8051/Stc89.h"
#include "devices/mcu-8051/Icp89lpc.h"
#include "devices/mcu-8051/IspRecords.h"
#include "devices/mcu-8051/Spi51phi.h"
#include "devices/mcu-8051/W79e82x.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Otp97cx051.h"
#include "sim/chips/P87lpc76x.h"
#include "sim/chips/Parallel8051.h"
#include "sim/chips/P89c51rx2Boot.h"
#include "sim/chips/P89lpc9xx.h"
#include "sim/chips/W79e82x.h"

namespace {

// Datasheet times of one chip: per byte programmed, per byte read
// (bench::kNoSheet: no published figure), and the part's own size where the
// form's buffer map is larger (0: the map).
struct Sheet {
  double programNs, accessNs;
  uint32_t partBytes = 0;
};

// Splits a verify or read from the command log: the prologue up to the
// block loop's first auto-read, the loop, and what follows it.
void PrintSplit(const sim::SimProgrammer &p, uint64_t startNs, uint64_t endNs, uint32_t size, double sheetNs) {
  // The block loop's replies: 256-byte ones, or 64-byte ones for the forms
  // that read through a strobe.
  std::vector<uint64_t> reads, reads64;
  for (const sim::LoggedCommand &c : p.Commands()) {
    if (!c.bytes.empty() && c.bytes[0] == kiv::CmdSendReply256) reads.push_back(c.timeNs);
    if (!c.bytes.empty() && c.bytes[0] == kiv::CmdSendReply) reads64.push_back(c.timeNs);
  }
  const bool strobed = reads.empty();
  if (strobed) reads = reads64;
  const size_t blocks = (size + (strobed ? 63 : 255)) / (strobed ? 64 : 256);
  if (blocks < 2 || reads.size() < blocks) return;
  const uint64_t first = reads[reads.size() - blocks], last = reads.back();
  const double loopNs = double(last - first) * double(blocks) / double(blocks - 1);
  const double prologueNs = double(first - startNs), tailNs = double(endNs - startNs) - prologueNs - loopNs;
  std::printf("%-18s prologue %.1f ms; %zu blocks %.1f ms = %.2fx the chip's %.1f ms; after them %.1f ms\n", "",
              prologueNs / 1e6, blocks, loopNs / 1e6, loopNs / sheetNs, sheetNs / 1e6, tailNs / 1e6);
}

// The buttons of a form's steps ("" leaves the step out) and whether its
// reads go in 64-byte replies (no 256-byte auto-read to split the log by).
struct Buttons {
  const char *erase = "Erase", *program = "Write", *verify = "Verify", *read = "Read1";
  bool split = true;
};

void Run(const char *formName, std::unique_ptr<kiv::Mcu8051Form> form, int variant, const char *chip,
         const uint8_t *id, Sheet sheet, const char *params = "", double eraseNs = 10e6, const char *title = nullptr,
         std::unique_ptr<sim::ChipModel> model = nullptr, Buttons buttons = Buttons(),
         uint32_t bufferSize = 0, int programmerModel = 0) {
  if (bench::Skipped(formName, chip)) return;
  // A "*P44" title: the PLCC44 adapter on a 48-pin programmer.
  const bool plcc = title && std::string(title).find("*P44") != std::string::npos;
  sim::SimProgrammer p(programmerModel ? programmerModel : plcc ? 4590 : 4150);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  if (model)
    p.InsertChip(std::move(model));
  else
    p.InsertChip(std::make_unique<sim::Parallel8051>(
        chip, plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40));
  kiv::DeviceVariant = variant;
  kiv::DeviceTitle = title ? title : chip;
  kiv::DeviceParams = params;
  for (int k = 0; k < 4; ++k) kiv::ExpectedId[k] = id[k];
  form->SetupDevice();
  // The buffer the form covers: the row, or (LDROM, SST blocks) more.
  const uint32_t size = bufferSize ? bufferSize : uint32_t(form->Row().LastAddress) + 1;
  std::mt19937 rng(1);
  for (uint32_t i = 0; i < size; ++i) kiv::DataBuffer[i] = uint8_t(rng());
  p.SetLogging(false);
  // The sheet counts the part's own bytes, not the buffer map's.
  const uint32_t part = sheet.partBytes ? sheet.partBytes : size;
  auto step = [&](const char *op, const char *button, uint64_t sheetBytes, double sheetNs, bool split = false) {
    const bench::Meter meter(p);
    const auto t0 = std::chrono::steady_clock::now();
    const std::clock_t c0 = std::clock();
    form->Click(button);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    const bench::Measured m = meter.Stop();
    bench::PrintRow(formName, chip, op, m, sheetBytes, sheetNs, bench::RepliesOf(op));
    const std::string message = form->Message();
    if (split) {
      // The split comes from the command log of the same step run again:
      // the log (over a million commands) is no part of the simulation's
      // time the row gives.
      p.ClearLogs();
      p.SetLogging(true);
      const uint64_t start = p.ModelledNs();
      form->Click(button);
      PrintSplit(p, start, p.ModelledNs(), size, sheetNs);
      p.SetLogging(false);
      p.ClearLogs();
    }
    std::printf("%-18s (%s; simulated in %.3f s, %.3f s cpu)\n", "", message.c_str(), wall, cpu);
  };
  // A chip erase moves no data.
  if (eraseNs != 0 && *buttons.erase) step("erase", buttons.erase, 0, eraseNs);
  step("program", buttons.program, part, sheet.programNs < 0 ? bench::kNoSheet : part * sheet.programNs);
  step("verify", buttons.verify, part, part * sheet.accessNs, buttons.split);
  if (*buttons.read) step("read", buttons.read, part, part * sheet.accessNs, buttons.split);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

// One step of a form on a chip already set up: the modelled time beside the
// floor and the datasheet (or line) figure.
void Step(sim::SimProgrammer &p, kiv::DeviceForm &form, const char *formName, const char *chip, const char *op,
          const char *button, uint64_t sheetBytes, double sheetNs) {
  const bench::Meter meter(p);
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  form.Click(button);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  bench::PrintRow(formName, chip, op, meter.Stop(), sheetBytes, sheetNs, bench::RepliesOf(op));
  std::printf("%-18s (%s; simulated in %.3f s, %.3f s cpu)\n", "", form.Message().c_str(), wall, cpu);
}

template <class Chip, class Form>
void RunOwn(const char *formName, const char *chip, const char *title, const char *params, const uint8_t *id,
            uint32_t size, double eraseNs, double programNs, double readNs) {
  if (bench::Skipped(formName, chip)) return;
  sim::SimProgrammer p(4150);
  p.SetLogging(false);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  p.InsertChip(std::make_unique<Chip>(chip));
  Form form;
  kiv::DeviceVariant = 1;
  kiv::DeviceTitle = title;
  kiv::DeviceParams = params;
  for (int k = 0; k < 4; ++k) kiv::ExpectedId[k] = id[k];
  form.SetupDevice();
  std::mt19937 rng(1);
  for (uint32_t i = 0; i < size; ++i) kiv::DataBuffer[i] = uint8_t(rng());
  Step(p, form, formName, chip, "erase", "Erase", 0, eraseNs);
  Step(p, form, formName, chip, "program", "Write", size, programNs);
  Step(p, form, formName, chip, "verify", "Verify", size, readNs);
  Step(p, form, formName, chip, "read", "Read1", size, readNs);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

// The boot loader's records over the UART at the documented rate (247: 120
// us a character): each record costs the longer of its two directions, the
// characters sent or its echo and answer.
double UartNs(uint32_t bytes, bool display) {
  double chars = 0;
  for (uint32_t a = 0; a < bytes; a += 16) {
    const uint32_t n = std::min<uint32_t>(16, bytes - a);
    const std::string record = display ? kiv::IspDisplayRecord(uint16_t(a), uint16_t(a + n - 1))
                                       : kiv::IspRecord(0, uint16_t(a), std::vector<uint8_t>(n));
    chars += double(kiv::IspAnswerLength(record, display ? kiv::IspAnswerKind::Display : kiv::IspAnswerKind::Ack, n));
  }
  return chars * 120e3;
}

}  // namespace

int main() {
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  bench::PrintHeader();
  // AT89C55 (20 KB): the byte write is self-timed and "typically takes no
  // more than 1.5 ms" (2.0 ms at most); a read takes 48 clock periods (4 us
  // at 12 MHz).
  const uint8_t c55[4] = {0x1E, 0x55, 0xFF, 0xFF};
  Run("TAt89c5x", std::make_unique<kiv::TAt89c5x>(), 5, "AT89C55", c55, {1.5e6, 4e3});
  // AT89C51 (4 KB) on the same form: the same 1.5 ms typical byte write and
  // read.
  const uint8_t c51[4] = {0x1E, 0x51, 0xFF, 0xFF};
  Run("TAt89c5x", std::make_unique<kiv::TAt89c5x>(), 1, "AT89C51", c51, {1.5e6, 4e3});
  // AT89S52 (8 KB) and AT89C55WD (20 KB): a 1 us PROG pulse and a 50 us
  // byte cycle; the erase is one short pulse, and the documents at hand give
  // no time for the erase it starts: no sheet for it.
  const uint8_t s52[4] = {0x1E, 0x52, 0x06, 0xFF};
  Run("TAt89s5x1", std::make_unique<kiv::TAt89s5x1>(), 2, "AT89S52", s52, {50e3, 4e3}, "", bench::kNoSheet);
  Run("TAt89c5xwd", std::make_unique<kiv::TAt89c5xwd>(), 0, "AT89C55WD", c55, {50e3, 4e3}, "fla=20480",
      bench::kNoSheet);
  // The 64 KB Philips parts (their lines carry no signature): the P89C5x
  // form writes with a 2 us PROG pulse, the P89C51RX2XX and P89V51 forms
  // with a 10 us one (their own wait, longer than the chip model's 2 us);
  // the erase is one 500 ms pulse, and on the P89V51 a blank read-back.
  const uint8_t none[4] = {0, 0, 0, 0};
  Run("TPhi89new", std::make_unique<kiv::TPhi89new>(), 12, "P89C51RD2", none, {2e3, 4e3}, "", 500e6);
  Run("TPhi89c51rx2xx1", std::make_unique<kiv::TPhi89c51rx2xx1>(), 4, "P89C51RD2XX", none, {10e3, 4e3}, "", 500e6);
  Run("TPhi89v51rx3", std::make_unique<kiv::TPhi89v51rx3>(), 4, "P89V51RD2", none, {10e3, 4e3}, "",
      0x10000 * 4e3);
  // 87C51RD+ (64 KB, OTP: no erase): five 100 us PROG pulses a byte.
  const uint8_t rd[4] = {0x15, 0xCD, 0xC3, 0xFF};
  Run("TPhi875x", std::make_unique<kiv::TPhi875x>(), 13, "87C51RD+", rd, {500e3, 4e3}, "", 0);
  // Winbond W77E58 (32 KB): 30 us CE pulses at 12.5 V, 64-byte latched
  // reads (the read access is not published: 1 us), a 100 ms erase at
  // 14.5 V.  W77E532 (128 KB + 4 KB LDROM): 100 us CE pulses at 5 V, the
  // erase CE low 20 ms; its reads are the design's auto-read, 4 us a byte.
  Run("TPW785x", std::make_unique<kiv::TPW785x>(), 12, "W77E58", none, {30e3, 1e3}, "", 100e6);
  Run("TW78e516x", std::make_unique<kiv::TW78e516x>(), 8, "W77E532", none, {100e3, 4e3}, "cfg=3", 20e6, nullptr, nullptr, Buttons(), 0x21000);
  // SST89 (no byte-program or erase time in the documents at hand: no sheet
  // for them; reads by the auto-read, 4 us a byte): the 72 KB walk, the 64
  // KB map and the C58's 32 KB + 4 KB in the 64 KB map.
  constexpr double kNo = bench::kNoSheet;
  Run("TSST89e564x", std::make_unique<kiv::TSST89e564x>(), 4, "SST89E564RD", none, {kNo, 4e3}, "", kNo, nullptr, nullptr, Buttons(), 0x12000);
  Run("TSST89e554x", std::make_unique<kiv::TSST89e554x>(), 4, "SST89E564RD", none, {kNo, 4e3}, "", kNo, nullptr, nullptr, Buttons(), 0x10000);
  Run("TSST89c5x1", std::make_unique<kiv::TSST89c5x1>(), 2, "SST89C58", none, {kNo, 4e3, 0x9000}, "", kNo, nullptr, nullptr, Buttons(), 0x10000);
  // The strobed OTP forms (64-byte replies, a byte per strobe and its 4 us
  // access time): five PROG pulses of the forms' 10 us wait a byte.
  const uint8_t c591[4] = {0x15, 0xBB, 0xC1, 0xFF};
  Run("TPhi87c591x", std::make_unique<kiv::TPhi87c591x>(), 1, "87C591", c591, {50e3, 4e3}, "", 0,
      "PHILIPS: 87C591 *P44");
  Run("TV87c58x", std::make_unique<kiv::TV87c58x>(), 2, "V87C58", none, {50e3, 4e3}, "", 0);
  // IS89C52 (8 KB): a byte by a 30 us PROG pulse after its command latch;
  // the erase is eleven passes of a 200 ms pulse.
  Run("TIS89c52ax", std::make_unique<kiv::TIS89c52ax>(), 2, "IS89C52", none, {30e3, 4e3}, "", 11 * 200e6);
  // PKS-01 (8 KB OTP at 3.3 V, no datasheet: no program figure; the
  // design's 4 us access); no erase.
  Run("TPks010a", std::make_unique<kiv::TPks010a>(), 1, "PKS-01", none, {kNo, 4e3}, "", 0);
  // The Syncmos and Macronix parts (no signature; the level-held models):
  // the chip's shortest write and erase of each (no write time for the
  // MSU2958 and MSU2964: no sheet for their programs), 4 us access
  // (none on the MSU2964's flash bus, which reads through port 1).
  Run("TSm2952", std::make_unique<kiv::TSm2952>(), 4, "SM2954", none, {5e3, 4e3}, "", 2 * 200e6);
  Run("TMsu2958x", std::make_unique<kiv::TMsu2958x>(), 8, "MSU2958", none, {bench::kNoSheet, 4e3}, "", 1000e6);
  Run("TSm8951x", std::make_unique<kiv::TSm8951x>(), 5, "SM89516", none, {5e3, 4e3}, "", 64 * 5e6);
  Run("TSm89516x", std::make_unique<kiv::TSm89516x>(), 6, "SM89516A", none, {5e3, 4e3}, "", 1000e6);
  Run("TSm59064x", std::make_unique<kiv::TSm59064x>(), 6, "SM59064", none, {20e3, 4e3}, "", 1000e6);
  Run("TSm59264x", std::make_unique<kiv::TSm59264x>(), 6, "SM59264", none, {20e3, 4e3}, "", 1000e6);
  Run("TMsu2964x", std::make_unique<kiv::TMsu2964x>(), 1, "MSU2964", none, {bench::kNoSheet, 0}, "", 1000e6);
  // STC (no published program or erase times: no sheet for them).  The
  // STC89LE516's multiplexed bus: 64-byte reads with no access time.  The
  // STC89C516RC+: 60 KB AP and 4 KB ISP area, reads by the auto-read (4 us
  // a byte).
  Run("TStc516x2ad", std::make_unique<kiv::TStc516x2ad>(), 6, "STC89LE516", none, {kNo, 0}, "", kNo);
  Run("TStc89x", std::make_unique<kiv::TStc89x>(), 6, "STC89C516RC+", none, {kNo, 4e3}, "cfg=0", kNo);
  // DS89C450 (64 KB flash, on a 4160: the form refuses the 4150): one PROG
  // pulse of the form's 10 us a byte (the self-timed cycle is not
  // published), the erase PROG low 1 s for the code and 1 s for the option;
  // no read of the code.  DS87C520 (16 KB EPROM): five 10 us PROG pulses a
  // byte, no erase.
  const uint8_t ds89[4] = {0xDA, 0x45, 0x01, 0x00};
  Buttons noRead;
  noRead.read = "";
  Run("TDs89c4xx", std::make_unique<kiv::TDs89c4xx>(), 4, "DS89C450", ds89, {10e3, 4e3}, "", 2e9, nullptr, nullptr,
      noRead, 0, 4160);
  Buttons otp;
  otp.erase = "";
  Run("TDs87c520x", std::make_unique<kiv::TDs87c520x>(), 1, "DS87C520", none, {50e3, 4e3}, "", 0, nullptr, nullptr,
      otp);
  // P89LPC932 (8 KB) through ICP: a 4 ms erase-program cycle a 64-byte page,
  // one 8 us register transfer a byte read; the global erase 4 ms.
  const uint8_t lpc[4] = {0x15, 0xDD, 0x08, 0xFF};
  RunOwn<sim::P89lpc9xx, kiv::TP89lpc932>("TP89lpc932", "P89LPC932", "PHILIPS: P89LPC932",
                                          "vcc=3300 len=8192 sec=64", lpc, 0x2000, 4e6, 128 * 4e6, 0x2000 * 8e3);
  // P89C51RD2 through its boot loader: 8 KB (the row's end address), the
  // records' UART time at 83,333 baud; the chip erase answers after 20 ms.
  const uint8_t rx2[4] = {0x15, 0xC2, 0xFF, 0xFF};
  RunOwn<sim::P89c51rx2Boot, kiv::TSPI51phi1>("TSPI51phi1", "P89C51RD2", "PHILIPS: P89C51RD2",
                                              "vcc=5000 len=65536", rx2, 0x2000, 20e6, UartNs(0x2000, false),
                                              UartNs(0x2000, true));
  // The forms that read through a counter or a register design, 64 bytes to
  // a reply.  97C2051 (2 KB OTP): 25 PROG pulses of 100 us a byte, a read
  // the chip's 4 us access.
  Buttons otp20;
  otp20.erase = "";
  otp20.split = false;
  Run("TP97c205x", std::make_unique<kiv::TP97c205x>(), 2, "97C2051", none, {2.5e6, 4e3}, "", 0, nullptr,
      std::make_unique<sim::Otp97cx051>("97C2051"), otp20);
  // P87LPC764 (4 KB OTP): a 25 us programming pulse a byte, a read one
  // register transfer (2 us) of the design.
  Buttons lp = otp20;
  lp.read = "ReadToFile";
  Run("TPhi87lpx", std::make_unique<kiv::TPhi87lpx>(), 4, "P87LPC764", none, {25e3, 2e3}, "", 0, nullptr,
      std::make_unique<sim::P87lpc76x>("P87LPC764"), lp);
  // W79E824 (4 KB flash): a 20 us programming pulse a byte, a 50 ms erase,
  // a read one register transfer (1 us) of the design.
  Buttons w79;
  w79.split = false;
  Run("TW79e82x1", std::make_unique<kiv::TW79e82x1>(), 2, "W79E824", none, {20e3, 1e3},
      "len=4096 vcc=5000 ee=256", 50e6, nullptr, std::make_unique<sim::W79e82x>("W79E824"), w79);
  return 0;
}
