// TDs89c4xx and TDs87c520x end to end: the Dallas DS89C4x0 flash and
// DS87C520 EPROM parts through the simulated programmer.
#include <algorithm>

#include "devices/mcu-8051/Ds89c4x0.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace ds89_form_test {

using kiv::DataBuffer;

constexpr uint8_t kDs89c430Id[4] = {0xDA, 0x43, 0x01, 0};
constexpr uint8_t kDs89c450Id[4] = {0xDA, 0x45, 0x01, 0};

class Ds89Test : public Mcu8051FormTest {
 protected:
  // A 4160: the DS89 form refuses the 4140 and 4150.
  void MakeForm(bool ds89, int model = 4160) {
    Use48PinProgrammer(model);
    if (ds89) {
      form = std::make_unique<kiv::TDs89c4xx>();
    } else {
      form = std::make_unique<kiv::TDs87c520x>();
    }
  }
  kiv::Dallas8051Form &Dallas() { return static_cast<kiv::Dallas8051Form &>(*form); }
};

struct RowCase {
  bool ds89;
  int variant;
  const char *chip;
  const uint8_t *id;
  sim::Parallel8051::Package package;
  int model;
  const char *bitstream;
};

class Ds89Rows : public Ds89Test, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (erase, blank, program, option, verify, lock) -> the chip
// holds the image, the watchdog option and lock bit 2 of the default level.
TEST_P(Ds89Rows, AutoProgramsOptionAndLock) {
  const RowCase c = GetParam();
  MakeForm(c.ds89, c.model);
  auto &chip = InsertChip(c.chip, c.package);
  const bool plcc = c.package == sim::Parallel8051::Package::Plcc44;
  SelectLine(c.variant, std::string("DALLAS: ") + c.chip + (plcc ? "*P44" : ""), c.id);
  ASSERT_TRUE(Dallas().Prepared()) << form->Message();
  EXPECT_EQ(form->Message(), "OK ");
  EXPECT_EQ(sim->LoadedDesign(), c.bitstream);
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  if (c.ds89) {  // a used chip: old contents for the erase
    ToBuffer(RandomImage(size, 3));
    ASSERT_TRUE(form->Click("Write"));
  }
  const auto image = RandomImage(size, unsigned(c.variant) + 40);
  ToBuffer(image);
  form->SetChecked("CheckBox4", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.OptionByte(), 0xF7);
  EXPECT_EQ(chip.LockBits(), 2);  // "3.加禁止读(加密)": lock bit 2
  // No PROG pulse in vain (the DS89's PROG falls as RST rises, once a
  // power-up: the design drives it from then, in the signature mode).
  if (!c.ds89) {
    EXPECT_EQ(chip.Refused(), 0);
  }
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Ds89Rows,
    ::testing::Values(
        RowCase{true, 2, "DS89C430", kDs89c430Id, sim::Parallel8051::Package::Dip40, 4160, "kiv4130ale"},
        RowCase{true, 3, "DS89C440", nullptr, sim::Parallel8051::Package::Dip40, 4160, "kiv4130ale"},
        RowCase{true, 4, "DS89C450", kDs89c450Id, sim::Parallel8051::Package::Plcc44, 4590, "kiv4130at51plcc44"},
        RowCase{false, 1, "DS87C520", nullptr, sim::Parallel8051::Package::Dip40, 4150, "p51dip40"}),
    [](const auto &info) {
      return std::string(info.param.chip) +
             (info.param.package == sim::Parallel8051::Package::Plcc44 ? "Plcc44" : "");
    });

// Each lock level programs its own bit only (level 0 none); the chip then
// verifies except at level 3 ("and no read": lock bit 2 hides the code),
// and the probe shows the signature hidden too.
TEST_F(Ds89Test, LockLevelsReadBack) {
  for (bool ds89 : {true, false}) {
    for (int level = 0; level < 4; ++level) {
      SCOPED_TRACE(::testing::Message() << (ds89 ? "DS89" : "DS87") << " level " << level);
      MakeForm(ds89);
      auto &chip = InsertChip(ds89 ? "DS89C430" : "DS87C520");
      SelectLine(ds89 ? 2 : 1, "DALLAS: chip");
      const auto image = RandomImage(0x4000, unsigned(level) + 7);
      ToBuffer(image);
      ASSERT_TRUE(form->Click("Write"));
      form->SetItemIndex("RadioGroup1", level);
      ASSERT_TRUE(form->Click("Secrity"));
      EXPECT_EQ(form->Message(), "OK");
      EXPECT_EQ(chip.LockBits(), level ? 1 << (level - 1) : 0);
      ASSERT_TRUE(form->Click("Verify"));
      EXPECT_EQ(kiv::ErrorFlag, level == 2 ? 1 : 0) << form->Message();
      ASSERT_TRUE(form->Click("ID"));
      EXPECT_EQ(form->Message().substr(0, 6), level == 2 ? "ID= ff" : (ds89 ? "ID= da" : "ID= ff"));
      ExpectClean();
    }
  }
}

