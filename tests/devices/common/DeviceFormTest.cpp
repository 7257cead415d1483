// The device-form framework end to end: a small form through the simulated
// programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "devices/common/DeviceForm.h"
#include "devices/common/DeviceFormHandle.h"
#include "devices/common/FormRegistration.h"
#include "link/Com.h"
#include "platform/Edition.h"
#include "tests/devices/common/ByteForm.h"
#include "tests/devices/common/FormFixture.h"

namespace {

class DeviceFormTest : public FormTest {
 protected:
  ByteLatch &Seat(uint8_t value = 0xFF, sim::PinMask bent = 0) {
    auto chip = std::make_unique<ByteLatch>(value);
    ByteLatch &ref = *chip;
    sim->InsertChip(std::move(chip));
    sim->SetBadContact(bent);
    return ref;
  }
  TByteForm form;
};

TEST_F(DeviceFormTest, WithoutProgrammerOperationsAreRefusedWithTheConnectionText) {
  // Never connected: TEp3::Connected is 0.
  form.RunSetupDevice();
  EXPECT_EQ(form.Message(), "没有连接!");
  kiv::ErrorFlag = 0;
  form.SetText("Message", "");
  EXPECT_FALSE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "没有连接!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_FALSE(form.Click("Button1"));
  EXPECT_FALSE(form.Busy());
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(DeviceFormTest, SetupShowsOkAndTheDevice) {
  Connect();
  kiv::DeviceTitle = "Kiv  BYTE1";
  form.RunSetupDevice();
  EXPECT_EQ(form.Message(), "OK ");
  EXPECT_EQ(form.Text("Edit7"), "Kiv  BYTE1");
  EXPECT_EQ(shell.fileNews, 1);
  // The set-up leaves the socket dead for the chip to be seated: its 5 V
  // comes back with the first operation.
  EXPECT_EQ(sim->Socket().vccMv, 0);
  EXPECT_EQ(sim->Socket().driven, 0u);
  Seat();
  sim->ClearLogs();
  EXPECT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
  const auto commands = sim->CommandTexts();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "SysSetVcc 50"), commands.end());
  EXPECT_EQ(sim->Socket().vccMv, 0);
  kiv::DeviceTitle.clear();
}

TEST_F(DeviceFormTest, ProgramVerifyReadThroughTheSimulator) {
  Connect();
  ByteLatch &chip = Seat();
  form.RunSetupDevice();
  form.SetText("Edit1", "0010");
  kiv::DataBuffer[0x10] = 0x5A;

  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(chip.Value(), 0x5A);
  EXPECT_EQ(form.Message(), "OK");
  ExpectNoHazard();

  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "数据正确");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(form.Progress(), 1);
  EXPECT_EQ(form.Text("Edit6"), "000001");
  ExpectNoHazard();

  kiv::DataBuffer[0x10] = 0;
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(kiv::DataBuffer[0x10], 0x5A);
  EXPECT_EQ(form.Message(), "OK!");
  ExpectNoHazard();
  // Every operation ended with all supplies off and found its levels again.
  EXPECT_EQ(sim->Socket().vccMv, 0);
  EXPECT_EQ(form.RecordedVcc(), 5000);
}

TEST_F(DeviceFormTest, CompareFailureUsesTheStandardText) {
  Connect();
  Seat(0x5A);
  form.RunSetupDevice();
  form.SetText("Edit1", "123");
  kiv::DataBuffer[0x123] = 0x5B;
  form.Click("Verify");
  EXPECT_EQ(form.Message(), "000123:出错! (文件=5b,器件=5a)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectNoHazard();

  kiv::SetEdition(kiv::Edition::English);
  form.Click("Verify");
  EXPECT_EQ(form.Message(), "000123:Error! (file=5b,chip=5a)");
  kiv::SetEdition(kiv::Edition::Chinese);
  EXPECT_EQ(kiv::CompareErrorText(0xABCDEF, 0x1FF, 0), "abcdef:出错! (文件=ff,器件=00)");
}

// A compare that fails with the programming voltage on (a read-back under a
// temporary unprotect) takes VPP off before VCC: the chip never holds the
// high voltage without its supply.
TEST_F(DeviceFormTest, CompareFailureTakesVppOffBeforeVcc) {
  Connect();
  Seat(0x5A);
  form.RunSetupDevice();
  form.duringVerify = [] {
    kiv::Ep3->SetVpp(12000);
    kiv::Ep3->SelectVppPin(1);  // a socket lead the latch does not seat
    kiv::FlushCommands();
  };
  kiv::DataBuffer[0] = 0x5B;
  form.SetText("Edit1", "0");
  sim->ClearLogs();
  form.Click("Verify");
  form.duringVerify = nullptr;
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "000000:出错! (文件=5b,器件=5a)");
  const std::vector<std::string> texts = sim->CommandTexts();
  const auto vppOn = std::find(texts.begin(), texts.end(), "SysSelectVppPin 1");
  ASSERT_NE(vppOn, texts.end());
  const auto vppOff = std::find(vppOn, texts.end(), "SysSelectVppPin 0");
  const auto vccOff = std::find(vppOn, texts.end(), "SysSelectVccPin 0");
  ASSERT_NE(vccOff, texts.end());
  EXPECT_LT(vppOff - texts.begin(), vccOff - texts.begin()) << "VCC went off with VPP still on";
  ExpectNoHazard();
}

