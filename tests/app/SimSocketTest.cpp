// The simulated socket as a newcomer meets it: the program started against
// the simulated programmer, a 27C256 selected, a HEX file loaded, the auto
// sequence run and the chip read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "app/SimSocket.h"
#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "devices/logic/PldFile.h"
#include "devices/logic/SvfFile.h"
#include "devices/memory-parallel/ClassicParallel.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/ui/Ep3Form.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FileFormats.h"
#include "shell/FileW.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/InputDlg.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "shell/Setting.h"
#include "shell/TypeDlg.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/WideBus.h"
#include "tests/app/ProgramFixture.h"
#include "tests/app/ShippedListLines.h"

using namespace kiv;

namespace {

void Select(const std::string &name, const std::string &params) {
  SelectedDeviceName = name;
  DeviceTitle = "ST: " + name;
  DeviceParams = params;
  OpenDeviceForm();
}

TEST(SimSocket, ChipModelsByDeviceName) {
  EXPECT_EQ(MakeSimulatedChip("M27C256B")->Name(), "M27C256B");
  EXPECT_EQ(MakeSimulatedChip("m27c256b")->Name(), "M27C256B");
  EXPECT_EQ(MakeSimulatedChip("27C16(12.5V)")->Name(), "27C16");
  // A line's programming voltage picks the part of that size that takes it.
  EXPECT_EQ(MakeSimulatedChip("2716(12.5V)")->Name(), "27C16");
  EXPECT_EQ(MakeSimulatedChip("2716(21V)")->Name(), "2716A");
  EXPECT_EQ(MakeSimulatedChip("2716")->Name(), "2716");
  EXPECT_EQ(MakeSimulatedChip("2716(3V)"), nullptr);
  // A note that is no voltage is no voltage: the plain part.
  for (const char *name : {"2716(.V)", "2716(V)", "2716(1e9V)", "2716(-5V)", "2716(12.5"})
    EXPECT_EQ(MakeSimulatedChip(name)->Name(), "2716") << name;
  EXPECT_EQ(MakeSimulatedChip("DS1230Y")->Name(), "DS1230Y");
  EXPECT_EQ(MakeSimulatedChip("Am29F040B")->Name(), "Am29F040B");
  // A line without the revision letter seats the revised part; the 44-lead
  // packages their own models, or nothing.
  EXPECT_EQ(MakeSimulatedChip("AM29F040")->Name(), "Am29F040B");
  EXPECT_EQ(MakeSimulatedChip("PIC12C508")->Name(), "PIC12C508A");
  // A part with a model of its own is never its page-write revision.
  EXPECT_EQ(MakeSimulatedChip("AT28C64")->Name(), "AT28C64");
  EXPECT_EQ(MakeSimulatedChip("PIC18F452 PLCC44")->Name(), "PIC18F452 (PLCC44)");
  EXPECT_EQ(MakeSimulatedChip("PIC16C74A *Q44")->Name(), "PIC16C74A (TQFP44)");
  EXPECT_EQ(MakeSimulatedChip("PIC17C44 PLCC44"), nullptr);
  EXPECT_EQ(MakeSimulatedChip("AT90S2313 *P44"), nullptr);  // no PLCC44 of a DIP20 part
  // Serial memories by the device line's name with its maker's prefix, and
  // the microcontrollers.
  for (const char *name : {"AT24C02", "24C512", "AT93C46(x8)", "W25X40", "AT25F512", "SST25VF040",
                           "PIC16F84A", "PIC16F877A", "AT28C256", "AT28C64B(ERASE)", "AT89C51", "AT89C55", "AT90S8515",
                           "HT48R05A-1(18DIP)", "HT48RA0A(20DIP)", "EM78P156E", "EM78P451", "CR81P100",
                           "P89LPC932", "P89LPC922-SPI", "P89C51RD2-ISP"}) {
    auto chip = MakeSimulatedChip(name);
    ASSERT_NE(chip, nullptr) << name;
    const std::string got = chip->Name();
    EXPECT_NE(std::string(name).find(got.substr(0, got.find('('))), std::string::npos) << name << " -> " << got;
  }
  // The logic tools' targets.
  EXPECT_EQ(MakeSimulatedChip("XC9572XL")->Name(), "JTAG chain: XC9572XL");
  EXPECT_EQ(MakeSimulatedChip("74XX")->Name(), "74HC00");
  EXPECT_EQ(MakeSimulatedChip("40xx")->Name(), "CD4011B");
  EXPECT_EQ(MakeSimulatedChip("45XX"), nullptr);
  for (const char *name : {"", "AT"}) EXPECT_EQ(MakeSimulatedChip(name), nullptr) << name;
  // The 16-bit-only Microwire line seats the 'B' part, not the ORG-pin one.
  EXPECT_EQ(MakeSimulatedChip("93C46B(x16)")->Name(), "93C46B");
  EXPECT_EQ(MakeSimulatedChip("GMS97C2051")->Name(), "97C2051");
  EXPECT_EQ(MakeSimulatedChip("P87LPC764")->Name(), "P87LPC764");
  EXPECT_EQ(MakeSimulatedChip("W79E824")->Name(), "W79E824");
  // Every PLD line's variant is its family's one model.
  const struct {
    const char *line, *model;
  } plds[] = {{"GAL16V8", "GAL16V8"},   {"GAL16V8D", "GAL16V8"},  {"ATF16V8B", "GAL16V8"},
              {"gal20v8a", "GAL20V8"},  {"ATF20V8B", "GAL20V8"},  {"GAL22V10", "GAL22V10"},
              {"ATF22V10B", "GAL22V10"}, {"GAL22V10B", "GAL22V10"}, {"22CV10A+", "22CV10"},
              {"22cv10z", "22CV10"},     {"PALCE16V8H", "PALCE16V8"}};
  for (const auto &c : plds) {
    auto chip = MakeSimulatedChip(c.line);
    ASSERT_NE(chip, nullptr) << c.line;
    EXPECT_EQ(chip->Name(), c.model) << c.line;
  }
  EXPECT_EQ(MakeSimulatedChip("GAL16V8Z"), nullptr);
  // The Intel wide-bus parts sit in the adapter of their package.
  for (const auto &[part, adapter] : {std::pair{"28F640C3B", "intel48tsop16"}, std::pair{"28F640J3A", "j3tsop56"},
                                      std::pair{"28F008B3T", "intel40ts08"}, std::pair{"82802AB", "plcc32"}}) {
    auto chip = MakeSimulatedChip(part);
    auto *wide = dynamic_cast<sim::WideBusChip *>(chip.get());
    ASSERT_NE(wide, nullptr) << part;
    EXPECT_EQ(wide->At().Name(), adapter) << part;
  }
}

// The 29F640 form's byte-wide lines seat their part on the row's design:
// the x8/x16 parts in byte mode on rows 11 and 5, the byte-wide part on the
// 40-lead TSOP.
// Each family's absolute maximum ratings as its maker's sheet gives them,
// one row a family (the figures the model names in its header): a level at
// the rating on the supply lead, on a logic lead driven high and on the
// programming and identification leads logs no rating hazard, one 0.1 V
// step past it does, naming the lead.  Levels the programmer cannot set
// (past 25.5 V) are left out.  Every family the simulator seats on a
// shipped line has its row: a family is a chip model's kind with its
// figures (the parts of one kind rated otherwise are another family), so a
// model that loses its ratings, or a new one, finds no row.
TEST(SimSocket, EveryFamilyAgainstItsAbsoluteMaximumRatings) {
  struct Row {
    const char *device;
    int vccMax, leadMax, hvMax, idMax;  // mV; 0: no such figure
    const char *params = "";            // the line, where the part's model depends on it
  };
  const std::vector<Row> rows = {
      {"PIC16F877A", 7500, 7800, 14000, 0}, {"PIC16F77", 6500, 6800, 13500, 0},
      {"PIC16C54", 7500, 8100, 14000, 0},   {"PIC16C505", 7000, 7600, 14000, 0},  {"PIC12F508", 6500, 6800, 13500, 0},
      {"PIC18F452", 7500, 7800, 13250, 0},   {"PIC17C44", 7500, 7800, 14000, 0},
      {"MDT2005", 7500, 8100, 14000, 0},     {"ATmega8", 6000, 6500, 13000, 0},
      {"AT89C51", 6600, 7000, 0, 0},         {"AT89C2051", 6600, 7000, 0, 0},
      {"GMS97C2051", 7000, 7300, 0, 0},      {"P87LPC762", 6500, 7000, 13000, 0},
      {"P89LPC932", 5500, 5500, 0, 0},       {"W79E824", 7000, 7300, 0, 0},
      {"HT48R05A-1", 6000, 6300, 0, 0},      {"GAL16V8", 7000, 8000, 0, 0},
      {"GAL22V10", 7000, 8000, 0, 0},        {"M27C256B", 7000, 7000, 14000, 13500},
      {"AT27C256R", 7000, 7000, 14000, 0},   {"2764A", 7000, 7000, 14000, 13500}, {"2732A", 7000, 7000, 22000, 0},
      {"28F010", 7000, 7000, 14000, 13500},  {"AM29F040B", 7000, 7000, 12500, 0},
      {"SST39SF040", 7000, 7000, 13200, 0},  {"SST39VF040", 4000, 4500, 13200, 0},
      {"AT49F040", 6250, 6250, 13500, 0},    {"W49F020", 7000, 8000, 12500, 0},
      {"V29C51004T", 5500, 7000, 13000, 0},  {"MX29F040", 7000, 7000, 13000, 0},
      {"AT28C256", 6250, 6250, 13500, 0},    {"SST28SF040A", 7000, 7000, 14000, 0},
      {"DS1230Y", 7000, 7000, 0, 0},         {"24C02", 6250, 7000, 0, 0},
      {"AT25010", 6250, 7000, 0, 0},         {"X5045", 7000, 7000, 0, 0},
      {"EM78P156E", 6000, 6500, 0, 0},       {"CR80P100", 6000, 6500, 0, 0},
      {"P89C51RB2-ISP", 6500, 6500, 13000, 0}, {"22CV10", 7000, 8000, 0, 0},
      {"2716", 6000, 6000, 26500, 0},        {"M27C4002", 7000, 7000, 14000, 0},
      {"28F001BX-T", 7000, 7000, 14000, 0},  {"82802AB", 4000, 4500, 13000, 0},
      {"SST49LF002A", 4000, 4500, 13000, 0}, {"HN29V25611(TSOP48)", 4000, 4500, 13000, 0, "HN29AND 1 pkg=4802 we0=66 era=2901 dly=5"},
      {"MX29F1610A(SOP44)", 7000, 7000, 14000, 0}, {"AM29F016D(TSOP40)", 7000, 7000, 14000, 0},
      {"AM29LV160DT(SOP44)", 4000, 4500, 13000, 0}, {"W25X40", 4000, 4500, 0, 0},
      {"AT93C46(x8)", 6250, 7000, 0, 0},     {"AK6420A", 6500, 6800, 0, 0},
      {"74XX", 7000, 7000, 0, 0},            {"40XX", 20000, 20000, 0, 0},
      // The JTAG chain's board powers itself: the socket puts no supply on
      // it, and its model names no ratings.
      {"XC9572XL", 0, 0, 0, 0},
  };
  const auto family = [](const sim::ChipModel &chip) {
    const sim::LeadRatings r = chip.Ratings();
    return std::string(typeid(chip).name()) + " " + std::to_string(r.vccMaxMv) + "/" + std::to_string(r.leadMaxMv) +
           "/" + std::to_string(r.highVoltageMaxMv) + "/" + std::to_string(r.idPins ? r.idMaxMv : 0);
  };
  const std::string keep = kiv::DeviceParams;
  const auto make = [&](const Row &row) {
    kiv::DeviceParams = row.params;
    return MakeSimulatedChip(row.device);
  };
  {
    std::set<std::string> covered;
    for (const Row &row : rows)
      if (const auto chip = make(row)) covered.insert(family(*chip));
    std::map<std::string, std::string> missing;  // a family without its row: its first line's part
    for (const std::string &list : test::ShippedListNames()) {
      for (const DeviceLine &l : test::ShippedListLines(list, [](std::string_view) { return false; })) {
        if (!l.hasName) continue;
        kiv::DeviceParams = l.params;  // the seat and the part can depend on the line
        if (const auto chip = MakeSimulatedChip(l.name); chip && !covered.count(family(*chip)))
          missing.emplace(family(*chip), l.name + " (" + list + ")");
      }
    }
    kiv::DeviceParams = keep;
    for (const auto &[f, device] : missing) ADD_FAILURE() << "no row for the family of " << device << ": " << f;
  }
  // The rating hazards among the log's texts.
  const auto rated = [](sim::SimProgrammer &p) {
    std::vector<std::string> out;
    for (const std::string &t : p.HazardTexts())
      if (t.find("the chip is rated for") != std::string::npos) out.push_back(t);
    return out;
  };
  const auto send = [](sim::SimProgrammer &p, std::vector<uint8_t> b) { p.BulkWrite(b.data(), int(b.size())); };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.device);
    std::unique_ptr<sim::ChipModel> probe = make(row);
    ASSERT_TRUE(probe);
    const sim::LeadRatings r = probe->Ratings();
    EXPECT_EQ(r.vccMaxMv, row.vccMax);
    if (r.vccMaxMv <= 0 || !r.vccPins || !row.vccMax) continue;  // no ratings to put levels against
    EXPECT_EQ(r.leadMaxMv, row.leadMax);
    EXPECT_EQ(r.highVoltageMaxMv, row.hvMax);
    EXPECT_EQ(r.idPins ? r.idMaxMv : 0, row.idMax);
    int vccPin = 1;
    while (!(r.vccPins & sim::Bit(vccPin))) ++vccPin;
    const int gnd = probe->GroundPin();
    const sim::PinMask hv = probe->HighVoltagePins();
    int lead = 1;
    while (!(probe->OccupiedPins() & sim::Bit(lead)) || (r.vccPins & sim::Bit(lead)) || lead == gnd ||
           (hv & sim::Bit(lead)))
      ++lead;
    const auto seated = [&](int vccTenths) {
      auto p = std::make_unique<sim::SimProgrammer>(4590);
      p->InsertChip(make(row));
      send(*p, {CmdSystem, SysSelectGndPin, uint8_t(gnd), 0, CmdSystem, SysSetVcc, uint8_t(vccTenths), 0, CmdSystem,
                SysSelectVccPin, uint8_t(vccPin), 0});
      return p;
    };
    const std::string onVcc = " on pin " + std::to_string(vccPin) + ",";
    const std::string onLead = " on pin " + std::to_string(lead) + ",";
    // The supply, with a logic lead driven high at its level.
    {
      auto p = seated(row.vccMax / 100);
      send(*p, {CmdPinHigh, uint8_t(lead)});
      EXPECT_EQ(rated(*p), std::vector<std::string>{}) << "supply at its rating";
      send(*p, {CmdSystem, SysSetVcc, uint8_t(row.vccMax / 100 + 1), 0, CmdNop});
      const std::vector<std::string> t = rated(*p);
      EXPECT_TRUE(std::any_of(t.begin(), t.end(),
                              [&](const std::string &x) { return x.find(onVcc) != std::string::npos; }))
          << "supply past its rating";
    }
    // The logic lead past its own rating (the drivers follow the supply).
    if (row.leadMax / 100 + 1 <= 255) {
      auto p = seated(row.leadMax / 100 + 1);
      send(*p, {CmdPinHigh, uint8_t(lead)});
      const std::vector<std::string> t = rated(*p);
      EXPECT_TRUE(std::any_of(t.begin(), t.end(),
                              [&](const std::string &x) { return x.find(onLead) != std::string::npos; }))
          << "lead " << lead << " past its rating: " << ::testing::PrintToString(p->HazardTexts());
    }
    // The programming lead and an identification lead at and past theirs.
    for (const bool id : {false, true}) {
      const int max = id ? row.idMax : row.hvMax;
      const sim::PinMask pins = id ? (r.idPins & hv) : (hv & ~r.idPins);
      if (!max || !pins || max / 100 + 1 > 255) continue;
      int pin = 1;
      while (!(pins & sim::Bit(pin))) ++pin;
      auto p = seated(std::min(row.vccMax, 5000) / 100);
      send(*p, {CmdSystem, SysSetVpp, uint8_t(max / 100), 0, CmdSystem, SysSelectVppPin, uint8_t(pin), 0});
      EXPECT_EQ(rated(*p), std::vector<std::string>{}) << "pin " << pin << " at its rating";
      send(*p, {CmdSystem, SysSetVpp, uint8_t(max / 100 + 1), 0, CmdNop});
      const std::vector<std::string> t = rated(*p);
      ASSERT_FALSE(t.empty()) << "pin " << pin << " past its rating";
      EXPECT_NE(t.front().find(" on pin " + std::to_string(pin) + ","), std::string::npos) << t.front();
    }
  }
  kiv::DeviceParams = keep;
}

