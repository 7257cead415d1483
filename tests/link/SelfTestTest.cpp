// The USB load-current test and the programmer's self test through the
// simulated programmer, with its hardware faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "link/Commands.h"
#include "link/SelfTest.h"
#include "platform/Edition.h"
#include "platform/Sound.h"
#include "sim/HardwareFaults.h"
#include "sim/MemoryChip.h"
#include "tests/link/LinkFixture.h"
#include "tests/link/ScriptedLinkUi.h"

using sim::Bit;
namespace fs = std::filesystem;

namespace {

class PowerTestTest : public LinkUiTest {};

TEST_F(PowerTestTest, NewerModelsLevelFromTheUsbCapacity) {
  struct Case {
    int capacityMv;
    int level;
    const char *text;
  } cases[] = {
      {8000, 0, "0级，PC机USB接口5V驱动电流不足!"},
      {13500, 5, "5级，OK"},
      {12500, 4, "4级，PC机USB接口5V驱动电流不足!"},
      {30000, 10, "10级，OK"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.capacityMv);
    Fresh(4590);
    Connect();
    ep3.SetVpp(1200);
    sim::SetUsbCapacity(*sim, c.capacityMv);
    sim->ClearLogs();
    kiv::RecordedSounds sounds;
    ep3.Button2Click();
    EXPECT_TRUE(sounds.Sounds().empty()) << "the newer models' test sounds nothing";
    EXPECT_EQ(kiv::UsbPowerLevel, c.level);
    EXPECT_EQ(ep3.Edit4, c.text);
    EXPECT_EQ(ui.powerLevels.back(), c.level);
    // VPP back at its former value, test enable and load switch off.
    EXPECT_EQ(sim->Socket().vppMv, 1200);
    EXPECT_FALSE(sim->TestEnable());
    EXPECT_FALSE(sim->LoadSwitch());
    int statusReads = 0;
    for (const std::string &t : sim->CommandTexts()) statusReads += t == "SysGetStatus 0";
    EXPECT_EQ(statusReads, c.level == 10 ? 10 : c.level + 1) << "the end mark is never read";
    ExpectNoHazard();
  }
  kiv::SetEdition(kiv::Edition::English);
  Fresh(4170);
  Connect();
  sim::SetUsbCapacity(*sim, 9000);
  ep3.Button2Click();
  EXPECT_EQ(ep3.Edit4, "1 lever,it is a weakly power!!!");
  kiv::SetEdition(kiv::Edition::Chinese);
}

TEST_F(PowerTestTest, OlderModelsLoadPinAfterPin) {
  struct Case {
    int pins;
    int level;
  } cases[] = {{0, 0}, {5, 5}, {12, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pins);
    Fresh(4150);
    Connect();
    sim::SetUsbPinCapacity(*sim, c.pins);
    kiv::UsbPowerLevel = 7;
    messages.Queue(kiv::Answer::Yes);
    sim->ClearLogs();
    kiv::RecordedSounds sounds;
    EXPECT_EQ(ep3.TestUsbPower(), c.level);
    EXPECT_EQ(sounds.Sounds(), (std::vector<std::string>{"beep", "tone 300 200"}));
    EXPECT_EQ(ep3.Edit4, std::to_string(c.level) + (c.level >= 5 ? "级，OK" : "级，PC机USB接口5V驱动电流不足!"));
    EXPECT_EQ(kiv::UsbPowerLevel, 7) << "the older models keep the level";
    for (const std::string &t : sim->CommandTexts()) EXPECT_NE(t, "SysSelectVppPin 31");
    EXPECT_EQ(sim->Socket().vppMv, 0);
    EXPECT_TRUE(sim->Socket().pullUps);
    ExpectNoHazard();
  }
}

// A link failure in the middle of the load ends the program: the 16 V the
// steps switched to their pins (5, 7 and 9 by the third step) goes off and
// every pin lets go first, not at the programmer's next start.
TEST_F(PowerTestTest, OlderModelsSwitchTheLoadOffWhenTheLinkFails) {
  Fresh(4150);
  Connect();
  sim::SetUsbPinCapacity(*sim, 12);
  int reads = 0;
  sim->InjectedFaults().statusHook = [&reads](sim::SimProgrammer &p, uint8_t *) {
    if (++reads == 3) p.InjectedFaults().emptyReads = 1;
  };
  messages.Queue(kiv::Answer::Yes);
  EXPECT_THROW(ep3.TestUsbPower(), kiv::ProcessExit);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(sim->Socket().vppPins, 0u);
  EXPECT_EQ(sim->LivePins(), 0u);
  sim->CheckSessionEnd();
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// The older models load the pins through the design the test loads: when it
// does not configure, no pin is loaded and no level is claimed.
TEST_F(PowerTestTest, OlderModelsLoadNothingWithoutTheirDesign) {
  Fresh(4150);
  Connect();
  sim::SetUsbPinCapacity(*sim, 0);
  sim->InjectedFaults().fpgaDoneFails = true;
  messages.Queue(kiv::Answer::Yes);
  sim->ClearLogs();
  EXPECT_EQ(ep3.TestUsbPower(), -1);
  EXPECT_EQ(messages.LastMessage(), "Load bit status error!");
  EXPECT_EQ(ep3.Edit4, "Load bit status error!");
  for (const std::string &t : sim->CommandTexts()) EXPECT_NE(t, "SysSetVpp 160") << "a pin was loaded";
  ExpectNoHazard();
}

TEST_F(PowerTestTest, OlderModelsAskForAnEmptySocketFirst) {
  Fresh(4580);
  Connect();
  messages.Queue(kiv::Answer::No);
  kiv::RecordedSounds sounds;
  EXPECT_EQ(ep3.TestUsbPower(), -1);
  EXPECT_TRUE(sounds.Sounds().empty());
  EXPECT_TRUE(sim->Transfers().empty());
  EXPECT_EQ(messages.Questions().back(), "确认插座上无器件,\n\n然后再按'Yes'");

  ep3.Model = 0;  // not connected to a known model: nothing at all
  ep3.Button2Click();
  EXPECT_TRUE(sim->Transfers().empty());
}

// ---- self test ----

class SelfTestTest : public PowerTestTest {
 protected:
  void SetUp() override {
    PowerTestTest::SetUp();
    self.random = [] { return 42; };
    kiv::SelfWin = &self;
  }
  void TearDown() override {
    kiv::SelfWin = nullptr;
    PowerTestTest::TearDown();
  }
  kiv::TSelfWin self;
};

TEST_F(SelfTestTest, PassesOnAGoodProgrammer) {
  for (int model : {4590, 4160, 4170}) {
    SCOPED_TRACE(model);
    Fresh(model);
    Connect();
    self.RunSelfTest(false);
    EXPECT_EQ(self.ErrorCode, 0) << self.ErrorDetail;
    EXPECT_EQ(kiv::ErrorFlag, 0);
    EXPECT_EQ(self.ProgressBar1, 10);
    ASSERT_EQ(self.Memo1.size(), 2u);
    EXPECT_EQ(self.Memo1[0], "正在自检...(请保持空插座)");
    EXPECT_EQ(self.Memo1[1], "自检OK");
    EXPECT_EQ(self.SelfTestPinCount, model == 4590 ? 48 : 40);
    EXPECT_TRUE(messages.Messages().empty());
    ExpectNoHazard();
  }
}

TEST_F(SelfTestTest, OlderModelsRunNoSelfTest) {
  for (int model : {310, 4140, 4150, 4580}) {
    Fresh(model);
    Connect();
    self.RunSelfTest(true);
    EXPECT_TRUE(sim->Transfers().empty()) << model;
    EXPECT_TRUE(self.Memo1.empty());
  }
}

struct FaultCase {
  const char *name;
  int model;
  std::function<void(sim::SimProgrammer &)> inject;
  int code;
  int detail;
  bool vppStaysOn = false;  // the fault itself leaves VPP on a pin
};

class SelfTestFaults : public SelfTestTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SelfTestFaults, EachStepReportsItsOwnCode) {
  const FaultCase &c = GetParam();
  Fresh(c.model);
  Connect();
  c.inject(*sim);
  self.RunSelfTest(false);
  EXPECT_EQ(self.ErrorCode, c.code);
  EXPECT_EQ(self.ErrorDetail, c.detail);
  // Every failing step counts in ErrorFlag but the board identity.
  EXPECT_EQ(kiv::ErrorFlag, c.code == 11 ? 0 : 1);
  char text[64];
  std::snprintf(text, sizeof text, "自检出错!\n错误号： %d,%d", c.code, c.detail);
  EXPECT_EQ(messages.LastMessage(), text);
  EXPECT_EQ(self.ProgressBar1, 10);
  if (c.vppStaysOn) {
    sim->CheckSuppliesOff();
    EXPECT_EQ(sim->HazardTexts().size(), 1u);
  } else {
    ExpectNoHazard();
  }
}

const FaultCase kFaults[] = {
    {"StuckHighPin", 4590, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.stuckHigh = Bit(33); }, 8, 33},
    {"WrongBoardId", 4590, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.wrongBoardId = true; }, 11, 0},
    {"PowerSwitchDoesNotCut", 4160,
     [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.powerSwitchStuck = true; }, 1, 1},
    {"DeadHighVoltageSwitch", 4170, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.deadHv = true; }, 10, 0},
    {"GroundPinShorted", 4160, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.stuckLow = Bit(14); }, 6, 14},
    {"DeadGroundSwitch", 4590, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.deadGnd = Bit(23); }, 7, 23},
    {"PinShortedLow", 4170, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.stuckLow = Bit(7); }, 5, 7},
    {"DeadVccSwitch", 4590, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.deadVcc = Bit(38); }, 2, 38},
    {"DeadVppSwitch", 4160, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.deadVpp = Bit(9); }, 3, 9},
    {"StickyVppSwitch", 4590, [](sim::SimProgrammer &p) { p.InjectedFaults().hardware.stickyVpp = Bit(45); }, 4, 45,
     true},
};

