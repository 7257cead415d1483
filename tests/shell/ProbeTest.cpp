// The EPROM signature probe against the simulated programmer with a 27-series
// EPROM in the socket.
#include <gtest/gtest.h>

#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"
#include "shell/Probe.h"
#include "shell/Seltype.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/Flash28F.h"

namespace kiv::test {
namespace {

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkState();
    SetAppDir(KIVDEX_TEST_APPDIR);
    SetUsbPort(&sim_);
    Ep3 = &ep3_;
    Selection.Reset();
  }
  void TearDown() override {
    SetUsbPort(nullptr);
    Ep3 = nullptr;
    SetAppDir("");
    ResetLinkState();
    Selection.Reset();
  }
  ScriptedMessages messages_;
  sim::SimProgrammer sim_{4580};
  TEp3 ep3_;
};

TEST_F(ProbeTest, ReadsMakerAndDeviceCodes) {
  ASSERT_EQ(ep3_.Connect(), 1);
  for (auto [type, text] : {std::pair{"M27C1001", "20,05"}, {"AM27C010", "01,0e"}, {"W27E010", "da,01"}}) {
    SCOPED_TRACE(type);
    sim_.InsertChip(std::make_unique<sim::Eprom27>(type));
    sim_.ClearLogs();
    Selection.CategoryIndex = 0;
    ASSERT_TRUE(MFRClick());
    EXPECT_EQ(Selection.ProbeText, text);
    // 12.5 V reached A9 only (socket pin 30), and both supply pins are off again.
    for (const auto &h : sim_.HazardTexts()) ADD_FAILURE() << h;
    EXPECT_EQ(sim_.Socket().vppPins, 0u);
    EXPECT_EQ(sim_.Socket().vccPin, 0);
    // No pin left driven high: neither this part nor the next one seated is
    // powered through a pin driver.
    EXPECT_EQ(sim_.Socket().driven & sim_.Socket().high, 0u);
    EXPECT_TRUE(sim_.ProtocolErrors().empty());
    if (std::string(type) != "W27E010") sim_.RemoveChip();
  }
  IDClick();
  EXPECT_EQ(messages_.LastMessage(), "厂家代码 = da,    型号代码 = 01");
}

// The probe of a 12 V flash (the 28F forms' "读厂家" / "读ID") on the model
// 310, whose data lines are open-collector pin drivers without a read mode,
// and on the 4590 with the parallel forms' design loaded: the codes read,
// no data line driven against the part's outputs.
TEST(ProbeDesigns, ReadsA28FFlashWithoutDrivingItsOutputs) {
  for (const int model : {310, 4590}) {
    SCOPED_TRACE(model);
    ResetLinkState();
    SetAppDir(KIVDEX_TEST_APPDIR);
    sim::SimProgrammer sim(model);
    sim.SetLogging(false);
    SetUsbPort(&sim);
    TEp3 ep3;
    Ep3 = &ep3;
    ScriptedMessages messages;
    ASSERT_EQ(ep3.Connect(), 1);
    LoadBitstream("kiv4130.bit");
    sim.InsertChip(std::make_unique<sim::Flash28F>(*sim::FindFlash28FPart("28F010")));
    Selection.Reset();
    Selection.CategoryIndex = 1;
    ProbeSeat seat;
    seat.pgmPin = 35;  // WE held high, as the 28F forms' rows give it
    ASSERT_TRUE(MFRClick(seat));
    EXPECT_EQ(Selection.ProbeText, "89,b4");
    EXPECT_EQ(sim.HazardTexts(), std::vector<std::string>{});
    SetUsbPort(nullptr);
    Ep3 = nullptr;
    SetAppDir("");
    ResetLinkState();
    Selection.Reset();
  }
}

TEST_F(ProbeTest, OnlyMemoriesAndOnlyWithAProgrammer) {
  ASSERT_EQ(ep3_.Connect(), 1);
  sim_.ClearLogs();
  Selection.CategoryIndex = 2;
  EXPECT_FALSE(MFRClick());
  EXPECT_TRUE(sim_.Transfers().empty());
  IDClick();
  EXPECT_EQ(messages_.LastMessage(), "只有EPROM和EEPROM(27xxx,28xxx,29xxx)可以探测！！！");

  // Without a programmer no codes are shown as if just read.
  TEp3 offline;
  Ep3 = &offline;
  SetUsbPort(nullptr);
  Selection.CategoryIndex = 1;
  Selection.MakerCode = 0x20;
  Selection.ProbeText = "old";
  IDClick();
  EXPECT_EQ(Selection.ProbeText, "");
  EXPECT_EQ(messages_.LastMessage(), "连接出错!");
}

}  // namespace
}  // namespace kiv::test
