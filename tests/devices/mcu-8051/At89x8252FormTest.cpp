// TAt89x8252x end to end: the AT89LS8252 (one 10 KB array of flash and
// EEPROM) and AT89LS53 in 12 V parallel mode through the simulated programmer.
#include "devices/mcu-8051/At89x8252.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class At89x8252Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TAt89x8252x>();
  }
};

struct Case8252 {
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
  uint8_t part;
};

class At89x8252Rows : public At89x8252Test, public ::testing::WithParamInterface<Case8252> {};

// Image -> auto (erase, blank, program, verify, lock mode 2) -> the chip
// holds the image and is locked; the signature then reads FF.
TEST_P(At89x8252Rows, AutoProgramsTheImageAndLocks) {
  const Case8252 c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  chip.SetContents(RandomImage(size, 9));
  const auto image = RandomImage(size, unsigned(c.variant) + 70);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), kiv::Format("探测厂家和型号的代码 = 1e,%02x,ff", c.part));

  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "已读进器件缓冲区");
  EXPECT_EQ(std::vector<uint8_t>(DataBuffer, DataBuffer + size), chip.Contents());
  ToBuffer(image);
  form->SetChecked("CheckBox5", true);
  form->SetItemIndex("RadioGroup1", 1);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  // Codes 80H then 40H: each pulse's zero bits program their lock bits.
  EXPECT_EQ(chip.LockBits(), 7);
  EXPECT_EQ(chip.Refused(), 0);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "探测厂家和型号的代码 = ff,ff,ff");
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, At89x8252Rows,
                         ::testing::Values(Case8252{1, "AT89LS8252", "ATMEL: AT89LS8252", false, 0x72},
                                           Case8252{3, "AT89LS53", "ATMEL: AT89LS53", false, 0x53},
                                           Case8252{1, "AT89LS8252", "ATMEL: AT89LS8252 *P44", true, 0x72}));

// Row 2 is the 8 KB flash of the same chip: it stops at 1FFFH; mode 1 is
// lock bit 1 alone and says there is no protection; a flipped byte is found.
TEST_F(At89x8252Test, FlashRowLockModeOneAndVerify) {
  auto &chip = InsertChip("AT89LS8252");
  SelectLine(2, "ATMEL: AT89LS8252(8K flash)");
  const auto image = RandomImage(0x2000, 4);
  ToBuffer(image);
  sim->SetLogging(true);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.Writes(), 0x2000);
  // The write sets VPP to 4.5 V while EA/VPP is still selected, then lets
  // the pins go: no VPP-pin release between the 12 V pin select and it.
  std::vector<std::vector<uint8_t>> sys;
  for (const auto &cmd : sim->Commands())
    if (cmd.bytes.size() >= 3 && cmd.bytes[0] == 0x0E) sys.push_back({cmd.bytes[1], cmd.bytes[2]});
  const auto vpp45 = std::find(sys.rbegin(), sys.rend(), std::vector<uint8_t>{0x12, 45});
  const auto vppPin = std::find(sys.rbegin(), sys.rend(), std::vector<uint8_t>{0x14, 31});
  ASSERT_TRUE(vpp45 != sys.rend() && vppPin != sys.rend());
  EXPECT_EQ(std::find(vppPin.base(), vpp45.base(), std::vector<uint8_t>{0x14, 0}), vpp45.base());
  sim->SetLogging(false);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.Contents().begin()));
  EXPECT_EQ(chip.Contents()[0x2000], 0xFF);
  auto flipped = chip.Contents();
  flipped[0x1234] ^= 0x81;
  chip.SetContents(flipped);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("1234:出错! (文件=%02x,器件=%02x)", image[0x1234], flipped[0x1234]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "方式1，没有加密");
  EXPECT_EQ(chip.LockBits(), 1);
  // A programmed cell is not blank.
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// A locked chip answers FF FF: the blank check asks first, and No stops it.
TEST_F(At89x8252Test, LockedChipBlankCheckQuestion) {
  auto &chip = InsertChip("AT89LS53");
  SelectLine(3, "ATMEL: AT89LS53");
  chip.SetLockBits(3);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Blank"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "可能已经加了密，检查结果会不准确。\n继续吗?");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

TEST_F(At89x8252Test, MassProductionCountsTwoChips) {
  InsertChip("AT89LS53");
  SelectLine(3, "ATMEL: AT89LS53");
  ToBuffer(RandomImage(0x3000, 5));
  form->SetChecked("CheckBox2", false);
  RunMassProduction("AT89LS53", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

TEST_F(At89x8252Test, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TAt89x8252x>();
  auto &chip = InsertChip("AT89LS53");
  SelectLine(3, "ATMEL: AT89LS53");
  EXPECT_EQ(form->GetControl("CancelBtn").caption, "Exit");
  chip.SetContents(std::vector<uint8_t>(0x3000, 0x00));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Not blank!");
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  // A good auto pass ends "Achieved" (this form's text, without the "!").
  ExpectAutoProgrammes(RandomImage(0x3000, 7), "Achieved");
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

}  // namespace

// A chip whose flash holds zeros, erase and blank check unticked: the write
// cannot raise its bits and the verify fails, with no pin driven against
// the chip's outputs on the way.
TEST_F(At89x8252Test, ChipNotErasedFailsWithoutContention) {
  auto &chip = InsertChip("AT89LS8252");
  SelectLine(1, "ATMEL: AT89LS8252");
  chip.SetContents(std::vector<uint8_t>(0x2800, 0x00));
  ToBuffer(RandomImage(0x2800, 3));
  form->SetChecked("CheckBox1", false);
  form->SetChecked("CheckBox2", false);
  sim->SetLogging(true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  for (const auto &t : sim->HazardTexts()) ADD_FAILURE() << t;
  if (auto *c = dynamic_cast<sim::McuChip *>(sim->Chip()))
    for (const auto &t : c->Hazards()) ADD_FAILURE() << t;
}

// The signature probe puts 12 V on EA/VPP: with the VCC lead (then the
// ground lead) out of contact it fails at the contact check, before VPP
// reaches the chip.
TEST_F(At89x8252Test, IdChecksTheContactsBeforeVpp) {
  InsertChip("AT89LS8252");
  SelectLine(1, "ATMEL: AT89LS8252");
  ExpectFailsBeforeVppWithoutSupplyLeads("ID");
  EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
}
