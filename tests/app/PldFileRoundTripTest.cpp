// A fuse map saved by the program goes back into a chip: the whole program on
// the simulated programmer, a chip holding a pattern, the map read from it
// (or, for the PALCE16V8, which cannot be read, the form's new map), saved as
// ".JED", loaded again and written by the auto run into a fresh chip.  The
// saved file names the device in its header and carries the device's fuse
// count (QF) and exactly its fuses.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "app/SimSocket.h"
#include "devices/common/DeviceFormHandle.h"
#include "devices/logic/PldFile.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FileFormats.h"
#include "shell/Fill.h"
#include "shell/InputDlg.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "shell/Setting.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Gal.h"
#include "sim/chips/Gal22v10.h"
#include "tests/app/ProgramFixture.h"
#include "tests/devices/logic/PldTestFiles.h"

using namespace kiv;

namespace {

struct PldCase {
  const char *name, *params, *form;
  int fuses;
  int arrayFuses;  // 0: the 22V10 layout
  bool readable;
};

// A pattern whose outputs stay off when the chip is powered outside its
// programming mode: GAL layout (after the array: XOR 0-7, signature, AC1 0-7,
// PTD, SYN, AC0) in simple mode with every OLMC an input; 22V10 layout with
// every output-enable term all intact (always false).
void KeepOutputsOff(std::string &fuses, int arrayFuses) {
  if (arrayFuses > 0) {
    for (int k = 72; k < 80; ++k) fuses[size_t(arrayFuses + k)] = '1';
    fuses[size_t(arrayFuses + 144)] = '1';
    fuses[size_t(arrayFuses + 145)] = '0';
    return;
  }
  int row = 1;
  for (int terms : {8, 10, 12, 14, 16, 16, 14, 12, 10, 8}) {
    std::fill_n(fuses.begin() + row * 44, 44, '1');
    row += terms + 1;
  }
}

// The GAL16V8 layout in simple mode, every output an input: the outputs
// stay off whenever the chip runs.
std::string Gal16V8OutputsOff() {
  std::string fits(2194, '0');
  std::fill_n(fits.begin() + 2120, 8, '1');   // AC1
  std::fill_n(fits.begin() + 2128, 64, '1');  // every product term enabled
  fits[2192] = '1';                           // SYN
  return fits;
}

std::ostream &operator<<(std::ostream &o, const PldCase &c) { return o << c.name; }

void SetChipFuses(sim::ChipModel *chip, const std::string &fuses) {
  if (auto *gal = dynamic_cast<sim::GalChip *>(chip)) gal->SetFuses(fuses);
  if (auto *g22 = dynamic_cast<sim::Gal22v10Chip *>(chip)) g22->SetFuses(fuses);
}

class PldFileRoundTrip : public test::ProgramOnSim, public ::testing::WithParamInterface<PldCase> {
 protected:
  // A new buffer and the GAL16V8 line selected: its form, with a new map.
  static DeviceForm *SelectGal16V8() {
    MainForm->B1Click();
    Select("GAL16V8", "GAL3M 1");
    return ExistingDeviceForm("TGALx");
  }
};

TEST_P(PldFileRoundTrip, SavedMapCarriesTheDeviceFusesAndWritesBack) {
  const PldCase &c = GetParam();
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  ASSERT_NE(sim, nullptr);
  MainForm->B1Click();  // a new buffer: the form's set-up makes a new fuse map
  Select(c.name, c.params);
  DeviceForm *form = ExistingDeviceForm(c.form);
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  ASSERT_NE(sim->Chip(), nullptr);
  ASSERT_EQ(int(ChipFuses(sim->Chip()).size()), c.fuses);

  std::mt19937 rng(c.fuses);
  std::string pattern(size_t(c.fuses), '1');
  for (char &f : pattern) f = rng() % 3 ? '1' : '0';
  KeepOutputsOff(pattern, c.arrayFuses);
  std::string map;
  if (c.readable) {
    SetChipFuses(sim->Chip(), pattern);
    ASSERT_TRUE(form->Click("Read1"));
    ASSERT_EQ(ErrorFlag, 0) << form->Message();
    map.assign(reinterpret_cast<const char *>(DataBuffer), size_t(c.fuses));
    EXPECT_NE(map, std::string(size_t(c.fuses), '1'));
  } else {
    // The form's new map (the lines in use reach past the device's fuses),
    // with the pattern on its array.
    ASSERT_NE(PldFileW, nullptr);
    std::memcpy(DataBuffer, pattern.data(), size_t(c.arrayFuses));
    PldFileW->ShowFuseMap();
    map.assign(reinterpret_cast<const char *>(DataBuffer), size_t(c.fuses));
  }

  const std::string jed = Path("map.jed");
  MainForm->FileName = jed;
  ASSERT_TRUE(SaveByTag(".JED")) << messages.LastMessage();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(jed, bytes, 1 << 20).Ok());
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("QF" + std::to_string(c.fuses) + "*"), std::string::npos) << text.substr(0, 40);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), c.name) << "the header names the selected device";
  const Decoded saved = Decode(text);
  EXPECT_EQ(saved.fuses, map);
  EXPECT_EQ(saved.checksum, Checksum(map));

  // A fresh chip, the file loaded as the user loads it, the auto run.
  sim->InsertChip(MakeSimulatedChip(c.name));
  std::memset(DataBuffer, '0', size_t(c.fuses) + 200);
  ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(ChipFuses(sim->Chip()), map);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

