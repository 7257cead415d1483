// TPhi89c51rx2 end to end: the Philips P89C51RA2..RD2 with status byte,
// boot vector, security bits and the 6/12-clock bit, at 4.5 V on EA/VPP.
#include "devices/mcu-8051/Phi89c51rx2.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class Phi89c51rx2Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPhi89c51rx2>();
  }
};

struct Rx2Case {
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
};

class Phi89c51rx2Rows : public Phi89c51rx2Test, public ::testing::WithParamInterface<Rx2Case> {};

// Image -> auto (erase, blank, program, configuration with the clock bit,
// verify; no security) -> the chip holds image, status byte, boot vector
// and clock byte; read back.
TEST_P(Phi89c51rx2Rows, AutoProgramsImageConfigurationAndClockBit) {
  const Rx2Case c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  chip.SetContents(RandomImage(size, 7));
  const auto image = RandomImage(size, unsigned(c.variant) + 60);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);
  form->SetChecked("CheckBox4", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Erases(), 2);
  EXPECT_EQ(chip.Refused(), 0);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Lock=ff,Stat=00,Vect=fc,Clock=80");
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  // The security bits: all three by default; the code then reads FF.
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.LockBits(), 7);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, Phi89c51rx2Rows,
                         ::testing::Values(Rx2Case{1, "P89C51RA2", "PHILIPS: P89C51RA2", false},
                                           Rx2Case{4, "P89C51RD2", "PHILIPS: P89C51RD2", false},
                                           Rx2Case{4, "P89C51RD2", "PHILIPS: P89C51RD2 *P44", true}));


TEST_F(Phi89c51rx2Test, MassProductionCountsTwoChips) {
  InsertChip("P89C51RA2");
  SelectLine(1, "PHILIPS: P89C51RA2");
  ToBuffer(RandomImage(0x2000, 4));
  form->SetChecked("CheckSec", false);
  RunMassProduction("P89C51RA2", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

TEST_F(Phi89c51rx2Test, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TPhi89c51rx2>();
  auto &chip = InsertChip("P89C51RC2");
  SelectLine(3, "PHILIPS: P89C51RC2");
  EXPECT_EQ(form->GetControl("CheckBox4").caption, "12/6 Clk(OTP)");
  EXPECT_EQ(form->GetControl("CancelBtn").caption, "Exit");
  const auto image = RandomImage(0x8000, 9);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved!");
  EXPECT_EQ(chip.Contents(), image);
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

// The 6-clock bit a chip before had programmed: with the clock box
// unticked (12-clock asked) the configuration step reads it back and the
// auto fails; ticked, the chip holds what is asked.
TEST_F(Phi89c51rx2Test, ClockBitProgrammedBeforeFailsTheAutoUnlessAsked) {
  for (const bool sixClock : {false, true}) {
    SCOPED_TRACE(sixClock);
    sim->RemoveChip();
    auto &chip = InsertChip("P89C51RA2");
    SelectLine(1, "PHILIPS: P89C51RA2");
    chip.Cells(sim::AreaKind::Fuses)[0] = 0x80;
    ToBuffer(RandomImage(0x2000, 4));
    form->SetChecked("CheckSec", false);
    form->SetChecked("CheckBox4", sixClock);
    shell.goodChips = 0;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, sixClock ? 0 : 1) << form->Message();
    EXPECT_EQ(shell.goodChips, sixClock ? 1 : 0);
    if (!sixClock) {
      EXPECT_EQ(form->Message(), "写配置出错!");
    }
    ExpectClean();
  }
}

}  // namespace
