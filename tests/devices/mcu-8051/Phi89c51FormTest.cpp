// TPhi89c5x end to end: the Philips P89C51 flash parts in 12 V parallel
// mode through the simulated programmer.
#include <functional>

#include "devices/mcu-8051/Phi89c51.h"
#include "devices/mcu-8051/Phi89c51rx2.h"
#include "devices/mcu-8051/Phi89c51rx2xx.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class Phi89c51Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPhi89c5x>();
  }
};

struct PhiCase {
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
  bool config;  // the row writes status byte and boot vector
  uint8_t part;
};

class Phi89c51Rows : public Phi89c51Test, public ::testing::WithParamInterface<PhiCase> {};

// Image -> auto (erase, blank, program, configuration, verify; no security)
// -> the chip holds it, read back; the Uxx row writes no configuration.
TEST_P(Phi89c51Rows, AutoProgramsTheImageAndReadsItBack) {
  const PhiCase c = GetParam();
  if (c.plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->Checked("CheckCon"), c.config);
  EXPECT_EQ(form->GetControl("Config").enabled, c.config);
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  chip.SetContents(RandomImage(size, 5));
  const auto image = RandomImage(size, unsigned(c.variant) + 40);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Erases(), 3);
  EXPECT_EQ(chip.ConfigByte(0), c.config ? 0x00 : 0xFF);
  EXPECT_EQ(chip.ConfigByte(1), c.config ? 0xFC : 0xFF);
  EXPECT_EQ(chip.LockBits(), 0);
  EXPECT_EQ(chip.Refused(), 0);

  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), kiv::Format("厂家和型号的代码 = 15,c2,%02x", c.part));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, Phi89c51Rows,
                         ::testing::Values(PhiCase{4, "P89C58", "PHILIPS: P89C58UBPN", false, false, 0x8B},
                                           PhiCase{9, "P89C51RA2", "PHILIPS: P89C51RA2", false, true, 0x8F},
                                           PhiCase{11, "P89C51RC2", "PHILIPS: P89C51RC2", false, true, 0x8D},
                                           PhiCase{12, "P89C51RD2", "PHILIPS: P89C51RD2", false, true, 0x8C},
                                           PhiCase{12, "P89C51RD2", "PHILIPS: P89C51RD2 *P44", true, true, 0x8C}));

// The default auto sequence also programs the three security bits: the
// configuration reads back, and the locked chip's code reads FF.
TEST_F(Phi89c51Test, DefaultAutoLocksAndConfigurationReadsBack) {
  auto &chip = InsertChip("P89C51RD2");
  SelectLine(12, "PHILIPS: P89C51RD2");
  const auto image = RandomImage(0x10000, 3);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.LockBits(), 7);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Lock=f8,Stat=00,Vect=fc");
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message().substr(0, 5), "0000:");
  // Erase clears code and security bits; status byte and vector stay.
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.LockBits(), 0);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  // One security bit alone, by its box.
  form->SetChecked("CheckBox1", false);
  form->SetChecked("CheckBox3", false);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.LockBits(), 2);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Lock=fd,Stat=00,Vect=fc");
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