// The watchdog option: unticked the chip is not touched; ticked FCH holds
// F7H, which the probe shows; the DS89 erase clears it with the code.
TEST_F(Ds89Test, WatchdogReadsBackAndErases) {
  for (bool ds89 : {true, false}) {
    SCOPED_TRACE(ds89 ? "DS89" : "DS87");
    MakeForm(ds89);
    auto &chip = InsertChip(ds89 ? "DS89C450" : "DS87C520");
    SelectLine(ds89 ? 4 : 1, "DALLAS: chip");
    sim->SetLogging(true);
    ASSERT_TRUE(form->Click("Config"));
    EXPECT_EQ(form->Message(), "Disable Watchdog!");
    EXPECT_EQ(chip.OptionByte(), 0xFF);
    form->SetChecked("CheckBox4", true);
    ASSERT_TRUE(form->Click("Config"));
    EXPECT_EQ(form->Message(), "Enabled Watchdog");
    EXPECT_EQ(chip.OptionByte(), 0xF7);
    ASSERT_TRUE(form->Click("ID"));
    EXPECT_EQ(form->Message(), ds89 ? "ID= da,45,01,  Watchdog=f7" : "ID= ff,ff,ff,  Watchdog=f7");
    if (ds89) {
      ToBuffer(RandomImage(0x10000, 2));
      ASSERT_TRUE(form->Click("Write"));
      ASSERT_TRUE(form->Click("Erase"));
      EXPECT_EQ(form->Message(), "OK");
      EXPECT_EQ(chip.OptionByte(), 0xFF);
      const std::vector<uint8_t> erased = chip.Contents();
      EXPECT_TRUE(std::all_of(erased.begin(), erased.end(), [](uint8_t b) { return b == 0xFF; }));
      ASSERT_TRUE(form->Click("ID"));
      EXPECT_EQ(form->Message(), "ID= da,45,01,  Watchdog=ff");
    }
    ExpectClean();
  }
}

// A flipped byte anywhere is caught by the verify (every byte, not the first
// only); the blank check refuses a written chip; the DS87 reads its image.
TEST_F(Ds89Test, FlippedByteCaught) {
  for (bool ds89 : {true, false}) {
    SCOPED_TRACE(ds89 ? "DS89" : "DS87");
    MakeForm(ds89);
    InsertChip(ds89 ? "DS89C430" : "DS87C520");
    SelectLine(ds89 ? 2 : 1, "DALLAS: chip");
    const auto image = RandomImage(0x4000, 11);
    ToBuffer(image);
    ASSERT_TRUE(form->Click("Write"));
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), "OK");
    EXPECT_EQ(kiv::ErrorFlag, 0);
    if (!ds89) {
      std::fill(DataBuffer, DataBuffer + 0x4000, 0);
      ASSERT_TRUE(form->Click("Read1"));
      EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    }
    DataBuffer[0x3A5C] ^= 0x10;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), kiv::Format("3a5c:出错! (文件=%02x,器件=%02x)", DataBuffer[0x3A5C], image[0x3A5C]));
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), "不空!");
    ExpectClean();
  }
}

// On a 4150 the DS89 form refuses the set-up in a message box and every
// operation after it; the DS87 form sets up there.
TEST_F(Ds89Test, Ds89RefusedOn4150) {
  MakeForm(true, 4150);
  auto &chip = InsertChip("DS89C430");
  SelectLine(2, "DALLAS: DS89C430", kDs89c430Id);
  ASSERT_FALSE(messages.Messages().empty());
  EXPECT_EQ(messages.Messages().back(), "暂时不能支持！");
  EXPECT_FALSE(Dallas().Prepared());
  EXPECT_NE(sim->LoadedDesign(), "kiv4130ale");  // no design of its own
  ToBuffer(RandomImage(0x4000, 4));
  sim->SetLogging(true);
  for (const char *button : {"Write", "Erase", "ID", "Button1"}) {
    form->Click(button);
    EXPECT_EQ(form->Message(), "暂时不能支持！") << button;
  }
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(chip.Erases(), 0);
  MakeForm(false, 4150);
  SelectLine(1, "DALLAS: DS87C520");
  EXPECT_TRUE(Dallas().Prepared());
  ExpectClean();
}

