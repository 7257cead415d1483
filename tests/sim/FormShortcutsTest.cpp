// The programmer's shortcuts (updates left out while the chip is quiet,
// address-only moves through ChipModel::Readdress, hazard checks left out
// where they cannot change, toggle polls passed at once) change nothing the
// stream, the clock or the chip show: each form's auto run, read and verify
// with them and without them give the same commands at the same times, the
// same USB and engine figures, the same chip and the same hazard log.
#include <algorithm>
#include <cstring>
#include <functional>

#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/F640.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/Hn29w25611.h"
#include "devices/memory-parallel/I27c.h"
#include "devices/memory-parallel/Mx29x161x.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/P29f640.h"
#include "devices/memory-parallel/PageEeprom.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/Sst28vf040.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/Eeprom28.h"
#include "sim/chips/Eprom16.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/FirmwareHub.h"
#include "sim/chips/Flash28F.h"
#include "sim/chips/Flash28FBlock.h"
#include "sim/chips/Hn29v25611.h"
#include "sim/chips/IntelFlash.h"
#include "sim/chips/MxPageFlash.h"
#include "sim/chips/Sram.h"
#include "sim/chips/Sst28sf.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"
#include "tests/sim/ShortcutsShown.h"

namespace {

// What a run showed: the commands (times from the run's start), the
// clock's and the USB's figures, the chip's memory, the hazard log and the
// form's last word.
struct Shown {
  kiv::test::SimShown sim;
  std::vector<uint8_t> contents;
  std::vector<std::string> messages;
};

// The buttons of a run: the auto run, a read into a cleared buffer and a
// verify of the buffer read.
Shown RunForm(sim::SimProgrammer &p, kiv::DeviceForm &form, sim::ChipModel &chip, uint32_t span) {
  Shown r;
  const uint64_t start = p.NowNs();
  for (const char *button : {"Button1", "ReadButton", "Verify"}) {
    if (std::strcmp(button, "ReadButton") == 0) std::fill(kiv::DataBuffer, kiv::DataBuffer + span, 0);
    EXPECT_TRUE(form.Click(button)) << button;
    r.messages.push_back(form.Text("Message") + " / " + std::to_string(kiv::ErrorFlag));
  }
  r.contents = chip.Contents();
  r.sim = kiv::test::ShowSim(p, start);
  return r;
}

void ExpectAlike(const Shown &fast, const Shown &full) {
  EXPECT_EQ(fast.messages, full.messages);
  EXPECT_TRUE(fast.contents == full.contents);
  kiv::test::ExpectSameSim(fast.sim, full.sim);
}

class FormShortcutsTest : public ParallelFormTest {};

// One row of a classic-bus or firmware-hub form, a chip holding old data
// where the form erases it, and the range the third box gives.
struct ClassicCase {
  const char *name;
  std::function<std::unique_ptr<kiv::DeviceForm>()> form;
  int variant;
  std::function<std::unique_ptr<sim::ChipModel>()> chip;
  bool erasable;
  std::vector<uint8_t> id;  // the line's signature (the firmware hubs check it)
};

TEST_F(FormShortcutsTest, ClassicAndFirmwareHubFormsShowTheSameWithAndWithoutShortcuts) {
  const ClassicCase cases[] = {
      {"M27C256B", [] { return std::make_unique<kiv::TP27x>(); }, 13,
       [] { return std::make_unique<sim::Eprom27>("M27C256B"); }, false, {}},
      {"DS1230Y", [] { return std::make_unique<kiv::TDsRAM>(); }, 4,
       [] { return std::make_unique<sim::Sram>("DS1230Y"); }, false, {}},
      {"AT28C256", [] { return std::make_unique<kiv::TAt28c256x>(); }, 2,
       [] { return std::make_unique<sim::Eeprom28>(*sim::FindEeprom28Part("AT28C256")); }, true, {}},
      {"Am28F256", [] { return std::make_unique<kiv::TPi28fxxx>(); }, 1,
       [] { return std::make_unique<sim::Flash28F>(*sim::FindFlash28FPart("Am28F256")); }, true, {}},
      {"28F001BX-B", [] { return std::make_unique<kiv::TPi28f001x>(); }, 2,
       [] { return std::make_unique<sim::Flash28FBlock>(*sim::FindFlash28FBlockPart("28F001BX-B")); }, true, {}},
      {"SST28SF040A", [] { return std::make_unique<kiv::TSst28vf040>(); }, 6,
       [] { return std::make_unique<sim::Sst28sf>(); }, true, {}},
      {"N82802AB", [] { return std::make_unique<kiv::TI82802ax>(); }, 2,
       [] {
         return std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("82802AB"), sim::FirmwareHubAdapter(),
                                                  sim::FirmwareHubPinout());
       },
       true, {0x89, 0xAD}},
      {"SST49LF002A", [] { return std::make_unique<kiv::TSst49lf008x>(); }, 1,
       [] { return std::make_unique<sim::SstFirmwareHub>(*sim::FindSstHubPart("SST49LF002A")); }, true,
       {0xBF, 0x57}},
  };
  constexpr uint32_t kSpan = 0x400;
  for (const ClassicCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool shortcuts) {
      kiv::test::RestartProgrammer(sim, ep3, 4150, shortcuts);
      std::unique_ptr<sim::ChipModel> made = c.chip();
      if (c.erasable) made->SetContents(RandomImage(made->Contents().size(), 3));
      sim::ChipModel &chip = Insert(std::move(made));
      auto form = c.form();
      std::memset(kiv::ExpectedId, 0, 4);
      std::copy(c.id.begin(), c.id.end(), kiv::ExpectedId);
      Select(*form, c.variant);
      Type(*form, "Edit3", kiv::Format("%x", kSpan - 1));
      std::vector<uint8_t> image = RandomImage(chip.Contents().size(), 5);
      std::fill(image.begin() + kSpan, image.end(), 0xFF);
      ToBuffer(image);
      return RunForm(*sim, *form, chip, kSpan);
    };
    const Shown fast = run(true), full = run(false);
    // The auto run and the verify of what was read back end without an error.
    EXPECT_EQ(fast.messages.front().substr(fast.messages.front().size() - 4), " / 0");
    EXPECT_EQ(fast.messages.back().substr(fast.messages.back().size() - 4), " / 0");
    ExpectAlike(fast, full);
  }
}

