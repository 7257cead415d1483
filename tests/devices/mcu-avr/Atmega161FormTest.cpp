// The ATmega161/162/163 forms end to end through the simulated programmer
// and the page-part models: pages, EEPROM bytes (ATmega162: pages of four),
// the fuse layouts of each form, the ATmega162's configuration grid and its
// ".c48" file, and the verify voltage of the ATmega163 form.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "devices/mcu-avr/Atmega.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

struct FamilyCase {
  const char *name;
  std::function<std::unique_ptr<kiv::AvrParallelForm>()> make;
  int variant;
  const char *chip;
  const char *idButton;
  std::function<void(kiv::AvrParallelForm &)> tick;  // CKSEL0 and LB1 programmed
  uint8_t fuse0, fuse1, fuse2, lock;                 // the chip afterwards
  const char *fuseText;
  const char *signature;
};

template <class F>
std::function<std::unique_ptr<kiv::AvrParallelForm>()> Make() {
  return [] { return std::make_unique<F>(); };
}

void TickBoxes(kiv::AvrParallelForm &f) {
  f.SetChecked("CheckBox1", true);
  f.SetChecked("CheckBox17", true);
}

// A fresh grid programs LB1, LB2, BLB01 and BLB02; CKSEL0 is clicked.
void ClickGrid(kiv::AvrParallelForm &f) { ASSERT_TRUE(f.ClickCell("StringGrid1", 1, 0)); }

const FamilyCase kCases[] = {
    {"ATmega161", Make<kiv::TAtmega161x>(), 1, "ATmega161", "ReadID", TickBoxes, 0xFE, 0xFF, 0xFF, 0xFE,
     "Fuse=fe,Lock=fe", "ID: 1e,94,01"},
    {"ATmega162", Make<kiv::TAtmega162x>(), 2, "ATmega162", "ReadID", ClickGrid, 0xFE, 0xFF, 0xFF, 0xF0,
     "Fuse low=fe,Fuse Hi=ff,Lock=f0,Ext Fuse=ff", "ID: 1e,94,04"},
    {"ATmega163", Make<kiv::TAtmega163x>(), 3, "ATmega163", "Button2", TickBoxes, 0xFE, 0xFF, 0xFF, 0xFE,
     "Fuse low=fe,Fuse Hi=ff,Lock=fe", "ID: 1e,94,02"},
};

class Atmega161FamilyTest : public ParallelFormTest, public ::testing::WithParamInterface<FamilyCase> {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = GetParam().make();
  }
  std::unique_ptr<kiv::AvrParallelForm> form;
};

// Image -> auto -> flash, EEPROM, fuses and lock as asked; read back into a
// cleared buffer; signature; a flipped byte fails verify, a programmed cell
// the blank check.
TEST_P(Atmega161FamilyTest, AutoProgramsEverythingAndReadsItBack) {
  const FamilyCase &c = GetParam();
  auto &chip = Insert(std::make_unique<sim::AvrParallel>(c.chip));
  chip.SetContents(RandomImage(0x4000, 3));  // the erase must clear it
  Select(*form, c.variant);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  EXPECT_EQ(shell.EndAddress(), uint32_t(0x4000 + 0x1FF));
  const auto image = RandomImage(0x4200, 9);
  ToBuffer(image);
  c.tick(*form);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x4000));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x4000, image.end()));
  EXPECT_EQ(chip.FuseByte(0), c.fuse0);
  EXPECT_EQ(chip.FuseByte(1), c.fuse1);
  EXPECT_EQ(chip.FuseByte(2), c.fuse2);
  EXPECT_EQ(chip.LockBits(), c.lock);
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.InterruptedWrites(), 0);
  EXPECT_EQ(chip.RefusedPulses(), 0);

  std::memset(DataBuffer, 0, 0x4200);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), c.fuseText);
  ASSERT_TRUE(form->Click(c.idButton));
  EXPECT_EQ(form->Message(), c.signature);

  DataBuffer[0x2345] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
}

INSTANTIATE_TEST_SUITE_P(Forms, Atmega161FamilyTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

class Atmega162GridTest : public ParallelFormTest {
 protected:
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "avr162";
  void SetUp() override {
    ParallelFormTest::SetUp();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    shell.fileName = (dir / "fw.hex").string();
  }
  static std::vector<std::string> Values(const kiv::DeviceForm &f) {
    std::vector<std::string> v;
    for (int r = 0; r < 32; ++r) v.push_back(f.Cell("StringGrid1", 1, r));
    return v;
  }
};

// Two clicks restore a cell; the grid goes to the ".c48" file at close and
// comes back in the next form; another form's file is ignored.
TEST_F(Atmega162GridTest, SideFileRoundTripAndForeignFile) {
  std::vector<std::string> saved;
  {
    kiv::TAtmega162x form;
    EXPECT_EQ(form.Cell("StringGrid1", 1, 24), "0");
    EXPECT_EQ(form.Cell("StringGrid1", 1, 28), "1");
    EXPECT_EQ(form.Cell("StringGrid1", 0, 17), "BODLEVER0");
    form.ClickCell("StringGrid1", 1, 13);
    form.ClickCell("StringGrid1", 1, 5);
    form.ClickCell("StringGrid1", 1, 5);
    EXPECT_EQ(form.Cell("StringGrid1", 1, 5), "1");
    EXPECT_EQ(form.Cell("StringGrid1", 1, 13), "0");
    saved = Values(form);
    form.OnClose();
  }
  EXPECT_EQ(Values(kiv::TAtmega162x()), saved);
  {
    std::ofstream out(dir / "fw.c48", std::ios::binary);
    out << "Atmega161x\r\n" << std::string(32, '\0');
  }
  kiv::TAtmega162x fresh;
  EXPECT_EQ(fresh.Cell("StringGrid1", 1, 13), "1");
  EXPECT_EQ(fresh.Cell("StringGrid1", 1, 24), "0");
}

// Without LB1 and LB2 the lock write warns and still writes.
TEST_F(Atmega162GridTest, LockWithoutLockModeWarnsAndWrites) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega162"));
  kiv::TAtmega162x form;
  Select(form, 2);
  form.ClickCell("StringGrid1", 1, 24);
  form.ClickCell("StringGrid1", 1, 25);
  ASSERT_TRUE(form.Click("Secrity"));
  EXPECT_EQ(messages.LastMessage(), "没有配置加密方式！");
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(chip.LockBits(), 0xF3);
}

// The verify runs at the voltage its item names and leaves VCC at 5 V; the
// ATmega163's programming mode needs 4.5 V at least, so a verify at 4.2 V
// reads nothing that matches.
TEST_F(ParallelFormTest, Atmega163VerifyVoltage) {
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("ATmega163"));
  kiv::TAtmega163x form;
  Select(form, 3);
  const auto image = RandomImage(0x4000, 2);
  chip.SetContents(image);
  ToBuffer(image);
  form.SetText("VeriyVolt", "校对电压4.2V");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  form.SetText("VeriyVolt", "校对电压5.0V");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "正确!");
  form.SetText("VeriyVolt", "校对电压4.2V");
  form.Click("Verify");
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
}

}  // namespace
