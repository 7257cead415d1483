// The STC forms end to end: TStc516x2ad (multiplexed bus, option bytes with
// the ISP-space list, maker ID) and TStc89x (AP and ISP areas with the gap
// skipped, option bytes from eight boxes) on their chip models.
#include <functional>

#include "devices/mcu-8051/Stc89.h"
#include "sim/chips/Eeprom28.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace stc_form_test {

using Factory = std::function<std::unique_ptr<kiv::Mcu8051Form>()>;

template <class F>
Factory Make() {
  return [] { return std::make_unique<F>(); };
}

struct RowCase {
  const char *name;
  Factory make;
  int variant;
  const char *chip;
  const char *title;
  uint32_t gapFrom = 0, gapTo = 0;  // the chip's AP/ISP gap (none: 0, 0)
};

void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

class StcRows : public Mcu8051FormTest, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (erase, blank check, program, verify, options) -> the chip
// holds the image; a read brings it back.  The gap between the AP and ISP
// areas is neither written (the chip refuses nothing) nor read (the buffer
// keeps its bytes there).
TEST_P(StcRows, AutoProgramsTheImageAndReadsItBack) {
  const RowCase c = GetParam();
  form = c.make();
  auto &chip = InsertChip(c.chip);
  chip.SetContents(RandomImage(chip.Type().codeSize, 5));  // a used chip
  SelectLine(c.variant, c.title);
  // The C5xRC form shows no connection text.
  ASSERT_EQ(form->Message(), form->FormClass() == "TStc89x" ? "" : "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  auto image = RandomImage(size, unsigned(c.variant) + 70);
  for (uint32_t a = c.gapFrom; a < c.gapTo; ++a) image[a] = 0x5A;
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Refused(), 0);
  const auto contents = chip.Contents();
  for (uint32_t a = 0; a < size; ++a) {
    const bool gap = a >= c.gapFrom && a < c.gapTo;
    ASSERT_EQ(contents[a], gap ? 0xFF : image[a]) << std::hex << a;
  }
  std::fill(kiv::DataBuffer, kiv::DataBuffer + size, 0x00);
  for (uint32_t a = c.gapFrom; a < c.gapTo; ++a) kiv::DataBuffer[a] = 0x5A;
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), kiv::DataBuffer));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StcRows,
    ::testing::Values(RowCase{"Le51On52", Make<kiv::TStc516x2ad>(), 1, "STC89LE52AD", "STC: STC89LE51AD"},
                      RowCase{"Le52", Make<kiv::TStc516x2ad>(), 2, "STC89LE52AD", "STC: STC89LE52AD"},
                      RowCase{"Le516", Make<kiv::TStc516x2ad>(), 6, "STC89LE516", "STC: STC89LE516X2"},
                      RowCase{"C51rc", Make<kiv::TStc89x>(), 1, "STC89C51RC", "STC: STC89C51RC", 0x1000, 0x2C00},
                      RowCase{"C52rc", Make<kiv::TStc89x>(), 2, "STC89C52RC", "STC: STC89C52RC", 0x2000, 0x2C00},
                      RowCase{"C53rcNoGap", Make<kiv::TStc89x>(), 3, "STC89C53RC", "STC: STC89C53RC"},
                      RowCase{"C58rc", Make<kiv::TStc89x>(), 5, "STC89C58RC+", "STC: STC89C58RC+", 0x8000, 0xEC00},
                      RowCase{"C516rc", Make<kiv::TStc89x>(), 6, "STC89C516RC+", "STC: STC89C516RC+"}),
    [](const ::testing::TestParamInfo<RowCase> &i) { return std::string(i.param.name); });

class StcTest : public Mcu8051FormTest {};