TEST_F(Phi89c51Test, VerifyAndBlankCheckFindTheFaultyAddress) {
  auto &chip = InsertChip("P89C51RB2");
  SelectLine(10, "PHILIPS: P89C51RB2");
  const auto image = RandomImage(0x4000, 8);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(chip.Contents(), image);
  auto flipped = image;
  flipped[0x2ABC] ^= 0x10;
  chip.SetContents(flipped);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("2abc:出错! (文件=%02x,器件=%02x)", image[0x2ABC], flipped[0x2ABC]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  auto blank = std::vector<uint8_t>(0x4000, 0xFF);
  blank[0x3F01] = 0x7F;
  chip.SetContents(blank);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "3f01");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// Status byte and boot vector from their boxes; a box that holds no hex
// byte is refused by name and nothing on the chip changes.
TEST_F(Phi89c51Test, ConfigurationBoxes) {
  auto &chip = InsertChip("P89C51RC2");
  SelectLine(11, "PHILIPS: P89C51RC2");
  form->SetText("Edit1", "5a");
  form->SetText("Edit2", " 1F ");
  ASSERT_TRUE(form->Click("Config"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.ConfigByte(0), 0x5A);
  EXPECT_EQ(chip.ConfigByte(1), 0x1F);
  // A second write clears both first.
  form->SetText("Edit1", "a5");
  ASSERT_TRUE(form->Click("Config"));
  EXPECT_EQ(chip.ConfigByte(0), 0xA5);
  for (const char *bad : {"zz", "", "100", "-1"}) {
    form->SetText("Edit1", "00");
    form->SetText("Edit2", bad);
    kiv::ErrorFlag = 0;
    ASSERT_TRUE(form->Click("Config"));
    EXPECT_EQ(form->Message(), "Boot Ver: 不是一个字节的十六进制数!") << bad;
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(chip.ConfigByte(0), 0xA5) << bad;
    EXPECT_EQ(chip.ConfigByte(1), 0x1F) << bad;
  }
  // The initialisation pulse.
  ASSERT_TRUE(form->Click("Init"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.Refused(), 0);
  ExpectClean();
}

TEST_F(Phi89c51Test, SignatureQuestionsAndNoStopsTheAutoSequence) {
  auto &chip = InsertChip("P89C51RD2");
  const uint8_t id[4] = {0x15, 0xC2, 0x8D, 0x00};  // the line says RC2
  SelectLine(12, "PHILIPS: P89C51RD2", id);
  ToBuffer(RandomImage(0x10000, 2));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(form->Message(), "R=(15,c2,8c)  S=(15,c2,8d)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Writes(), 0);
  // A locked chip reads FF: the protected question; No ends the auto pass
  // before configuration, verify and security.
  chip.SetLockBits(2);
  messages.Queue(kiv::Answer::No);
  form->SetChecked("CheckEra", false);
  form->SetChecked("CheckBla", false);
  ASSERT_TRUE(form->Click("Button1"));
  ASSERT_EQ(messages.Questions().size(), 2u);
  EXPECT_EQ(messages.Questions()[1], "已经加了密，或者是空插座，\n继续吗?");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(chip.ConfigByte(1), 0xFF);
  ExpectClean();
}

// A line the set-up refuses (a PLCC44 title on a programmer without the
// 48-pin socket, a variant past the table): a refusal in a box, ErrorFlag
// 1, nothing powered; every button and the auto refuse after it.
TEST_F(Phi89c51Test, RefusedSetupFailsInABoxAndRunsNothing) {
  auto &chip = InsertChip("P89C51RD2");
  for (const auto &[variant, title] : {std::pair{12, "PHILIPS: P89C51RD2 *P44"}, std::pair{13, "PHILIPS: P89C51RD2"}}) {
    SCOPED_TRACE(title);
    kiv::ErrorFlag = 0;
    messages.Clear();
    SelectLine(variant, title);
    const std::string why = form->Message();
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(messages.Messages(), std::vector<std::string>{why});
    for (const char *op : {"Read1", "Blank", "Erase", "Write", "Config", "Button1"}) {
      ASSERT_TRUE(form->Click(op));
      EXPECT_EQ(kiv::ErrorFlag, 1) << op;
      EXPECT_EQ(form->Message(), why) << op;
    }
  }
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

TEST_F(Phi89c51Test, MassProductionCountsTwoChips) {
  InsertChip("P89C51RA2");
  SelectLine(9, "PHILIPS: P89C51RA2");
  ToBuffer(RandomImage(0x2000, 4));
  RunMassProduction("P89C51RA2", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

// The model refuses what its table does not give: EA/VPP between the 4.5 V
// and the 12 V windows (8 V) writes nothing.
TEST_F(Phi89c51Test, ModelRefusesAWriteBetweenItsVppWindows) {
  auto &chip = InsertChip("P89C51RA2");
  SelectLine(9, "PHILIPS: P89C51RA2");
  form->SetVpp(8000);
  ToBuffer(RandomImage(0x2000, 6));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_GT(chip.Refused(), 0);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x2000, 0xFF));
  ExpectClean();
}

TEST_F(Phi89c51Test, EnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TPhi89c5x>();
  auto &chip = InsertChip("P89C51RD2");
  SelectLine(12, "PHILIPS: P89C51RD2");
  EXPECT_EQ(form->Text("Edit2"), "00");
  EXPECT_EQ(form->GetControl("Write").caption, "Program");
  const auto image = RandomImage(0x10000, 7);
  ToBuffer(image);
  form->SetChecked("CheckSec", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Achieved!");
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.ConfigByte(1), 0x00);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ID= 15,c2,8c");
  chip.SetContents(std::vector<uint8_t>(0x10000, 0x00));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank error!");
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

// A chip a programmer before had put into 6-clock mode, or whose boot
// vector bits it had programmed: the configuration step reads back and the
// auto fails (the chip erase keeps both); a fresh chip passes.
TEST_F(Phi89c51Test, ConfigurationProgrammedBeforeFailsTheAuto) {
  struct Case {
    sim::AreaKind kind;
    uint32_t word;
    uint32_t before;
    bool ok;
  };
  for (const Case c : {Case{sim::AreaKind::Fuses, 0, 0x00, false}, Case{sim::AreaKind::Config, 1, 0x00, true},
                       Case{sim::AreaKind::Fuses, 0, 0xFF, true}}) {
    SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << c.word << " " << c.before);
    sim->RemoveChip();
    auto &chip = InsertChip("P89C51RA2");
    SelectLine(9, "PHILIPS: P89C51RA2");
    chip.Cells(c.kind)[c.word] = c.before;
    ToBuffer(RandomImage(0x2000, 4));
    form->SetChecked("CheckSec", false);
    shell.goodChips = 0;
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, c.ok ? 0 : 1) << form->Message();
    EXPECT_EQ(shell.goodChips, c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ(form->Message(), "写配置出错!");
    }
    ExpectClean();
  }
}

// The security bits are read (the configuration read's byte 0): the blank
// check fails a chip with one programmed, and the security write fails a
// chip that holds another bit than the boxes ask (both ended "OK"), in the
// P89C51 and P89C51Rx2 forms.
TEST_F(Phi89c51Test, SecurityBitsReadInBlankCheckAndWrite) {
  struct Case {
    std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
    int variant;
    const char *chip;
  };
  const Case cases[] = {{[] { return std::make_unique<kiv::TPhi89c5x>(); }, 12, "P89C51RD2"},
                        {[] { return std::make_unique<kiv::TPhi89c51rx2>(); }, 1, "P89C51RA2"}};
  for (const Case &c : cases) {
    form = c.make();
    SCOPED_TRACE(c.chip);
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, "");
    chip.SetLockBits(1);  // security bit 1
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "加了密的器件!");
    form->SetChecked("CheckBox1", false);  // bit 2 alone asked
    form->SetChecked("CheckBox2", true);
    form->SetChecked("CheckBox3", false);
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "加密失败!");
    EXPECT_EQ(chip.LockBits(), 3);
    ExpectClean();
    sim->RemoveChip();
  }
}

// A chip whose security bit 2 hides the code (its bytes read FFH): the
// read says the chip is secured and fails, where it filled the buffer with
// FFH and said "OK" (the P89C51, P89C51Rx2 and P89C51RX2XX forms, after
// their default auto with the security boxes ticked); bit 1 alone hides
// nothing and the read goes on.
TEST_F(Phi89c51Test, ReadOfASecuredChipSaysSo) {
  struct Case {
    std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
    int variant;
    const char *chip;
  };
  const Case cases[] = {{[] { return std::make_unique<kiv::TPhi89c5x>(); }, 12, "P89C51RD2"},
                        {[] { return std::make_unique<kiv::TPhi89c51rx2>(); }, 1, "P89C51RA2"},
                        {[] { return std::make_unique<kiv::TPhi89c51rx2xx1>(); }, 4, "P89C51RD2XX"}};
  for (const Case &c : cases) {
    form = c.make();
    SCOPED_TRACE(c.chip);
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, "");
    const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
    const auto image = RandomImage(size, 3);
    chip.SetContents(image);
    chip.SetLockBits(1);
    std::memset(DataBuffer, 0, size);
    ASSERT_TRUE(form->Click("Read1"));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    chip.SetLockBits(7);
    std::memset(DataBuffer, 0, size);
    ASSERT_TRUE(form->Click("Read1"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "加了密的器件! 读不出程序");
    EXPECT_EQ(DataBuffer[0], 0);  // the buffer keeps what it held
    ExpectClean();
    sim->RemoveChip();
  }
}

}  // namespace