class WideFormShortcutsTest : public WideBusTest {};

// The HN29V25611 (its quiet time and StateNow pass its toggle polls in
// pairs) and the AMD-type part on the same form: a 4 KB auto run, read and
// verify.
TEST_F(WideFormShortcutsTest, PackageCodedFormShowsTheSameWithAndWithoutShortcuts) {
  struct Case {
    const char *line;
    bool hn29v;
  };
  for (const Case &c : {Case{"HN29AND 1 pkg=4802 we0=66 era=2901 dly=5", true},
                        Case{"HN29AND 1 #01 00 ba 22 pkg=4802 we0=66 era=2901 dly=80", false}}) {
    SCOPED_TRACE(c.line);
    auto run = [&](bool shortcuts) {
      kiv::test::RestartProgrammer(sim, ep3, 4590, shortcuts);
      const sim::Placement &at = Adapter("tsop29cmd2aa");
      std::unique_ptr<sim::ChipModel> made;
      if (c.hn29v)
        made = std::make_unique<sim::Hn29v25611>(at);
      else
        made = std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29LV400BB"), at, sim::Am29Tsop48Pinout());
      made->SetContents(RandomImage(0x80000, 2));
      sim::ChipModel &chip = *made;
      sim->InsertChip(std::move(made));
      kiv::THn29w25611x form;
      Select(form, c.line);
      form.SetText("Edit3", "fff");
      form.Changed("Edit3");
      std::vector<uint8_t> image = RandomImage(0x80000, 9);
      std::fill(image.begin() + 0x1000, image.end(), 0xFF);
      std::copy(image.begin(), image.end(), kiv::DataBuffer);
      return RunForm(*sim, form, chip, 0x1000);
    };
    const Shown fast = run(true), full = run(false);
    EXPECT_EQ(fast.messages.front(), "正常结束 / 0");
    ExpectAlike(fast, full);
  }
}

