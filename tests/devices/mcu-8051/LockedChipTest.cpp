// What the 8051 forms make of a chip whose lock forbids programming, a lock
// that did not take and a chip erase that did not take, end to end through
// the simulated programmer.
#include <functional>

#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/At89x8252.h"
#include "devices/mcu-8051/IS89c52a.h"
#include "devices/mcu-8051/Phi87c58.h"
#include "devices/mcu-8051/Phi89c51.h"
#include "devices/mcu-8051/Sst89.h"
#include "devices/mcu-8051/Syncmos.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace locked_chip_test {

using kiv::DataBuffer;

namespace {

struct LockedCase {
  std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
  int variant;
  const char *chip;
  uint8_t lockBits;  // as the chip holds them
  bool asked;        // the signature reads FF FF: the write asks first (Yes)
};

class LockedChip : public Mcu8051FormTest, public ::testing::WithParamInterface<LockedCase> {};

// The chip takes no byte: the write fails at its end, alone and as the
// auto's only step, and no chip is counted (both said "OK").
TEST_P(LockedChip, WriteFails) {
  const LockedCase c = GetParam();
  form = c.make();
  auto &chip = InsertChip(c.chip);
  SelectLine(c.variant, "");
  chip.SetLockBits(c.lockBits);
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  auto image = RandomImage(size, 11);
  image[0] = 0xFF;  // the first byte written is not the first of the chip
  ToBuffer(image);
  for (const bool inAuto : {false, true}) {
    SCOPED_TRACE(inAuto ? "auto" : "alone");
    if (c.asked) messages.Queue(kiv::Answer::Yes);
    if (inAuto) {
      for (const auto &s : form->GetAutoSequence().steps)
        if (!s.checkBox.empty()) form->SetChecked(s.checkBox, s.checkBox == "CheckBox3");
      ASSERT_TRUE(form->Click(form->GetAutoSequence().button));
    } else {
      ASSERT_TRUE(form->Click("Write"));
    }
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message().rfind("写入失败! 0001:", 0), 0u) << form->Message();
    EXPECT_EQ(shell.goodChips, 0);
  }
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

struct LockCase {
  const char *name;
  std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
  int variant;
  const char *chip;
  int asks;  // questions the write asks before it starts (Yes to each)
};

class LockedByModel : public Mcu8051FormTest, public ::testing::WithParamInterface<LockCase> {};

// The lock bits the chip's model names as refusing programming, programmed
// on a blank chip: every form's write reads back the span it wrote and
// fails with the difference, alone and as the auto's only step, and no
// chip is counted (each said "OK" over a chip that took nothing).
TEST_P(LockedByModel, WriteReadsItsSpanBack) {
  const LockCase c = GetParam();
  form = c.make();
  auto &chip = InsertChip(c.chip);
  SelectLine(c.variant, "");
  const sim::LockRef lock = chip.Area(sim::AreaKind::Code)->writeLock;
  ASSERT_NE(lock.mask, 0u);
  chip.Cells(lock.area)[lock.word] &= ~lock.mask;
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  auto image = RandomImage(size, 7);
  std::fill(image.begin(), image.end() - 1, 0xFF);  // the last byte alone is written
  image.back() = 0x5A;
  ToBuffer(image);
  for (const bool inAuto : {false, true}) {
    SCOPED_TRACE(inAuto ? "auto" : "alone");
    for (int k = 0; k < c.asks; ++k) messages.Queue(kiv::Answer::Yes);
    if (inAuto) {
      for (const auto &s : form->GetAutoSequence().steps)
        if (!s.checkBox.empty()) form->SetChecked(s.checkBox, form->StepKindOf(s.operation) == kiv::StepKind::Write);
      ASSERT_TRUE(form->Click(form->GetAutoSequence().button));
    } else {
      ASSERT_TRUE(form->Click("Write"));
    }
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message().rfind("写入失败! ", 0), 0u) << form->Message();
    EXPECT_EQ(shell.goodChips, 0);
  }
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LockedByModel,
    ::testing::Values(LockCase{"At89c51", [] { return std::make_unique<kiv::TAt89c5x>(); }, 1, "AT89C51", 0},
                      LockCase{"Is89c51", [] { return std::make_unique<kiv::TIS89c52ax>(); }, 1, "IS89C51", 0},
                      LockCase{"P89c51ra2", [] { return std::make_unique<kiv::TPhi89c5x>(); }, 9, "P89C51RA2", 0},
                      LockCase{"Sm8951a", [] { return std::make_unique<kiv::TSm8951x>(); }, 1, "SM8951A", 0},
                      LockCase{"Msu2958", [] { return std::make_unique<kiv::TMsu2958x>(); }, 8, "MSU2958", 0},
                      LockCase{"P87c51", [] { return std::make_unique<kiv::TPhi875x>(); }, 2, "87C51", 0}),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Forms, LockedChip,
    ::testing::Values(LockedCase{[] { return std::make_unique<kiv::TAt89x8252x>(); }, 3, "AT89LS53", 1, false},
                      LockedCase{[] { return std::make_unique<kiv::TAt89x8252x>(); }, 1, "AT89LS8252", 3, true},
                      LockedCase{[] { return std::make_unique<kiv::TSST89c5x1>(); }, 2, "SST89C58", 1, false},
                      LockedCase{[] { return std::make_unique<kiv::TSST89e554x>(); }, 3, "SST89E554RC", 2, false},
                      LockedCase{[] { return std::make_unique<kiv::TSST89e564x>(); }, 4, "SST89E564RD", 4, false}));

