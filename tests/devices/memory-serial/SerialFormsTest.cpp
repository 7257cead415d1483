// The Microwire, I2C and SPI forms end to end on the simulated programmer:
// the engines drive the socket pins and the chip models answer as the
// makers' datasheets say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "devices/memory-serial/I2c24.h"
#include "devices/memory-serial/Microwire.h"
#include "devices/memory-serial/Spi25.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "sim/chips/I2cEeprom24.h"
#include "sim/chips/Microwire93.h"
#include "sim/chips/Spi25.h"
#include "tests/devices/memory-serial/SerialRig.h"

namespace kiv::test {
namespace {

// Every rig of these tests ends with the whole hazard log empty.
const bool kRigsChecked = [] {
  SerialRig::endCheck = [](const std::vector<std::string> &hazards) {
    EXPECT_TRUE(hazards.empty()) << ::testing::PrintToString(hazards);
  };
  return true;
}();

struct RoundTrip {
  const char *name;
  int model;
  FormOpener open;
  std::string line;
  ChipMaker chip;
  size_t bytes;          // device size in buffer bytes
  std::string doneText;  // the auto sequence's good end
  std::function<void(DeviceForm &)> prepare = nullptr;
};

std::ostream &operator<<(std::ostream &o, const RoundTrip &c) { return o << c.name; }

const auto kM310 = sim::Dip8Position::Model310();
using MW = sim::Microwire93Spec;
using IC = sim::I2cEeprom24Spec;
using SP = sim::Spi25Spec;

std::vector<RoundTrip> Cases() {
  auto single = [](DeviceForm &f) { f.SetItemIndex("RadioGroup2", 0); };
  return {
      {"P93_93C46_x8", 4590, Form<TP93cxx>(), "P93 1", Make<sim::Microwire93>(MW::C46()), 128, "正常结束"},
      {"P93_93C46_x16", 4150, Form<TP93cxx>(), "P93 4", Make<sim::Microwire93>(MW::C46()), 128, "正常结束"},
      // The 16-bit-only part (no ORG lead) on the form's x16 row.
      {"P93_93C46B_x16", 4150, Form<TP93cxx>(), "P93 4", Make<sim::Microwire93>(MW::C46B()), 128, "正常结束"},
      {"P93_93C86_x8", 4590, Form<TP93cxx>(), "P93 8", Make<sim::Microwire93>(MW::C86()), 2048, "正常结束"},
      {"P93_93C57_x8", 4590, Form<TP93cxx>(), "P93 7", Make<sim::Microwire93>(MW::C57()), 256, "正常结束"},
      {"P93X16_93C86", 4590, Form<TP93x16>(), "P93X16 5", Make<sim::Microwire93>(MW::C86()), 2048, "正常结束"},
      {"ST93S_93S56", 4590, Form<TSt93sxx>(), "ST93S 2 wrt=5", Make<sim::Microwire93>(MW::S56()), 256, "正常结束"},
      {"P93C310_93C46_x8", 310, Form<TP93cxx310>(), "P93C310 1", Make<sim::Microwire93>(MW::C46(), kM310), 128,
       "正常结束"},
      {"P93C310_93C86_x16", 310, Form<TP93cxx310>(), "P93C310 9", Make<sim::Microwire93>(MW::C86(), kM310), 2048,
       "正常结束"},
      {"P93C310X16_93C66", 310, Form<TP93x16x310x>(), "P93C310X16 3", Make<sim::Microwire93>(MW::C66(), kM310),
       512, "正常结束"},
      {"P24_24C02", 4590, Form<TP24c0x>(), "P24 2", Make<sim::I2cEeprom24>(IC::C02()), 256, "正常结束"},
      {"P24_24C02_single", 4590, Form<TP24c0x>(), "P24 2 pic=1", Make<sim::I2cEeprom24>(IC::C02()), 256,
       "正常结束"},
      {"P24_24C01A", 4150, Form<TP24c0x>(), "P24 1", Make<sim::I2cEeprom24>(IC::C01A()), 128, "正常结束"},
      {"P24_24C16_single", 4590, Form<TP24c0x>(), "P24 5", Make<sim::I2cEeprom24>(IC::C16()), 2048, "正常结束",
       single},
      {"P24_24C64", 4580, Form<TP24c0x>(), "P24 7", Make<sim::I2cEeprom24>(IC::C64()), 8192, "正常结束"},
      {"P24_24C1024", 4590, Form<TP24c0x>(), "P24 11", Make<sim::I2cEeprom24>(IC::C1024()), 131072, "正常结束"},
      {"P24_X24C01", 4590, Form<TP24c0x>(), "P24 12", Make<sim::I2cEeprom24>(IC::X24C01()), 128, "正常结束"},
      {"P24C310_24C02", 310, Form<TP24c0x310>(), "P24C310 2", Make<sim::I2cEeprom24>(IC::C02()), 256, "正常结束"},
      {"P24C310_24C32", 310, Form<TP24c0x310>(), "P24C310 6", Make<sim::I2cEeprom24>(IC::C32()), 4096,
       "正常结束"},
      {"P24C310_X24C01", 310, Form<TP24c0x310>(), "P24C310 12", Make<sim::I2cEeprom24>(IC::X24C01()), 128,
       "正常结束"},
      {"AT25_128", 4590, Form<TAt25spi1>(), "AT25SPI 1 len=128 pag=8 dly=5 vcc=5000",
       Make<sim::Spi25>(SP::At25010()), 128, "正常结束"},
      {"AT25_512", 4150, Form<TAt25spi1>(), "AT25SPI 1 len=512 pag=8 dly=5 vcc=5000",
       Make<sim::Spi25>(SP::At25040()), 512, "正常结束"},
      {"AT25_8192_dip14", 4590, Form<TAt25spi1>(), "AT25SPI 2 len=8192 pag=32 dly=5 vcc=5000",
       Make<sim::Spi25>(SP::At25640()), 8192, "正常结束"},
      {"ACTRANS_W25X05", 4590, Form<TActrans25x>(), "ACTRANS25 1 len=65536 pag=256 dly=3 era=300 vcc=3300",
       Make<sim::Spi25>(SP::W25X05()), 65536, "正常结束"},
      {"ACTRANS_AT25F512", 4590, Form<TActrans25x>(), "ACTRANS25 2 len=65536 pag=128 dly=3 era=2000 vcc=3300",
       Make<sim::Spi25>(SP::At25F512()), 65536, "正常结束"},
      {"SST25_VF512", 4590, Form<TSst25xxx>(), "SST25 1 len=65536 vcc=3300", Make<sim::Spi25>(SP::Sst25vf512()),
       65536, "正常结束"},
  };
}

class SerialRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Random image -> auto -> the chip holds the image; read back equals the
// buffer; one flipped bit in the chip fails verify at its address.
TEST_P(SerialRoundTrip, AutoThenReadBackThenOneFlippedBit) {
  const RoundTrip &c = GetParam();
  SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
  rig.sim->SetLogging(false);
  DeviceForm &form = c.open(rig, c.line);
  if (c.prepare) c.prepare(form);
  EXPECT_EQ(rig.shell.EndAddress(), c.bytes - 1);
  const std::vector<uint8_t> image = rig.RandomImage(c.bytes);

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), c.doneText);
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(rig.shell.goodChips, 1);
  std::vector<uint8_t> chip = rig.Chip().Contents();
  ASSERT_GE(chip.size(), c.bytes);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "chip differs from the image";

