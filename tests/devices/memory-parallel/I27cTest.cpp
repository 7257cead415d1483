// The 16-bit EPROM form end to end: form -> link -> simulated 48-pin
// programmer -> "at27c4096dip40" design -> M27C4002 model in its adapter.
#include <algorithm>
#include <string>

#include "devices/memory-parallel/I27c.h"
#include "sim/chips/Eprom16.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class I27cTest : public WideBusTest {
 protected:
  sim::Eprom16 &InsertEprom() {
    return Insert(std::make_unique<sim::Eprom16>(*sim::FindEprom16Part("M27C4002"), Adapter("at27c4096dip40")));
  }
  kiv::Ti27cx form;
};

TEST_F(I27cTest, AutoProgramsARangeAndReadsItBack) {
  sim::Eprom16 &chip = InsertEprom();
  Select(form, "I27CX 3 mem=4 dly=10 vcc=6250");
  EXPECT_EQ(form.Message(), "type=3,mem=4");
  EXPECT_EQ(form.Caption(), "0 to 7ffff");
  const std::vector<uint8_t> image = RandomImage(0x4000, 11);
  std::copy(image.begin(), image.end(), DataBuffer);
  Type(form, "Edit3", "3fff");

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(shell.goodChips, 1);
  const std::vector<uint8_t> c = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
  EXPECT_TRUE(std::all_of(c.begin() + 0x4000, c.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(chip.Pulses(), 0x2000);

  // A read runs from the start to the chip's end whatever the length says.
  std::fill(DataBuffer, DataBuffer + 0x80000, 0x00);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(std::equal(c.begin(), c.end(), DataBuffer));
  // The blank check finds the first programmed byte.
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), kiv::Format("000000:出错! 器件不空=%02x", image[0]));
}

// Each refused pulse leaves the cells erased: the verify names the first.
TEST_F(I27cTest, APulseOutsideTheDatasheetProgramsNothing) {
  struct Case {
    const char *line, *combo;
  } cases[] = {
      {"I27CX 3 mem=4 dly=3 vcc=6250", "1 倍"},  // 30 us: under the 95 us minimum
      {"I27CX 3 mem=4 dly=5 vcc=6250", "2 倍"},   // 2 x 50 us: programs
  };
  for (const Case &k : cases) {
    sim::Eprom16 &chip = InsertEprom();
    Select(form, k.line);
    form.SetText("ComboBox1", k.combo);
    std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
    std::fill(DataBuffer + 0x100, DataBuffer + 0x80000, 0xFF);
    Type(form, "Edit3", "ff");
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "OK!");
    ASSERT_TRUE(form.Click("Verify"));
    const bool programs = std::string(k.combo) == "2 倍";
    EXPECT_EQ(form.Message(), programs ? "正确" : "000000:出错! (文件=00,器件=ff)") << k.line;
    EXPECT_EQ(chip.Pulses(), programs ? 0x80 : 0) << k.line;
    ExpectNoHazard();
    sim->RemoveChip();
  }
  // A VCC below the parts' programming level (5 V: the chip takes no
  // pulse at it) is refused before the chip is powered.
  sim::Eprom16 &chip = InsertEprom();
  Select(form, "I27CX 3 mem=4 dly=10 vcc=5000");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "器件参数 vcc= 错误, 不能操作!");
  EXPECT_EQ(chip.Pulses(), 0);
  ExpectNoHazard();
}

// An odd start on the 16-bit bus: the word holding it is written with FFh
// in its other byte, and each byte lands at its own buffer offset.
TEST_F(I27cTest, AnOddStartProgramsOnlyItsRange) {
  sim::Eprom16 &chip = InsertEprom();
  Select(form, "I27CX 3 mem=4 dly=10 vcc=6250");
  const std::vector<uint8_t> image = RandomImage(0x100, 12);
  std::copy(image.begin(), image.end(), DataBuffer + 0x201);
  Type(form, "Edit1", "201");
  Type(form, "Edit2", "1001");
  Type(form, "Edit3", "10");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  const std::vector<uint8_t> c = chip.Contents();
  for (uint32_t a = 0xFF0; a < 0x1020; ++a) {
    const bool in = a >= 0x1001 && a <= 0x1011;
    ASSERT_EQ(c[a], in ? image[a - 0x1001] : 0xFF) << std::hex << a;
  }
}