// The option bytes each form writes from its boxes and list, as the chip
// stores them (inverted), each on a freshly erased chip.
TEST_F(StcTest, OptionBytesFollowTheBoxes) {
  struct Case {
    const char *what;
    Factory make;
    int variant;
    const char *chip;
    std::function<void(kiv::Mcu8051Form &)> set;
    uint8_t byte0, byte1;
  };
  const auto none516 = [](kiv::Mcu8051Form &f) {
    for (int k = 6; k <= 10; ++k) f.SetChecked("CheckBox" + std::to_string(k), false);
  };
  const Case cases[] = {
      {"516 defaults", Make<kiv::TStc516x2ad>(), 6, "STC89LE516", [](kiv::Mcu8051Form &) {}, 0xFC, 0xFF},
      {"516 nothing ticked", Make<kiv::TStc516x2ad>(), 6, "STC89LE516", none516, 0xFF, 0xFF},
      {"516 lock and 1K", Make<kiv::TStc516x2ad>(), 6, "STC89LE516",
       [&](kiv::Mcu8051Form &f) {
         none516(f);
         f.SetChecked("CheckBox6", true);
         f.SetItemIndex("ComboBox1", 1);
       },
       0xEE, 0xFF},
      {"516 blank item is none", Make<kiv::TStc516x2ad>(), 6, "STC89LE516",
       [&](kiv::Mcu8051Form &f) {
         none516(f);
         f.SetItemIndex("ComboBox1", 16);
       },
       0xFF, 0xFF},
      {"516 six clocks", Make<kiv::TStc516x2ad>(), 6, "STC89LE516",
       [&](kiv::Mcu8051Form &f) {
         none516(f);
         f.SetChecked("CheckBox10", true);
       },
       0xFF, 0xFB},
      {"89 defaults, 0K", Make<kiv::TStc89x>(), 2, "STC89C52RC", [](kiv::Mcu8051Form &) {}, 0xF8, 0xBF},
      {"89 defaults, 4K", Make<kiv::TStc89x>(), 2, "STC89C52RC",
       [](kiv::Mcu8051Form &f) { f.SetText("ComboBox1", "4K"); }, 0xC8, 0xBF},
      {"89 small k counts as 0K", Make<kiv::TStc89x>(), 2, "STC89C52RC",
       [](kiv::Mcu8051Form &f) { f.SetText("ComboBox1", "4k"); }, 0xF8, 0xBF},
      {"89 the other boxes", Make<kiv::TStc89x>(), 2, "STC89C52RC",
       [](kiv::Mcu8051Form &f) {
         for (int k = 1; k <= 8; ++k) f.SetChecked(kiv::Format("CheckBox0%d", k), k == 4 || k == 5 || k == 6 || k == 8);
         f.SetText("ComboBox1", "2K");
       },
       0xDF, 0x6C},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    form = c.make();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    c.set(*form);
    ASSERT_TRUE(form->Click("Erase"));
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(form->Message(), "OK");
    EXPECT_EQ(chip.OptionByte(0), c.byte0);
    EXPECT_EQ(chip.OptionByte(1), c.byte1);
    ExpectClean();
    sim->RemoveChip();
  }
}

// "Read Opt" of the STC89LE516 shows the chip's option bytes in the boxes
// and the list: the ISP-space item written comes back, and a raw 0FH shows
// the last space, 8 KB from E000h, with every box clear.
TEST_F(StcTest, Le516ReadsItsOptionsBack) {
  form = std::make_unique<kiv::TStc516x2ad>();
  auto &chip = InsertChip("STC89LE516");
  SelectLine(6, "STC: STC89LE516X2");
  form->SetItemIndex("ComboBox1", 5);
  form->SetChecked("CheckBox9", true);
  form->SetChecked("CheckBox10", true);
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Secrity"));
  form->SetItemIndex("ComboBox1", 0);
  for (int k = 6; k <= 10; ++k) form->SetChecked("CheckBox" + std::to_string(k), false);
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Text("ComboBox1"), "0F400h to 0FFFFh(3.0KB)");
  EXPECT_TRUE(form->Checked("CheckBox6") && form->Checked("CheckBox7") && form->Checked("CheckBox9"));
  EXPECT_FALSE(form->Checked("CheckBox8"));
  EXPECT_TRUE(form->Checked("CheckBox10"));

  chip.Cells(sim::AreaKind::Fuses)[0] = 0x0F;
  chip.Cells(sim::AreaKind::Fuses)[1] = 0xFF;
  ASSERT_TRUE(form->Click("Button2"));
  EXPECT_EQ(form->Text("ComboBox1"), "0E000h to 0FFFFh(8.0KB)");
  for (int k = 6; k <= 10; ++k) EXPECT_FALSE(form->Checked("CheckBox" + std::to_string(k))) << k;
  ExpectClean();
}

// A byte changed on the chip after the write is found by verify in each
// read style (64-byte latched reads, 256-byte auto-reads in the ISP area).
TEST_F(StcTest, VerifyFindsAFlippedByte) {
  struct Case {
    Factory make;
    int variant;
    const char *chip;
    uint32_t at;
    std::string message;  // with %02x for the buffer and chip bytes, or fixed
  };
  const Case cases[] = {{Make<kiv::TStc516x2ad>(), 2, "STC89LE52AD", 0x1A3F, "校对出错！"},
                        {Make<kiv::TStc89x>(), 2, "STC89C52RC", 0x3456, "3456:出错! (文件=%02x,器件=%02x)"}};
  for (const Case &c : cases) {
    form = c.make();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, c.chip);
    const auto image = RandomImage(size_t(form->Row().LastAddress) + 1, 11);
    ToBuffer(image);
    form->SetChecked("CheckBox5", false);
    ASSERT_TRUE(form->Click("Button1"));
    ASSERT_EQ(form->Message(), "正常结束");
    chip.Cells(sim::AreaKind::Code)[c.at] ^= 0x40;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), kiv::Format(c.message.c_str(), unsigned(image[c.at]), unsigned(image[c.at] ^ 0x40)));
    EXPECT_EQ(form->Progress(), int(c.at));
    ExpectClean();
    sim->RemoveChip();
  }
}