// Every pin of a wide-bus part but RP# and its mode lead reaches it the
// short way, the strobes among them: a program of 4 KB (the word and
// page programs, the JEDEC command cycles with their toggle polls in word
// and byte mode, the EPROM's programming pulses at 12.5 V), a read and a
// verify on each kind of wide-bus model show the same without the
// shortcuts.
TEST_F(WideFormShortcutsTest, WideBusModelsShowTheSameWithAndWithoutShortcuts) {
  struct Case {
    const char *line;
    std::function<std::unique_ptr<kiv::DeviceForm>()> form;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
  };
  const Case cases[] = {
      {"F640 1 mem=7 dly=6 oth=2 vcc=3300", [] { return std::make_unique<kiv::TF640x>(); },
       [] {
         return std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F640C3B"),
                                                  Adapter("intel48tsop16"), sim::C3Tsop48Pinout());
       }},
      {"MX29X161X 1 mem=5 dly=30 gnd=30 vcc=5000", [] { return std::make_unique<kiv::TMx29x161x1>(); },
       [] { return std::make_unique<sim::MxPageFlash>(*sim::FindMxPageFlashPart("MX29F1610A"), Adapter("mx1611sop44")); }},
      {"I27CX 3 mem=4 dly=10 vcc=6250", [] { return std::make_unique<kiv::Ti27cx>(); },
       [] { return std::make_unique<sim::Eprom16>(*sim::FindEprom16Part("M27C4002"), Adapter("at27c4096dip40")); }},
      {"P29F640 2 mem=7 dly=640 cm3=3 vcc=3300", [] { return std::make_unique<kiv::TP29f640x>(); },
       [] {
         return std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("S29GL064N"), Adapter("tsop48p29"),
                                                sim::Am29Tsop48Pinout());
       }},
      {"P29F640 11 mem=4 dly=190 vcc=5000", [] { return std::make_unique<kiv::TP29f640x>(); },
       [] {
         return std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("MBM29F800TA"), Adapter("mbm29f008tsop48"),
                                                sim::Am29Tsop48Pinout());
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<uint8_t> image = RandomImage(0x1000, 4);
    auto run = [&](bool shortcuts) {
      kiv::test::RestartProgrammer(sim, ep3, 4590, shortcuts);
      std::unique_ptr<sim::ChipModel> made = c.chip();
      made->SetContents(std::vector<uint8_t>(made->Contents().size(), 0xFF));
      sim::ChipModel &chip = *made;
      EXPECT_TRUE(sim->InsertChip(std::move(made)));
      std::unique_ptr<kiv::DeviceForm> form = c.form();
      Select(*form, c.line);
      Type(*form, "Edit3", "fff");
      std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x2000, 0xFF);
      std::copy(image.begin(), image.end(), kiv::DataBuffer);
      Shown r;
      const uint64_t start = sim->NowNs();
      for (const char *button : {"Write", "ReadButton", "Verify"}) {
        if (std::strcmp(button, "ReadButton") == 0) std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x2000, 0);
        EXPECT_TRUE(form->Click(button)) << button;
        r.messages.push_back(form->Text("Message") + " / " + std::to_string(kiv::ErrorFlag));
      }
      r.contents = chip.Contents();
      r.sim = kiv::test::ShowSim(*sim, start);
      return r;
    };
    const Shown fast = run(true), full = run(false);
    // The program and the verify of what was read back passed.
    EXPECT_EQ(fast.messages.front().substr(fast.messages.front().size() - 4), " / 0");
    EXPECT_EQ(fast.messages.back().substr(fast.messages.back().size() - 4), " / 0");
    ExpectAlike(fast, full);
  }
}

}  // namespace