TEST(SimSocket, The29F640ByteWideRowsSeatTheirParts) {
  const std::string keep = kiv::DeviceParams;
  for (const auto &[name, params, adapter] :
       {std::tuple{"MBM29F800TA(TSOP48)", "P29F640 11 #04 D6 00 00 mem=4", "mbm29f008tsop48"},
        std::tuple{"MBM29F800BA(SOP44)", "P29F640 5 #04 58 00 00 mem=4", "mbm29f080sop44"},
        std::tuple{"MBM29F080A(TSOP40)", "P29F640 8 #04 D5 00 00 mem=4", "MBM29f080tsop40"}}) {
    kiv::DeviceParams = params;
    auto chip = MakeSimulatedChip(name);
    auto *wide = dynamic_cast<sim::WideBusChip *>(chip.get());
    ASSERT_NE(wide, nullptr) << name;
    EXPECT_EQ(wide->At().Name(), adapter) << name;
  }
  kiv::DeviceParams = keep;
}

// Lines seat the part where their form puts it: the high-voltage serial
// forms the 8-pin AVR with lead 1 on socket pin 11 (the same part on another
// form's line sits bottom-aligned), the ATtiny26's parallel line from socket
// pin 10 and its serial line from pin 9, the model 310's Microwire lines
// from pin 15.
TEST(SimSocket, LinesSeatThePlacementOfTheirForm) {
  const std::string keep = kiv::DeviceParams;
  for (const auto &[name, params, lead1, free] : {std::tuple{"ATtiny13", "ATTINY13 1 #1e 90 07 00", 11, 17},
                                                  std::tuple{"ATtiny12", "ATTINY1 2 #1e 90 05 00", 11, 17},
                                                  std::tuple{"AT90S2323(12V)", "AT90S2323HI 1 #1e 91 02 ff", 11, 17},
                                                  std::tuple{"ATtiny13", "", 17, 11},
                                                  std::tuple{"ATtiny26(PARALLEL)", "ATTINY26PARA 1 #1e 91 09 00", 10, 9},
                                                  std::tuple{"ATtiny26", "ATTINY2 1 #1e 91 09 ff pkg=20", 9, 19},
                                                  std::tuple{"ATtiny26(40-pin)", "ATTINY2 1 #1e 91 09 ff pkg=40", 6, 10},
                                                  std::tuple{"AT93C46(x8)", "P93C310 1", 15, 19},
                                                  std::tuple{"93C46B(x16)", "P93C310X16 1", 15, 19},
                                                  std::tuple{"AT93C46(x8)", "P93 1", 17, 15}}) {
    kiv::DeviceParams = params;
    auto chip = MakeSimulatedChip(name);
    ASSERT_NE(chip, nullptr) << name;
    EXPECT_TRUE(chip->OccupiedPins() & sim::Bit(lead1)) << name << " " << params;
    EXPECT_FALSE(chip->OccupiedPins() & sim::Bit(free)) << name << " " << params;
  }
  kiv::DeviceParams = keep;
}