INSTANTIATE_TEST_SUITE_P(Devices, PldFileRoundTrip,
                         ::testing::Values(PldCase{"GAL16V8B", "GAL3M 3", "TGALx", 2194, 2048, true},
                                           PldCase{"GAL20V8B", "GAL3M 6", "TGALx", 2706, 2560, true},
                                           PldCase{"GAL22V10", "P22V10 1", "TP22V10x", 5892, 0, true},
                                           PldCase{"22CV10A", "AMI22CV10 2", "TAmi22cv10x", 5892, 0, true},
                                           PldCase{"PALCE16V8H", "PALCEGAL 1", "TPalceGALx", 2322, 2176, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// A map that does not fit the selected device is refused by the auto run
// before its erase, as the user meets it: the file loaded by the load
// command, the GAL16V8 line's chip left as it was, the map in the buffer as
// loaded.  A map that lists exactly the device's fuses is written.
TEST_F(PldFileRoundTrip, MapsThatDoNotFitTheDeviceAreRefusedBeforeTheErase) {
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  ASSERT_NE(sim, nullptr);
  const std::string fits = Gal16V8OutputsOff();
  auto list = [](int at, const std::string &fuses) { return "L" + std::to_string(at) + " " + fuses + "*\n"; };
  struct MapCase {
    const char *name;
    std::string jed;
    int mapFuses;  // in the refusal; 0: written
  } cases[] = {
      {"a 22V10 map without QF", "x*\nF0*\n" + list(0, std::string(5892, '0')) + "C0000*\n", 5892},
      {"one fuse past the device, no QF", "x*\n" + list(0, fits) + list(2194, "1") + "C0000*\n", 2195},
      {"QF2194 with a list at 60000", "x*\nQF2194*\n" + list(0, fits) + list(60000, "1111") + "C0000*\n",
       60004},
      {"a QF above the device", "x*\nQF5892*\n" + list(0, fits) + "C0000*\n", 5892},
      {"a QF below the device, every fuse listed", "x*\nQF2186*\n" + list(0, fits), 2186},
      {"exactly the device's fuses, no QF", "x*\n" + list(0, fits) + "C0000*\n", 0},
  };
  const std::string jed = Path("fit.jed");
  for (const MapCase &c : cases) {
    SCOPED_TRACE(c.name);
    DeviceForm *form = SelectGal16V8();
    ASSERT_NE(form, nullptr) << messages.LastMessage();
    ASSERT_NE(sim->Chip(), nullptr);
    std::string chipBefore(2194, '1');
    for (size_t k = 0; k < 2048; k += 3) chipBefore[k] = '0';  // a programmed chip
    SetChipFuses(sim->Chip(), chipBefore);
    ASSERT_TRUE(WriteWholeFile(jed, c.jed).Ok());
    MainForm->FileName = jed;
    ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
    const size_t shown = size_t(std::max(c.mapFuses, 2240));
    const std::string loaded(reinterpret_cast<const char *>(DataBuffer), shown);
    ASSERT_TRUE(form->Click("Button1"));
    if (c.mapFuses == 0) {
      EXPECT_EQ(ErrorFlag, 0) << form->Message();
      EXPECT_EQ(ChipFuses(sim->Chip()), fits);
    } else {
      EXPECT_EQ(ErrorFlag, 1);
      const std::string text = form->Message();
      EXPECT_EQ(text, "熔丝图有 " + std::to_string(c.mapFuses) + " 个熔丝，器件有 2194 个");
      EXPECT_EQ(ChipFuses(sim->Chip()), chipBefore) << "the programmed chip neither erased nor written";
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer), shown), loaded);
      // A chip holding the map's first fuses is no copy of the map either.
      SetChipFuses(sim->Chip(), loaded.substr(0, 2194));
      ASSERT_TRUE(form->Click("Verify"));
      EXPECT_EQ(ErrorFlag, 1) << form->Message();
      EXPECT_EQ(form->Message(), text);
    }
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }
}