INSTANTIATE_TEST_SUITE_P(Steps, SelfTestFaults, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

// A chip left in the socket: every lead it powers reads high, later steps
// are skipped and ErrorFlag counts the pins.
TEST_F(SelfTestTest, ChipLeftInTheSocket) {
  Connect();
  sim::PinMask leads = 0;
  for (int p = 11; p <= 30; ++p) leads |= Bit(p);
  sim->InsertChip(std::make_unique<sim::MemoryChip>(leads));
  self.RunSelfTest(false);
  EXPECT_EQ(self.ErrorCode, 8);
  EXPECT_EQ(self.ErrorDetail, 30);
  EXPECT_EQ(kiv::ErrorFlag, 18);  // pins 11..30 without 16 and 20
  for (const std::string &t : sim->CommandTexts()) EXPECT_NE(t, "SysGetBoardId 0");
}

// The self test judges the programmer's pins through its own design: when
// that design cannot be loaded (the FPGA does not answer, the file is gone)
// after another family's design, the steps would read the pins through a
// design that drives them its own way.  The run fails instead of saying
// "自检OK"; the load's message has said why.
TEST_F(SelfTestTest, WithoutItsDesignTheSelfTestFails) {
  for (const bool noFpga : {true, false}) {
    SCOPED_TRACE(noFpga ? "No FPGA!" : "testpin.bit missing");
    Fresh(4590);
    Connect();
    kiv::LoadBitstream("at25spi.bit");  // a form of another family was used
    const fs::path dir = fs::temp_directory_path() / ("kivdex-self-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "simulator");
    if (noFpga) {
      sim->InjectedFaults().noFpga = true;
    } else {
      kiv::SetAppDir(dir.string());  // no testpin.bit there
    }
    messages.Clear();
    self.RunSelfTest(false);
    kiv::SetAppDir(KIVDEX_TEST_APPDIR);
    fs::remove_all(dir);
    EXPECT_NE(self.ErrorCode, 0);
    EXPECT_NE(self.Memo1.back(), "自检OK");
    ASSERT_GE(messages.Messages().size(), 2u);
    EXPECT_EQ(messages.Messages()[0].rfind(noFpga ? "No FPGA!" : "缺文件(bit)!", 0), 0u) << messages.Messages()[0];
    EXPECT_EQ(messages.LastMessage(), "自检出错!\n错误号： 9,0");
    for (const std::string &t : sim->CommandTexts()) EXPECT_NE(t, "SysGetBoardId 0") << "a step ran";
    sim->InjectedFaults() = {};
    // The next run loads the design and passes.
    messages.Clear();
    self.RunSelfTest(false);
    EXPECT_EQ(self.Memo1.back(), "自检OK");
    ExpectNoHazard();
  }
}

TEST_F(SelfTestTest, ErrorNumberKeepsCodeAndDetail) {
  EXPECT_EQ(kiv::SelfTestErrorNumber(5, 7, 42), 2753841);
  for (int code : {1, 2, 5, 8, 11})
    for (int detail : {0, 1, 33, 48})
      for (int r : {0, 1, 42, 99}) {
        const kiv::SelfTestError e = kiv::DecodeSelfTestError(kiv::SelfTestErrorNumber(code, detail, r));
        EXPECT_EQ(e.random, r);
        EXPECT_EQ(e.code, code);
        EXPECT_EQ(e.detail, detail);
      }
}

TEST_F(SelfTestTest, StartUpFailureRepeatsOrEndsTheProgram) {
  Connect();
  sim->InjectedFaults().hardware.deadVcc = Bit(13);
  messages.Queue(kiv::Answer::Yes);  // repeat once
  messages.Queue(kiv::Answer::No);   // then give up
  try {
    self.RunSelfTest(true);
    FAIL() << "No ends the program";
  } catch (const kiv::ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  const auto q = messages.Questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], "自检出错!\n错误号： " + std::to_string(kiv::SelfTestErrorNumber(2, 13, 42)) + "\n继续吗?");

  // A repeat that finds the fault mended ends well.
  sim->InjectedFaults().hardware.deadVcc = 0;
  messages.Clear();
  sim->InjectedFaults().hardware.deadVpp = Bit(5);
  int runs = 0;
  self.view = nullptr;
  messages.Queue(kiv::Answer::Yes);
  struct Mend : kiv::SelfWinView {
    sim::SimProgrammer *p;
    int *runs;
    void ShowForm() override {
      if (++*runs == 2) p->InjectedFaults().hardware.deadVpp = 0;
    }
  } mend;
  mend.p = sim.get();
  mend.runs = &runs;
  self.view = &mend;
  self.RunSelfTest(true);
  self.view = nullptr;
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(self.ErrorCode, 0);
  EXPECT_EQ(self.Memo1.back(), "自检OK");
}

TEST_F(SelfTestTest, EnglishEditionEndsAtOnce) {
  kiv::SetEdition(kiv::Edition::English);
  Connect();
  sim->InjectedFaults().hardware.wrongBoardId = true;
  try {
    self.RunSelfTest(true);
    FAIL();
  } catch (const kiv::ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "Error!\nNunber： " + std::to_string(kiv::SelfTestErrorNumber(11, 0, 42)));
  EXPECT_TRUE(messages.Questions().empty());
  kiv::SetEdition(kiv::Edition::Chinese);
}

TEST_F(SelfTestTest, StartupChecksRunThePowerTestThenTheSelfTest) {
  Connect();
  int clicks = 0;
  sim::SetUsbCapacity(*sim, 30000);
  kiv::RunStartupChecks([&] {
    ++clicks;
    ep3.Button2Click();
  });
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(kiv::UsbPowerLevel, 10);
  EXPECT_EQ(self.Memo1.back(), "自检OK");

  // A weak port: no self test.
  self.Memo1.clear();
  sim::SetUsbCapacity(*sim, 9000);
  kiv::RunStartupChecks([&] { ep3.Button2Click(); });
  EXPECT_EQ(kiv::UsbPowerLevel, 1);
  EXPECT_TRUE(self.Memo1.empty());
}

}  // namespace
