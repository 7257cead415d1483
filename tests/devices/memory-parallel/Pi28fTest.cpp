// The Intel-command 12 V flash form end to end: form -> link -> simulated
// programmer -> kiv4130 design -> 28F010/28F020 model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/Pi28f.h"
#include "platform/Edition.h"
#include "sim/chips/Flash28F.h"
#include "sim/chips/Flash28FBlock.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class Pi28fForm : public ParallelFormTest {
 protected:
  void TearDown() override {
    if (chip) {
      EXPECT_TRUE(chip->Refusals().empty()) << ::testing::PrintToString(chip->Refusals());
    }
    ParallelFormTest::TearDown();
  }
  sim::Flash28F &Put(const char *part, const std::vector<uint8_t> &contents) {
    chip = &Insert(std::make_unique<sim::Flash28F>(*sim::FindFlash28FPart(part)));
    chip->SetContents(contents);
    return *chip;
  }
  sim::Flash28F *chip = nullptr;
};

// A chip holding old data: auto erases (every byte to 00h, then erase pulses
// until address 0 verifies FFh), blank-checks, programs and verifies; the
// chip holds the image, a read gives it back and a flipped cell is caught by
// verify with its buffer address.
TEST_F(Pi28fForm, AutoProgramsReadsBackAndVerifyFindsAFlippedCell) {
  const struct {
    int variant;
    const char *part;
  } cases[] = {{4, "28F010"}, {5, "28F020"}, {1, "Am28F256"}, {3, "Am28F512"}};
  unsigned seed = 3;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    kiv::TPi28fxxx form;
    const uint32_t size = sim::FindFlash28FPart(c.part)->size;
    sim::Flash28F &flash = Put(c.part, RandomImage(size, seed++));
    Select(form, c.variant);
    EXPECT_EQ(shell.endAddress, size - 1);
    const std::vector<uint8_t> image = RandomImage(size, seed++);
    ToBuffer(image);
    shell.goodChips = 0;
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    EXPECT_EQ(flash.Erases(), 1);
    EXPECT_EQ(form.ErasePasses(), 1);
    EXPECT_EQ(flash.Contents(), image);

    std::memset(DataBuffer, 0, size);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

    std::vector<uint8_t> flipped = image;
    flipped[size - 3] ^= 0x10;
    flash.SetContents(flipped);
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", size - 3, image[size - 3],
                                           flipped[size - 3]));
    ExpectNoHazard();
    EXPECT_TRUE(flash.Refusals().empty()) << ::testing::PrintToString(flash.Refusals());
  }
}

