// TAtiny13x end to end: form -> link -> simulated programmer -> "Atiny12"
// design -> ATtiny13 chip model (page buffers, the entry window), and back.
// The image comes from avr-gcc (fixtures/make_fixtures.sh).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "devices/mcu-avr/Atiny13.h"
#include "shell/HexFile.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/mcu-avr/AvrTestChips.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace atiny13_form_test {

using kiv::DataBuffer;

class Atiny13FormTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = std::make_unique<kiv::TAtiny13x>();
  }
  sim::AvrParallel &InsertChip(const sim::AvrParallelType &type) {
    return Insert(std::make_unique<sim::AvrParallel>(type, sim::AvrPackage::HvspSeat));
  }
  static const sim::AvrParallelType &Tiny13() { return *sim::FindAvrParallelType("ATtiny13"); }
  std::unique_ptr<kiv::TAtiny13x> form;
};

// avr-gcc's ATtiny13 image (flash, 25 EEPROM bytes behind it) -> auto: the
// calibration byte at the last flash byte, flash and EEPROM through the
// page buffers, the high fuse byte as the boxes ask, the lock bits; read
// back into a cleared buffer.
TEST_F(Atiny13FormTest, AutoProgramsTheGccImage) {
  std::ifstream in(std::string(KIVDEX_AVR_FIXTURES) + "/blink-attiny13.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x440, hex).Ok());
  auto &chip = InsertChip(Tiny13());
  chip.SetContents(RandomImage(0x400, 3));  // the erase must clear it
  Select(*form, 1);
  EXPECT_EQ(sim->LoadedDesign(), "Atiny12");
  EXPECT_EQ(form->Text("Edit1"), "03ff");
  const char *const captions[8] = {"RSTDISBL", "BODLEVEL0", "BODLEVEL1", "DWEN", "SELFPRGEN", "-", "-", "-"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(form->GetControl(kiv::Format("CheckBox%d", k + 1)).caption, captions[k]);
  std::memset(DataBuffer, 0xFF, 0x440);
  kiv::CommitHex(hex, DataBuffer, 0x440);
  std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x440);
  ASSERT_EQ(image[0x400], 0x4B);
  image[0x3FF] = 0x5C;  // the part's 9.6 MHz calibration byte
  form->SetChecked("CheckBox4", true);  // DWEN
  form->SetChecked("Lb2", false);       // lock mode 2: the part stays readable

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x400));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x400, image.end()));
  EXPECT_EQ(chip.FuseByte(1), 0xF7);
  EXPECT_EQ(chip.FuseByte(0), 0x6A);
  EXPECT_EQ(chip.LockBits() & 0x03, 0x02);  // LB1
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.RefusedPulses(), 0);
  EXPECT_EQ(chip.InterruptedWrites(), 0);

  std::memset(DataBuffer, 0, 0x440);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ID: 1e,90,07");
  for (int k = 1; k <= 8; ++k) form->SetChecked(kiv::Format("CheckBox%d", k), false);
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=f7");
  EXPECT_TRUE(form->Checked("CheckBox4"));
  EXPECT_FALSE(form->Checked("CheckBox1"));
  EXPECT_TRUE(messages.Messages().empty());
}

// A part whose page write takes longer than the form's two write waits
// loses the next page's frames: verify fails, and the run stops there.
TEST_F(Atiny13FormTest, SlowerPartFailsVerify) {
  sim::AvrParallelType slow = Tiny13();
  slow.writeNs = 20'000'000;
  auto &chip = InsertChip(slow);
  Select(*form, 1);
  ToBuffer(RandomImage(0x440, 5));
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_GT(chip.LostCommands(), 0);
}

// A part under lock bit 1 takes the fuse write and changes nothing: the
// read-back after it fails the write, and an auto run without the erase
// ends there, counting no chip.
TEST_F(Atiny13FormTest, FuseWriteOnALockedPartFails) {
  auto &chip = InsertChip(Tiny13());
  Select(*form, 1);
  form->SetChecked("Lb2", false);
  ASSERT_TRUE(form->Click("Secrity"));
  ASSERT_EQ(chip.LockBits() & 0x03, 0x02);
  form->SetChecked("CheckBox4", true);  // DWEN
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(form->Message(), "Fuse校对出错! 写17 读1f");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.FuseByte(1), 0xFF);
  for (const char *step : {"CheckBoxCalibrate", "CheckBoxErase", "CheckBoxBlank", "CheckBoxWrite", "CheckBoxVer",
                           "CheckBoxrWrData"})
    form->SetChecked(step, false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "Fuse校对出错! 写17 读1f");
  EXPECT_EQ(shell.goodChips, 0);
}

// Mass production: the run repeats for the next chip and counts each.
TEST_F(Atiny13FormTest, MassProductionCountsTwo) {
  InsertChip(Tiny13());
  Select(*form, 1);
  ToBuffer(RandomImage(0x440, 6));
  ui.massProduction = true;
  int chips = 0;
  ui.nextChip = [&chips] { return ++chips <= 2 ? 1 : 0; };
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace atiny13_form_test
namespace atiny13_form_test {

using avr_test_chips::StuckDwen;

// A fuse cell that does not take: the write's read-back fails it, alone and
// in the auto, which counts nothing and locks nothing.
TEST_F(Atiny13FormTest, FuseCellThatDoesNotTakeFailsTheAuto) {
  auto &chip = Insert(std::make_unique<StuckDwen>(Tiny13(), sim::AvrPackage::HvspSeat));
  Select(*form, 1);
  std::memset(DataBuffer, 0xFF, 0x440);
  form->SetChecked("CheckBox4", true);  // DWEN
  for (const char *button : {"WtFuse", "Button1"}) {
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(form->Message(), "Fuse校对出错! 写17 读1f") << button;
    EXPECT_EQ(kiv::ErrorFlag, 1) << button;
  }
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.LockBits() & 0x03, 0x03);
}

}  // namespace atiny13_form_test
