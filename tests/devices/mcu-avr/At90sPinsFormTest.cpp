// The pin-level AVR forms end to end: TAT90sx on the "kiv4130" design
// (CmdDataOut2/CmdDataIn2, pin commands, SysWaitReady) and the model-310
// form on programmer model 310, against the AVR chip models.
#include <cstring>

#include "devices/mcu-avr/At90sPins.h"
#include "sim/chips/AvrParallel.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

using kiv::DataBuffer;

namespace {

struct PinCase {
  const char *chip;
  int variant;
  int flash, eeprom;
};

const PinCase kAt90sCases[] = {
    {"AT90S1200", 1, 0x400, 0x40},
    {"AT90S2313", 2, 0x800, 0x80},
    {"AT90S4414", 3, 0x1000, 0x100},
    {"AT90S8515", 4, 0x2000, 0x200},
};

class At90sPinsTest : public ParallelFormTest, public ::testing::WithParamInterface<PinCase> {
 protected:
  sim::AvrParallel &InsertChip() { return Insert(std::make_unique<sim::AvrParallel>(GetParam().chip)); }
  void ExpectChipClean(const sim::AvrParallel &chip) {
    EXPECT_EQ(chip.LostCommands(), 0);
    EXPECT_EQ(chip.ShortPulses(), 0);
    EXPECT_EQ(chip.InterruptedWrites(), 0);
    EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
  }
};

// Image -> auto -> flash, EEPROM, fuses and lock as asked, each signal on
// the row's pins; read back into a cleared buffer; a flipped byte fails
// verify; a programmed cell is not blank.
TEST_P(At90sPinsTest, AutoProgramsEverythingAndReadsItBack) {
  const PinCase &c = GetParam();
  kiv::TAT90sx form;
  auto &chip = InsertChip();
  chip.SetContents(RandomImage(size_t(c.flash), 3));  // the erase must clear it
  Select(form, c.variant);
  ASSERT_EQ(kiv::ErrorFlag, 0) << form.Message();
  EXPECT_EQ(shell.EndAddress(), uint32_t(c.flash + c.eeprom - 1));
  const auto image = RandomImage(size_t(c.flash + c.eeprom), 9);
  ToBuffer(image);
  form.SetChecked("CheckBox1", true);    // RCEN / FSTRT programmed
  form.SetItemIndex("RadioGroup1", 1);  // "禁止写": lock bit 1 only

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + c.flash));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + c.flash, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xFE);
  EXPECT_EQ(chip.LockBits() & 0x06, 0x04);
  ExpectChipClean(chip);

  std::memset(DataBuffer, 0, size_t(c.flash + c.eeprom));
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(form.Message(), "OK");
  ASSERT_TRUE(form.Click("RdData"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  sim->CheckSuppliesOff();  // the reads leave no 12 V behind
  form.SetChecked("CheckBox1", false);
  form.SetItemIndex("RadioGroup1", 3);
  ASSERT_TRUE(form.Click("ReadFuse"));
  EXPECT_EQ(form.Message(), "Config=7e");  // bits 7-6 = 01: item 1
  EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
  EXPECT_TRUE(form.Checked("CheckBox1"));
  EXPECT_FALSE(form.Checked("CheckBox2"));

  DataBuffer[c.flash / 2 + 5] ^= 0x40;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "校对出错！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Progress(), (c.flash / 2 + 5) / 32 * 32);

  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK!");
  std::vector<uint8_t> blank(size_t(c.flash), 0xFF);
  blank[size_t(c.flash) - 1] = 0x7F;
  chip.SetContents(blank);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "器件不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectChipClean(chip);
}

INSTANTIATE_TEST_SUITE_P(Rows, At90sPinsTest, ::testing::ValuesIn(kAt90sCases),
                         [](const auto &info) { return std::string(info.param.chip); });

}  // namespace

namespace {

// The model-310 form: no design, port 0 and input port 1 carry the data bus.
class At90s310Test : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    kiv::SetUsbPort(nullptr);
    sim = std::make_unique<sim::SimProgrammer>(310);
    sim->SetLogging(false);
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
    std::fill(kiv::ExpectedId, kiv::ExpectedId + 4, 0xFF);
  }
};

// Image -> auto (once, no wait for a next chip) -> the chip holds flash,
// EEPROM, fuses and lock; the read also brings the fuses and lock back
// into the controls; the hidden ID button reads the signature.
TEST_F(At90s310Test, AutoProgramsAndReadsBack) {
  kiv::TAt90s8515x_kiv310 form;
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("AT90S8515"));
  chip.SetContents(RandomImage(0x2000, 3));
  Select(form, 2);
  EXPECT_EQ(form.Message(), "OK ");
  EXPECT_EQ(messages.Messages().size(), 0u);  // no wiring text for an AT90S8515 line
  const auto image = RandomImage(0x2200, 9);
  ToBuffer(image);
  form.SetChecked("CheckBox2", true);    // SPIEN programmed
  form.SetItemIndex("RadioGroup1", 1);  // lock bit 1: mode 2 keeps the part readable
  ui.massProduction = true;

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_TRUE(ui.waits.empty());
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + 0x2000));
  EXPECT_EQ(chip.Eeprom(), std::vector<uint8_t>(image.begin() + 0x2000, image.end()));
  EXPECT_EQ(chip.Fuses(), 0xDF);
  EXPECT_EQ(chip.LockBits() & 0x06, 0x04);
  EXPECT_EQ(chip.LostCommands(), 0);
  EXPECT_EQ(chip.ShortPulses(), 0);

  form.SetChecked("CheckBox2", false);
  form.SetItemIndex("RadioGroup1", 3);
  std::memset(DataBuffer, 0, 0x2000);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(form.Message(), "已读进器件缓冲区");
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x2000, DataBuffer));
  EXPECT_TRUE(form.Checked("CheckBox2"));
  EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "ID: 1e,93,01");
  // The programmed chip is not blank: this form shows the bar at the end.
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "器件不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Progress(), form.Row().FlashLast);
}

