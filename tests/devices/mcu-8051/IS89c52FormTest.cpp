// TIS89c52ax end to end: the IS89C51/52 driven through latched command
// bytes, through the simulated programmer.
#include <algorithm>

#include "devices/mcu-8051/IS89c52a.h"
#include "link/Commands.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

class IS89c52Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TIS89c52ax>();
  }
  std::vector<uint8_t> LoggedBytes() const {
    std::vector<uint8_t> out;
    for (const auto &c : sim->Commands())
      if (!(c.bytes.size() == 1 && c.bytes[0] == kiv::CmdNop)) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
  }
};

struct IsCase {
  int variant;
  const char *chip;
  const char *label;
  int vcc;
};

class IS89Rows : public IS89c52Test, public ::testing::WithParamInterface<IsCase> {};

// Image -> auto (erase, blank, program, verify, lock) -> the chip holds the
// image, the row's VCC and label; a locked chip no longer verifies.
TEST_P(IS89Rows, AutoErasesProgramsAndLocks) {
  const IsCase c = GetParam();
  auto &chip = InsertChip(c.chip);
  SelectLine(c.variant, std::string("ISSI: ") + c.chip);
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->Text("Edit7"), c.label);
  EXPECT_EQ(sim->Socket().vccMv, c.vcc);
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  const auto old = RandomImage(size, 1);
  ToBuffer(old);
  ASSERT_TRUE(form->Click("Write"));  // a chip with old contents
  const auto image = RandomImage(size, unsigned(c.variant) + 30);
  ToBuffer(image);
  form->SetChecked("LB2", true);
  form->SetChecked("CheckBox5", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Erases(), 11);
  EXPECT_EQ(chip.LockBits(), 2);
  EXPECT_EQ(chip.Refused(), 0);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);  // lock bit 2: the code reads FFH
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, IS89Rows,
                         ::testing::Values(IsCase{1, "IS89C51", "IS89C51A", 5000},
                                           IsCase{2, "IS89C52", "IS89C52A", 5000},
                                           IsCase{4, "IS89LV52", "IS89LV52A 3.3v", 3300}),
                         [](const auto &info) { return std::string(info.param.chip); });

// Read and verify catch a flipped byte; the blank check names the first
// programmed byte; the signature button shows the three bytes.
TEST_F(IS89c52Test, ReadVerifyBlankAndSignature) {
  auto &chip = InsertChip("IS89C52");
  SelectLine(2, "ISSI: IS89C52");
  ASSERT_TRUE(form->Click("Signate"));
  EXPECT_EQ(form->Message(), "厂家和型号的代码 = d5,52,ff");
  auto image = RandomImage(0x2000, 5);
  image[0] = image[1] = 0xFF;
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Contents(), image);
  std::fill(DataBuffer, DataBuffer + 0x2000, 0);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  DataBuffer[0x1ABC] ^= 0x01;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("1abc:出错! (文件=%02x,器件=%02x)", DataBuffer[0x1ABC], image[0x1ABC]));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "0002");
  // The erase counts its eleven passes on the bar, then reads the whole
  // chip back as the blank check does.
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "擦除结束");
  EXPECT_EQ(form->Progress(), 0x1FFF);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x2000, 0xFF));
  ExpectClean();
}

// The byte write: the command 40H latched by a P2.6 pulse, the byte, and a
// PROG pulse of three short waits, five with the slow item.
TEST_F(IS89c52Test, ProgramByteLatch) {
  InsertChip("IS89C52");
  SelectLine(2, "ISSI: IS89C52");
  auto &is = static_cast<kiv::TIS89c52ax &>(*form);
  for (int slow = 0; slow < 2; ++slow) {
    form->SetText("Speed", slow ? "慢速写 " : "快速写");
    kiv::FlushCommands();
    sim->SetLogging(true);
    sim->ClearLogs();
    is.ProgramByte(0x3C);
    kiv::FlushCommands();
    std::vector<uint8_t> want = {kiv::CmdDataOut, 0x40, kiv::CmdPinLow, 27, kiv::CmdPinHigh, 27,
                                 kiv::CmdDataOut, 0x3C, kiv::CmdPinLow, 30};
    for (int i = 0; i < (slow ? 5 : 3); ++i) want.push_back(kiv::CmdWaitShort);
    want.insert(want.end(), {kiv::CmdPinHigh, 30});
    EXPECT_EQ(LoggedBytes(), want);
  }
  kiv::Ep3->ReleaseLeads();  // driven by hand: let go as an operation's end would
  ExpectClean();
}

// The Chinese edition's auto sequence runs once, not chip after chip.
TEST_F(IS89c52Test, AutoRunsOnceInMassProduction) {
  InsertChip("IS89C51");
  SelectLine(1, "ISSI: IS89C51");
  form->SetChecked("CheckBox1", false);
  ToBuffer(RandomImage(0x1000, 8));
  RunMassProduction("IS89C51", 2);
  EXPECT_EQ(shell.goodChips, 1);
  ExpectClean();
}

}  // namespace