// A start of 0x123 writes from 0x100 (the starts go down to 256 bytes); the
// bytes below 0x100 stay erased.
TEST_F(Pi28fForm, UnalignedStartWritesFromThe256ByteBoundary) {
  kiv::TPi28fxxx form;
  sim::Flash28F &flash = Put("28F010", std::vector<uint8_t>(0x20000, 0xFF));
  Select(form, 4);
  const std::vector<uint8_t> image = RandomImage(0x20000, 11);
  ToBuffer(image);
  Type(form, "Edit1", "123");
  Type(form, "Edit2", "123");
  Type(form, "Edit3", "3ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(ErrorFlag, 0);
  ExpectOnlyRangeWritten(flash.Contents(), image, 0x100, 0x523, 0xFF);
}

// A chip that is already blank still gets every byte to 00h before the
// pulse: the model records no over-erasure.
TEST_F(Pi28fForm, EraseOfABlankChipProgramsZerosFirst) {
  kiv::TPi28fxxx form;
  sim::Flash28F &flash = Put("28F010", std::vector<uint8_t>(0x20000, 0xFF));
  Select(form, 4);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(flash.Erases(), 1);
  EXPECT_EQ(flash.ProgramPulses(), 0x20000);
  EXPECT_EQ(flash.Contents(), std::vector<uint8_t>(0x20000, 0xFF));
}

// The boot-block flash form: auto erases every block of the row's list
// (the boot block with 12 V on OE as well), blank-checks, programs and
// verifies; a read gives the image back and verify catches a flipped cell.
TEST_F(Pi28fForm, BootBlockFlashAutoErasesEveryBlockAndRoundTrips) {
  const struct {
    int variant;
    const char *part;
    std::vector<uint32_t> blocks;
  } cases[] = {
      {1, "28F001BX-T", {0x0, 0x1C000, 0x1D000, 0x1E000}},
      {2, "28F001BX-B", {0x0, 0x2000, 0x3000, 0x4000}},
      {3, "28F002BC-T", {0x0, 0x20000, 0x38000, 0x3A000, 0x3C000}},
      {4, "28F002BC-B", {0x0, 0x4000, 0x6000, 0x8000, 0x20000}},
  };
  unsigned seed = 21;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.part);
    kiv::TPi28f001x form;
    const sim::Flash28FBlockSpec &spec = *sim::FindFlash28FBlockPart(c.part);
    auto &flash = Insert(std::make_unique<sim::Flash28FBlock>(spec));
    flash.SetContents(RandomImage(spec.size, seed++));
    Select(form, c.variant);
    const std::vector<uint8_t> image = RandomImage(spec.size, seed++);
    ToBuffer(image);
    shell.goodChips = 0;
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    EXPECT_EQ(flash.ErasedBlocks(), c.blocks);
    EXPECT_EQ(flash.Contents(), image);

    std::memset(DataBuffer, 0, spec.size);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

    std::vector<uint8_t> flipped = image;
    flipped[0x123] ^= 0x04;
    flash.SetContents(flipped);
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Message(),
              kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x123, image[0x123], flipped[0x123]));
    ExpectNoHazard();
    EXPECT_TRUE(flash.Refusals().empty()) << ::testing::PrintToString(flash.Refusals());
    sim->RemoveChip();
  }
}

// A bottom-boot chip behind the top-boot row: the form erases address 0
// without 12 V on OE, the chip refuses (its boot block is locked) and the
// status bit stops the erase with the address and ErrorFlag, instead of the
// plain end text.
TEST_F(Pi28fForm, LockedBootBlockStopsTheEraseWithItsStatus) {
  kiv::TPi28f001x form;
  auto &flash = Insert(std::make_unique<sim::Flash28FBlock>(*sim::FindFlash28FBlockPart("28F001BX-B")));
  const std::vector<uint8_t> old = RandomImage(0x20000, 5);
  flash.SetContents(old);
  Select(form, 1);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "000000:擦除失败! 状态=a0");
  EXPECT_TRUE(flash.ErasedBlocks().empty());
  EXPECT_EQ(flash.Contents(), old);
  EXPECT_EQ(flash.Refusals(), std::vector<std::string>{"erase of the locked boot block (no 12 V on OE)"});
}

