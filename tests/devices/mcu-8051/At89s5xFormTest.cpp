// TAt89s5x1 end to end: the AT89S51/S52 in parallel mode through the
// simulated programmer, against the datasheet's 0.2..1 us PROG pulses.
#include "devices/mcu-8051/At89s5x.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class At89s5xTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TAt89s5x1>();
  }
  kiv::TAt89s5x1 &Form() { return static_cast<kiv::TAt89s5x1 &>(*form); }
};

struct S5xCase {
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
};

class At89s5xRows : public At89s5xTest, public ::testing::WithParamInterface<S5xCase> {};

// Image -> auto (erase, blank, program, verify) -> the chip holds it, read
// back; a DIP40 row each and a PLCC44 title on the 48-pin programmer.
TEST_P(At89s5xRows, AutoProgramsTheImageAndReadsItBack) {
  const S5xCase c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  chip.SetContents(RandomImage(size, 21));
  chip.SetLockBits(1);  // the erase clears the lock bits too
  const auto image = RandomImage(size, unsigned(c.variant) + 30);
  ToBuffer(image);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.LockBits(), 0);
  EXPECT_EQ(chip.Refused(), 0);

  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), kiv::Format("探测厂家和型号的代码 = 1e,%02x,06", c.variant == 1 ? 0x51 : 0x52));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, At89s5xRows,
                         ::testing::Values(S5xCase{1, "AT89S51", "ATMEL: AT89S51", false},
                                           S5xCase{2, "AT89S52", "ATMEL: AT89S52", false},
                                           S5xCase{2, "AT89S52", "ATMEL: AT89S52 *P44", true}));

// Row 3, the AT89S53 (Atmel 0787E): it takes a PROG pulse of 1 to 110 us
// and up to 2.0 ms a byte, the form paces its bytes for the AT89S51/52's
// short pulses and 50 us cycle; most bytes are refused and the auto sequence
// cannot end well (the row ships no line).
TEST_F(At89s5xTest, Row3CannotProgramTheAt89s53) {
  auto &chip = InsertChip("AT89S53");
  SelectLine(3, "ATMEL: AT89S53");
  const auto image = RandomImage(0x3000, 33);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_NE(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(chip.Contents(), image);
  EXPECT_GT(chip.Refused(), chip.Writes());
}

TEST_F(At89s5xTest, VerifyAndBlankCheckFindTheFaultyAddress) {
  auto &chip = InsertChip("AT89S52");
  SelectLine(2, "ATMEL: AT89S52");
  const auto image = RandomImage(0x2000, 3);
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
  ExpectClean();
}

// Lock modes: 3 programs all three bits, 1 programs lock bit 1 and warns.
TEST_F(At89s5xTest, LockModesAndTheirTexts) {
  auto &chip = InsertChip("AT89S51");
  SelectLine(1, "ATMEL: AT89S51");
  form->SetItemIndex("RadioGroup1", 2);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "end");
  EXPECT_EQ(chip.LockBits(), 7);
  // A locked chip reads FF: the verify fails at address 0.
  ToBuffer(RandomImage(0x1000, 9));
  DataBuffer[0] = 0x00;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "0000:出错! (文件=00,器件=ff)");
  chip.SetLockBits(0);
  form->SetItemIndex("RadioGroup1", 0);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "警告：方式1，没有加密!");
  EXPECT_EQ(chip.LockBits(), 1);
  ExpectClean();
}

TEST_F(At89s5xTest, MassProductionCountsTwoChips) {
  InsertChip("AT89S51");
  SelectLine(1, "ATMEL: AT89S51");
  ToBuffer(RandomImage(0x1000, 8));
  RunMassProduction("AT89S51", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

// The English edition: its own designs (p51dip40), texts and erase.
TEST_F(At89s5xTest, EnglishEditionUsesItsDesignAndTexts) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TAt89s5x1>();
  auto &chip = InsertChip("AT89S52");
  SelectLine(2, "ATMEL: AT89S52");
  EXPECT_EQ(sim->LoadedDesign(), "p51dip40");
  EXPECT_EQ(form->GetControl("RadioGroup1").caption, "Secu Mode");
  chip.SetContents(RandomImage(0x2000, 6));
  const auto image = RandomImage(0x2000, 7);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved!");
  EXPECT_EQ(chip.Contents(), image);
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

// An over-current at the power-up fails the blank check and the verify in
// both editions: the English power-up checked no supply, and a shorted
// chip, cut off by the programmer, read FFh: "Blank OK".
TEST_F(At89s5xTest, OverCurrentAtPowerUpFailsBlankAndVerify) {
  for (const bool english : {false, true}) {
    kiv::SetEdition(english ? kiv::Edition::English : kiv::Edition::Chinese);
    SCOPED_TRACE(english ? "English" : "Chinese");
    form = std::make_unique<kiv::TAt89s5x1>();
    InsertChip("AT89S52");
    SelectLine(2, "ATMEL: AT89S52");
    ToBuffer(std::vector<uint8_t>(0x2000, 0xFF));
    for (const char *button : {"Blank", "Verify"}) {
      sim->InjectedFaults().overCurrent = true;
      messages.Queue(kiv::Answer::Ok);
      ASSERT_TRUE(form->Click(button));
      EXPECT_EQ(kiv::ErrorFlag, 1) << button;
      EXPECT_NE(form->Message(), "Blank OK") << button;
      EXPECT_NE(form->Message(), "OK") << button;
      sim->InjectedFaults().overCurrent = false;
    }
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    sim->RemoveChip();
  }
  kiv::SetEdition(kiv::Edition::Chinese);
}

// The program byte: data, P2.7 high, a 1 us PROG pulse inside one packet,
// the 50 us byte cycle plus the speed's waits, P2.7 low.
TEST_F(At89s5xTest, ProgramByteStream) {
  SelectLine(1, "ATMEL: AT89S51");
  for (int item : {0, 1}) {
    form->SetItemIndex("Speed", item);
    kiv::ResetCommandQueue();
    for (int k = 0; k < 56; ++k) kiv::PutCommand1(kiv::CmdNop);  // 4 bytes left after P2.7 high
    Form().ProgramByte(0x3C);
    std::vector<uint8_t> q(kiv::CommandBuffer + 56, kiv::CommandBuffer + kiv::CommandLength);
    std::vector<uint8_t> want = {0x21, 0x3C, 0x08, 28, 0x00, 0x00, 0x00, 0x00, 0x09, 30, 0x18, 0x08, 30};
    for (int i = 0; i < 5 + item + 1; ++i) want.push_back(0x19);
    for (uint8_t b : {0x09, 28}) want.push_back(b);
    EXPECT_EQ(q, want) << item;
  }
  kiv::ResetCommandQueue();
}

}  // namespace
