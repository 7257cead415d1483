// A fuse map saved by the program goes back into a chip: the whole program on
// the simulated programmer, a chip holding a pattern, the map read from it
// (or, for the PALCE16V8, which cannot be read, the form's new map), saved as
// ".JED", loaded again and written by the auto run into a fresh chip.  The
// saved file names the device in its header and carries the device's fuse
// count (QF) and exactly its fuses.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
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
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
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

std::ostream &operator<<(std::ostream &o, const PldCase &c) { return o << c.name; }

void SetChipFuses(sim::ChipModel *chip, const std::string &fuses) {
  if (auto *gal = dynamic_cast<sim::GalChip *>(chip)) gal->SetFuses(fuses);
  if (auto *g22 = dynamic_cast<sim::Gal22v10Chip *>(chip)) g22->SetFuses(fuses);
}

class PldFileRoundTrip : public test::ProgramOnSim, public ::testing::WithParamInterface<PldCase> {};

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
  // The GAL16V8 layout in simple mode, every output an input: the outputs
  // stay off whenever the chip runs.
  std::string fits(2194, '0');
  std::fill_n(fits.begin() + 2120, 8, '1');   // AC1
  std::fill_n(fits.begin() + 2128, 64, '1');  // every product term enabled
  fits[2192] = '1';                           // SYN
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
      {"exactly the device's fuses, no QF", "x*\n" + list(0, fits) + "C0000*\n", 0},
  };
  const std::string jed = Path("fit.jed");
  for (const MapCase &c : cases) {
    SCOPED_TRACE(c.name);
    MainForm->B1Click();
    Select("GAL16V8", "GAL3M 1");
    DeviceForm *form = ExistingDeviceForm("TGALx");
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
      EXPECT_NE(text.find(std::to_string(c.mapFuses)), std::string::npos) << text;
      EXPECT_NE(text.find("2194"), std::string::npos) << text;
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