class LockedChipTest : public Mcu8051FormTest {};

// A row that uses less of its part (the AT89LS8252's 8 KB code alone, the
// MSU2964 as 32 KB): the chip erase clears the whole part, so the blank
// check, and the erase's read-back with it, reads the whole part: a byte
// programmed at its end fails both (the check stopped at the row's end).
TEST_F(LockedChipTest, RowsUsingLessOfThePartBlankCheckItWhole) {
  struct Case {
    std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
    int variant;
    const char *chip;
    uint32_t partLast;
  };
  for (const Case &c : {Case{[] { return std::make_unique<kiv::TAt89x8252x>(); }, 2, "AT89LS8252", 0x27FF},
                        Case{[] { return std::make_unique<kiv::TMsu2964x>(); }, 2, "MSU2964", 0xFFFF}}) {
    SCOPED_TRACE(c.chip);
    form = c.make();
    sim->RemoveChip();
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, "");
    ASSERT_LT(uint32_t(form->Row().LastAddress), c.partLast);
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    chip.Cells(sim::AreaKind::Code)[c.partLast] = 0x7F;
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    chip.StickBits(0, c.partLast, 0x80);
    ASSERT_TRUE(form->Click("Erase"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_EQ(form->Message().rfind("擦除失败! ", 0), 0u) << form->Message();
    ExpectClean();
  }
}

// The AT89x8252 lock in modes 2 and 3 is checked by its effect (the
// signature hidden): a lock the chip did not take fails it, alone and as
// the auto's only step (both said "OK"); mode 1 hides nothing and is not.
TEST_F(LockedChipTest, At89x8252LockCheckedByItsEffect) {
  form = std::make_unique<kiv::TAt89x8252x>();
  auto &chip = InsertChip("AT89LS8252");
  SelectLine(1, "");
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    form->SetItemIndex("RadioGroup1", mode);
    // A cell that does not take: the lock bits found erased at each supply
    // status read (the one before the read-back among them).
    sim->InjectedFaults().statusHook = [&chip](sim::SimProgrammer &, uint8_t *) { chip.SetLockBits(0); };
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "加密失败!");
    for (const auto &s : form->GetAutoSequence().steps)
      if (!s.checkBox.empty()) form->SetChecked(s.checkBox, s.checkBox == "CheckBox5");
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(shell.goodChips, 0);
    sim->InjectedFaults().statusHook = nullptr;
    ASSERT_TRUE(form->Click("Secrity"));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    EXPECT_EQ(form->Message(), "OK");
    EXPECT_EQ(chip.LockBits(), 7);  // codes 80H and 40H: each zero bit programs its lock bit
    chip.SetLockBits(0);
  }
  ExpectClean();
}

// The erase reads the chip back: a lock bit 2 the erase left (the code and
// signature hidden, FFH) fails it, where "结束" came without a look.
TEST_F(LockedChipTest, At89x8252EraseSeesALockLeft) {
  form = std::make_unique<kiv::TAt89x8252x>();
  auto &chip = InsertChip("AT89LS8252");
  SelectLine(1, "");
  chip.SetContents(RandomImage(0x2800, 2));
  sim->InjectedFaults().statusHook = [&chip](sim::SimProgrammer &, uint8_t *) { chip.SetLockBits(3); };
  ASSERT_TRUE(form->Click("Erase"));
  sim->InjectedFaults().statusHook = nullptr;
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "擦除失败! 加了密的器件!");
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  EXPECT_EQ(form->Message(), "结束");
  EXPECT_EQ(chip.LockBits(), 0);
  ExpectClean();
}

// The SST89E564RD on the one-map form keeps block 1 behind Select-Block1:
// the blank check reads it there, and the erase's read-back with it.
TEST_F(LockedChipTest, Sst89E564rdBlock1OnTheOneMapForm) {
  form = std::make_unique<kiv::TSST89e554x>();
  auto &chip = InsertChip("SST89E564RD");
  SelectLine(4, "");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
  chip.Cells(sim::AreaKind::Code)[0x10000 + 0x1ABC] = 0x00;
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "不空!");
  ExpectClean();
}

}  // namespace

}  // namespace locked_chip_test