// The serial parts whose device line tells their placement sit where their
// form's row puts them.
TEST(SimSocket, SerialPlacementsByDeviceName) {
  struct Case {
    const char *name;
    const char *model;
    int pin;  // a socket pin the chip occupies only in its placement
  };
  for (const Case &c : {Case{"X5045", "X5045", 24}, Case{"X5043(14pin)", "X5043", 27},
                        Case{"AK6480A", "AK6480A", 17}, Case{"AK6420AF", "AK6420A", 12},
                        Case{"BR9016", "BR9016", 20}}) {
    auto chip = MakeSimulatedChip(c.name);
    ASSERT_NE(chip, nullptr) << c.name;
    EXPECT_EQ(chip->Name(), c.model) << c.name;
    EXPECT_TRUE(chip->OccupiedPins() & (uint64_t{1} << (c.pin - 1))) << c.name;
  }
}

TEST(SimSocket, SelectLoadAutoReadBack) {
  ScriptedMessages messages;
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", "4150");
  SetAppDir(KIVDEX_TEST_APPDIR);
  RegisterParallelMemoryForms();  // as the programs' whole-archive link does
  RunStartup();
  test::TickWaitsQuickly();
  SetThreadedOperations(false);
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(sim->Chip(), nullptr);  // nothing selected yet

  Select("M27C256B", "P27 13 #20 8d 00 00");
  ASSERT_NE(sim->Chip(), nullptr);
  EXPECT_EQ(sim->Chip()->Name(), "M27C256B");
  DeviceForm *form = ExistingDeviceForm("TP27x");
  ASSERT_NE(form, nullptr) << FormRegistry::Instance().Has("TP27x") << " " << messages.LastMessage();

  std::vector<uint8_t> image(0x8000);
  std::mt19937 rng(27);
  for (auto &b : image) b = static_cast<uint8_t>(rng());
  const std::string hex = dir.filePath("image.hex").toStdString();
  ASSERT_TRUE(WriteWholeFile(hex, WriteHexRecords(image.data(), 0x7FFF)).Ok());
  MainForm->FileName = hex;
  MainForm->FileStart = 0;
  ASSERT_TRUE(LoadByTag(".HEX"));

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(sim->Chip()->Contents(), image);

  std::memset(DataBuffer, 0, image.size());
  ASSERT_TRUE(form->Click("ReadButton"));
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + image.size()), image);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());

  // Selecting the same device again keeps the programmed chip.
  Select("M27C256B", "P27 13 #20 8d 00 00");
  EXPECT_EQ(sim->Chip()->Contents(), image);

  // A line naming its programming voltage gets a chip that takes it, and the
  // whole cycle runs on it.
  Select("2716(12.5V)", "P27 1");
  ASSERT_NE(sim->Chip(), nullptr);
  DeviceForm *p27 = ExistingDeviceForm("TP27x");
  ASSERT_NE(p27, nullptr);
  const std::vector<uint8_t> small(image.begin(), image.begin() + 0x800);
  ASSERT_TRUE(WriteWholeFile(hex, WriteHexRecords(small.data(), 0x7FF)).Ok());
  ASSERT_TRUE(LoadByTag(".HEX"));
  ASSERT_TRUE(p27->Click("Button1"));
  EXPECT_EQ(p27->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(sim->Chip()->Contents(), small);
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());

  // A GAL line places its model, and the PLD form reads it: a blank chip's
  // whole fuse map, all '1' as a secured chip's reads.
  Select("GAL16V8B", "GAL3M 3");
  ASSERT_NE(sim->Chip(), nullptr);
  EXPECT_EQ(sim->Chip()->Name(), "GAL16V8");
  DeviceForm *gal = ExistingDeviceForm("TGALx");
  ASSERT_NE(gal, nullptr) << messages.LastMessage();
  std::memset(DataBuffer, '0', 2194);
  ASSERT_TRUE(gal->Click("Read1"));
  EXPECT_EQ(gal->Message(), "器件读出全为1(空片或已加密)") << messages.LastMessage();
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(DataBuffer), 2194), std::string(2194, '1'));
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());

  // A device without a model leaves the socket empty and says so once.
  messages.Clear();
  Select("27C513", "P27 15");
  EXPECT_EQ(sim->Chip(), nullptr);
  Select("27C513", "P27 15");
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_NE(messages.Messages()[0].find("27C513"), std::string::npos);
  SetThreadedOperations(false);
  OnDeviceDispatch = nullptr;
  FormRegistry::Instance().Reset();  // the forms' windows go while the application lives
  delete MainForm;
  SetAppDir("");
}