TEST_F(I27cTest, ARowWithoutItsSizeAndBadStartsAreRefused) {
  InsertEprom();
  Select(form, "I27CX 3 mem=4 dly=10 vcc=6250");
  std::fill(DataBuffer, DataBuffer + 16, 0xA5);
  Type(form, "Edit2", "80000");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 16, [](uint8_t b) { return b == 0xA5; }));
  // Row 3 defines only mem=4: another size reads nothing.
  Select(form, "I27CX 3 mem=5 dly=10 vcc=6250");
  EXPECT_EQ(shell.endAddress, 0u);
}

}  // namespace

namespace i27c_test {

// One part per package design: its device line (row, size, pulse, VCC) and
// a "dly=" whose pulse falls under the part's shortest one; the Atmel parts
// also in their 44-lead PLCC adapters (rows 4 and 5).
struct Part {
  const char *part, *line, *shortLine;
  uint32_t bytes;
  bool plcc = false;
};
const Part kParts[] = {
    {"AT27C1024", "I27CX 2 mem=2 dly=10 vcc=6500", "I27CX 2 mem=2 dly=9 vcc=6500", 0x20000},
    {"M27C4002", "I27CX 3 mem=4 dly=10 vcc=6250", "I27CX 3 mem=4 dly=9 vcc=6250", 0x80000},
    {"AT27C4096", "I27CX 3 mem=4 dly=10 vcc=6500", "I27CX 3 mem=4 dly=4 vcc=6500", 0x80000},
    {"M27C160", "I27CX 1 mem=6 dly=5 vcc=6250", "I27CX 1 mem=6 dly=4 vcc=6250", 0x200000},
    {"M27C322", "I27CX 6 mem=7 dly=5 vcc=6250", "I27CX 6 mem=7 dly=4 vcc=6250", 0x400000},
    {"AT27C1024", "I27CX 4 mem=2 dly=10 vcc=6500", "I27CX 4 mem=2 dly=9 vcc=6500", 0x20000, true},
    {"AT27C4096", "I27CX 5 mem=4 dly=5 vcc=6500", "I27CX 5 mem=4 dly=4 vcc=6500", 0x80000, true},
};

class I27cPartsTest : public WideBusTest {
 protected:
  sim::Eprom16 &InsertPart(const Part &k) {
    sim::Eprom16Spec spec = *sim::FindEprom16Part(k.part);
    if (k.plcc) {
      spec.pinout = spec.plccPinout;
      spec.design = spec.plccDesign;
    }
    return Insert(std::make_unique<sim::Eprom16>(spec, Adapter(spec.design)));
  }
  kiv::Ti27cx form;
};

// Each part in its package: an image through auto reads back equal, the
// rest of the chip stays erased, and a second image that needs a 0 turned
// back into 1 cannot clear the cell: the verify names the first such byte.
TEST_F(I27cPartsTest, EveryPartProgramsAnImageThroughAutoAndKeepsItsZeros) {
  for (const Part &k : kParts) {
    SCOPED_TRACE(std::string(k.part) + (k.plcc ? " PLCC44" : ""));
    sim::Eprom16 &chip = InsertPart(k);
    Select(form, k.line);
    EXPECT_EQ(shell.endAddress, k.bytes - 1);
    const std::vector<uint8_t> image = RandomImage(0x2000, 21);
    std::fill(kiv::DataBuffer, kiv::DataBuffer + k.bytes, 0xFF);
    std::copy(image.begin(), image.end(), kiv::DataBuffer);
    Type(form, "Edit3", "1fff");
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");
    const std::vector<uint8_t> c = chip.Contents();
    ASSERT_EQ(c.size(), k.bytes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
    EXPECT_TRUE(std::all_of(c.begin() + 0x2000, c.end(), [](uint8_t b) { return b == 0xFF; }));
    ExpectNoHazard();

    size_t first = 0;
    while (image[first] == 0xFF) ++first;
    for (size_t i = 0; i < image.size(); ++i) kiv::DataBuffer[i] = uint8_t(~image[i]);
    ASSERT_TRUE(form.Click("Write"));
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=00)", unsigned(first), unsigned(~image[first] & 0xFF)));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(chip.Contents()[first], 0x00);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// A pulse under the part's shortest programs nothing: the verify fails at
// the first byte.
TEST_F(I27cPartsTest, APulseUnderEachPartsMinimumIsRefused) {
  for (const Part &k : kParts) {
    SCOPED_TRACE(std::string(k.part) + (k.plcc ? " PLCC44" : ""));
    sim::Eprom16 &chip = InsertPart(k);
    Select(form, k.shortLine);
    std::fill(kiv::DataBuffer, kiv::DataBuffer + 0x40, 0x5A);
    Type(form, "Edit3", "3f");
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(form.Message(), "OK!");
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(form.Message(), "000000:出错! (文件=5a,器件=ff)");
    EXPECT_EQ(chip.Pulses(), 0);
    EXPECT_EQ(chip.RefusedPulses(), 0x20);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

// The 42-lead parts with the contact check on: every pin of the row's mask
// (1-41 and 48) answers on their adapter, so a read goes through without the
// bad-pin picture; a bent lead is named.
TEST_F(I27cPartsTest, TheDip42PartsPassTheirContactCheck) {
  ui.checkPinContact = true;
  for (const Part &k : {kParts[3], kParts[4]}) {
    SCOPED_TRACE(std::string(k.part) + (k.plcc ? " PLCC44" : ""));
    ui.shownBadPins.clear();
    InsertPart(k);
    Select(form, k.line);
    Type(form, "Edit3", "ff");
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_TRUE(ui.shownBadPins.empty()) << ::testing::PrintToString(ui.shownBadPins);
    EXPECT_EQ(kiv::ErrorFlag, 0);
    ExpectNoHazard();

    sim->SetBadContact(sim::Bit(5));  // lead 6 (A5)
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    ASSERT_EQ(ui.shownBadPins.size(), 1u);
    EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{5});
    sim->SetBadContact(0);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

}  // namespace i27c_test

namespace i27c_test {

// An over-current once VPP is on stops the write before its first pulse:
// the supply was checked at VCC only, and the write pulsed every word at the
// failing programming voltage and ended "OK!".
TEST_F(I27cTest, AnOverCurrentAtTheProgrammingVoltageStopsTheWrite) {
  sim::Eprom16 &chip = InsertEprom();
  Select(form, "I27CX 3 mem=4 dly=10 vcc=6250");
  Type(form, "Edit3", "ff");
  std::fill(DataBuffer, DataBuffer + 0x100, 0x00);
  OverCurrentWhileVppIsOn();
  ASSERT_TRUE(form.Click("Write"));
  OverCurrentWhileVppIsOn(false);
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(form.Message(), "OK!");
  EXPECT_EQ(chip.Pulses(), 0);
}

}  // namespace i27c_test

namespace i27c_test {

// The verify compares the range the write programs (device start through
// start + length), not the whole last 8 KB block: a chip programmed with a
// range that ends inside a block failed its verify on the blank bytes past
// the range (the buffer holding other bytes there), and the auto of a
// good chip ended in failure; the range's last byte is compared.
TEST_F(I27cTest, TheVerifyComparesTheRangeTheWriteProgrammed) {
  sim::Eprom16 &chip = InsertEprom();
  Select(form, "I27CX 3 mem=4 dly=10 vcc=6250");
  Type(form, "Edit3", "ff");
  std::fill(DataBuffer, DataBuffer + 0x2000, 0x00);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  const std::vector<uint8_t> c = chip.Contents();
  EXPECT_TRUE(std::all_of(c.begin(), c.begin() + 0x100, [](uint8_t b) { return b == 0x00; }));
  EXPECT_TRUE(std::all_of(c.begin() + 0x100, c.end(), [](uint8_t b) { return b == 0xFF; }));

  DataBuffer[0xFF] = 0x01;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), "0000ff:出错! (文件=01,器件=00)");
  EXPECT_EQ(ErrorFlag, 1);
}

}  // namespace i27c_test
