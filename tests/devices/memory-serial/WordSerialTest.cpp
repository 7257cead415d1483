// The word-serial forms (TAk6420x, TBr9016x) end to end on the simulated
// programmer: the "ak6420std"/"ak6420af" designs clock the AK6420A-class and
// BR90-series models.  Every rig ends with the whole hazard log empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "devices/memory-serial/WordSerial.h"
#include "shell/Dispatcher.h"
#include "sim/chips/WordSerial.h"
#include "tests/devices/memory-serial/SerialRig.h"

namespace kiv::test {
namespace {

using Bytes = std::vector<uint8_t>;


struct WordCase {
  const char *name;
  bool br90;
  int variant;  // 1 STD, 2 AF
  sim::WordSerialSpec (*spec)();
  const char *params;  // after the key and the variant
};

std::ostream &operator<<(std::ostream &o, const WordCase &c) { return o << c.name; }

std::unique_ptr<sim::WordSerialEeprom> MakeChip(const WordCase &c) {
  if (c.variant == 2)
    return std::make_unique<sim::WordSerialEeprom>(c.spec(), sim::WordSerialEeprom::AfPosition(),
                                                   sim::WordSerialLeads::Af());
  return std::make_unique<sim::WordSerialEeprom>(c.spec());
}

WordSerialForm &OpenForm(SerialRig &rig, const WordCase &c) {
  const std::string line = std::string(c.br90 ? "BR90 " : "AK64SCI ") + std::to_string(c.variant) + " " + c.params;
  if (c.br90) return rig.Open<TBr9016x>(line);
  return rig.Open<TAk6420x>(line);
}

class WordSerialRoundTrip : public ::testing::TestWithParam<WordCase> {};

// Random image -> auto (write, verify) -> the chip's words hold it, low byte
// first; read back equals; one flipped bit fails verify at its block.
TEST_P(WordSerialRoundTrip, AutoReadBackAndFlippedBit) {
  const WordCase &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  WordSerialForm &f = OpenForm(rig, c);
  const int size = f.Row().size;
  EXPECT_EQ(rig.shell.EndAddress(), static_cast<uint32_t>(size - 1));
  const Bytes image = rig.RandomImage(static_cast<size_t>(size));
  ASSERT_TRUE(f.Click("Button1"));
  EXPECT_EQ(f.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(rig.shell.goodChips, 1);
  EXPECT_EQ(rig.Chip().Contents(), image);
  auto &chip = static_cast<sim::WordSerialEeprom &>(rig.Chip());
  EXPECT_EQ(chip.Word(1), image[2] | image[3] << 8);

  std::memset(DataBuffer, 0, static_cast<size_t>(size));
  ASSERT_TRUE(f.Click("Read1"));
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  Bytes flipped = image;
  flipped[static_cast<size_t>(size) - 3] ^= 0x10;
  rig.Chip().SetContents(flipped);
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(f.Message(), "校对出错！");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Progress(), (size - 3) / 64 * 64);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WordSerialRoundTrip,
    ::testing::Values(WordCase{"AK6420A_std", false, 1, sim::WordSerialSpec::Ak6420a, "len=256 dly=10 vcc=5000"},
                      WordCase{"AK6480A_af", false, 2, sim::WordSerialSpec::Ak6480a, "len=1024 dly=10 vcc=3300"},
                      WordCase{"BR9040_std", true, 1, sim::WordSerialSpec::Br9040, "len=512 dly=10 vcc=5000"},
                      WordCase{"BR9080_std", true, 1, sim::WordSerialSpec::Br9080, "len=1024 dly=10 vcc=5000"},
                      WordCase{"BR9016_af", true, 2, sim::WordSerialSpec::Br9016, "len=2048 dly=10 vcc=5000"}),
    [](const auto &info) { return std::string(info.param.name); });

// A write wait shorter than the chip's write time: the next word's WRITE
// comes while the chip is busy and is not taken, so verify fails.
TEST(WordSerialTiming, ShortDelayFailsVerify) {
  SerialRig::endCheck = ExpectNoHazards;
  const WordCase c{"", false, 1, sim::WordSerialSpec::Ak6440a, "len=512 dly=3 vcc=5000"};
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  WordSerialForm &f = OpenForm(rig, c);
  rig.RandomImage(512, 5);
  f.Click("Button1");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "校对出错！");
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_GT(static_cast<sim::WordSerialEeprom &>(rig.Chip()).refused, 0);
}

// The frames where the bit order is the point.
TEST(WordSerialFrames, CommandAddressAndData) {
  struct HeadCase {
    WordFrame f;
    uint8_t op;
    int b, size;
    Bytes want;
  };
  const HeadCase heads[] = {
      {WordFrame::Ak, 0xA4, 0, 128, {0xA4, 0x00}},
      {WordFrame::Ak, 0xA4, 126, 128, {0xA4, 0x7E}},
      {WordFrame::Ak, 0xA4, 0x80, 255, {0xA5, 0x00}},  // "len=" 255: the address doubled
      {WordFrame::Ak, 0xA4, 0x1FE, 1024, {0xA5, 0xFE}},
      {WordFrame::Br90, 0xA4, 6, 256, {0xA4, 0xC0}},
      {WordFrame::Br90, 0xA4, 6, 2048, {0xA7, 0x00}},
      {WordFrame::Br90, 0xA4, 2, 1024, {0xA5, 0x00}},
      {WordFrame::Br90, 0xA8, 0, 512, {0xA8, 0x00}},
      {WordFrame::Br90, 0xA4, 0, 700, {}},  // no frame for that size
  };
  for (const HeadCase &h : heads) {
    SCOPED_TRACE(::testing::Message() << int(h.f) << " b=" << h.b << " size=" << h.size);
    EXPECT_EQ(WordSerialFrames::Head(h.f, h.op, h.b, h.size), h.want);
  }
  const uint8_t buffer[] = {0x12, 0x34};
  EXPECT_EQ(WordSerialFrames::Data(WordFrame::Ak, buffer, 0), (Bytes{0x34, 0x12}));  // high byte first
  EXPECT_EQ(WordSerialFrames::Data(WordFrame::Br90, buffer, 0), (Bytes{0x48, 0x2C}));
  EXPECT_EQ(TBr9016x::ReverseBits(0x01), 0x80);
  EXPECT_EQ(TBr9016x::ReverseBits(0x3A), 0x5C);
}

// The line check refuses at dispatch what the forms cannot serve.
TEST(WordSerialLines, LineCheck) {
  struct LineCase {
    const char *params;
    bool ok;
  };
  const LineCase lines[] = {
      {"BR90 1 len=512 dly=10 vcc=5000", true},   {"BR90 1 len=2048 vcc=5000", true},
      {"BR90 2 len=2048 vcc=5000", false},  // the AF row names no BR90 part
      {"BR90 1 len=1024 vcc=5000", true},         {"BR90 1 len=700 vcc=5000", false},
      {"BR90 2 len=2049 vcc=5000", false},        {"BR90 1 len=1025 vcc=5000", false},
      {"BR90 1 len=513 vcc=5000", false},
      {"BR90 1 len=4096 vcc=5000", false},        {"BR90 1 vcc=5000", false},
      {"BR90 1 len=512", false},                  {"BR90 3 len=512 vcc=5000", false},
      {"AK64SCI 1 len=256 vcc=5000", true},       {"AK64SCI 1 len=255 vcc=5000", true},
      {"AK64SCI 2 len=2048 vcc=5000", false},     {"AK64SCI 0 len=256 vcc=5000", false},
  };
  for (const LineCase &l : lines) {
    SCOPED_TRACE(l.params);
    EXPECT_EQ(CheckDeviceLine(l.params).empty(), l.ok);
  }
}

// A variant outside the table, or a line without its size, reaches no chip
// and leaves the buffer as it was.
TEST(WordSerialLines, BadLinesAreRefused) {
  for (const char *line : {"BR90 0 len=512 vcc=5000", "BR90 3 len=512 vcc=5000", "BR90 1 len=700 vcc=5000",
                           "BR90 1 len=512"}) {
    SCOPED_TRACE(line);
    SerialRig::endCheck = ExpectNoHazards;
    SerialRig rig(4590, std::make_unique<sim::WordSerialEeprom>(sim::WordSerialSpec::Br9040()), KIVDEX_TEST_APPDIR);
    auto &f = rig.Open<TBr9016x>(line);
    rig.RandomImage(512, 2);
    const Bytes before(DataBuffer, DataBuffer + 512);
    for (const char *button : {"Read1", "Write"}) {
      f.Click(button);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_FALSE(f.Message().empty());
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), DataBuffer));
    EXPECT_EQ(rig.Chip().Contents(), Bytes(512, 0xFF));
  }
}

}  // namespace
}  // namespace kiv::test
