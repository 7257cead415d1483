// TAt90s8515x end to end: form -> link -> simulated programmer ->
// "at90s8515dip40" design -> AT90S8515 chip model, and back.
#include <algorithm>
#include <cstring>

#include "devices/mcu-avr/At90s8515.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

class At90s8515Test : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = std::make_unique<kiv::TAt90s8515x>();
  }
  sim::AvrParallel &InsertChip(const char *type) { return Insert(std::make_unique<sim::AvrParallel>(type)); }
  void ExpectClean() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
    if (auto *c = dynamic_cast<sim::AvrParallel *>(sim->Chip())) {
      EXPECT_TRUE(c->Hazards().empty()) << c->Hazards().front();
    }
  }
  std::unique_ptr<kiv::TAt90s8515x> form;
};

// Image (flash and EEPROM behind it) -> auto -> the chip holds both, its
// fuses and lock as the controls ask; read back into a cleared buffer.
TEST_F(At90s8515Test, AutoProgramsFlashEepromFusesAndLock) {
  auto &chip = InsertChip("AT90S8515");
  chip.SetContents(RandomImage(0x2000, 3));  // the erase must clear it
  Select(*form, 2);
  EXPECT_EQ(shell.EndAddress(), 0x21FFu);
  EXPECT_EQ(form->EepromBase(), 0x2000);
  const auto image = RandomImage(0x2200, 9);
  ToBuffer(image);
  form->SetChecked("CheckBox1", true);  // FSTRT programmed
  form->SetItemIndex("RadioGroup1", 1);  // lock bit 1 only

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x2000));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x2000, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xFE);
  EXPECT_EQ(chip.LockBits() & 0x06, 0x04);
  EXPECT_EQ(chip.LostCommands(), 0);
  ExpectClean();

  std::memset(DataBuffer, 0, 0x2200);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=7e");
  EXPECT_EQ(form->ItemIndex("RadioGroup1"), 1);
  EXPECT_TRUE(form->Checked("CheckBox1"));
  EXPECT_FALSE(form->Checked("CheckBox2"));
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "ID: 1e,93,01");
  ExpectClean();
}

// A flipped byte fails verify; a programmed cell fails the blank check.
TEST_F(At90s8515Test, VerifyAndBlankFindTheDifference) {
  auto &chip = InsertChip("AT90S4414");
  Select(*form, 1);
  auto image = RandomImage(0x1000, 4);
  chip.SetContents(image);
  ToBuffer(image);
  std::memset(DataBuffer + 0x1000, 0xFF, 0x100);  // the erased EEPROM behind the flash
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确!");
  DataBuffer[0x845] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Progress(), 0x840);

  std::vector<uint8_t> blank(0x1000, 0xFF);
  blank[0x47] = 0x7F;
  chip.SetContents(blank);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  EXPECT_EQ(form->Progress(), 0x40);
  ExpectClean();
}

// The part's lock modes: in mode 2 (lock bit 1) its fuses are held in
// parallel mode, and the fuse write reads back and says so; reads still
// answer.  In mode 3 (both lock bits) verify fails and a read answers no
// flash.
TEST_F(At90s8515Test, LockModesHoldFusesAndHideTheFlash) {
  auto &chip = InsertChip("AT90S8515");
  Select(*form, 2);
  const auto image = RandomImage(0x2000, 6);
  chip.SetContents(image);
  ToBuffer(image);
  std::memset(DataBuffer + 0x2000, 0xFF, 0x200);  // the erased EEPROM behind the flash
  form->SetItemIndex("RadioGroup1", 1);
  ASSERT_TRUE(form->Click("Secrity"));
  ASSERT_EQ(chip.LockBits() & 0x06, 0x04);

  form->SetChecked("CheckBox1", true);  // FSTRT and SPIEN programmed: 00
  form->SetChecked("CheckBox2", true);
  ASSERT_TRUE(form->Click("WtFuse"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "Fuse校对出错! 写00 读01");
  EXPECT_EQ(chip.Fuses(), 0xDF);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确!");

  form->SetItemIndex("RadioGroup1", 0);
  ASSERT_TRUE(form->Click("Secrity"));
  ASSERT_EQ(chip.LockBits() & 0x06, 0x00);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "校对出错！");
  std::memset(DataBuffer, 0x5A, 0x2000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 0x2000, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(chip.Contents(), image);  // the cells themselves are kept
  ExpectClean();
}

TEST_F(At90s8515Test, VariantOffTheTableIsRefused) {
  InsertChip("AT90S8515");
  for (int v : {0, 3, 16}) {
    SCOPED_TRACE(v);
    Select(*form, v);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_EQ(sim->Chip()->Contents(), std::vector<uint8_t>(0x2000, 0xFF));
  }
  ExpectClean();
}

}  // namespace

namespace {

// "*P44" in the title: the 44-pin adapter's design and supply pins, on the
// 48-pin models only.
TEST_F(At90s8515Test, Plcc44TitleProgramsThroughTheAdapter) {
  UseModel(4590);
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("AT90S8515", sim::AvrPackage::Plcc44));
  kiv::DeviceVariant = 2;
  kiv::DeviceParams = "";
  kiv::DeviceTitle = "ATMEL:AT90S8515*P44";
  form->SetupDevice();
  ASSERT_EQ(kiv::ErrorFlag, 0) << form->Message();
  EXPECT_EQ(form->Row().VccPin, 42);
  const auto image = RandomImage(0x2200, 5);
  ToBuffer(image);
  ui.checkPinContact = true;
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x2000));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x2000, image.end()));
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "ID: 1e,93,01");
  ExpectClean();
}

TEST_F(At90s8515Test, Plcc44TitleIsRefusedOnA40PinModel) {
  kiv::DeviceVariant = 2;
  kiv::DeviceTitle = "ATMEL:AT90S8515*P44";
  form->SetupDevice();
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(sim->CommandCount(), 0u);
}

}  // namespace
