// TPhi89c51rx2xx1 and TPhi89v51rx3 end to end: the P89C51RX2XX parts with
// their configuration at 0000H..6000H, and the P89V51 parts, through the
// simulated programmer.
#include <fstream>
#include <iterator>

#include "devices/mcu-8051/Phi89c51rx2xx.h"
#include "devices/mcu-8051/Phi89v51rx2.h"
#include "platform/Edition.h"
#include "shell/FormRegistry.h"
#include "shell/HexFile.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace kiv {
void RegisterMcu8051Forms();
}  // namespace kiv

namespace {

class Phi89c51rx2xxTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPhi89c51rx2xx1>();
  }
};

struct XxCase {
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
  uint8_t part;
};

class Phi89c51rx2xxRows : public Phi89c51rx2xxTest, public ::testing::WithParamInterface<XxCase> {};

// Image -> auto (erase, blank, program, configuration with the clock bit,
// verify) -> the chip holds image, status byte, boot vector and clock bit;
// configuration, signature and image read back; then the security bits.
TEST_P(Phi89c51rx2xxRows, AutoProgramsImageAndConfiguration) {
  const XxCase c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  chip.SetContents(RandomImage(size, 5));
  const auto image = RandomImage(size, unsigned(c.variant) + 90);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);
  form->SetChecked("CheckBox4", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Erases(), 1);
  EXPECT_EQ(chip.ClockByte(), 0x00);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Status=00,Vect=fc,Config=00,Lock=ff");
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), kiv::Format("探测厂家和型号的代码 = 15,c2,%02x", c.part));
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  form->SetChecked("CheckBox3", false);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.LockBits(), 3);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Status=00,Vect=fc,Config=00,Lock=fc");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, Phi89c51rx2xxRows,
                         ::testing::Values(XxCase{1, "P89C51RA2XX", "PHILIPS: P89C51RA2XX", false, 0x8F},
                                           XxCase{4, "P89C51RD2XX", "PHILIPS: P89C51RD2XX *P44", true, 0x8C}));

// A configuration or security word the chip does not hold as asked fails
// its write and the auto, nothing counted: the clock bit a chip before
// programmed (one-time) under an auto that asks 12-clock, a security bit
// already programmed that the boxes leave clear.
TEST_F(Phi89c51rx2xxTest, WordsNotHeldAsAskedFail) {
  struct Case {
    const char *what;
    sim::AreaKind area;
    uint32_t cell;
    const char *autoBox;  // the auto's step that writes the word
    const char *text;
  };
  for (const Case c : {Case{"clock bit", sim::AreaKind::Fuses, 0x00, "CheckCon", "写配置出错!"},
                       Case{"security bit 3", sim::AreaKind::Lock, 0xFB, "CheckSec", "加密失败!"}}) {
    SCOPED_TRACE(c.what);
    sim->RemoveChip();
    auto &chip = InsertChip("P89C51RA2XX");
    SelectLine(1, "PHILIPS: P89C51RA2XX");
    chip.Cells(c.area)[0] = c.cell;
    ToBuffer(RandomImage(0x2000, 4));
    form->SetChecked("CheckCon", std::string(c.autoBox) == "CheckCon");
    form->SetChecked("CheckSec", std::string(c.autoBox) == "CheckSec");
    form->SetChecked("CheckBox3", false);  // security bits 1 and 2 asked
    form->SetChecked("CheckBox4", false);  // 12-clock asked
    form->SetChecked("CheckEra", false);   // (the erase clears the security bits)
    form->SetChecked("CheckBla", false);   // (the blank check refuses a secured chip)
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), c.text);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);
    ExpectClean();
  }
}

// VCC comes from the line's "vcc=" (5 V without it).  A line above the
// parts' 5.5 V is refused by the line check, at set-up (in a box) and by
// every operation, with nothing powered: it drove 6.5 V onto the chip and
// the blank check still said "Blank OK".
TEST_F(Phi89c51rx2xxTest, VccFromTheDeviceLine) {
  kiv::RegisterMcu8051Forms();
  const kiv::FormLineCheck *check = kiv::FormRegistry::Instance().LineCheck("TPhi89c51rx2xx1");
  ASSERT_TRUE(check && check->check);
  for (const char *good : {"", "vcc=4500", "vcc=5500"}) EXPECT_EQ(check->check(2, good), "") << good;
  EXPECT_NE(check->check(2, "vcc=5600"), "");
  auto &chip = InsertChip("P89C51RB2XX");
  SelectLine(2, "PHILIPS: P89C51RB2XX", nullptr, "vcc=6500");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  const std::string why = form->Message();
  EXPECT_EQ(messages.Messages(), std::vector<std::string>{why});
  for (const char *op : {"Blank", "Read1", "Erase", "Button1"}) {
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_EQ(form->Message(), why) << op;
  }
  EXPECT_TRUE(chip.Hazards().empty());
  EXPECT_EQ(shell.goodChips, 0);
  SelectLine(2, "PHILIPS: P89C51RB2XX", nullptr, "vcc=4800");
  EXPECT_EQ(sim->Socket().vccMv, 4800);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  SelectLine(2, "PHILIPS: P89C51RB2XX");
  EXPECT_EQ(sim->Socket().vccMv, 5000);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  EXPECT_TRUE(chip.Hazards().empty());
  ExpectClean();
}

