// The frame's rules around every operation, on a small form whose steps each
// forget something a device form might forget: a refusal without a failure,
// a step without a contact check, a write without its window, a range that
// covers nothing, a socket left powered before the first chip is seated.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/common/DeviceForm.h"
#include "link/Com.h"
#include "link/Checks.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "tests/devices/common/ByteForm.h"
#include "tests/devices/common/FormFixture.h"

namespace {

class TForgetfulForm : public TByteForm {
 public:
  TForgetfulForm() {
    // Refuses in a box and returns, before the chip is powered.
    AddOperation("BoxOnly", "box", [] { kiv::ShowMessageBox("此编程器不支持PLCC44适配器!"); });
    // Shows something in a box and leaves the socket alone.
    AddOperation("Info", "info", [] { kiv::ShowMessageBox("3F1Ah"); });
    // Drives the chip but makes no contact check of its own.
    AddOperation("Unchecked", "unchecked", [this] { ReadWithoutCheck(); });
    // Has nothing to do for this device.
    AddOperation("NotHere", "n/a", [this] { StepNotApplicable(); });
    DeclareNoChipOperations({"Info"});
    DeclareDataOperations({"Write", "Verify"});
  }
  int reads = 0;
  // The set-up refuses, as one for a programmer it cannot serve does.
  bool refuseSetup = false;
  void SetupDevice() override {
    TByteForm::SetupDevice();
    if (refuseSetup) Refuse("硬件版本小于1.03不能运行");
  }

 private:
  void ReadWithoutCheck() {
    kiv::Ep3->SelectGndPin(20);
    kiv::Ep3->PinHigh(11);
    kiv::Ep3->PinHigh(21);
    kiv::Ep3->SelectVccPin(30);
    kiv::Ep3->PinLow(21);
    for (int p = 12; p <= 19; ++p) kiv::PutCommand2(kiv::CmdReadPin, static_cast<uint8_t>(p));
    kiv::ReadReply64(kiv::ReplyBuffer);
    kiv::Ep3->SelectVccPin(0);
    ++reads;
    SetMessage("OK!");
  }
};

class FrameRulesTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Connect();
    form.RunSetupDevice();
  }
  ByteLatch &Seat(uint8_t value = 0xFF) {
    auto chip = std::make_unique<ByteLatch>(value);
    ByteLatch &ref = *chip;
    sim->InsertChip(std::move(chip));
    return ref;
  }
  // The auto with one step: the operation named.
  void AutoOf(const std::string &op) {
    kiv::AutoSequence a = form.GetAutoSequence();
    a.steps = {{"CheckBox3", op}};
    form.SetAutoSequence(a, "GroupBox1");
  }
  TForgetfulForm form;
};

TEST_F(FrameRulesTest, ARefusalInABoxFailsTheStepAndTheRun) {
  Seat();
  form.Click("BoxOnly");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "此编程器不支持PLCC44适配器!");
  AutoOf("BoxOnly");
  form.Click("Button1");
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_NE(form.Message(), "正常结束");

  // A box of a button that leaves the socket alone is no refusal.
  form.Click("Info");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  // Nor is a step the device has nothing for; but an auto that ran nothing
  // else did nothing to the chip: it fails and counts none.
  form.Click("NotHere");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  AutoOf("NotHere");
  form.Click("Button1");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), kiv::NoAutoStepText());
  EXPECT_EQ(shell.goodChips, 0);
  ExpectNoHazard();
}

TEST_F(FrameRulesTest, AStepWithoutAContactCheckGetsTheFramesCheck) {
  const int before = kiv::ContactCheckCount();
  form.Click("Unchecked");  // empty socket
  EXPECT_EQ(form.reads, 1);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "没有正确安放器件！");
  EXPECT_EQ(kiv::ContactCheckCount(), before + 1);
  AutoOf("Unchecked");
  form.Click("Button1");
  EXPECT_EQ(shell.goodChips, 0);

  Seat();
  form.Click("Unchecked");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(form.Message(), "OK!");
  // A step that checks the socket itself is checked again at its end.
  const int checks = kiv::ContactCheckCount();
  form.Click("ReadButton");
  EXPECT_EQ(kiv::ContactCheckCount(), checks + 2);
  ExpectNoHazard();
}

