// New, Read, Save as README's whole cycle has the user do it: a new buffer
// (64 KB in use), the chip read without selecting it again, and the buffer
// saved through the save command as BIN and as HEX.  Both files hold the
// whole chip and nothing beyond it, for a chip larger than the new buffer
// (a 512 KB flash) and for a smaller one (a 32 KB EPROM), and for lines whose
// seat once read the chip wrongly.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FFormat.h"
#include "shell/FileCommands.h"
#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"
#include "tests/link/ScriptedLinkUi.h"

using namespace kiv;

namespace {

struct WholeChipCase {
  const char *name, *params, *form;
  uint32_t bytes;
};

std::ostream &operator<<(std::ostream &o, const WholeChipCase &c) { return o << c.name; }

class WholeChipSave : public test::ProgramOnSim, public ::testing::WithParamInterface<WholeChipCase> {
 protected:
  void TearDown() override {
    AskFileName = nullptr;
    RunFileFormatDialog = nullptr;
    ProgramOnSim::TearDown();
  }
  // The save command with the dialog's own address boxes (0 .. EndAddress).
  static std::vector<uint8_t> SaveAndReadBack(const std::string &path) {
    AskFileName = [path](bool save) { return save ? path : std::string(); };
    RunFileFormatDialog = [] {
      FileFormat->OKBtnClick();
      return FileFormat->result() == QDialog::Accepted;
    };
    SaveBufClick();
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes, 1 << 24).Ok()) << path;
    return bytes;
  }
};

TEST_P(WholeChipSave, NewReadSaveKeepsTheWholeChip) {
  const WholeChipCase &c = GetParam();
  ScriptedMessages messages;
  ScriptedLinkUi ui;  // contact checks on; a bad-contact picture is counted and cancelled
  sim::SimProgrammer *sim = Sim();
  Select(c.name, c.params);
  DeviceForm *form = ExistingDeviceForm(c.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  ASSERT_NE(sim->Chip(), nullptr);
  std::vector<uint8_t> chip(c.bytes);
  std::mt19937 rng(c.bytes);
  for (uint8_t &b : chip) b = uint8_t(rng());
  chip.back() = 0x5A;  // a last byte that is not the buffer's fill
  sim->Chip()->SetContents(chip);

  MainForm->B1Click();
  ASSERT_EQ(FileWin->EndAddress, 0xFFFF);
  ASSERT_TRUE(form->Click("ReadButton"));
  ASSERT_TRUE(ui.shownBadPins.empty()) << "bad contact on " << ::testing::PrintToString(ui.shownBadPins.front());
  ASSERT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(FileWin->EndAddress, int(c.bytes - 1));

  EXPECT_EQ(SaveAndReadBack(Path("chip.bin")), chip);
  const std::string hex = Path("chip.hex");
  SaveAndReadBack(hex);
  MainForm->B1Click();
  MainForm->FileName = hex;
  MainForm->FileStart = 0;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages.LastMessage();
  EXPECT_EQ(FileWin->EndAddress, int(c.bytes - 1));
  EXPECT_EQ(std::memcmp(DataBuffer, chip.data(), chip.size()), 0);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// The MDT line's first operation after its set-up (OSC1 still on its
// pull-up, high) reads the chip the program seated, word for word.
TEST_F(WholeChipSave, MdtFirstReadAfterSetUp) {
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  for (const char *line : {"MDT2000 1", "MDT2000 3"}) {
    SCOPED_TRACE(line);
    Select(line[8] == '1' ? "MDT2005" : "MDT2015", line);
    DeviceForm *form = ExistingDeviceForm("TMdt20xx");
    ASSERT_NE(form, nullptr) << messages.LastMessage();
    ASSERT_NE(sim->Chip(), nullptr);
    std::vector<uint8_t> chip(0x400);
    std::mt19937 rng(5);
    for (uint8_t &b : chip) b = uint8_t(rng());
    sim->Chip()->SetContents(chip);
    chip = sim->Chip()->Contents();  // 14-bit words
    ASSERT_TRUE(form->Click("ReadToFile"));
    EXPECT_TRUE(ui.shownBadPins.empty());
    EXPECT_EQ(form->Message(), "OK");
    EXPECT_EQ(std::memcmp(DataBuffer, chip.data(), chip.size()), 0);
  }
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

INSTANTIATE_TEST_SUITE_P(Chips, WholeChipSave,
                         ::testing::Values(WholeChipCase{"SST39SF040", "SST29XF 5 #BF B7 00 00", "Tsst29xf1", 0x80000},
                                           WholeChipCase{"M27C256B", "P27 13 #20 8d 00 00", "TP27x", 0x8000},
                                           // A18 on the flash pinout's lead 1.
                                           WholeChipCase{"SST37VF040", "SST27SF 9 vcc=3300", "TP27sfx", 0x80000},
                                           // The SOP44 adapter's contact check at the 8-Mbit size.
                                           WholeChipCase{"MBM29F800TA(SOP44-X16)",
                                                         "P29F640 4 #04 00 D6 22 mem=4 dly=190 cm3=3 prt=1 msk=7 vcc=5000",
                                                         "TP29f640x", 0x100000}),
                         [](const auto &info) {
                           std::string name = info.param.name;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