// A real program operation held on its worker thread (at its over-current
// check, supplies on, nothing of the buffer read yet): the user's fill, new
// buffer, hex typing and closing of the form are refused, and once released
// the chip gets the image the operation started with.
TEST(SimSocket, ProgramHeldMidOperationKeepsItsImage) {
  ScriptedMessages messages;
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", "4150");
  SetAppDir(KIVDEX_TEST_APPDIR);
  RegisterParallelMemoryForms();
  RunStartup();
  test::TickWaitsQuickly();
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  Select("M27C256B", "P27 13 #20 8d 00 00");
  DeviceForm *form = ExistingDeviceForm("TP27x");
  ASSERT_NE(form, nullptr);
  ASSERT_NE(FileWin, nullptr);
  std::vector<uint8_t> image(0x8000);
  std::mt19937 rng(80);
  for (auto &b : image) b = static_cast<uint8_t>(rng());
  std::memcpy(DataBuffer, image.data(), image.size());

  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<bool> held{false};
  sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *) {
    if (held.exchange(true)) return;
    go.wait();
  };
  SetThreadedOperations(true);
  ASSERT_TRUE(form->Click("Write"));
  while (!held) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

  MainForm->MainFillClick();
  MainForm->B1Click();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, "0");
  QApplication::sendEvent(FileWin->RichEdit1, &key);
  EXPECT_FALSE(form->Click("ReadButton")) << "one operation at a time";
  QWidget *window = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "TP27x") window = w;
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->close()) << "the busy form stays";
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  release.set_value();
  WaitForOperation();
  SetThreadedOperations(false);
  sim->InjectedFaults().statusHook = nullptr;
  QCoreApplication::processEvents();
  EXPECT_EQ(form->Message(), "OK!") << messages.LastMessage();
  EXPECT_EQ(sim->Chip()->Contents(), image);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  EXPECT_FALSE(messages.Messages().empty());
  for (const std::string &m : messages.Messages()) EXPECT_EQ(m, BusyText());
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  OnDeviceDispatch = nullptr;
  FormRegistry::Instance().Reset();
  delete MainForm;
  SetAppDir("");
}