// A fault that comes after the step's own checks (its contact check and its
// supply status at the start): an over-current that stays, or a lead that
// loses contact.  The step fails with the fault on the message line and the
// auto counts no chip; a pin the user let pass at the step's own check is
// not asked about again.
TEST_F(FrameRulesTest, AFaultAfterTheStepsOwnChecksFailsTheStep) {
  const std::string overCurrent = kiv::OverCurrentText().substr(0, kiv::OverCurrentText().find('\n'));
  struct Case {
    bool overCurrent;
    int lostPin;
    const char *line;
  };
  const Case cases[] = {{true, 0, overCurrent.c_str()}, {false, 15, "有1个引脚接触不良！"}};
  AutoOf("ReadButton");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Seat();
    form.duringRead = [&] {
      sim->InjectedFaults().overCurrent = c.overCurrent;
      sim->SetBadContact(sim::Bit(c.lostPin));
    };
    for (const char *button : {"ReadButton", "Button1"}) {
      form.Click(button);
      EXPECT_EQ(kiv::ErrorFlag, 1) << button;
      EXPECT_EQ(form.Message(), c.line) << button;
      sim->InjectedFaults().overCurrent = false;
      sim->SetBadContact(0);
    }
    EXPECT_EQ(shell.goodChips, 0);
    sim->RemoveChip();
  }
  // Out of contact from the start, let pass by the user: the step ends well.
  form.duringRead = nullptr;
  Seat();
  sim->SetBadContact(sim::Bit(15));
  ui.answers = {kiv::kBadPinIgnore};
  const size_t shown = ui.shownBadPins.size();
  form.Click("ReadButton");
  EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_EQ(ui.shownBadPins.size(), shown + 1);
  sim->SetBadContact(0);
  ExpectNoHazard();
}

TEST_F(FrameRulesTest, AWriteOrCompareWithoutItsWindowIsRefusedBeforeItRuns) {
  ByteLatch &chip = Seat();
  shell.hexWindow = false;
  for (const char *op : {"Write", "Verify"}) {
    sim->ClearLogs();
    form.Click(op);
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_EQ(form.Message(), kiv::kNeedFileText) << op;
    EXPECT_EQ(messages.LastMessage(), kiv::kNeedFileText) << op;
    // Nothing reached the chip: no supply switched to it, no pin read.
    for (const std::string &c : sim->CommandTexts())
      EXPECT_TRUE(c.find("Pin 0") != std::string::npos || c.find("Pin") == std::string::npos) << op << ": " << c;
  }
  EXPECT_EQ(chip.Writes(), 0);
  // The auto's write step refuses, nothing is counted.
  form.Click("Button1");
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(shell.goodChips, 0);
  // A read needs no window.
  form.Click("ReadButton");
  EXPECT_EQ(kiv::ErrorFlag, 0);

  // Another window through its family's probe: none installed is none open.
  form.DeclareOperation("Verify", {true, kiv::DataWindow::FuseMap});
  shell.hexWindow = true;
  form.Click("Verify");
  EXPECT_EQ(form.Message(), kiv::kNeedFileText);
  bool fuseMapOpen = true;
  kiv::DeviceForm::SetWindowProbe(kiv::DataWindow::FuseMap, [&] { return fuseMapOpen; });
  form.Click("Verify");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  fuseMapOpen = false;
  form.Click("Verify");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  kiv::DeviceForm::SetWindowProbe(kiv::DataWindow::FuseMap, nullptr);
  ExpectNoHazard();
}