// A chip whose ID differs from the device line's is not written: the
// STC89LE516 form refuses at once, the STC89C5xRC form asks and takes No.
TEST_F(StcTest, ForeignIdWritesNothing) {
  const uint8_t id[4] = {0xD0, 0x7E, 0, 0};
  for (const bool le : {true, false}) {
    if (le)
      form = std::make_unique<kiv::TStc516x2ad>();
    else
      form = std::make_unique<kiv::TStc89x>();
    auto &chip = InsertChip(le ? "STC89LE516" : "STC89C52RC");
    SelectLine(le ? 6 : 2, "STC: test", id);
    ToBuffer(RandomImage(0x10000, 2));
    if (!le) messages.Queue(kiv::Answer::No);
    ASSERT_TRUE(form->Click("Write"));
    EXPECT_EQ(chip.Writes(), 0);
    EXPECT_EQ(kiv::ErrorFlag, 1);
    if (le) {
      EXPECT_EQ(form->Message(), "错误厂家ID!");
    } else {
      ASSERT_FALSE(messages.Questions().empty());
      EXPECT_EQ(messages.Questions().back(), "已经加了密，或者是空插座，\n继续吗?");
    }
    ExpectClean();
    sim->RemoveChip();
  }
}

// The STC89C5xRC form's operations that drive P0 (socket pins 32 to 39) let
// it go when they end: the chip taken out and a W29EE512 put in (its VCC
// lead on pin 36, CE and OE low on pins 26 and 28) finds no pin powering it
// and no data line facing its outputs.
TEST_F(StcTest, Stc89LeavesP0ToTheNextChip) {
  form = std::make_unique<kiv::TStc89x>();
  for (const char *button : {"Write", "Erase", "Secrity"}) {
    SCOPED_TRACE(button);
    InsertChip("STC89C52RC");
    SelectLine(2, "STC: STC89C52RC");
    ToBuffer(RandomImage(0x3C00, 9));
    shell.endAddress = 0xFF;  // a short write
    ASSERT_TRUE(form->Click(button));
    EXPECT_EQ(form->Message(), "OK");
    sim->RemoveChip();
    ASSERT_TRUE(sim->InsertChip(std::make_unique<sim::Eeprom28>(*sim::FindEeprom28Part("W29EE512"))));
    sim->Settle();
    ExpectClean();
    sim->RemoveChip();
  }
}

// Without the hex window the STC89C5xRC form refuses the auto sequence and
// the write with the frame's message; nothing reaches the chip.
TEST_F(StcTest, Stc89WithoutHexWindowIsRefused) {
  form = std::make_unique<kiv::TStc89x>();
  auto &chip = InsertChip("STC89C52RC");
  SelectLine(2, "STC: STC89C52RC");
  shell.hexWindow = false;
  for (const char *button : {"Button1", "Write"}) {
    form->Click(button);
    EXPECT_EQ(messages.LastMessage(), kiv::kNeedFileText) << button;
  }
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(chip.Erases(), 0);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

// "cfg=" picks the caption row of the option boxes: 3 leaves them empty,
// a value outside 0..9 shows row 0's texts.
TEST_F(StcTest, CfgChoosesTheOptionCaptions) {
  form = std::make_unique<kiv::TStc89x>();
  InsertChip("STC89C52RC");
  SelectLine(2, "STC: STC89C52RC", nullptr, "cfg=3");
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(form->GetControl(kiv::Format("CheckBox0%d", k)).caption, "") << k;
  SelectLine(2, "STC: STC89C52RC", nullptr, "cfg=12");
  EXPECT_EQ(form->GetControl("CheckBox01").caption, "Lock 加锁");
  EXPECT_EQ(form->GetControl("CheckBox08").caption, "停电关狗/复位关狗");
  EXPECT_EQ(form->GetControl("Label1").caption, " AP的地址:0000-1fff");
  EXPECT_EQ(form->GetControl("Label2").caption, "ISP的地址:2c00-3bff");
}

// A hex window smaller than the chip bounds the STC89LE516 write and read:
// nothing past the end address is programmed or stored.
TEST_F(StcTest, Le516StopsAtTheEndAddress) {
  form = std::make_unique<kiv::TStc516x2ad>();
  auto &chip = InsertChip("STC89LE516");
  SelectLine(6, "STC: STC89LE516X2");
  shell.endAddress = 0x1233;
  const auto image = RandomImage(0x10000, 4);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Write"));
  ExpectOnlyRangeWritten(chip.Contents(), image, 0, 0x1234, 0xFF);
  std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x10000, 0x00);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x1234, kiv::DataBuffer));
  EXPECT_EQ(kiv::DataBuffer[0x1234], 0x00);
  ExpectClean();
}

// Two chips in mass production: each is erased, written, verified, given
// its option bytes and counted.
TEST_F(StcTest, MassProductionProgramsEveryChip) {
  form = std::make_unique<kiv::TStc89x>();
  InsertChip("STC89C52RC");
  SelectLine(2, "STC: STC89C52RC");
  const auto image = RandomImage(0x3C00, 9);
  ToBuffer(image);
  RunMassProduction("STC89C52RC", 2);
  EXPECT_EQ(shell.goodChips, 2);
  auto *chip = dynamic_cast<sim::Parallel8051 *>(sim->Chip());
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x2000, chip->Contents().begin()));
  EXPECT_EQ(chip->OptionByte(0), 0xF8);
  ExpectClean();
}

}  // namespace stc_form_test