TEST_F(DeviceFormTest, EmptySocketAndBentPin) {
  Connect();
  form.RunSetupDevice();
  kiv::ErrorFlag = 0;
  form.Click("ReadButton");
  EXPECT_EQ(messages.LastMessage(), "没有正确安放器件！\n");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  // The failure stays in the message line (not the set-up's text).
  EXPECT_EQ(form.Message(), "没有正确安放器件！");
  ExpectNoHazard();

  Seat(0xFF, sim::Bit(25));
  ui.answers = {0};  // 取消
  form.Click("Write");
  ASSERT_EQ(ui.shownBadPins.size(), 1u);
  EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{25});
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "有1个引脚接触不良！");
  ExpectNoHazard();

  ui.answers = {2};  // 忽略: the operation goes on
  kiv::DataBuffer[0] = 0x0F;
  form.SetText("Edit1", "0");
  form.Click("Write");
  EXPECT_EQ(form.Message(), "OK");
  ExpectNoHazard();
}

TEST_F(DeviceFormTest, OverCurrentInTheMiddleOfAnOperation) {
  Connect();
  ByteLatch &chip = Seat();
  form.RunSetupDevice();
  kiv::DataBuffer[0] = 0x00;
  form.SetText("Edit1", "0");
  int statusReads = 0;
  sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *s) {
    if (++statusReads == 2) s[0] = s[1] = 0;  // the check after the write pulse
  };
  form.Click("Write");
  EXPECT_EQ(statusReads, 2);
  EXPECT_EQ(messages.LastMessage(), kiv::OverCurrentText());
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(form.Message(), "OK");
  EXPECT_EQ(chip.Writes(), 1);
  ExpectNoHazard();
}

TEST_F(DeviceFormTest, ProgrammerDetachedDuringAnOperation) {
  Connect();
  Seat();
  form.RunSetupDevice();
  sim->InjectedFaults().detachAfterBytes = 30;
  EXPECT_THROW(form.Click("ReadButton"), kiv::ProcessExit);
  EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_FALSE(form.Busy());
  EXPECT_FALSE(kiv::AnyOperationRunning());
  ExpectNoHazard();
}

// Three chips in mass production; the second has a bent pin.  The first
// pass programs chip 1 and waits for the next; chip 2 fails its contact
// check silently and ends the run; a new run waits for chip 3 and programs
// it.  Two good chips.
TEST_F(DeviceFormTest, MassProductionOverThreeChips) {
  Connect();
  form.RunSetupDevice();
  form.SetText("Edit1", "0");
  kiv::DataBuffer[0] = 0xA5;
  ui.massProduction = true;
  std::vector<std::pair<uint8_t, sim::PinMask>> chips = {{0xFF, 0}, {0xFF, sim::Bit(17)}, {0xFF, 0}};
  std::vector<ByteLatch *> seated;
  std::vector<std::unique_ptr<sim::ChipModel>> done;
  size_t next = 0;
  ui.nextChip = [&]() -> int {
    done.push_back(sim->RemoveChip());
    // Nothing may be powered while the user swaps chips.
    sim->CheckSuppliesOff();
    if (next == chips.size()) return 0;
    seated.push_back(&Seat(chips[next].first, chips[next].second));
    ++next;
    return 1;
  };
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_EQ(ui.waits.size(), 4u);  // before chips 1, 2 and 3, and once more
  ASSERT_EQ(seated.size(), 3u);
  EXPECT_EQ(seated[0]->Value(), 0xA5);
  EXPECT_EQ(seated[2]->Value(), 0xA5);
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_TRUE(ui.shownBadPins.empty());
  ExpectNoHazard();
}