// A wrong part asks and a No stops the auto sequence before the erase; no
// hex window refuses the auto sequence with the frame's box.
TEST_F(Ds89Test, SignatureAndHexWindowRefusals) {
  MakeForm(true);
  auto &chip = InsertChip("DS89C430");
  SelectLine(4, "DALLAS: DS89C450", kDs89c450Id);
  ToBuffer(RandomImage(0x4000, 6));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Button1"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(form->Message(), "R=(da,43,01)  S=(da,45,01)");
  EXPECT_EQ(chip.Writes() + chip.Erases(), 0);
  shell.hexWindow = false;
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(messages.LastMessage(), kiv::kNeedFileText);
  EXPECT_EQ(chip.Writes() + chip.Erases(), 0);
  ExpectClean();
}

// The DS89 design lets go of ALE/PROG while RST is low (the chip runs and
// drives ALE) and drives it at the level last asked for once RST is high;
// the plain design drives it throughout.
TEST_F(Ds89Test, AleDesignDrivesProgOnlyWithResetHigh) {
  for (bool ale : {true, false}) {
    SCOPED_TRACE(ale ? "kiv4130ale" : "p51dip40");
    MakeForm(ale);
    InsertChip(ale ? "DS89C430" : "DS87C520");
    SelectLine(ale ? 2 : 1, "DALLAS: chip");
    const auto driven = [this] { return (sim->Socket().driven & sim::Bit(30)) != 0; };
    ep3.SetAllPins(false);
    kiv::FlushCommands();
    EXPECT_EQ(driven(), !ale);
    ep3.PinHigh(30);
    kiv::FlushCommands();
    EXPECT_EQ(driven(), !ale);
    EXPECT_TRUE(sim->Socket().high & sim::Bit(30));  // remembered
    ep3.PinHigh(9);
    kiv::FlushCommands();
    EXPECT_TRUE(driven());
    EXPECT_TRUE(sim->Level(30));
    ep3.PinLow(9);
    kiv::FlushCommands();
    EXPECT_EQ(driven(), !ale);
    ep3.ReleaseLeads();  // driven by hand: let go as an operation's end would
    ExpectClean();
  }
}

// Mass production: the auto sequence chip after chip.
TEST_F(Ds89Test, TwoChipsInMassProduction) {
  MakeForm(true);
  InsertChip("DS89C430");
  SelectLine(2, "DALLAS: DS89C430", kDs89c430Id);
  const auto image = RandomImage(0x4000, 12);
  ToBuffer(image);
  RunMassProduction("DS89C430", 2);
  EXPECT_EQ(shell.goodChips, 2);
  auto *chip = dynamic_cast<sim::Parallel8051 *>(sim->Chip());
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Contents(), image);
  EXPECT_EQ(chip->LockBits(), 2);
  ExpectClean();
}

// The option byte a chip before had programmed, the erase and blank check
// unticked: the auto ends in success only when the chip holds the option
// the watchdog box asks for (FFH unticked, F7H ticked), read back by the
// option step.
TEST_F(Ds89Test, OptionProgrammedBeforeFailsTheAutoUnlessAsked) {
  struct Case {
    bool ds89;
    uint8_t before;
    bool watchdog;
    bool ok;
  };
  for (const Case c : {Case{false, 0x00, false, false}, Case{false, 0xF7, false, false},
                       Case{false, 0x00, true, false}, Case{false, 0xF7, true, true},
                       Case{true, 0xF7, false, false}, Case{true, 0xFF, false, true}}) {
    SCOPED_TRACE(::testing::Message() << (c.ds89 ? "DS89 " : "DS87 ") << int(c.before) << " " << c.watchdog);
    MakeForm(c.ds89);
    auto &chip = InsertChip(c.ds89 ? "DS89C430" : "DS87C520");
    SelectLine(c.ds89 ? 2 : 1, "DALLAS: chip");
    chip.Cells(sim::AreaKind::Config)[0] = c.before;
    const uint32_t size = c.ds89 ? 0x4000 : 0x4000;
    ToBuffer(RandomImage(size, 5));
    if (c.ds89) form->SetChecked("CheckEra", false);
    form->SetChecked("CheckBla", false);
    form->SetChecked("CheckSec", false);
    form->SetChecked("CheckBox4", c.watchdog);
    shell.goodChips = 0;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, c.ok ? 0 : 1) << form->Message();
    EXPECT_EQ(shell.goodChips, c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ(form->Message(), "配置字节不对!");
    }
    ExpectClean();
    sim->RemoveChip();
  }
}

}  // namespace ds89_form_test
