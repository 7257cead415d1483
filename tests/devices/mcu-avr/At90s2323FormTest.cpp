// TAt90s2323x end to end: form -> link -> simulated programmer ->
// "at90s2323" design (SPI engine) -> AT90S2323/2343 chip model, and back.
#include <algorithm>
#include <cstring>

#include "devices/mcu-avr/At90s2323.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

class At90s2323Test : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = std::make_unique<kiv::TAt90s2323x>();
  }
  sim::AvrParallel &InsertChip(const sim::AvrParallelType &type) {
    return Insert(std::make_unique<sim::AvrParallel>(type));
  }
  sim::AvrParallel &InsertChip(const char *name) { return InsertChip(*sim::FindAvrParallelType(name)); }
  std::unique_ptr<kiv::TAt90s2323x> form;
};

// Image (flash and EEPROM behind it) -> auto -> the chip holds both, the
// fuse bit and the lock bits the boxes ask for; read back into a cleared
// buffer.
TEST_F(At90s2323Test, AutoProgramsFlashEepromFuseAndLock) {
  auto &chip = InsertChip("AT90S2323");
  chip.SetContents(RandomImage(0x800, 3));  // the erase must clear it
  Select(*form, 1);
  EXPECT_EQ(form->Caption(), "AT90S2323");
  EXPECT_EQ(shell.EndAddress(), 0x87Fu);
  EXPECT_EQ(form->GetControl("Note").caption, "文件缓冲区800h=数据(EEPROM)0000h");
  EXPECT_EQ(form->GetControl("CheckBox2").caption, "FSTRT");
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "ID: 1e,91,02");
  const auto image = RandomImage(0x880, 9);
  ToBuffer(image);
  form->SetChecked("CheckBox2", true);  // FSTRT programmed

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x800));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x800, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xDE);
  EXPECT_EQ(chip.LockBits(), 0xF9);
  EXPECT_EQ(chip.LostSerialWrites(), 0);

  std::memset(DataBuffer, 0, 0x880);
  ASSERT_TRUE(form->Click("Read1"));
  ASSERT_TRUE(form->Click("RdData"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  form->SetChecked("CheckBox2", false);
  form->SetChecked("Lb1", false);
  ASSERT_TRUE(form->Click("ReadFuse"));
  EXPECT_EQ(form->Message(), "Fuse=1e");
  EXPECT_TRUE(form->Checked("CheckBox2"));
  EXPECT_TRUE(form->Checked("Lb1"));
  EXPECT_TRUE(form->Checked("CheckBox1"));
  EXPECT_TRUE(messages.Messages().empty());
}

// The fuse write checks the supply as the other writes do: an over-current
// ends it before the frame, with the over-current line and ErrorFlag.
TEST_F(At90s2323Test, FuseWriteStopsAtAnOverCurrent) {
  auto &chip = InsertChip("AT90S2323");
  Select(*form, 1);
  form->SetChecked("CheckBox2", true);
  sim->InjectedFaults().statusHook = [](sim::SimProgrammer &, uint8_t *status) { status[0] = status[1] = 0; };
  ASSERT_TRUE(form->Click("WtFuse"));
  sim->InjectedFaults().statusHook = nullptr;
  EXPECT_EQ(messages.LastMessage(), kiv::OverCurrentText());
  EXPECT_EQ(form->Message(), kiv::DeviceForm::OverCurrentLine());
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Fuses(), 0xDF);  // FSTRT still unprogrammed
}

// A flipped byte fails verify; a programmed cell fails the blank check.
TEST_F(At90s2323Test, VerifyAndBlankFindTheDifference) {
  auto &chip = InsertChip("AT90S2343");
  Select(*form, 2);
  EXPECT_EQ(form->GetControl("CheckBox2").caption, "RCEN");
  auto image = RandomImage(0x800, 4);
  chip.SetContents(image);
  ToBuffer(image);
  std::memset(DataBuffer + 0x800, 0xFF, 0x80);  // the erased EEPROM behind the flash
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确!");
  DataBuffer[0x345] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Progress(), 0x340);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK!");
  EXPECT_EQ(kiv::ErrorFlag, 0);
}

