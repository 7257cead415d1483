// The SPI flash, Microwire and I2C models driven lead by lead, as their datasheets describe the
// parts: each refuses what the looser model it replaces took.
#include <gtest/gtest.h>

#include <vector>

#include "sim/chips/I2cEeprom24.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/Spi25.h"

namespace sim {
namespace {

// Mode 0 on the bottom DIP8 position: CS# lead 1, SO 2, WP# 3, GND 4, SI 5,
// SCK 6, HOLD# 7, VCC 8 (socket pins 17 to 24).
struct SpiBench {
  explicit SpiBench(Spi25Spec spec) : chip(std::move(spec)) {
    s.gndPin = 20;
    s.vccPin = 24;
    s.vccMv = 3300;
    s.pullUps = false;
    Lead(1, true);
    Lead(3, true);
    Lead(7, true);
    Lead(6, false);
    chip.Update(s);
  }
  void Lead(int lead, bool high) {
    const PinMask b = Bit(lead + 16);
    s.driven |= b;
    if (high) s.high |= b; else s.high &= ~b;
  }
  void Tick() {
    s.nowNs += 1000;
    chip.Update(s);
  }
  // One instruction: the bytes out, then `in` bytes read.
  std::vector<uint8_t> Frame(const std::vector<uint8_t> &out, int in = 0) {
    Lead(1, false);
    Tick();
    std::vector<uint8_t> got;
    auto clock = [&](bool bit) {
      Lead(5, bit);
      Tick();
      Lead(6, true);
      Tick();
      const bool so = (chip.OutputEnable() & Bit(18)) ? (chip.OutputLevels() & Bit(18)) != 0 : true;
      Lead(6, false);
      Tick();
      return so;
    };
    for (uint8_t b : out)
      for (int k = 7; k >= 0; --k) clock((b >> k) & 1);
    for (int i = 0; i < in; ++i) {
      uint8_t v = 0;
      for (int k = 0; k < 8; ++k) v = uint8_t(v << 1 | clock(false));
      got.push_back(v);
    }
    Lead(1, true);
    Tick();
    return got;
  }
  void Wait(uint64_t ns) {
    s.nowNs += ns;
    chip.Update(s);
  }
  void WriteStatus(uint8_t v) {
    Frame({0x06});
    Frame({0x01, v});
    Wait(20'000'000);
  }
  bool Programs(uint32_t a) {
    Frame({0x06});
    Frame({0x02, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a), 0x00});
    Wait(5'000'000);
    return chip.Contents()[a] == 0x00;
  }
  Spi25 chip;
  SocketState s;
};

// W25X40: BP2..BP0 and TB as its protection table gives them (the model
// once protected 1/64 of the part for BP 001 and ignored TB).
TEST(Spi25Model, W25x40ProtectsTheBlocksOfItsTable) {
  const struct {
    uint8_t status;
    uint32_t address;
    bool programs;
  } cases[] = {
      {0x00, 0x7FF00, true},
      {0x04, 0x70000, false},  // BP 001: upper 64 KB
      {0x04, 0x6FF00, true},
      {0x08, 0x60000, false},  // BP 010: upper 128 KB
      {0x08, 0x5FF00, true},
      {0x0C, 0x40000, false},  // BP 011: upper 256 KB
      {0x10, 0x00000, false},  // BP 1xx: all
      {0x24, 0x00000, false},  // TB + BP 001: lower 64 KB
      {0x24, 0x0FFFF, false},
      {0x24, 0x10000, true},
      {0x24, 0x7FF00, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " at " << c.address);
    SpiBench b(Spi25Spec::W25X40());
    b.WriteStatus(c.status);
    EXPECT_EQ(b.Frame({0x05}, 1)[0] & 0x3C, c.status);
    EXPECT_EQ(b.Programs(c.address), c.programs);
  }
}

// AT25F512: its own identification (15h) and 32 KB sector erase (52h); the
// 90h identification and the 4 KB 20h erase of other parts do nothing.
TEST(Spi25Model, At25f512AnswersItsOwnOpcodesOnly) {
  SpiBench b(Spi25Spec::At25F512());
  EXPECT_EQ(b.Frame({0x15}, 2), (std::vector<uint8_t>{0x1F, 0x65}));
  EXPECT_EQ(b.Frame({0x90, 0, 0, 0}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(b.Frame({0x9F}, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  b.chip.SetContents(std::vector<uint8_t>(0x10000, 0x00));
  b.Frame({0x06});
  b.Frame({0x20, 0x00, 0x90, 0x00});
  b.Wait(2'000'000'000);
  EXPECT_EQ(b.chip.Contents()[0x9000], 0x00);
  b.Frame({0x06});
  b.Frame({0x52, 0x00, 0x90, 0x00});
  b.Wait(2'000'000'000);
  const auto m = b.chip.Contents();
  EXPECT_EQ(m[0x7FFF], 0x00);
  EXPECT_EQ(m[0x8000], 0xFF);
  EXPECT_EQ(m[0xFFFF], 0xFF);
}

// A DIP8 part on the bottom position powered at 5 V (VCC socket pin 24,
// GND gnd), its leads driven one at a time, 1 us apart.
struct LeadDriver {
  LeadDriver(ChipModel &c, int gnd) : chip(c) {
    s.gndPin = gnd;
    s.vccPin = 24;
    s.vccMv = 5000;
    s.pullUps = false;
  }
  void operator()(int lead, bool high) {
    const PinMask b = Bit(lead + 16);
    s.driven |= b;
    if (high) s.high |= b; else s.high &= ~b;
    s.nowNs += 1000;
    chip.Update(s);
  }
  ChipModel &chip;
  SocketState s;
};

// A 93C46 (16-bit words, ORG high) on the bottom DIP8 position: CS lead 1,
// SK 2, DI 3, DO 4, GND 5, ORG 6, VCC 8.  A write cycle in progress completes
// whatever comes while it runs: the ready poll (CS raised and dropped) and an
// instruction clocked in while busy, which is ignored.
TEST(Microwire93Model, ACycleInProgressCompletes) {
  Microwire93 chip(Microwire93Spec::C46());
  LeadDriver lead(chip, 21);
  SocketState &s = lead.s;
  for (int n : {1, 2, 3}) lead(n, false);
  lead(6, true);
  auto frame = [&](const std::vector<int> &bits) {
    lead(1, true);
    for (int b : bits) {
      lead(3, b != 0);
      lead(2, true);
      lead(2, false);
    }
    lead(1, false);
  };
  auto write = [&](int a, uint16_t v) {
    std::vector<int> bits = {1, 0, 1};
    for (int k = 5; k >= 0; --k) bits.push_back((a >> k) & 1);
    for (int k = 15; k >= 0; --k) bits.push_back((v >> k) & 1);
    frame(bits);
  };
  auto ready = [&] {
    lead(1, true);
    const bool r = (chip.OutputEnable() & Bit(20)) && (chip.OutputLevels() & Bit(20));
    lead(1, false);
    return r;
  };
  auto cell = [&](int a) { return chip.Contents()[size_t(2 * a)] | chip.Contents()[size_t(2 * a + 1)] << 8; };
  s.nowNs += 10'000'000;
  chip.Update(s);
  frame({1, 0, 0, 1, 1, 0, 0, 0, 0});  // EWEN
  write(3, 0x1234);
  EXPECT_FALSE(ready());
  write(4, 0x5678);  // while busy
  EXPECT_FALSE(ready());
  s.nowNs += 4'000'000;
  chip.Update(s);
  EXPECT_TRUE(ready());
  EXPECT_EQ(cell(3), 0x1234);
  EXPECT_EQ(cell(4), 0xFFFF);
  EXPECT_EQ(chip.ignoredInstructions, 1);
}

// A 24C part on the bottom DIP8 position (A0 lead 1 ... SDA 5, SCL 6, VCC 8)
// answers a device address when its A bits match the leads it compares.
// The AT24C128/256/512 have no A2 (lead 3 not connected): the bit's place
// must be 0 whatever lead 3 carries; the 24C02 compares it with lead 3.
TEST(I2cEeprom24Model, DeviceAddressBitsFollowTheLeadsThePartHas) {
  struct Case {
    const char *name;
    I2cEeprom24Spec spec;
    bool lead3High;
    uint8_t address;
    bool acked;
  };
  const Case cases[] = {
      {"24C02, A2 low", I2cEeprom24Spec::C02(), false, 0xA0, true},
      {"24C02, A2 high, addressed 0", I2cEeprom24Spec::C02(), true, 0xA0, false},
      {"24C02, A2 high, addressed 1", I2cEeprom24Spec::C02(), true, 0xA8, true},
      {"24C128, lead 3 high", I2cEeprom24Spec::C128(), true, 0xA0, true},
      {"24C256, A2 place 1", I2cEeprom24Spec::C256(), true, 0xA8, false},
      {"24C512, A2 place 1", I2cEeprom24Spec::C512(), false, 0xA8, false},
      {"24C512, A1 A0", I2cEeprom24Spec::C512(), false, 0xA0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    I2cEeprom24 chip(c.spec);
    LeadDriver lead(chip, 20);
    for (int n : {1, 2, 7}) lead(n, false);
    lead(3, c.lead3High);
    lead(6, true);
    lead(5, true);
    lead(5, false);  // START
    lead(6, false);
    for (int k = 7; k >= 0; --k) {
      lead(5, (c.address >> k) & 1);
      lead(6, true);
      lead(6, false);
    }
    lead.s.driven &= ~Bit(21);  // SDA let go for the acknowledge
    lead(6, true);
    EXPECT_EQ((chip.OutputEnable() & Bit(21)) != 0, c.acked);
    EXPECT_EQ(chip.nacks, c.acked ? 0 : 1);
  }
}

}  // namespace
}  // namespace sim
