// The row-shape types: package pins, step lists and memory areas.
#include "devices/common/DeviceRow.h"

#include <gtest/gtest.h>

#include "link/Com.h"
#include "link/Commands.h"
#include "tests/link/LinkFixture.h"

namespace kiv {
namespace {

TEST(Package, DipChipsSitAtTheLeverEnd) {
  struct Case {
    Package pkg;
    int chipPin, socketPins;
    int socket;
  } cases[] = {
      {packages::kDip32, 1, 40, 5},   {packages::kDip32, 16, 40, 20},
      {packages::kDip32, 17, 40, 21}, {packages::kDip32, 32, 40, 36},
      {packages::kDip40, 40, 40, 40}, {packages::kDip8, 1, 40, 17},
      {packages::kDip8, 8, 40, 24},   {packages::kDip40, 1, 48, 5},
      {packages::kDip48, 1, 48, 1},   {packages::kDip48, 1, 40, 0},  // does not fit
      {packages::kDip28, 0, 40, 0},   {packages::kDip28, 29, 40, 0},
      {packages::kPlcc44, 31, 40, 31}, {packages::kPlcc44, 44, 40, 0},  // open on the adapter
      {packages::kSop8, 8, 40, 24},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.pkg.Socket(c.chipPin, c.socketPins), c.socket)
        << c.pkg.name << " pin " << c.chipPin << " in " << c.socketPins;
  }
  static constexpr uint8_t kMap[] = {9, 0, 12};
  constexpr Package custom{"X3", PackageKind::Other, 3, 7, 0, kMap};
  static_assert(custom.Socket(1) == 9 && custom.Socket(2) == 0 && custom.Socket(3) == 12);
  static_assert(packages::kDip28.FirstRow() == 7);
}

TEST(MemoryArea, WordsInTheBuffer) {
  std::vector<uint8_t> buf(64, 0);
  const MemoryArea code = area::Code(4, 8, 14, 0x3FFF);
  code.Store(buf.data(), 1, 0xFFFF);  // masked to 14 bits
  EXPECT_EQ(buf[6], 0xFF);
  EXPECT_EQ(buf[7], 0x3F);
  EXPECT_EQ(code.Load(buf.data(), 1), 0x3FFFu);
  EXPECT_TRUE(code.IsBlankWord(buf.data(), 1));
  EXPECT_FALSE(code.IsBlankWord(buf.data(), 0));
  code.Store(buf.data(), 8, 0x1234);  // beyond the area: ignored
  EXPECT_EQ(buf[4 + 16], 0);
  EXPECT_EQ(code.Load(buf.data(), 8), 0x3FFFu);

  MemoryArea big = area::Code(0, 2, 16, 0xFFFF);
  big.order = WordOrder::HighFirst;
  big.Store(buf.data(), 0, 0x1234);
  EXPECT_EQ(buf[0], 0x12);
  EXPECT_EQ(buf[1], 0x34);
  big.FillBlank(buf.data());
  EXPECT_EQ(buf[2], 0xFF);
  EXPECT_EQ(code.End(), 4u + 16u);
}

TEST(MemoryMap, BufferRangesSkipAreasTheFormKeeps) {
  const MemoryMap pic = {area::Code(0, 0x400, 14, 0x3FFF), area::DataEeprom(0x4200, 64),
                         area::Config(0x2007, 1, 14, 0x3FFF)};
  using R = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(pic.BufferRanges(), (R{{0, 0x800}, {0x4200, 0x4240}}));
  ASSERT_NE(pic.Find(AreaKind::DataEeprom), nullptr);
  EXPECT_EQ(pic.Find(AreaKind::DataEeprom)->offset, 0x4200u);
  EXPECT_EQ(pic.Find(AreaKind::Fuse), nullptr);
  const MemoryMap avr = {area::Code(0, 0x2000), area::DataEeprom(0x2000, 512)};
  // The EEPROM right after the flash stays an area of its own.
  EXPECT_EQ(avr.BufferRanges(), (R{{0, 0x2000}, {0x2000, 0x2200}}));
}

// A list queues exactly what the same calls written out queue.
class StepListTest : public LinkTest {};

TEST_F(StepListTest, QueuesWhatTheCallsQueue) {
  Connect();
  std::vector<uint32_t> addresses;
  int hooks = 0;
  StepContext ctx{[&](uint32_t a) { addresses.push_back(a); }, [] { return true; },
                  [&](int id) { hooks += id; return true; }};
  ResetCommandQueue();
  ASSERT_TRUE(RunSteps({step::Address(0x20), step::Low(28), step::High(26),
                        step::PulseLow(26, WaitKind::Ms100, 2), step::Wait(WaitKind::Ms1, 3),
                        step::CheckPower(), step::Hook(5)},
                       ctx));
  const Bytes viaList = Queued();
  ResetCommandQueue();
  ep3.PinLow(28);
  ep3.PinHigh(26);
  for (int i = 0; i < 2; ++i) {
    ep3.PinLow(26);
    PutCommand1(CmdWait100ms);
    ep3.PinHigh(26);
    PutCommand1(CmdWait100ms);
  }
  for (int i = 0; i < 3; ++i) PutCommand1(CmdWait1ms);
  EXPECT_EQ(viaList, Queued());
  EXPECT_EQ(addresses, std::vector<uint32_t>{0x20});
  EXPECT_EQ(hooks, 5);
  ResetCommandQueue();
}

TEST_F(StepListTest, AFailedCheckStopsTheList) {
  Connect();
  int after = 0;
  StepContext ctx{nullptr, [] { return false; }, [&](int) { ++after; return true; }};
  EXPECT_FALSE(RunSteps({step::CheckPower(), step::Hook(1)}, ctx));
  EXPECT_EQ(after, 0);
  StepContext refuse{nullptr, nullptr, [](int) { return false; }};
  EXPECT_FALSE(RunSteps({step::Hook(1), step::CheckPower()}, refuse));
  EXPECT_TRUE(RunSteps({step::CheckPower(), step::Address(1), step::Hook(2)}));  // no context
  ResetCommandQueue();
}

}  // namespace
}  // namespace kiv
