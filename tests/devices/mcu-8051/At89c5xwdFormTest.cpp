// TAt89c5xwd end to end: the row built from "fla="/"otp=", lock bits read
// back, erase and lock confirmed by them, on the AT89C55WD model.
#include "devices/mcu-8051/At89c5xwd.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

const std::string kWdLine = "fla=20480";

class At89c5xwdTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TAt89c5xwd>();
  }
  kiv::TAt89c5xwd &Form() { return static_cast<kiv::TAt89c5xwd &>(*form); }
};

// Image -> auto (erase, blank, program, verify, lock) -> the chip holds it
// and is locked; bytes above 0x4000 need A14 on P3.4.
TEST_F(At89c5xwdTest, AutoProgramsLocksAndReadsLockBits) {
  auto &chip = InsertChip("AT89C55WD");
  SelectLine(7, "ATMEL: AT89C55WD", nullptr, kWdLine);
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(kiv::DeviceVariant, 0);
  EXPECT_EQ(form->Row().LastAddress, 0x4FFF);
  chip.SetContents(RandomImage(0x5000, 2));
  chip.SetLockBits(2);
  const auto image = RandomImage(0x5000, 3);
  ToBuffer(image);
  form->SetChecked("CheckBox5", true);
  form->SetItemIndex("RadioGroup1", 1);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.LockBits(), 3);
  chip.SetLockBits(0);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Refused(), 0);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Lock= 00");
  chip.SetLockBits(5);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "Lock= 14");
  // A locked chip fails the blank check at once.
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "加了密的器件!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  chip.SetLockBits(0);
  std::memset(DataBuffer, 0, 0x5000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "厂家和型号的代码 = 1e,55,ff");
  ExpectClean();
}

// A lock with no mode programs nothing and says so; an OTP row has no erase.
TEST_F(At89c5xwdTest, LockFailureAndOtpRow) {
  auto &chip = InsertChip("AT89C55WD");
  SelectLine(0, "ATMEL: AT89C55WD", nullptr, kWdLine);
  form->SetItemIndex("RadioGroup1", -1);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "加密失败!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.LockBits(), 0);
  SelectLine(0, "ATMEL: AT87F55WD", nullptr, kWdLine + " otp=1");
  EXPECT_FALSE(form->GetControl("Erase").enabled);
  EXPECT_FALSE(form->GetControl("CheckBox1").enabled);
  // The erase box stays ticked: the auto passes the step over, neither done
  // nor failed, and programs a blank part.
  EXPECT_TRUE(form->Checked("CheckBox1"));
  sim->RemoveChip();
  auto &otp = InsertChip("AT89C55WD");
  const auto image = RandomImage(0x5000, 8);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  const auto contents = otp.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), contents.begin()));
  ExpectClean();
}

// A contact failure before the erase: no "OK", the error stays.
TEST_F(At89c5xwdTest, EraseWithoutContactDoesNotSayOk) {
  InsertChip("AT89C55WD");
  SelectLine(0, "ATMEL: AT89C55WD", nullptr, kWdLine);
  ui.checkPinContact = true;
  sim->SetBadContact(sim::Bit(5));
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_NE(form->Message(), "OK");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  sim->SetBadContact(0);
  ExpectClean();
}

// The English edition: no "Read lock" button, and a good auto pass ends
// "Achieved" (this form's text, without the frame's "!").
TEST_F(At89c5xwdTest, EnglishEditionTexts) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TAt89c5xwd>();
  InsertChip("AT89C55WD");
  SelectLine(0, "ATMEL: AT89C55WD", nullptr, kWdLine);
  EXPECT_FALSE(form->HasControl("Button2"));
  ExpectAutoProgrammes(RandomImage(0x5000, 6), "Achieved");
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

// "fla=" absent, 0, negative or past the parts' 20 KB: refused by the line check and
// by the set-up, which then runs nothing.
TEST_F(At89c5xwdTest, BadFlaIsRefused) {
  for (const char *params : {"", "fla=0", "fla=-5", "fla=20481", "fla=32769", "fla=65536", "fla=65537"}) {
    EXPECT_NE(kiv::TAt89c5xwd::LineFault(params), "") << params;
    SelectLine(0, "ATMEL: AT89C55WD", nullptr, params);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_NE(form->Message().find("fla="), std::string::npos) << params;
    form->Click("Read1");
    EXPECT_EQ(kiv::ErrorFlag, 1);
  }
  EXPECT_EQ(kiv::TAt89c5xwd::LineFault("fla=20480"), "");
  ExpectClean();
}

}  // namespace
