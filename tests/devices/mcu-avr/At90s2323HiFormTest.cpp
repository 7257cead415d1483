// TAt90s2323Hix end to end: form -> link -> simulated programmer ->
// "Atiny12" design -> AT90S2323/2343 chip model in high-voltage serial
// mode, and back.  The image comes from avr-gcc (fixtures/make_fixtures.sh).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "devices/mcu-avr/At90s2323Hi.h"
#include "platform/Edition.h"
#include "shell/HexFile.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace at90s2323hi_form_test {

using kiv::DataBuffer;

class At90s2323HiFormTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = std::make_unique<kiv::TAt90s2323Hix>();
  }
  void TearDown() override {
    ParallelFormTest::TearDown();
    kiv::SetEdition(kiv::Edition::Chinese);
  }
  sim::AvrParallel &InsertChip(const char *name) {
    return Insert(std::make_unique<sim::AvrParallel>(*sim::FindAvrParallelType(name), sim::AvrPackage::HvspSeat));
  }
  std::unique_ptr<kiv::TAt90s2323Hix> form;
};

// avr-gcc's AT90S2323 image -> auto: flash and EEPROM byte by byte, SPIEN
// and FSTRT programmed, both lock bits; read back into a cleared buffer,
// the signature, and the fuse bits read with the lock bits.
TEST_F(At90s2323HiFormTest, AutoProgramsTheGccImage) {
  std::ifstream in(std::string(KIVDEX_AVR_FIXTURES) + "/blink-at90s2323.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x880, hex).Ok());
  auto &chip = InsertChip("AT90S2323");
  chip.SetContents(RandomImage(0x800, 3));  // the erase must clear it
  Select(*form, 1);
  EXPECT_EQ(form->Caption(), "2323/2343 12v");
  EXPECT_EQ(sim->LoadedDesign(), "Atiny12");
  EXPECT_EQ(form->GetControl("Note").caption, "EEPROM地址：0800");
  EXPECT_EQ(form->GetControl("CheckBox1").caption, "SPIEN");
  EXPECT_EQ(form->GetControl("CheckBox2").caption, "FSTRT");
  for (const char *absent : {"CheckBox3", "Edit1", "RdCalibrate", "CheckBoxCalibrate"})
    EXPECT_FALSE(form->HasControl(absent)) << absent;
  EXPECT_FALSE(form->GetControl("ReadFuse").visible);
  std::memset(DataBuffer, 0xFF, 0x880);
  kiv::CommitHex(hex, DataBuffer, 0x880);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x880);
  form->SetChecked("CheckBox2", true);  // FSTRT

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x800));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x800, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xDE);
  EXPECT_EQ(chip.LockBits() & 0x06, 0x00);  // LB1 and LB2
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.InterruptedWrites(), 0);

  std::memset(DataBuffer, 0, 0x880);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ID: 1e,91,02");
  form->SetChecked("CheckBox1", false);
  form->SetChecked("CheckBox2", false);
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=1e");
  EXPECT_TRUE(form->Checked("CheckBox1"));
  EXPECT_TRUE(form->Checked("CheckBox2"));
  EXPECT_TRUE(messages.Messages().empty());
}

// The English edition on the AT90S2343: its own texts, a flipped byte
// caught by verify, a programmed cell by the blank check.
TEST_F(At90s2323HiFormTest, EnglishTextsAndMismatches) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TAt90s2323Hix>();
  EXPECT_EQ(form->GetControl("Note").caption, "Data (EEPROM) at：0000h");
  EXPECT_EQ(form->GetControl("GroupBox1").caption, "Fuse(Checked=0)");
  EXPECT_EQ(form->GetControl("GroupBox3").caption, "Lock(打Checked=0)");
  auto &chip = InsertChip("AT90S2343");
  Select(*form, 2);
  EXPECT_EQ(form->GetControl("CheckBox2").caption, "RCEN 内部RC");
  form->SetText("Speed", "Slow");  // the English form waits the same
  const auto image = RandomImage(0x880, 9);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x800, image.end()));
  EXPECT_EQ(chip.Fuses() & 0x21, 0x01);  // SPIEN programmed, RCEN not

  DataBuffer[0x345] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "Error");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Not blank!");
  EXPECT_TRUE(messages.Messages().empty());
}

// The fuse byte of the two boxes; row 0 and rows past the table load
// nothing and every operation fails.
TEST_F(At90s2323HiFormTest, FuseBytesAndRefusedRows) {
  const struct {
    bool spien, clock;
    uint8_t fuse;
  } cases[] = {{true, true, 0xDE}, {true, false, 0xDF}, {false, true, 0xFE}, {false, false, 0xFF}};
  for (const auto &c : cases) {
    form->SetChecked("CheckBox1", c.spien);
    form->SetChecked("CheckBox2", c.clock);
    EXPECT_EQ(form->FuseByte(), c.fuse);
  }
  for (int variant : {0, 3}) {
    Select(*form, variant);
    EXPECT_EQ(form->Message(), kiv::Format("型号错误: %d", variant));
    EXPECT_NE(sim->LoadedDesign(), "Atiny12");
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);
  }
  EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace at90s2323hi_form_test