TEST_F(FrameRulesTest, RangesThatCoverNoChipByteAreRefusedWithTheRange) {
  struct Case {
    uint64_t buffer, chip;
    int64_t bytes;
    uint64_t chipBytes;
    bool ok;
    uint64_t fit;
    const char *text;
  };
  const uint64_t buf = kiv::DataBufferSize();
  const Case cases[] = {
      {0, 0, 0x100, 0x2000, true, 0x100, ""},
      {0, 0x1F00, 0x200, 0x2000, true, 0x100, ""},  // bounded by the chip's end
      {0, 0x2000, 0x100, 0x2000, false, 0, "器件范围 002000h-0020ffh 超出器件 (8192 字节)!"},
      {0, 0x2000, -0x1000, 0x10000, false, 0, "器件范围 002000h-000fffh: 结束地址低于开始地址!"},
      {0, 0x100, 0, 0x2000, false, 0, "器件范围 000100h 起的长度为 0!"},
      {buf - 0x10, 0, 0x20, 0x2000, false, 0, ""},  // past the buffer
  };
  for (const Case &c : cases) {
    kiv::ErrorFlag = 0;
    uint64_t fit = 0;
    EXPECT_EQ(form.ChipRangeOk(c.buffer, c.chip, c.bytes, c.chipBytes, &fit), c.ok) << c.chip;
    EXPECT_EQ(kiv::ErrorFlag, c.ok ? 0 : 1) << c.chip;
    if (c.ok) {
      EXPECT_EQ(fit, c.fit);
    }
    if (*c.text) {
      EXPECT_EQ(form.Message(), c.text);
    }
  }
}

// The socket is off whenever the user is asked for a chip, the first wait
// too, even when the form powered it before its passes.
TEST_F(FrameRulesTest, TheSocketIsOffAtEveryMassProductionWait) {
  kiv::AutoSequence a = form.GetAutoSequence();
  a.massWait = kiv::AutoSequence::MassWait::BeforeEachChip;
  form.SetAutoSequence(a, "GroupBox1");
  form.SetText("Edit1", "0");
  kiv::DataBuffer[0] = 0xA5;
  ui.massProduction = true;
  kiv::Ep3->SelectGndPin(20);
  kiv::Ep3->SelectVccPin(30);  // left on by a set-up
  kiv::FlushCommands();
  int waits = 0;
  ui.nextChip = [&]() -> int {
    EXPECT_EQ(sim->Socket().vccPin, 0) << "wait " << waits;
    sim->RemoveChip();
    if (++waits == 3) return 0;
    Seat();
    return 1;
  };
  form.Click("Button1");
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectNoHazard();
}

// A step that powered the chip and never asked for the supply status: what
// it read after an over-current (a chip seated the wrong way) is no result.
TEST_F(FrameRulesTest, AStepThatPoweredTheChipGetsTheFramesSupplyCheck) {
  Seat();
  sim->InjectedFaults().overCurrent = true;
  form.Click("Unchecked");
  EXPECT_EQ(form.reads, 1);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Message(), kiv::OverCurrentText().substr(0, kiv::OverCurrentText().find('\n')));
  AutoOf("Unchecked");
  form.Click("Button1");
  EXPECT_EQ(shell.goodChips, 0);
  sim->InjectedFaults().overCurrent = false;

  form.Click("Unchecked");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(form.Message(), "OK!");
  // A step that leaves the socket alone is not checked.
  const int checks = kiv::PowerCheckCount();
  form.Click("Info");
  EXPECT_EQ(kiv::PowerCheckCount(), checks);
  ExpectNoHazard();
}

// A refused set-up leaves no form that runs with the previous line's values:
// every chip step refuses with the set-up's reason until a set-up succeeds.
TEST_F(FrameRulesTest, ARefusedSetUpRefusesEveryChipStepUntilOneSucceeds) {
  ByteLatch &chip = Seat(0x00);
  kiv::DataBuffer[0] = 0xA5;
  form.refuseSetup = true;
  form.RunSetupDevice();
  EXPECT_EQ(kiv::ErrorFlag, 1);
  for (const char *op : {"ReadButton", "Write", "Unchecked", "Button1"}) {
    sim->ClearLogs();
    kiv::ErrorFlag = 0;
    form.Click(op);
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_EQ(form.Message(), "硬件版本小于1.03不能运行") << op;
    EXPECT_EQ(sim->Socket().vccPin, 0) << op;
  }
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(form.reads, 0);
  EXPECT_EQ(shell.goodChips, 0);
  // A button that leaves the socket alone still works.
  form.Click("Info");
  EXPECT_EQ(kiv::ErrorFlag, 0);

  form.refuseSetup = false;
  form.RunSetupDevice();
  form.Click("Unchecked");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(form.reads, 1);
  ExpectNoHazard();
}