// Damaged files as the user meets them: loaded by the load command over a
// good map, then the auto run.  A fuse list with an 'X' in place of one fuse
// is refused (skipped, it shifted every later fuse by one), and so is a file
// whose checksum differs when the user says no: the chip takes the map the
// window still shows.  A said yes loads.  A 22V10 map whose lists go on after
// the C field reaches the chip whole.
TEST_F(PldFileRoundTrip, DamagedFilesNeverReachTheChipUnasked) {
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  ASSERT_NE(sim, nullptr);
  const std::string fits = Gal16V8OutputsOff();
  std::string other = fits;
  for (size_t k = 900; k < 1100; k += 7) other[k] = '1';
  auto file = [](const std::string &map, int checksum) {
    char c[16];
    std::snprintf(c, sizeof c, "C%04X*\r\n",
                  checksum >= 0 ? checksum : JedecFuseChecksum(reinterpret_cast<const uint8_t *>(map.data()), map.size()));
    std::string text = "x*\r\nQF" + std::to_string(map.size()) + "*\r\nL0000 ";
    for (size_t i = 0; i < map.size(); i += 32) text += map.substr(i, 32) + "\r\n";
    return text + "*\r\n" + c;
  };
  std::string shifted = file(other, -1);
  const size_t at = shifted.find("L0000 ") + 6 + 1000 + 2 * (1000 / 32);
  ASSERT_EQ(shifted[at], other[1000]);
  shifted[at] = 'X';
  const std::string framedBody = "\x02" + file(other, -1) + "\x03";
  struct Case {
    const char *name;
    std::string jed;
    Answer answer;
    const std::string &chip;  // what the auto run leaves in the chip
  } cases[] = {
      {"an X in place of fuse 1000", shifted, Answer::Yes, fits},
      {"a fuse checksum that differs, no", file(other, 0x1234), Answer::No, fits},
      {"a transmission checksum that differs, no", framedBody + "4321", Answer::No, fits},
      {"a fuse checksum that differs, yes", file(other, 0x1234), Answer::Yes, other},
  };
  const std::string good = Path("good.jed"), jed = Path("damaged.jed");
  ASSERT_TRUE(WriteWholeFile(good, file(fits, -1)).Ok());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DeviceForm *form = SelectGal16V8();
    ASSERT_NE(form, nullptr) << messages.LastMessage();
    MainForm->FileName = good;
    ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
    messages.Clear();
    ASSERT_TRUE(WriteWholeFile(jed, c.jed).Ok());
    MainForm->FileName = jed;
    messages.Queue(c.answer);
    EXPECT_EQ(LoadByTag(".JED"), &c.chip == &other);
    if (c.jed == shifted)
      EXPECT_EQ(messages.Messages(), std::vector<std::string>{std::to_string(3 + 1000 / 32) + "行错误格式！\n" + jed});
    else
      EXPECT_EQ(messages.Questions().size(), 1u);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(ErrorFlag, 0) << form->Message();
    EXPECT_EQ(ChipFuses(sim->Chip()), c.chip);
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }

  // GAL22V10: half the map, the C field, then the rest.
  MainForm->B1Click();
  Select("GAL22V10", "P22V10 1");
  DeviceForm *form = ExistingDeviceForm("TP22V10x");
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  std::string map(5892, '0');
  std::mt19937 rng(22);
  for (char &f : map) f = rng() % 3 ? '1' : '0';
  KeepOutputsOff(map, 0);
  char c[16];
  std::snprintf(c, sizeof c, "C%04X*\n", JedecFuseChecksum(reinterpret_cast<const uint8_t *>(map.data()), map.size()));
  const std::string split =
      "x*\nQF5892*\nL0000 " + map.substr(0, 2946) + "*\n" + c + "L2946 " + map.substr(2946) + "*\n";
  ASSERT_TRUE(WriteWholeFile(jed, split).Ok());
  messages.Clear();
  MainForm->FileName = jed;
  ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(ChipFuses(sim->Chip()), map);
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// Files a fuse compiler or a text editor makes, as the user loads them and
// programs them: every fuse reaches the chip.  Fields opened by '*' as well
// as closed by it, fuses listed as hex digits (K), and a map without QF
// whose unlisted fuses past the window's lines take its F state, not the
// fuses of the map loaded before it.
TEST_F(PldFileRoundTrip, EveryShapeOfFuseListReachesTheChip) {
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  ASSERT_NE(sim, nullptr);
  const std::string fits = Gal16V8OutputsOff();
  auto checksum = [](const std::string &map) {
    char c[16];
    std::snprintf(c, sizeof c, "C%04X*", JedecFuseChecksum(reinterpret_cast<const uint8_t *>(map.data()), map.size()));
    return std::string(c);
  };
  std::string hex;
  for (size_t k = 0; k + 4 <= fits.size(); k += 4)
    hex += "0123456789ABCDEF"[(fits[k] - '0') * 8 + (fits[k + 1] - '0') * 4 + (fits[k + 2] - '0') * 2 + (fits[k + 3] - '0')];
  const size_t tail = fits.size() / 4 * 4;
  struct Case {
    const char *name;
    std::string jed;
  } cases[] = {
      {"fields opened by '*'", "x*\n*QF2194*\n*F0*\n*L00000 " + fits + "*\n*" + checksum(fits) + "\n"},
      {"hex fuse lists", "x*\nQF2194*\nF0*\nK0 " + hex + "*\nL" + std::to_string(tail) + " " + fits.substr(tail) +
                             "*\n" + checksum(fits) + "\n"},
  };
  const std::string jed = Path("shape.jed");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DeviceForm *form = SelectGal16V8();
    ASSERT_NE(form, nullptr) << messages.LastMessage();
    sim->InsertChip(MakeSimulatedChip("GAL16V8"));
    ASSERT_TRUE(WriteWholeFile(jed, c.jed).Ok());
    MainForm->FileName = jed;
    messages.Clear();
    ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
    EXPECT_TRUE(messages.Questions().empty()) << "the file's own checksum agrees";
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(ErrorFlag, 0) << form->Message();
    EXPECT_EQ(ChipFuses(sim->Chip()), fits);
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }

  // A 22V10 map, then one without QF that leaves fuses 2000-2999 to its F0,
  // loaded before any PLD form sets the window's lines (2,240 fuses in use).
  MainForm->B1Click();
  std::string map(5892, '0');
  std::mt19937 rng(5);
  for (char &f : map) f = rng() % 3 ? '1' : '0';
  KeepOutputsOff(map, 0);
  std::fill(map.begin() + 2000, map.begin() + 3000, '0');
  ASSERT_TRUE(WriteWholeFile(jed, "x*\nQF5892*\nF1*\nL0 1*\n").Ok());
  MainForm->FileName = jed;
  ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
  ASSERT_TRUE(WriteWholeFile(jed, "x*\nF0*\nL0 " + map.substr(0, 2000) + "*\nL3000 " + map.substr(3000) + "*\n" +
                                      checksum(map) + "\n")
                  .Ok());
  messages.Clear();
  ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer), 5892), map);
  MainForm->FileName = Path("again.jed");
  ASSERT_TRUE(SaveByTag(".JED")) << messages.LastMessage();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(MainForm->FileName, bytes, 1 << 20).Ok());
  EXPECT_EQ(Decode(std::string(bytes.begin(), bytes.end())).fuses, map);
  Select("GAL22V10", "P22V10 1");
  DeviceForm *form = ExistingDeviceForm("TP22V10x");
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(ChipFuses(sim->Chip()), map);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// The serial and date stamps of mass production are bytes of the hex window:
// after a good chip they leave the fuse map as it was, so the next chip
// takes the same map.
TEST_F(PldFileRoundTrip, GoodChipLeavesTheFuseMapUnstamped) {
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  ASSERT_NE(sim, nullptr);
  MainForm->B1Click();
  Select("GAL22V10", "P22V10 1");
  DeviceForm *form = ExistingDeviceForm("TP22V10x");
  ASSERT_NE(form, nullptr);
  std::string map(5892, '0');
  std::mt19937 rng(7);
  for (char &f : map) f = rng() % 3 ? '1' : '0';
  KeepOutputsOff(map, 0);
  const std::string jed = Path("st.jed");
  ASSERT_TRUE(WriteWholeFile(jed, "x*\nQF5892*\nL0 " + map + "*\n").Ok());
  MainForm->FileName = jed;
  ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
  Setting1->CheckBox1->setChecked(true);  // a serial number at 0FFFh, two bytes
  Setting1->CheckBox2->setChecked(true);  // the date at 0FE0h
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(ChipFuses(sim->Chip()), map);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer), 5892), map) << "the map after one good chip";
  Setting1->CheckBox1->setChecked(false);
  Setting1->CheckBox2->setChecked(false);
}

