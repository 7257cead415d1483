// New, Read, Save as README's whole cycle has the user do it: a new buffer
// (64 KB in use), the chip read without selecting it again, and the buffer
// saved through the save command as BIN and as HEX.  Both files hold the
// whole chip and nothing beyond it, for a chip larger than the new buffer
// (a 512 KB flash) and for a smaller one (a 32 KB EPROM), and for lines whose
// seat once read the chip wrongly; and on every form class of the
// programmer's list that reads a chip into the buffer: every byte the read
// put there, in the form's own layout (code, then data EEPROM or
// configuration), and nothing past the device's areas.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/Ep3.h"
#include "platform/FileIo.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FFormat.h"
#include "shell/FileCommands.h"
#include "shell/FileW.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Seltype.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"
#include "tests/app/ShippedListLines.h"
#include "tests/link/ScriptedLinkUi.h"

using namespace kiv;

namespace {

struct WholeChipCase {
  const char *name, *params, *form;
  uint32_t bytes;
};

std::ostream &operator<<(std::ostream &o, const WholeChipCase &c) { return o << c.name; }

class SaveCommand : public test::ProgramOnSim {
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
  // The buffer saved as a HEX file, then New and that file opened; false
  // when it does not load.
  static bool SaveHexAndOpenAgain(const std::string &path) {
    SaveAndReadBack(path);
    MainForm->B1Click();
    MainForm->FileName = path;
    MainForm->FileStart = 0;
    return LoadByTag(".HEX");
  }
};

class WholeChipSave : public SaveCommand, public ::testing::WithParamInterface<WholeChipCase> {};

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
  ASSERT_TRUE(SaveHexAndOpenAgain(Path("chip.hex"))) << messages.LastMessage();
  EXPECT_EQ(FileWin->EndAddress, int(c.bytes - 1));
  EXPECT_EQ(std::memcmp(DataBuffer, chip.data(), chip.size()), 0);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// The MDT lines in both editions, each after another line's operation, which
// ends with VCC at 0 V (the contact check senses the chip with the VCC level
// last set): the first
// operation after the set-up (OSC1 still on its pull-up, high) reads the chip
// the program seated, word for word.  The auto run writes only a ".BIN"
// image: on a new buffer it fails and writes nothing; on the image opened as
// a ".BIN" file it programs the chip exactly.
TEST_F(WholeChipSave, MdtLinesInBothEditions) {
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  struct Line {
    const char *name, *params, *form;
  };
  for (Edition edition : {Edition::Chinese, Edition::English}) {
    SetEdition(edition);
    FormRegistry::Instance().Reset();  // the forms built anew in this edition's texts
    for (const Line &l : {Line{"MDT2005", "MDT2000 1", "TMdt20xx"}, Line{"MDT2015", "MDT2000 3", "TMdt20xx"},
                          Line{"MDT2051", "MDT2051 1", "TMdt2051x"}}) {
      SCOPED_TRACE(std::string(l.name) + (edition == Edition::English ? " English" : " Chinese"));
      Select("PIC16C54", "P16C54 1 vcc=5000 vpp=13000");
      ASSERT_NE(ExistingDeviceForm("TP16c54x"), nullptr) << messages.LastMessage();
      ASSERT_TRUE(ExistingDeviceForm("TP16c54x")->Click("ReadToFile"));  // ends with the supplies off
      ASSERT_EQ(LastVcc, 0);
      Select(l.name, l.params);
      DeviceForm *form = ExistingDeviceForm(l.form);
      ASSERT_NE(form, nullptr) << messages.LastMessage();
      ASSERT_NE(sim->Chip(), nullptr);
      std::vector<uint8_t> chip = sim->Chip()->Contents();
      std::mt19937 rng(5);
      for (uint8_t &b : chip) b = uint8_t(rng());
      sim->Chip()->SetContents(chip);
      chip = sim->Chip()->Contents();  // 14-bit words
      ASSERT_TRUE(form->Click("ReadToFile"));
      EXPECT_TRUE(ui.shownBadPins.empty());
      EXPECT_EQ(form->Message(), "OK");
      EXPECT_EQ(std::memcmp(DataBuffer, chip.data(), chip.size()), 0);

      if (l.params[8] == '3') continue;  // the DIP28 rows' auto is the DIP18 rows' with another port
      sim->RemoveChip();
      Select(l.name, l.params);  // a fresh chip
      const std::vector<uint8_t> blank = sim->Chip()->Contents();
      std::vector<uint8_t> image = blank;
      for (uint8_t &b : image) b &= uint8_t(rng());
      MainForm->B1Click();  // "noname.bin"
      std::copy(image.begin(), image.end(), DataBuffer);
      ASSERT_TRUE(form->Click("Button2"));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(form->Message(), T("没有烧写: 只烧写 .BIN 文件", "Nothing programmed: only a .BIN file is written"));
      EXPECT_EQ(sim->Chip()->Contents(), blank);

      const std::string bin = Path("IMAGE.BIN");
      ASSERT_TRUE(WriteFileSafely(bin, image).Ok());
      MainForm->FileName = bin;
      MainForm->FileStart = 0;
      ASSERT_TRUE(LoadByTag(".BIN")) << messages.LastMessage();
      ASSERT_TRUE(form->Click("Button2"));
      EXPECT_EQ(ErrorFlag, 0) << form->Message();
      EXPECT_EQ(form->Message(), T("正常结束", "Achieved!"));
      EXPECT_EQ(sim->Chip()->Contents(), image);
      EXPECT_TRUE(ui.shownBadPins.empty());
    }
  }
  SetEdition(Edition::Chinese);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// Every form class that reads a chip into the buffer, on the smallest line
// of device4590.lst that seats one, dealt out to kStretches cases (CTest runs
// each in a process of its own).  The chip holds random bits cleared from its
// blank contents; after New and Read the used size ends at the last byte the
// read put into the buffer (a byte of the random image, never 0 there), and
// the BIN and HEX saves hold the buffer up to it (the HEX file its areas
// beyond it too) exactly.
constexpr int kStretches = 3;

// The reads whose area ends with bytes the chip model keeps out of its
// contents (they read as 0, as the buffer is after New): how far the area
// ends behind the last byte that is not 0.  The Holtek form's ".OTP" image
// ends with the OPTION record's head (its length 25h, then 5 bytes 0) and the
// 64 option bytes.
const std::map<std::string, int64_t> kZeroTail = {{"THoltekOTP1", 5 + 64}};

class EveryFormClass : public SaveCommand, public ::testing::WithParamInterface<int> {};

// The last buffer byte that is not 0 (New clears the whole buffer); -1 when none.
int64_t LastNonZero() {
  static const uint8_t kZeros[4096] = {};
  int64_t top = int64_t(DataBufferSize());
  for (int64_t n = 0; top > 0; top -= n) {
    n = std::min<int64_t>(top, sizeof kZeros);
    if (std::memcmp(DataBuffer + top - n, kZeros, size_t(n)) != 0) break;
  }
  while (top > 0 && DataBuffer[top - 1] == 0) --top;
  return top - 1;
}

// The line selected as the selection dialog confirms it, with a fresh chip.
void SelectLine(const DeviceLine &line) {
  sim::Instance()->RemoveChip();
  SelectedDeviceName = line.name;
  DeviceTitle = line.maker + ": " + line.name;
  DeviceParams = line.params;
  Selection.CategoryIndex = CategoryIndexOfCode(line.category);
  OpenDeviceForm();
}

TEST_P(EveryFormClass, NewReadSaveKeepsWhatTheReadFilled) {
  ScriptedMessages messages;
  ScriptedLinkUi ui;
  sim::SimProgrammer *sim = Sim();
  int i = 0, visited = 0;
  for (const auto &[formClass, lines] : test::LinesByFormClass(4590)) {
    if (i++ % kStretches != GetParam()) continue;
    // The smallest line whose chip the program seats (a logic device's read
    // fills the fuse-map window, the IC tester reads nothing).
    std::optional<DeviceLine> seated;
    for (const auto &[line, size] : test::ModelledLinesBySize(lines)) {
      if (line.category == "PLD" || line.category == "TES") break;
      if (SelectionSkipsLine(line.params, 4590)) continue;
      SelectLine(line);
      if (sim->Chip()) {
        seated = line;
        break;
      }
    }
    if (!seated) continue;
    SCOPED_TRACE(formClass + " " + seated->name + "," + seated->params);
    DeviceForm *form = ExistingDeviceForm(formClass);
    ASSERT_NE(form, nullptr) << messages.LastMessage();
    const std::string read = test::ReadButtonOf(*form);
    if (read.empty()) continue;
    ++visited;
    // A random image with no byte 0 (bits cleared from a blank byte, any
    // value where the blank is 0): the buffer after New is all 0.
    std::vector<uint8_t> image = sim->Chip()->Contents();
    std::mt19937 rng(uint32_t(image.size()) + uint32_t(i));
    for (uint8_t &b : image) {
      const uint8_t bits = uint8_t(rng()) | 1;
      b = !b ? bits : (b & bits) ? uint8_t(b & bits) : b;
    }
    sim->Chip()->SetContents(image);

    MainForm->B1Click();
    ASSERT_EQ(FileWin->EndAddress, 0xFFFF);
    ASSERT_TRUE(form->Click(read));
    ASSERT_TRUE(ui.shownBadPins.empty()) << "bad contact on " << ::testing::PrintToString(ui.shownBadPins.front());
    ASSERT_EQ(ErrorFlag, 0) << form->Message();
    // Then the data EEPROM the form keeps behind the code, where the device
    // has one.
    if (form->HasControl("RdData") && form->GetControl("RdData").visible) form->Click("RdData");
    int64_t last = LastNonZero();
    ASSERT_GE(last, 0) << form->Message() << " " << messages.LastMessage();
    if (kZeroTail.count(formClass)) last += kZeroTail.at(formClass);
    EXPECT_EQ(FileWin->EndAddress, last) << form->Message();
    const std::vector<uint8_t> saved(DataBuffer, DataBuffer + FileWin->EndAddress + 1);
    const std::vector<uint8_t> whole(DataBuffer, DataBuffer + std::max<int64_t>(last, FileWin->EndAddress) + 1);

    EXPECT_EQ(SaveAndReadBack(Path("class.bin")), saved);
    ASSERT_TRUE(SaveHexAndOpenAgain(Path("class.hex"))) << messages.LastMessage();
    EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + whole.size()), whole);
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }
  EXPECT_GT(visited, 10);
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryFormClass, ::testing::Range(0, kStretches),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return "Stretch" + std::to_string(i.param + 1) + "of" + std::to_string(kStretches);
                         });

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