// A form whose set-up applies nothing (it shows its type, no level, no pin,
// no design) and whose read sets its own levels: 5 V on VCC, 12 V on VPP
// (routed to no pin), then reads the latch as the byte form does.
class TLevelsInStepForm : public TByteForm {
 public:
  TLevelsInStepForm() {
    AddOperation("LevelsRead", kiv::T("读器件", "Read"), [this] { LevelsRead(); });
  }
  void SetupDevice() override {
    if (!ShowConnectionText()) return;
    SetTypeText(kiv::DeviceTitle);
  }
  int reads = 0;

 private:
  void LevelsRead() {
    kiv::Ep3->SetVcc(5000);
    kiv::Ep3->SetVpp(12000);
    if (!ContactOk(20, kMask)) return;
    kiv::Ep3->SelectGndPin(20);
    kiv::Ep3->PinHigh(11);
    kiv::Ep3->PinHigh(21);
    kiv::Ep3->SelectVccPin(30);
    if (!PowerOk()) return;
    kiv::Ep3->PinLow(21);
    for (int p = 12; p <= 19; ++p) kiv::PutCommand2(kiv::CmdReadPin, static_cast<uint8_t>(p));
    kiv::ReadReply64(kiv::ReplyBuffer);
    kiv::Ep3->PinHigh(21);
    kiv::Ep3->SelectVccPin(0);
    ++reads;
    SetMessage("OK!");
  }
};

class LineSupplyInStepTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    Connect();
    sim->InsertChip(std::make_unique<ByteLatch>(0x5A));
  }
  void TearDown() override {
    kiv::DeviceParams.clear();
    FormTest::TearDown();
  }
  // Whether the programmer was sent a level above 0 V of the supply
  // ("SysSetVcc", "SysSetVpp") since the logs were cleared.
  bool LevelSent(const std::string &command) const {
    for (const std::string &t : sim->CommandTexts())
      if (t.rfind(command + " ", 0) == 0 && t != command + " 0") return true;
    return false;
  }
  TLevelsInStepForm form;
};

// A set-up that applies nothing leaves the line's "vcc="/"vpp=" to the
// levels its operations set: the first one above 0 V on each supply is
// judged before the link sends it.  Another value than the line's fails the
// step with the line refused, that level never reaches the programmer, the
// chip is never powered, and the refusal stands for every chip step and the
// auto; the line's own values, or none, are taken.
TEST_F(LineSupplyInStepTest, ALevelAnOperationSetsIsJudgedBeforeItIsSent) {
  const struct {
    const char *added, *refusedKey;
    int value;
  } cases[] = {{"vcc=3300", "vcc=", 3300},
               {"vpp=9000", "vpp=", 9000},
               {"vcc=5000 vpp=12000", nullptr, 0},
               {"", nullptr, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.added);
    kiv::DeviceParams = std::string("LEVELS 1 ") + c.added;
    kiv::ErrorFlag = 0;
    form.RunSetupDevice();
    EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
    sim->ClearLogs();
    const int readsBefore = form.reads;
    form.Click("LevelsRead");
    if (!c.refusedKey) {
      EXPECT_EQ(kiv::ErrorFlag, 0) << form.Message();
      EXPECT_EQ(form.Message(), "OK!");
      EXPECT_EQ(form.reads, readsBefore + 1);
      EXPECT_TRUE(LevelSent("SysSetVcc") && LevelSent("SysSetVpp"));
      ExpectNoHazard();
      continue;
    }
    const std::string refusal = kiv::UnappliedSupplyText(c.refusedKey, c.value);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form.Message(), refusal);
    EXPECT_FALSE(LevelSent(c.refusedKey == std::string("vcc=") ? "SysSetVcc" : "SysSetVpp"))
        << "the refused level reached the programmer";
    EXPECT_EQ(form.reads, readsBefore);
    EXPECT_EQ(sim->Socket().vccPin, 0);
    // The refusal stands: the step again, the byte form's read and the auto.
    for (const char *op : {"LevelsRead", "ReadButton", "Button1"}) {
      kiv::ErrorFlag = 0;
      form.Click(op);
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
      EXPECT_EQ(form.Message(), refusal) << op;
    }
    EXPECT_EQ(form.reads, readsBefore);
    EXPECT_EQ(shell.goodChips, 0);
    EXPECT_FALSE(LevelSent(c.refusedKey == std::string("vcc=") ? "SysSetVcc" : "SysSetVpp"));
    ExpectNoHazard();
  }
}

}  // namespace