// Lock boxes -> lock byte, as the part keeps it.
TEST_F(At90s2323Test, LockBitsAsTicked) {
  const struct {
    bool lb1, lb2;
    uint8_t lock;
  } cases[] = {{true, true, 0xF9}, {true, false, 0xFD}, {false, true, 0xFB}, {false, false, 0xFF}};
  for (const auto &c : cases) {
    sim->RemoveChip();
    auto &chip = InsertChip("AT90S2323");
    Select(*form, 1);
    form->SetChecked("Lb1", c.lb1);
    form->SetChecked("Lb2", c.lb2);
    EXPECT_EQ(form->LockByte(), c.lock);
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(chip.LockBits(), c.lock) << int(c.lock);
  }
}

// No echo in 32 attempts (contact check off): the dialog, the text on the
// message line, ErrorFlag, the supply off; the reset test fails the same way.
TEST_F(At90s2323Test, EmptySocketGivesTheDialog) {
  Select(*form, 1);
  for (const char *op : {"Read1", "Button3"}) {
    messages.Clear();
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(messages.LastMessage(), "没有器件或者是坏的器件!") << op;
    EXPECT_EQ(form->Message(), "没有器件或者是坏的器件!") << op;
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
    EXPECT_FALSE(sim->Socket().vccPin) << op;
  }
  InsertChip("AT90S2323");
  ASSERT_TRUE(form->Click("Button3"));
  EXPECT_EQ(form->Message(), "Reset OK of 83");
  EXPECT_EQ(kiv::ErrorFlag, 0);
}

// With the contact check on, the chip's eight leads at the bottom of the
// socket are sensed: an empty socket fails every operation, the reset test
// included, before any supply or frame reaches it; the seated chip passes.
TEST_F(At90s2323Test, ContactCheckSensesTheSeat) {
  ui.checkPinContact = true;
  Select(*form, 1);
  sim->SetLogging(true);
  sim->ClearLogs();
  for (const char *op : {"Read1", "Button3", "Secrity", "WtFuse"}) {
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
  }
  EXPECT_EQ(sim->Socket().vccPin, 0);
  const auto cmds = sim->Commands();
  EXPECT_TRUE(std::none_of(cmds.begin(), cmds.end(), [](const auto &c) { return c.bytes[0] == kiv::CmdSerialOut; }));
  InsertChip("AT90S2323");
  ASSERT_TRUE(form->Click("Button3"));
  EXPECT_EQ(form->Message(), "Reset OK of 83");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Message(), "ID: 1e,91,02");
}

// Row 0 and variants past the table load nothing.
TEST_F(At90s2323Test, RowsOffTheTableAreRefused) {
  for (int variant : {0, 3, 15}) {
    Select(*form, variant);
    EXPECT_EQ(form->Message(), kiv::Format("型号错误: %d", variant));
    EXPECT_NE(sim->LoadedDesign(), "at90s2323");
    ASSERT_TRUE(form->Click("Read1"));
  }
  EXPECT_TRUE(messages.Messages().empty());
}

// A part that needs longer than the form waits loses every other byte.
TEST_F(At90s2323Test, SlowerPartFailsVerify) {
  sim::AvrParallelType slow = *sim::FindAvrParallelType("AT90S2323");
  slow.serialWriteNs = 7'000'000;
  auto &chip = InsertChip(slow);
  Select(*form, 1);
  ToBuffer(RandomImage(0x800, 5));
  std::memset(DataBuffer + 0x800, 0xFF, 0x80);  // the erased EEPROM behind the flash
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "校对出错！");
  EXPECT_GT(chip.LostSerialWrites(), 0);
  // The slow speed doubles the waits: 12 ms a byte is enough.
  form->SetText("Speed", "慢速写");
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确!");
}

}  // namespace
