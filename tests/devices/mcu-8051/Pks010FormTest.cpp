// TPks010a end to end: the PKS-01 in its 3.3 V mode through the simulated
// programmer; the P89C54/P89C58 rows refused.
#include <algorithm>

#include "devices/mcu-8051/Pks010.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace pks010_form_test {

using kiv::DataBuffer;

class Pks010Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPks010a>();
  }
};

// Image -> auto (blank, write, verify, lock) -> the chip holds the image
// below the lock cell at 1FFFH, which the write leaves alone even when the
// image has 00H there; then the lock hides the code.
TEST_F(Pks010Test, AutoWritesBelowTheLockCellAndLocks) {
  auto &chip = InsertChip("PKS-01");
  const uint8_t stale[4] = {0x1E, 0x51, 0x06, 0x00};
  std::copy(stale, stale + 3, kiv::ReadId);
  const uint8_t expected[4] = {0x15, 0x8B, 0x01, 0x00};
  SelectLine(1, "OTHER: PKS-01", expected);  // expected bytes: nothing compared, no question
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->Caption(), "OTHER: PKS-01");
  EXPECT_EQ(sim->Socket().vccMv, 3300);
  auto image = RandomImage(0x2000, 41);
  image[0x1FFF] = 0x00;
  ToBuffer(image);
  form->SetChecked("CheckSec", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_TRUE(messages.Questions().empty());
  EXPECT_EQ(chip.LockBits(), 3);
  EXPECT_EQ(chip.Refused(), 0);
  auto want = image;
  want[0x1FFF] = 0xFF;
  EXPECT_EQ(chip.Contents(), want);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);  // a locked chip reads FFH
  ExpectClean();
}

// Read returns the chip, verify and blank check name the first bad byte,
// and the write stays inside EndAddress.
TEST_F(Pks010Test, ReadVerifyBlankAndEndAddress) {
  auto &chip = InsertChip("PKS-01");
  SelectLine(1, "OTHER: PKS-01");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  auto image = RandomImage(0x2000, 42);
  image[0] = 0xFF;
  ToBuffer(image);
  shell.SetEndAddress(0x1233);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  ExpectOnlyRangeWritten(chip.Contents(), image, 0, 0x1234, 0xFF);
  shell.SetEndAddress(0x1FFF);
  std::fill(DataBuffer, DataBuffer + 0x2000, 0);
  ASSERT_TRUE(form->Click("Read1"));
  const auto held = chip.Contents();
  EXPECT_TRUE(std::equal(held.begin(), held.end(), DataBuffer));
  DataBuffer[0x0ABC] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("0abc:出错! (文件=%02x,器件=%02x)", DataBuffer[0x0ABC], held[0x0ABC]));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "0001");
  ExpectClean();
}

// The P89C54 and P89C58 rows: their datasheets give a 5 V part with other
// mode pins, so the form refuses them at set-up (a failure, in a box) and
// powers nothing; every button and the auto fail on them, an auto with no
// step ticked included.
TEST_F(Pks010Test, P89RowsAreRefused) {
  for (int variant : {2, 3}) {
    auto &chip = InsertChip("P89C58");
    kiv::ErrorFlag = 0;
    messages.Clear();
    SelectLine(variant, "PHILIPS: P89C58");
    const std::string why = form->Message();
    EXPECT_NE(why.find(variant == 2 ? "P89C54" : "P89C58"), std::string::npos) << why;
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(messages.Messages(), std::vector<std::string>{why});
    EXPECT_EQ(sim->Socket().vccPin, 0);
    for (const char *box : {"CheckBla", "CheckWri", "CheckVer", "CheckSec"}) form->SetChecked(box, false);
    form->Click("Button1");
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);
    form->SetChecked("CheckBla", true);
    for (const char *button : {"Read1", "Write", "Blank", "Verify", "Secrity", "Button1"}) {
      form->Click(button);
      EXPECT_EQ(kiv::ErrorFlag, 1) << button;
      EXPECT_EQ(form->Message(), why) << button;
    }
    EXPECT_EQ(chip.Writes() + chip.Refused(), 0);
    ExpectClean();
    sim->RemoveChip();
  }
}

// In the DIP40 socket the contact check leaves pins 10, 11 and 26 to 29
// out: a bad contact there still writes, one on pin 5 stops the write.
TEST_F(Pks010Test, ContactMaskSkipsUnusedPins) {
  auto &chip = InsertChip("PKS-01");
  SelectLine(1, "OTHER: PKS-01");
  ToBuffer(RandomImage(0x2000, 43));
  shell.SetEndAddress(0xFF);
  ui.checkPinContact = true;
  sim->SetBadContact(sim::Bit(10) | sim::Bit(11) | sim::Bit(26) | sim::Bit(29));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.Writes(), 0x100 - std::count(DataBuffer, DataBuffer + 0x100, 0xFF));
  sim->SetBadContact(sim::Bit(5));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  sim->SetBadContact(0);
  ExpectClean();
}

// A "*P44" title on a 48-pin programmer: the PLCC44 design and socket
// globals, the chip on the 44-pin adapter, written and verified.
TEST_F(Pks010Test, Plcc44TitleWritesThroughTheAdapter) {
  Use48PinProgrammer();
  auto &chip = InsertChip("PKS-01", sim::Parallel8051::Package::Plcc44);
  SelectLine(1, "OTHER: PKS-01 *P44");
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(kiv::SocketVccPin, 42);
  auto image = RandomImage(0x2000, 45);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  image[0x1FFF] = 0xFF;
  EXPECT_EQ(chip.Contents(), image);
  ExpectClean();
}

// Mass production: two fresh chips programmed and verified in turn.
TEST_F(Pks010Test, MassProductionOfTwoChips) {
  InsertChip("PKS-01");
  SelectLine(1, "OTHER: PKS-01");
  auto image = RandomImage(0x2000, 44);
  ToBuffer(image);
  RunMassProduction("PKS-01", 2);
  EXPECT_EQ(shell.goodChips, 2);
  auto &chip = static_cast<sim::Parallel8051 &>(*sim->Chip());
  image[0x1FFF] = 0xFF;
  EXPECT_EQ(chip.Contents(), image);
  ExpectClean();
}

}  // namespace pks010_form_test