// Scripted messages that note the thread each fatal exit is raised on.
class ThreadNotingMessages : public ScriptedMessages {
 public:
  void Exit(int code) override {
    exitThread = std::this_thread::get_id();
    ScriptedMessages::Exit(code);
  }
  std::thread::id exitThread;
};

// The program against a simulated 4150, a fresh 27C256 selected and a random
// image in the buffer, operations on their worker thread as the program runs
// them.  Hold() makes the next operation stop at its first supply check
// (supplies on, nothing of the buffer written to the chip yet).
class ThreadedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", "4150");
    SetAppDir(KIVDEX_TEST_APPDIR);
    RegisterParallelMemoryForms();
    RunStartup();
    test::TickWaitsQuickly();
    sim = sim::Instance();
    ASSERT_NE(sim, nullptr);
    sim->RemoveChip();
    Select("M27C256B", "P27 13 #20 8d 00 00");
    form = ExistingDeviceForm("TP27x");
    ASSERT_NE(form, nullptr);
    ASSERT_NE(FileWin, nullptr);
    image.resize(0x8000);
    std::mt19937 rng(37);
    for (auto &b : image) b = static_cast<uint8_t>(rng());
    std::memcpy(DataBuffer, image.data(), image.size());
    SetThreadedOperations(true);
  }
  void TearDown() override {
    if (held_) release_.set_value();
    Finish();
    SetThreadedOperations(false);
    sim->InjectedFaults() = {};
    sim->SetPlugged(true);
    OnDeviceDispatch = nullptr;
    FormRegistry::Instance().Reset();
    delete MainForm;
    SetAppDir("");
  }
  void Hold() {
    held_ = true;
    sim->InjectedFaults().statusHook = [this, go = release_.get_future().share()](sim::SimProgrammer &, uint8_t *) {
      if (holding.exchange(true)) return;
      go.wait();
    };
  }
  void WaitUntilHeld() {
    while (!holding) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
  }
  void Release() {
    held_ = false;
    release_.set_value();
  }
  // Serves the GUI thread until no operation runs (a worker may wait for it).
  static void Finish() {
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    WaitForOperation();
    QCoreApplication::processEvents();
  }
  QWidget *FormWindow() const {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == "TP27x") return w;
    return nullptr;
  }
  size_t Count(const std::string &text) const {
    size_t n = 0;
    for (const std::string &m : messages.Messages()) n += m == text;
    return n;
  }

  ThreadNotingMessages messages;
  QTemporaryDir dir;
  sim::SimProgrammer *sim = nullptr;
  DeviceForm *form = nullptr;
  std::vector<uint8_t> image;
  std::atomic<bool> holding{false};

 private:
  std::promise<void> release_;
  bool held_ = false;
};