namespace {

// What each operation is, by its caption in either edition, by the auto's
// check box that runs it, or as the form declared it; and one claim a kind.
TEST(StepKinds, CaptionsAutoStepsAndDeclarationsGiveTheKind) {
  using K = kiv::StepKind;
  const struct {
    const char *button, *caption;
    K kind;
  } captions[] = {{"Blank", "检查空片", K::BlankCheck},   {"X", "Blank", K::BlankCheck},
                  {"Verify", "较 对", K::Verify},          {"X", "校对数据", K::Verify},
                  {"Erase", "擦  除", K::Erase},           {"X", "Erase", K::Erase},
                  {"ID", "厂家代码", K::Read},             {"X", "MFG", K::Read},
                  {"Button2", "读配置 ", K::Read},         {"ReadID", "读加密位", K::Read},
                  {"X", "Read fuse", K::Read},            {"Secrity", "写配置(加密)", K::LockWrite},
                  {"Secrity", "加  密", K::LockWrite},     {"X", "Security", K::LockWrite},
                  {"Protect", "加保护", K::LockWrite},     {"Config", "写fuse", K::ConfigWrite},
                  {"X", "Pro Fuse", K::ConfigWrite},      {"WtConfig", "写配置位", K::ConfigWrite},
                  {"WrOTProw", "写OTPROW", K::ConfigWrite}, {"Write", "写器件", K::Write},
                  {"X", "Programe", K::Write},            {"WrData", "写数据", K::Write},
                  {"RdCalibrate", "读RC校准", K::Read},      {"Unprotect", "解保护", K::LockWrite},
                  {"ID", "", K::Read},                     {"ID", "写ID", K::ConfigWrite},
                  {"ID", "Device ID", K::Read},                     {"Button2", "检查和", K::Read},       {"Button3", "Rst", K::Other}};
  for (const auto &c : captions)
    EXPECT_EQ(kiv::StepKindName(kiv::StepKindOfCaption(c.button, c.caption)), kiv::StepKindName(c.kind))
        << c.button << " " << c.caption;

  TByteForm form;
  EXPECT_EQ(form.StepKindOf(form.GetAutoSequence().button), K::Auto);
  EXPECT_EQ(form.StepKindOf("Write"), K::Write);  // "烧 写"
  // A caption that says nothing: the auto's check box that runs it.
  form.AddOperation("Go", "Go", [] {});
  form.AddCheckBox("CheckBox9", "写配置", false, "GroupBox1");
  kiv::AutoSequence a = form.GetAutoSequence();
  a.steps.push_back({"CheckBox9", "Go"});
  form.SetAutoSequence(a, "GroupBox1");
  EXPECT_EQ(form.StepKindOf("Go"), K::ConfigWrite);
  // A declared kind outlives the frame's other declarations.
  form.DeclareStepKind("Go", K::LockWrite);
  form.DeclareDataOperations({"Go"});
  form.DeclareNoChipOperations({"Go"});
  EXPECT_EQ(form.StepKindOf("Go"), K::LockWrite);
  EXPECT_EQ(form.StepKindOf("NoSuchButton"), K::Other);

  for (K k : {K::Other, K::BlankCheck, K::Write, K::Verify, K::Erase, K::Read, K::ConfigWrite, K::LockWrite, K::Auto})
    EXPECT_EQ(kiv::ClaimOf(k).kind, k) << kiv::StepKindName(k);
  EXPECT_EQ(kiv::ClaimOf(K::BlankCheck).areas, kiv::ClaimedAreas::Erasable);
  EXPECT_EQ(kiv::ClaimOf(K::Verify).state, kiv::ClaimedState::MatchBuffer);
}

}  // namespace