// The fill commands while the fuse map holds the buffer: a fuse is '0' or
// '1', and a fill value of 55h (or any byte) never reaches it.  The fuse-map
// window's popup shows the fill dialog and takes nothing from it, the main
// window's fill acts on the hex window only; the map, its save and the chip
// the auto run writes stay the loaded map's.  Before that, bytes a fill put
// in the buffer under the hex window are gone from every fuse of the device
// once the form makes its map.
TEST_F(PldFileRoundTrip, FillsNeverPutOtherBytesInTheFuseMap) {
  ScriptedMessages messages;
  sim::SimProgrammer *sim = Sim();
  ASSERT_NE(sim, nullptr);
  auto fill = [](const char *start, const char *end, const char *value) {
    ASSERT_NE(InputHexDlg, nullptr);
    InputHexDlg->Edit1->setText(start);
    InputHexDlg->Edit2->setText(end);
    InputHexDlg->Edit3->setText(value);
    InputHexDlg->OKBtnClick();
  };
  // The hex window filled with 55h, then the 22V10 form's new map.
  MainForm->B1Click();
  FillBuffer(FillRequest{0, 0xFFFF, 0x55});
  Select("GAL22V10", "P22V10 1");
  DeviceForm *form = ExistingDeviceForm("TP22V10x");
  ASSERT_NE(form, nullptr) << messages.LastMessage();
  ASSERT_NE(PldFileW, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer), 5892), std::string(5892, '1'));

  std::string map(5892, '0');
  std::mt19937 rng(55);
  for (char &f : map) f = rng() % 3 ? '1' : '0';
  KeepOutputsOff(map, 0);
  const std::string jed = Path("fill.jed");
  ASSERT_TRUE(WriteWholeFile(jed, "x*\nQF5892*\nL0 " + map + "*\n").Ok());
  MainForm->FileName = jed;
  ASSERT_TRUE(LoadByTag(".JED")) << messages.LastMessage();
  PldFileW->FillClick();
  fill("0", "1fff", "55");
  MainForm->MainFillClick();
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer), 5892), map);
  MainForm->FileName = Path("filled.jed");
  ASSERT_TRUE(SaveByTag(".JED")) << messages.LastMessage();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(MainForm->FileName, bytes, 1 << 20).Ok());
  EXPECT_EQ(Decode(std::string(bytes.begin(), bytes.end())).fuses, map);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_EQ(ChipFuses(sim->Chip()), map);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}