// Every row of the busy table with a write held mid-way: a refused command's
// action is disabled and, reached another way, says the busy text and does
// nothing; an allowed one runs.  The buffer windows' editing paths, the
// dialogs, the connection form's buttons, the power indication and the form's
// own controls are refused too.  Released, the chip gets the image the write
// started with and every command comes back.
TEST_F(ThreadedProgram, BusyTableWithAWriteHeldMidway) {
  int asked = 0, helpOpened = 0, loadTests = 0;
  const auto askFileName = AskFileName;
  const auto openHelp = OpenHelpDocument;
  AskFileName = [&](bool) { ++asked; return std::string(); };
  OpenHelpDocument = [&](const std::string &) { ++helpOpened; return true; };
  MainForm->ProgrammerModel = [] { return 4160; };  // a model whose power indication tests the port
  MainForm->UsbLoadTest = [&] { ++loadTests; return 10; };
  // The fuse-map and SVF windows beside the hex window, as after earlier loads.
  TPldFileW *fuses = EnsurePldFileW();
  fuses->ShowFuseMap();
  TSvfFileW *svf = EnsureSvfFileW();
  svf->LoadLines({"STATE RESET;", "RUNTEST 10 TCK;"});
  ASSERT_FALSE(svf->RichEdit1->isReadOnly());
  std::set<std::string> enabledBefore;
  for (const BusyRule &r : BusyTable())
    if (QAction *a = MainForm->Command(r.command); a && a->isEnabled()) enabledBefore.insert(r.command);
  EXPECT_TRUE(enabledBefore.count("SaveBufClick") && enabledBefore.count("FileNew") && enabledBefore.count("SystemClick"));

  Hold();
  ASSERT_TRUE(form->Click("Write"));
  WaitUntilHeld();

  // Every action of the main window has its row.
  for (QAction *a : MainForm->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
    const std::string name = a->objectName().toStdString();
    if (name.empty() || name.starts_with("qt_")) continue;
    bool listed = false;
    for (const BusyRule &r : BusyTable()) listed |= name == r.command;
    EXPECT_TRUE(listed) << name << " has no row in the busy table";
  }
  const int pageBefore = FileWin->ViewStart;
  int pagedTo = pageBefore;
  for (const BusyRule &r : BusyTable()) {
    const std::string name = r.command;
    messages.Clear();
    if (name == "PowerIndicationClick") {
      MainForm->PowerIndicationClick();
    } else {
      QAction *a = MainForm->Command(r.command);
      if (!a) continue;  // a command this edition or build leaves out
      if (r.rule == WhileBusy::Refused) {
        EXPECT_FALSE(a->isEnabled()) << name;
        if (!enabledBefore.count(name)) continue;  // a command this build leaves without its work
        a->setEnabled(true);  // as if reached another way
        a->trigger();
        a->setEnabled(false);
      } else {
        EXPECT_EQ(a->isEnabled(), enabledBefore.count(name) == 1) << name;
        if (name == "FilePrint" || name == "FilePrintSetup") continue;  // modal dialogs of the printer
        a->trigger();
        if (name == "SpeedButton8Click") pagedTo = FileWin->ViewStart;
      }
    }
    if (r.rule == WhileBusy::Refused)
      EXPECT_EQ(messages.Messages(), std::vector<std::string>{BusyText()}) << name;
    else
      EXPECT_EQ(Count(BusyText()), 0u) << name;
  }
  EXPECT_EQ(asked, 0) << "no file dialog";
  EXPECT_EQ(loadTests, 0) << "no load test beside the write";
  EXPECT_GE(helpOpened, 1);
  EXPECT_NE(pagedTo, pageBefore) << "paging the hex view runs";
  EXPECT_TRUE(MainForm->isVisible());
  ASSERT_NE(Ep3Form, nullptr);
  EXPECT_TRUE(Ep3Form->isVisible()) << "the connection form shows";

  // The windows' editing paths, the dialogs and the other forms.
  messages.Clear();
  const QString svfText = svf->RichEdit1->toPlainText();
  EXPECT_TRUE(svf->RichEdit1->isReadOnly());
  for (QWidget *target : {static_cast<QWidget *>(FileWin->RichEdit1), static_cast<QWidget *>(fuses->RichEdit1),
                          static_cast<QWidget *>(svf->RichEdit1)}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QApplication::sendEvent(target, &key);
  }
  FileWin->FillClick();
  FileWin->MaxAddrClick();
  fuses->FillClick();
  fuses->MaxAddrClick();
  ASSERT_NE(TypeDlg, nullptr);
  TypeDlg->OKBtnClick();
  TypeDlg->MFRClick();
  for (QPushButton *b : {Ep3Form->Button1, Ep3Form->type, Ep3Form->Button2}) b->click();
  EXPECT_EQ(messages.Messages(), std::vector<std::string>(12, BusyText()));
  EXPECT_EQ(svf->RichEdit1->toPlainText(), svfText);
  for (QWidget *dialog : {static_cast<QWidget *>(TypeDlg), static_cast<QWidget *>(Setting1),
                          static_cast<QWidget *>(InputHexDlg)})
    EXPECT_FALSE(dialog->isEnabled()) << dialog->objectName().toStdString();
  QWidget *window = FormWindow();
  ASSERT_NE(window, nullptr);
  for (QPushButton *b : window->findChildren<QPushButton *>()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  for (QCheckBox *b : window->findChildren<QCheckBox *>()) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  for (QLineEdit *e : window->findChildren<QLineEdit *>()) EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
  EXPECT_FALSE(window->close()) << "the busy form stays";
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  Release();
  Finish();
  EXPECT_EQ(form->Message(), "OK!") << messages.LastMessage();
  EXPECT_EQ(sim->Chip()->Contents(), image);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  for (const std::string &name : enabledBefore) EXPECT_TRUE(MainForm->Command(name.c_str())->isEnabled()) << name;
  EXPECT_TRUE(TypeDlg->isEnabled());
  EXPECT_FALSE(svf->RichEdit1->isReadOnly());
  for (QPushButton *b : window->findChildren<QPushButton *>()) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  // The power indication runs its load test through the runner once idle.
  messages.Clear();
  MainForm->PowerIndicationClick();
  Finish();
  EXPECT_EQ(loadTests, 1);
  EXPECT_EQ(MainForm->PowerIndication->title(), QString::fromUtf8("电源状态:100% OK"));
  EXPECT_TRUE(messages.Messages().empty()) << messages.LastMessage();
  AskFileName = askFileName;
  OpenHelpDocument = openHelp;
}

// The programmer unplugged, or a reply lost, in the middle of a threaded
// write: the transport's message and exit code 1 are raised on the GUI
// thread (the scripted service records the exit), and the write is not
// reported done.
TEST_F(ThreadedProgram, UnplugOrLostReplyMidwayEndsOnTheGuiThread) {
  for (const bool unplug : {false, true}) {
    SCOPED_TRACE(unplug ? "unplugged" : "reply lost");
    messages.Clear();
    messages.exitThread = {};
    form->SetMessage("");
    std::atomic<bool> struck{false};
    sim->InjectedFaults().statusHook = [&, unplug](sim::SimProgrammer &p, uint8_t *) {
      if (struck.exchange(true)) return;
      if (unplug)
        p.InjectedFaults().detachAfterBytes = 0;  // the status request's reply never comes
      else
        p.InjectedFaults().emptyReads = 1;  // the status reply is lost
    };
    ASSERT_TRUE(form->Click("Write"));
    Finish();
    EXPECT_TRUE(struck);
    EXPECT_EQ(messages.ExitCodes(), std::vector<int>{1});
    EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
    EXPECT_EQ(messages.exitThread, std::this_thread::get_id()) << "raised on the GUI thread";
    EXPECT_NE(form->Message(), "OK!");
    EXPECT_EQ(MainForm->Edit1->text(), "0");
    EXPECT_FALSE(OperationRunning());
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
    sim->InjectedFaults() = {};
  }
}

// Over-current in the middle of a threaded auto run (blank, write, verify):
// the over-current text, ErrorFlag 1, the run stops without "正常结束" or a
// good chip counted, and the program goes on: the next read runs.
TEST_F(ThreadedProgram, OverCurrentMidwayStopsTheAutoRun) {
  std::atomic<int> checks{0};
  std::atomic<int> checksAfter{0};
  sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *status) {
    const int n = ++checks;
    if (n == 3) status[0] = status[1] = 0;  // in the write
    if (n > 3) ++checksAfter;
  };
  ASSERT_TRUE(form->Click("Button1"));
  Finish();
  EXPECT_GE(checks, 3);
  EXPECT_EQ(Count(OverCurrentText()), 1u) << messages.LastMessage();
  EXPECT_TRUE(messages.ExitCodes().empty());
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(form->Message(), "正常结束");
  EXPECT_EQ(form->Message().find("出错"), std::string::npos) << form->Message() << ": the verify ran";
  EXPECT_EQ(checksAfter, 0) << "the run went on after the over-current";
  EXPECT_EQ(MainForm->Edit1->text(), "0") << "no good chip counted";
  EXPECT_NE(sim->Chip()->Contents(), image) << "the write stopped";
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());

  sim->InjectedFaults() = {};
  messages.Clear();
  std::memset(DataBuffer, 0, image.size());
  const std::vector<uint8_t> chip = sim->Chip()->Contents();
  ASSERT_TRUE(form->Click("ReadButton"));
  Finish();
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + chip.size()), chip);
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_TRUE(messages.Messages().empty()) << messages.LastMessage();
}

}  // namespace