// Socket pin 18, the chip's XTAL2 output, left driven low by the form
// before (the 24C EEPROMs' form on this model): the read lets go of it
// before the chip is powered.
TEST_F(At90s310Test, ReadLetsGoOfXtal2AFormBeforeDrove) {
  kiv::TAt90s8515x_kiv310 form;
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("AT90S8515"));
  const auto image = RandomImage(0x2000, 5);
  chip.SetContents(image);
  Select(form, 2);
  ep3.PinLow(18);
  kiv::FlushCommands();
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_EQ(form.Message(), "已读进器件缓冲区");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
}  // (no hazard: the fixture's end)

// A device line whose expected signature starts with 02 (an AT90S4434/8535
// wired as the text says) shows the wiring before the supplies are set.
TEST_F(At90s310Test, WiringTextForLinesStartingWith02) {
  kiv::TAt90s8515x_kiv310 form;
  kiv::ExpectedId[0] = 0x02;
  Select(form, 2);
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.LastMessage(), kiv::TAt90s8515x_kiv310::WiringText());
  EXPECT_EQ(messages.LastMessage().rfind("---------必需作如下连接才能烧录:---------\n\n", 0), 0u);
}

}  // namespace

namespace {

// Each lock item writes its byte (0x00, 0x04, 0x02, 0x06) and a read-back
// selects the item again from bits 7-6.
TEST_F(ParallelFormTest, At90sLockItemsRoundTrip) {
  kiv::TAT90sx form;
  auto &chip = Insert(std::make_unique<sim::AvrParallel>("AT90S2313"));
  Select(form, 2);
  const uint8_t lockBits[4] = {0x00, 0x04, 0x02, 0x06};
  for (int item = 0; item < 4; ++item) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(form.Click("Erase"));
    form.SetItemIndex("RadioGroup1", item);
    ASSERT_TRUE(form.Click("Secrity"));
    EXPECT_EQ(chip.LockBits() & 0x06, lockBits[item]);
    form.SetItemIndex("RadioGroup1", -1);
    ASSERT_TRUE(form.Click("ReadFuse"));
    EXPECT_EQ(form.ItemIndex("RadioGroup1"), item);
  }
  form.SetChecked("CheckBox1", true);
  form.SetChecked("CheckBox2", true);
  EXPECT_EQ(form.FuseByte(), 0x00);
  form.SetChecked("CheckBox1", false);
  form.SetChecked("CheckBox2", false);
  EXPECT_EQ(form.FuseByte(), 0x21);
}

}  // namespace

namespace {

// The English edition's texts of both pin-level forms.
TEST_F(ParallelFormTest, At90sPinFormsInEnglish) {
  kiv::SetEdition(kiv::Edition::English);
  {
    kiv::TAT90sx form;
    Insert(std::make_unique<sim::AvrParallel>("AT90S1200"));
    Select(form, 1);
    EXPECT_EQ(form.GetControl("Note").caption, "File buffer400h=EEPROM 0000h");
    EXPECT_EQ(form.Items("RadioGroup1"),
              (std::vector<std::string>{"No Read & Write", "No Write", "No Used ", "No Security"}));
    ASSERT_TRUE(form.Click("Blank"));
    EXPECT_EQ(form.Message(), "OK!");
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "终止");
  }
  kiv::TAt90s8515x_kiv310 form310;
  Select(form310, 2);
  EXPECT_EQ(form310.GetControl("Note").caption, "File2000h=EEPROM 0000h");
  EXPECT_EQ(form310.Items("RadioGroup1"), (std::vector<std::string>{"Security ", "No Write"}));
  kiv::SetEdition(kiv::Edition::Chinese);
}

}  // namespace

namespace {

// Mass production waits for each chip on the row's own pins (the 40-pin
// rows check the whole socket) and counts every good chip; an empty socket
// fails the contact check with nothing written.
TEST_F(ParallelFormTest, At90sMassProductionAndEmptySocket) {
  kiv::TAT90sx form;
  Insert(std::make_unique<sim::AvrParallel>("AT90S8515"));
  Select(form, 4);
  ToBuffer(RandomImage(0x2200, 4));
  ui.massProduction = true;
  ui.nextChip = [&] { return ui.waits.size() <= 2 ? 1 : 0; };
  form.Click("Button1");
  EXPECT_EQ(shell.goodChips, 2);
  ASSERT_EQ(ui.waits.size(), 3u);
  EXPECT_EQ(ui.waits[0], 0xFFFFFFFFFFull);

  ui.massProduction = false;
  sim->RemoveChip();
  ui.checkPinContact = true;
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

}  // namespace
