// The SST28SF040A sector-erase flash form end to end: form -> link ->
// simulated programmer -> kiv4130 design -> SST28SF040A model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "devices/memory-parallel/Sst28vf040.h"
#include "sim/chips/Sst28sf.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class Sst28Form : public ParallelFormTest {
 protected:
  void TearDown() override {
    if (chip) {
      EXPECT_TRUE(chip->Refusals().empty()) << ::testing::PrintToString(chip->Refusals());
    }
    ParallelFormTest::TearDown();
  }
  sim::Sst28sf *chip = nullptr;
};

// A protected chip with old data: auto unprotects (seven read cycles) and
// erases, blank-checks, programs and verifies, in both erase modes; a read
// gives the image back and verify catches a flipped cell.
TEST_F(Sst28Form, AutoInBothEraseModesProgramsAndReadsBack) {
  chip = &Insert(std::make_unique<sim::Sst28sf>());
  kiv::TSst28vf040 form;
  Select(form, 6);
  Type(form, "Edit3", "3fff");
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    chip->SetContents(RandomImage(512 * 1024, 30 + mode));
    form.SetItemIndex("RadioGroup1", mode);
    const std::vector<uint8_t> image = RandomImage(0x4000, 40 + mode);
    ToBuffer(image);
    shell.goodChips = 0;
    if (mode == 1) {
      // Sector mode erases the sectors of the range only: the blank check
      // (of the whole chip) would fail on the rest, so it is left out.
      form.SetChecked("CheckBox2", false);
    }
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(shell.goodChips, 1);
    const std::vector<uint8_t> c = chip->Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
    EXPECT_EQ(mode == 0 ? chip->ChipErases() : chip->SectorErases(), mode == 0 ? 1 : 0x40);

    std::memset(DataBuffer, 0, 0x4000);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    std::vector<uint8_t> flipped = c;
    flipped[0x3ffe] ^= 0x01;
    chip->SetContents(flipped);
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Message(),
              kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x3ffe, image[0x3ffe], flipped[0x3ffe]));
    ExpectNoHazard();
  }
}

// A write from an unaligned start goes down to the 256-byte boundary; no
// block then starts on a 1 KB boundary, so nothing is read back, and the
// bytes around the range stay erased.
TEST_F(Sst28Form, UnalignedWriteStartsAtThe256ByteBoundary) {
  chip = &Insert(std::make_unique<sim::Sst28sf>());
  kiv::TSst28vf040 form;
  Select(form, 6);
  const std::vector<uint8_t> image = RandomImage(512 * 1024, 5);
  ToBuffer(image);
  Type(form, "Edit1", "123");
  Type(form, "Edit2", "123");
  Type(form, "Edit3", "3ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  ExpectOnlyRangeWritten(chip->Contents(), image, 0x100, 0x523, 0xFF);
}

}  // namespace