// The other parts' sequences are refused by this kind: the P89C51Rx2
// form's write programs nothing here.
TEST_F(Phi89c51rx2xxTest, TheP89C51Rx2SequencesWriteNothing) {
  form = std::make_unique<kiv::TPhi89c51rx2>();
  auto &chip = InsertChip("P89C51RA2XX");
  SelectLine(1, "PHILIPS: P89C51RA2XX");
  ToBuffer(RandomImage(0x2000, 1));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x2000, 0xFF));
  ExpectClean();
}

TEST_F(Phi89c51rx2xxTest, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TPhi89c51rx2xx1>();
  EXPECT_FALSE(form->HasControl("CancelBtn"));
  EXPECT_EQ(form->GetControl("Button2").caption, "Read con");
  auto &chip = InsertChip("P89C51RC2XX");
  SelectLine(3, "PHILIPS: P89C51RC2XX", nullptr, "vcc=6500");  // the English edition keeps 5 V
  const auto image = RandomImage(0x8000, 4);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved");
  EXPECT_EQ(chip.Contents(), image);
  chip.SetContents(std::vector<uint8_t>(0x8000, 0x00));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Error!");
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

class Phi89v51Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPhi89v51rx3>();
  }
};

// Auto on a blank chip programs and verifies without an oscillator; the
// configuration and security steps are off; read back.
TEST_F(Phi89v51Test, AutoProgramsABlankChip) {
  auto &chip = InsertChip("P89V51RD2");
  SelectLine(4, "PHILIPS: P89V51RD2");
  for (const char *name : {"Config", "Secrity", "Button2", "CheckCon", "CheckSec"})
    EXPECT_FALSE(form->GetControl(name).enabled) << name;
  EXPECT_TRUE(form->GetControl("Erase").enabled);
  const auto image = RandomImage(0x10000, 6);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(chip.Contents(), image);
  std::memset(DataBuffer, 0, 0x10000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

// The sequences reach no security bits and no signature: the blank check
// reads the code alone (a programmed chip is "不空!", not a secured one) and
// the ID button, which showed code bytes 0 to 2 as the maker's and part's
// codes, is off.
TEST_F(Phi89v51Test, BlankCheckReadsTheCodeAndNoIdIsShown) {
  auto &chip = InsertChip("P89V51RB2");
  SelectLine(2, "PHILIPS: P89V51RB2");
  EXPECT_FALSE(form->GetControl("ID").enabled);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  auto contents = std::vector<uint8_t>(0x4000, 0xFF);
  contents[0] = 0x02;
  contents[0x2000] = 0x00;
  chip.SetContents(contents);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "0000");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// The erase gives no pulse: "END" only when the chip then reads blank; a
// programmed chip fails at its first programmed byte and stops the auto
// sequence.
TEST_F(Phi89v51Test, EraseReportsEndOnlyAfterABlankReadBack) {
  auto &chip = InsertChip("P89V51RB2");
  SelectLine(2, "PHILIPS: P89V51RB2");
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "END");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  auto contents = std::vector<uint8_t>(0x4000, 0xFF);
  contents[0x3A17] = 0x00;
  chip.SetContents(contents);
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "3a17");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ToBuffer(RandomImage(0x4000, 2));
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

// The read-back powers the chip again: an over-current latched there (the
// supply status bad from the second query on) fails the erase, where the
// FFh of an unpowered chip read as erased and the erase said "END".
TEST_F(Phi89v51Test, OverCurrentAtTheEraseReadBackFails) {
  InsertChip("P89V51RB2");
  SelectLine(2, "PHILIPS: P89V51RB2");
  int queries = 0;
  sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *status) {
    if (++queries < 2) return;
    status[0] &= uint8_t(~1);
    status[1] &= uint8_t(~1);
  };
  ASSERT_TRUE(form->Click("Erase"));
  sim->InjectedFaults().statusHook = nullptr;
  EXPECT_GE(queries, 2);
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_NE(form->Message(), "END");
  ExpectClean();
}

// A real 64 KB image: sdcc's Intel HEX with its table at C000H..FFFFH
// (fixtures/make_fixtures.sh), loaded as the shell loads it, written and
// verified, read back.
TEST_F(Phi89v51Test, SdccImageOf64KBRoundTrips) {
  std::ifstream in(std::string(KIVDEX_8051_FIXTURES) + "/table64k.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x10000, hex).Ok());
  ASSERT_EQ(hex.highest, 0xFFFFu);
  auto &chip = InsertChip("P89V51RD2");
  SelectLine(4, "PHILIPS: P89V51RD2");
  std::memset(DataBuffer, 0xFF, 0x10000);
  kiv::CommitHex(hex, DataBuffer, 0x10000);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x10000);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Contents()[0], 0x02);        // LJMP to the start-up code
  EXPECT_EQ(chip.Contents()[0xC000], 0x05);   // the table's first byte
  std::memset(DataBuffer, 0, 0x10000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

TEST_F(Phi89v51Test, MassProductionCountsTwoChips) {
  InsertChip("P89V51RC2");
  SelectLine(3, "PHILIPS: P89V51RC2");
  ToBuffer(RandomImage(0x8000, 3));
  RunMassProduction("P89V51RC2", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

}  // namespace