// The write from an unaligned start re-addresses at each 1 KB boundary:
// exactly the range lands, nothing around it.
TEST_F(Pi28fForm, BootBlockFlashWriteFromAnUnalignedStartKeepsTheRange) {
  kiv::TPi28f001x form;
  auto &flash = Insert(std::make_unique<sim::Flash28FBlock>(*sim::FindFlash28FBlockPart("28F001BX-B")));
  Select(form, 2);
  const std::vector<uint8_t> image = RandomImage(0x20000, 9);
  ToBuffer(image);
  Type(form, "Edit1", "1f23");
  Type(form, "Edit2", "1f23");
  Type(form, "Edit3", "7ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  ExpectOnlyRangeWritten(flash.Contents(), image, 0x1F23, 0x2723, 0xFF);
  EXPECT_TRUE(flash.Refusals().empty()) << ::testing::PrintToString(flash.Refusals());
}

// The boot-block flash write on a chip that was not erased: its bytes can
// only lose bits, the write state machine's status shows the failed
// program, and the write fails with the compare failure of the first byte
// that did not take, as the 28F010 form's write does (it ended "OK!").
TEST_F(Pi28fForm, BootBlockFlashWriteOnAChipNotErasedFails) {
  kiv::TPi28f001x form;
  auto &flash = Insert(std::make_unique<sim::Flash28FBlock>(*sim::FindFlash28FBlockPart("28F001BX-B")));
  flash.SetContents(std::vector<uint8_t>(0x20000, 0x00));
  Select(form, 2);
  std::vector<uint8_t> image(0x20000, 0x00);
  image[0x345] = 0x5A;
  ToBuffer(image);
  Type(form, "Edit3", "7ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "000345:出错! (文件=5a,器件=00)");
}

// The 28F010's supply as its datasheet gives it: from VLKO (2.5 V) up the
// chip reads and takes commands (a full chip at 3 V is no blank chip: the
// form's line bound, not the chip, keeps the forms at 4.5-5.5 V); below it
// the register stays in Read and a write cycle is refused.
TEST(Flash28FModel, TheLockOutVoltageAndNotTheFiveVoltBandStopsTheChip) {
  sim::Flash28F chip(*sim::FindFlash28FPart("28F010"));
  std::vector<uint8_t> image(0x20000, 0x00);
  image[1] = 0x5A;
  chip.SetContents(image);
  sim::SocketState s;
  s.gndPin = sim::dip32::kGnd;
  s.vccPin = sim::dip32::kVcc;
  s.vppPins = sim::Bit(sim::dip32::kVpp);
  s.vppMv = 12000;
  const sim::PinMask controls = sim::Bit(sim::dip32::kCe) | sim::Bit(sim::dip32::kOe) | sim::Bit(sim::dip32::kWe);
  // The address, the controls and (from 0) a byte on the data lines.
  auto drive = [&](uint32_t address, bool ce, bool oe, bool we, int data = -1) {
    s.driven = controls;
    s.high = (ce ? sim::Bit(sim::dip32::kCe) : 0) | (oe ? sim::Bit(sim::dip32::kOe) : 0) |
             (we ? sim::Bit(sim::dip32::kWe) : 0);
    for (int k = 0; k < 17; ++k) {
      s.driven |= sim::Bit(sim::dip32::kAddressPins[k]);
      if (address >> k & 1u) s.high |= sim::Bit(sim::dip32::kAddressPins[k]);
    }
    if (data >= 0) {
      s.driven |= sim::dip32::DataMask();
      s.high |= sim::dip32::DataLevels(uint8_t(data));
    }
    s.nowNs += 1000;
    chip.Update(s);
  };
  auto read = [&](uint32_t address) {
    drive(address, false, false, true);
    int d = 0;
    for (int k = 0; k < 8; ++k)
      if (chip.OutputLevels() & sim::Bit(sim::dip32::kDataPins[k])) d |= 1 << k;
    return (chip.OutputEnable() & sim::dip32::DataMask()) ? d : -1;
  };
  auto identifierCommand = [&] {  // 90h: the next reads give the identifier
    drive(0, true, true, true, 0x90);
    drive(0, false, true, false, 0x90);
    drive(0, true, true, true, 0x90);
  };
  s.vccMv = 3000;
  EXPECT_EQ(read(1), 0x5A);
  s.vccMv = 2400;
  identifierCommand();
  EXPECT_EQ(chip.Refusals(), std::vector<std::string>{"write cycle with VCC below the lock-out voltage (2.5 V)"});
  EXPECT_EQ(read(1), -1) << "no output below the lock-out voltage";
  s.vccMv = 5000;
  EXPECT_EQ(read(1), 0x5A) << "the register stayed in Read";
  identifierCommand();
  EXPECT_EQ(read(1), 0xB4) << "at 5 V the same cycle reaches the register";
}

}  // namespace
