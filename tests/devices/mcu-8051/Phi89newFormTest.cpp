// TPhi89new end to end: the Philips P89C5xBP, P89C51Rx2 and P89C5xX2 parts
// with EA/VPP routed in every operation, through the simulated programmer.
#include "devices/mcu-8051/Phi89new.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class Phi89newTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPhi89new>();
  }
};

struct NewCase {
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
  bool clock;  // the row offers the clock bit
};

class Phi89newRows : public Phi89newTest, public ::testing::WithParamInterface<NewCase> {};

// Image -> auto (erase, blank, program, verify, security bits with the
// clock bit ticked) -> the chip holds the image, its security bits and, on
// an X2 row only, the clock bit; read back before locking.
TEST_P(Phi89newRows, AutoProgramsLocksAndReadsBack) {
  const NewCase c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->GetControl("CheckBox4").enabled, c.clock);
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  chip.SetContents(RandomImage(size, 3));
  const auto image = RandomImage(size, unsigned(c.variant) + 80);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Erases(), 1);
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  // A tick left on the clock box is honoured on the X2 rows only.
  form->SetChecked("CheckBox4", true);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.LockBits(), 7);
  if (c.clock) {
    EXPECT_EQ(chip.ClockByte(), 0x00);
  }
  EXPECT_EQ(chip.Refused(), 0);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, Phi89newRows,
                         ::testing::Values(NewCase{1, "P89C51BP", "PHILIPS: P89C51BP", false, false},
                                           NewCase{4, "P89C58BP", "PHILIPS: P89C58BP", false, false},
                                           NewCase{12, "P89C51RD2", "PHILIPS: P89C51RD2 *P44", true, false},
                                           NewCase{16, "P89C58X2", "PHILIPS: P89C58X2", false, true}));

// The P89C58BP passes with F8 (or FE) as its third byte when the first two
// match; another row with the same reading gets the type question.
TEST_F(Phi89newTest, SignatureOfTheP89C58BP) {
  auto &chip = InsertChip("P89C58BP");
  const uint8_t id[4] = {0x15, 0xC2, 0x00, 0x00};
  SelectLine(4, "PHILIPS: P89C58BP", id);
  ToBuffer(RandomImage(0x8000, 2));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_GT(chip.Writes(), 0);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "探测厂家和型号的代码 = 15,c2,f8");
  SelectLine(3, "PHILIPS: P89C54BP", id);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

TEST_F(Phi89newTest, VerifyAndBlankCheckFindTheFaultyAddress) {
  auto &chip = InsertChip("P89C52X2");
  SelectLine(14, "PHILIPS: P89C52X2");
  const auto image = RandomImage(0x2000, 8);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(chip.Contents(), image);
  auto flipped = image;
  flipped[0x1ABC] ^= 0x04;
  chip.SetContents(flipped);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("1abc:出错! (文件=%02x,器件=%02x)", image[0x1ABC], flipped[0x1ABC]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "0000");
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "END");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

// The security write reads its bits back on a part that gives the read:
// a bit that does not take fails it (it ended "OK").
TEST_F(Phi89newTest, SecurityBitNotTakenFails) {
  auto &chip = InsertChip("P89C51RA2");
  SelectLine(9, "PHILIPS: P89C51RA2 (Bx)");
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  size_t lock = areas.size();
  for (size_t i = 0; i < areas.size(); ++i)
    if (areas[i].kind == sim::AreaKind::Lock) lock = i;
  ASSERT_LT(lock, areas.size());
  EXPECT_FALSE(areas[lock].noRead);
  chip.StickBits(lock, 0, 0x02);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "加密失败!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.LockBits(), 5);
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

TEST_F(Phi89newTest, MassProductionCountsTwoChips) {
  InsertChip("P89C51X2");
  SelectLine(13, "PHILIPS: P89C51X2");
  ToBuffer(RandomImage(0x1000, 4));
  form->SetChecked("CheckSec", false);
  RunMassProduction("P89C51X2", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

// English edition: rows 0 to 12, no clock box, security unticked, an exit
// button.
TEST_F(Phi89newTest, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TPhi89new>();
  EXPECT_EQ(kiv::TPhi89new::DeviceTable().size(), 13u);
  EXPECT_FALSE(form->HasControl("CheckBox4"));
  EXPECT_FALSE(form->Checked("CheckSec"));
  auto &chip = InsertChip("P89C51RC2");
  SelectLine(11, "PHILIPS: P89C51RC2");
  const auto image = RandomImage(0x8000, 9);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved!");
  EXPECT_EQ(chip.Contents(), image);
  SelectLine(13, "PHILIPS: P89C51X2");
  EXPECT_EQ(form->Message(), kiv::NoSuchVariantText(13));
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

}  // namespace