TEST_F(DeviceFormTest, AutoStopsAtTheFirstFailingStep) {
  Connect();
  ByteLatch &chip = Seat(0x00);  // not blank
  form.RunSetupDevice();
  form.Click("Button1");
  EXPECT_EQ(form.Message(), "000000:出错! 器件不空=00");
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(shell.goodChips, 0);

  form.SetChecked("CheckBox2", false);  // without the blank check
  kiv::DataBuffer[0] = 0x00;
  form.SetText("Edit1", "0");
  form.Click("Button1");
  EXPECT_EQ(chip.Writes(), 1);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(ui.waits.size(), 0u);  // no mass production: no wait, one pass

  // A step the device has nothing for is passed over, ticked or not.
  form.SetChecked("CheckBox2", true);
  kiv::AutoSequence a = form.GetAutoSequence();
  for (auto &step : a.steps)
    if (step.checkBox == "CheckBox2") step.applies = [] { return false; };
  form.SetAutoSequence(a, "GroupBox1");
  form.Click("Button1");
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 2);
}

TEST_F(DeviceFormTest, SingleRunRefusesWithoutHexWindow) {
  Connect();
  Seat();
  form.RunSetupDevice();
  kiv::AutoSequence a = form.GetAutoSequence();
  a.repeatForMassProduction = false;
  a.refuseWithoutHexWindow = true;
  form.SetAutoSequence(a, "GroupBox1");
  shell.hexWindow = false;
  sim->ClearLogs();
  form.Click("Button1");
  EXPECT_EQ(messages.LastMessage(), "必须打开文件才能执行写操作！");
  EXPECT_EQ(shell.goodChips, 0);

  form.SetChecked("CheckBox3", false);  // no program step: runs
  form.SetText("Edit1", "0");
  kiv::DataBuffer[0] = 0xFF;
  form.Click("Button1");
  EXPECT_EQ(shell.goodChips, 1);
}

TEST_F(DeviceFormTest, ControlsAndChangeHandlers) {
  EXPECT_TRUE(form.HasControl("RdBar"));
  EXPECT_EQ(form.GetControl("Edit1").labelName, "Label1");
  EXPECT_EQ(form.GetControl("Button1").caption, "自 动");
  form.SetText("Edit1", " 00100zz");
  EXPECT_EQ(form.HexValue("Edit1"), 0x100u);
  EXPECT_EQ(kiv::ParseHex("0xFFFFFFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(kiv::ParseHex("g1"), 0u);
  form.SetHexValue("Edit1", 0x100);
  EXPECT_EQ(form.Text("Edit1"), "100");
  // A range box left with something that is not a hexadecimal number: refused
  // with a message, the box shows its last good value again.
  form.SetText("Edit1", "zzzz");
  form.Changed("Edit1");
  EXPECT_EQ(form.Text("Edit1"), "100");
  EXPECT_EQ(messages.LastMessage(), "请输入十六进制数!");
  form.SetText("Edit1", " 2a0 ");
  form.Changed("Edit1");
  EXPECT_EQ(form.Text("Edit1"), " 2a0 ");
  form.SetProgressMax(0x3FF);
  form.ShowProgress(-5);
  EXPECT_EQ(form.Text("Edit6"), "000000");
  EXPECT_EQ(kiv::ContactMask(0xFFFFFF80u, 0x3u), 0x3FFFFFF80ull);
}

TEST_F(DeviceFormTest, RegisteredFormIsCreatedOnceAndSetUpOnEveryDispatch) {
  Connect();
  TByteForm *global = nullptr;
  kiv::RegisterDeviceForm<TByteForm>("TByteForm", &global);
  auto &registry = kiv::FormRegistry::Instance();
  kiv::DeviceFormHandle *h = registry.Get("TByteForm");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(global, nullptr);
  h->Show();
  h->SetupDevice();
  EXPECT_EQ(global->Message(), "OK ");
  EXPECT_EQ(registry.Get("TByteForm"), h);
  EXPECT_EQ(kiv::ExistingDeviceForm("TByteForm"), global);
  registry.Reset();
}

}  // namespace