  std::memset(DataBuffer, 0, c.bytes);
  ASSERT_TRUE(form.Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form.Message();

  const size_t at = c.bytes * 3 / 4 + 5;
  chip[at] ^= 0x10;
  rig.Chip().SetContents(chip);
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1) << form.Message();
  EXPECT_NE(form.Message(), c.doneText);
  EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
  rig.sim->CheckSuppliesOff();
  EXPECT_TRUE(rig.sim->Hazards().empty()) << rig.sim->HazardTexts().front();
}

INSTANTIATE_TEST_SUITE_P(Forms, SerialRoundTrip, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The model-310 Microwire forms write a word only once the chip is ready for
// it: at 1 and 2 ms/byte a chip with a 4 ms write cycle holds the whole
// image after the auto; a chip still busy past the longest write cycle of
// the sheets (10 ms) fails the write at its first word, no chip counted.
TEST(Microwire310, WritesWaitForTheChip) {
  struct Case {
    const char *name;
    FormOpener open;
    std::string line;
    int speed;
    uint64_t writeNs;
  };
  MW slow = MW::C46();
  const Case cases[] = {
      {"93C46 x8 at 1 ms", Form<TP93cxx310>(), "P93C310 1", 0, 4'000'000},
      {"93C46 x16 at 2 ms", Form<TP93x16x310x>(), "P93C310X16 1", 1, 4'000'000},
      {"93C46 x8 at 1 ms, 40 ms cycle", Form<TP93cxx310>(), "P93C310 1", 0, 40'000'000},
      {"93C46 x16 at 5 ms, 40 ms cycle", Form<TP93x16x310x>(), "P93C310X16 1", 2, 40'000'000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    slow.writeNs = c.writeNs;
    SerialRig rig(310, std::make_unique<sim::Microwire93>(slow, kM310), KIVDEX_TEST_APPDIR);
    rig.sim->SetLogging(false);
    DeviceForm &form = c.open(rig, c.line);
    form.SetItemIndex("Speed", c.speed);
    const std::vector<uint8_t> image = rig.RandomImage(128);
    form.SetChecked("CheckBox1", false);  // a blank chip: no erase
    ASSERT_TRUE(form.Click("Button1"));
    const std::vector<uint8_t> chip = rig.Chip().Contents();
    if (c.writeNs < 10'000'000) {
      EXPECT_EQ(form.Message(), "正常结束");
      EXPECT_EQ(rig.shell.goodChips, 1);
      EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "chip differs from the image";
    } else {
      EXPECT_EQ(form.Message(), "写出错! 器件忙");
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(rig.shell.goodChips, 0);
    }
    EXPECT_EQ(static_cast<sim::Microwire93 &>(rig.Chip()).ignoredInstructions, 0);
  }
}

// The model-310 I2C form writes a byte only once the chip acknowledges
// again after the last one's write cycle: at 1 and 2 ms/byte a 24C02 and a
// 24C32 (tWR 5 ms) hold the whole image after the auto.  A chip still busy
// past the longest write cycle of the sheets (10 ms), a chip with WP high
// and an empty socket fail the write at its first byte, no chip counted.
TEST(I2c310, WritesWaitForTheChip) {
  struct Case {
    const char *name;
    std::string line;
    IC spec;
    int speed;
    std::string message;  // "" for the good end
    bool seated = true;
  };
  IC slow = IC::C02();
  slow.writeNs = 40'000'000;
  const Case cases[] = {
      {"24C02 at 1 ms", "P24C310 2", IC::C02(), 0, ""},
      {"24C32 at 2 ms", "P24C310 6", IC::C32(), 1, ""},
      {"24C02 at 1 ms, 40 ms cycle", "P24C310 2", slow, 0, "写出错! 器件忙"},
      {"24C02 at 5 ms, 40 ms cycle", "P24C310 2", slow, 2, "写出错! 器件忙"},
      {"empty socket", "P24C310 2", IC::C02(), 3, "写出错! 器件无应答", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SerialRig rig(310, c.seated ? std::make_unique<sim::I2cEeprom24>(c.spec) : nullptr, KIVDEX_TEST_APPDIR);
    rig.sim->SetLogging(false);
    DeviceForm &form = rig.Open<TP24c0x310>(c.line);
    form.SetItemIndex("Speed", c.speed);
    const std::vector<uint8_t> image = rig.RandomImage(size_t(c.spec.size));
    ASSERT_TRUE(form.Click("Button1"));
    if (c.message.empty()) {
      EXPECT_EQ(form.Message(), "正常结束");
      EXPECT_EQ(rig.shell.goodChips, 1);
      const std::vector<uint8_t> chip = rig.Chip().Contents();
      EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.begin())) << "chip differs from the image";
      EXPECT_EQ(static_cast<sim::I2cEeprom24 &>(rig.Chip()).writeCycles, c.spec.size);
    } else {
      EXPECT_EQ(form.Message(), c.message);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(rig.shell.goodChips, 0);
    }
  }
}

// The pin-driven reads (Microwire, the model-310 I2C form) send the
// transfers of a verify that passes, transfer for transfer and byte for byte
// from the supply check on (each cell or group with its reply request in a
// transfer of its own), but read the replies a reply buffer at a time: one
// IN transfer for 64 replies instead of one a reply.
struct ReadStream {
  const char *name;
  int model;
  FormOpener open;
  std::string line;
  ChipMaker chip;
  size_t bytes;
  int verifyIns, readIns;  // IN transfers from the supply check on (the frame's at the end too)
};

std::ostream &operator<<(std::ostream &o, const ReadStream &c) { return o << c.name; }

class PinDrivenReadStream : public ::testing::TestWithParam<ReadStream> {};

TEST_P(PinDrivenReadStream, VerifysTransfersWithTheRepliesTogether) {
  const ReadStream &c = GetParam();
  SerialRig rig(c.model, c.chip(), KIVDEX_TEST_APPDIR);
  DeviceForm &form = c.open(rig, c.line);
  rig.shell.exists = true;
  const std::vector<uint8_t> image = rig.RandomImage(c.bytes);
  std::vector<uint8_t> contents = rig.Chip().Contents();
  std::copy(image.begin(), image.end(), contents.begin());
  rig.Chip().SetContents(contents);
  // The OUT transfers from the supply check's SysGetStatus on, and the IN
  // transfers among them.
  auto run = [&](const char *button) {
    rig.sim->ClearLogs();
    EXPECT_TRUE(form.Click(button));
    std::vector<std::vector<uint8_t>> outs;
    int ins = 0;
    const std::vector<uint8_t> status = {CmdSystem, SysGetStatus, 0, 0};
    for (const sim::LoggedTransfer &t : rig.sim->Transfers()) {
      if (outs.empty() && t.bytes != status) continue;
      if (t.out) outs.push_back(t.bytes);
      else ++ins;
    }
    return std::make_pair(outs, ins);
  };
  const auto verify = run("Verify");
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  std::memset(DataBuffer, 0, c.bytes);
  const auto read = run("Read1");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form.Message();
  // Up to the last reply request the read's transfers are the verify's (the
  // power-downs after it differ between the two buttons).
  // The last reply request is the frame's supply status read at the step's
  // end: the prefix stops at the one before it.
  auto lastReply = [&](size_t from) {
    while (from > 0 && read.first[from - 1].back() != CmdSendReply) --from;
    return from;
  };
  size_t upto = lastReply(read.first.size());
  if (upto > 0) upto = lastReply(upto - 1);
  EXPECT_GE(upto, size_t(c.verifyIns));
  ASSERT_GE(verify.first.size(), upto);
  EXPECT_TRUE(std::equal(read.first.begin(), read.first.begin() + long(upto), verify.first.begin()))
      << "the OUT transfers differ";
  EXPECT_EQ(verify.second, c.verifyIns);
  EXPECT_EQ(read.second, c.readIns);
  EXPECT_TRUE(rig.sim->ProtocolErrors().empty()) << rig.sim->ProtocolErrors().front();
}

// INs: the supply check, then one a cell (a group of 8 bytes after the
// 310 I2C form's emptying read) or one for 64 of them.  (The model-310
// Microwire forms make no supply check and read like the others.)
INSTANTIATE_TEST_SUITE_P(
    Forms, PinDrivenReadStream,
    ::testing::Values(
        ReadStream{"P93_93C66_x8", 4590, Form<TP93cxx>(), "P93 3", Make<sim::Microwire93>(MW::C66()), 512, 1 + 512 + 1,
                   1 + 8 + 1},
        ReadStream{"P93X16_93C56", 4590, Form<TP93x16>(), "P93X16 2", Make<sim::Microwire93>(MW::C56()), 256,
                   1 + 128 + 1, 1 + 2 + 1},
        ReadStream{"P24C310_24C32", 310, Form<TP24c0x310>(), "P24C310 6", Make<sim::I2cEeprom24>(IC::C32()), 4096,
                   2 + 512 + 1, 2 + 8 + 1}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv::test
