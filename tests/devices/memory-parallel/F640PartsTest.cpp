// The Intel 28F640-class form over the parts its rows carry, end to end:
// the C3 in its 48-lead TSOP and the J3 in its 56-lead TSOP adapter on the
// same design, and the byte-wide B3 in the 40-lead TSOP adapter, each sized
// to 128 KB by its line.
#include <algorithm>

#include "devices/memory-parallel/Hn29w25611.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/Hn29v25611.h"
#include "sim/engines/WideBusEngine.h"
#include "tests/devices/memory-parallel/F640Fixture.h"
#include "tests/devices/memory-parallel/UsedPins.h"

namespace f640_parts_test {

using kiv::DataBuffer;
using kiv::ErrorFlag;

struct Part {
  const char *name;
  F640Seat seat;
  const char *line;  // sized to 128 KB ("mem=" 1)
  int lockedBlock;   // a block inside the first 128 KB
};

const Part kParts[] = {
    {"28F640C3B", F640Seat::C3, "F640 1 #89 00 CD 88 mem=1 dly=5 oth=6 vcc=3300", 8},
    {"28F640J3A", F640Seat::J3, "F640 3 #89 00 17 00 mem=1 dly=10 oth=4 vcc=3300", 0},
    {"28F008B3B", F640Seat::B3, "F640 2 #89 D3 00 00 mem=1 dly=6 vcc=3300", 0},
};
// The parts with lock bits and a protection register.
const Part kLockingParts[] = {kParts[0], kParts[1]};

std::string SeatName(const ::testing::TestParamInfo<Part> &i) {
  return i.param.seat == F640Seat::C3 ? "C3" : i.param.seat == F640Seat::J3 ? "J3" : "B3";
}

class F640PartsTest : public F640FormTest, public ::testing::WithParamInterface<Part> {
 protected:
  sim::IntelFlash &InsertPart() { return InsertIntel(GetParam().name, GetParam().seat); }
};

class F640LockingTest : public F640PartsTest {};

TEST_P(F640PartsTest, AutoProgramsARandomImageAndReadsItBack) {
  sim::IntelFlash &chip = InsertPart();
  chip.SetContents(RandomImage(chip.Contents().size(), 11));  // old contents: the erase must clear them
  Select(form, GetParam().line);
  // The erase sweeps the line's 128 KB; the program and verify take the
  // range boxes (8 KB: the J3 takes 210 us a word).  The image is new to
  // the part's first block, so the B3's two lockable blocks are written.
  Type(form, "Edit3", "1fff");
  const std::vector<uint8_t> image = RandomImage(0x2000, 12);
  std::copy(image.begin(), image.end(), DataBuffer);

  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(form.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  const std::vector<uint8_t> c = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
  EXPECT_TRUE(std::all_of(c.begin() + 0x2000, c.begin() + 0x20000, [](uint8_t b) { return b == 0xFF; }));

  std::fill(DataBuffer, DataBuffer + 0x2000, 0);
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
}

TEST_P(F640LockingTest, ALockedBlockRefusesEraseAndKeepsItsData) {
  sim::IntelFlash &chip = InsertPart();
  const std::vector<uint8_t> old = RandomImage(chip.Contents().size(), 13);
  chip.SetContents(old);
  // The C3's blocks power up locked: its line without "oth=" 2 leaves them
  // so; the J3's lock bit is kept in the part.
  std::string line = GetParam().line;
  if (GetParam().seat == F640Seat::C3) line.replace(line.find("oth=6"), 5, "oth=4");
  if (GetParam().seat == F640Seat::J3) chip.SetBlockLocked(GetParam().lockedBlock, true);
  Select(form, line);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(std::equal(old.begin(), old.end(), chip.Contents().begin()));
}

TEST_P(F640LockingTest, ProtectionRegisterWrittenWithLockAndReadBack) {
  sim::IntelFlash &chip = InsertPart();
  Select(form, GetParam().line);
  form.SetText("R1", "1234");
  form.SetText("R2", "abcd");
  form.SetText("R3", "0f0f");
  form.SetText("R4", "8001");
  form.SetChecked("LockStatus", true);
  ASSERT_TRUE(form.Click("Button6"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(chip.ProtectionWord(5), 0x1234);
  EXPECT_EQ(chip.ProtectionWord(8), 0x8001);
  EXPECT_EQ(chip.ProtectionWord(0) & 2, 0);  // the user segment locked

  ASSERT_TRUE(form.Click("Button4"));
  EXPECT_EQ(form.Message().substr(30, 18), "34,12,cd,ab,0f,0f,");
  // Locked: a second write changes nothing.
  form.SetText("R1", "0000");
  ASSERT_TRUE(form.Click("Button6"));
  EXPECT_EQ(chip.ProtectionWord(5), 0x1234);
}

// The protection-register write reads the register back: on a register a
// lock word has locked (this chip's earlier write, with the form left open)
// the new words are refused and the write fails, where it said "OK!"; the
// next chip, unlocked, takes its words.
TEST_P(F640LockingTest, AWriteToALockedProtectionRegisterFails) {
  sim::IntelFlash &chip = InsertPart();
  Select(form, GetParam().line);
  form.SetText("R1", "1234");
  form.SetChecked("LockStatus", true);
  ASSERT_TRUE(form.Click("Button6"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(ErrorFlag, 0);
  form.SetText("R1", "0000");
  form.SetChecked("LockStatus", false);
  ASSERT_TRUE(form.Click("Button6"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "写保护寄存器失败!");
  EXPECT_EQ(chip.ProtectionWord(5), 0x1234);
  ExpectNoHazard();

  sim->RemoveChip();
  sim::IntelFlash &next = InsertPart();
  ASSERT_TRUE(form.Click("Button6"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(next.ProtectionWord(5), 0x0000);
}

// Lock reads each block's status and lock configuration back: the C3 locks
// down, the J3 (no lock-down: 60h/2Fh is a command sequence error) is
// reported as failed, not "OK".
TEST_P(F640LockingTest, LockReportsWhatThePartDid) {
  sim::IntelFlash &chip = InsertPart();
  const bool j3 = GetParam().seat == F640Seat::J3;
  Select(form, GetParam().line);
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), j3 ? "加锁失败!" : "OK");
  EXPECT_EQ(ErrorFlag, j3 ? 1 : 0);
  if (j3) {
    for (int b = 0; b < chip.BlockCount(); ++b) EXPECT_FALSE(chip.BlockLocked(b)) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, F640PartsTest, ::testing::ValuesIn(kParts), SeatName);
INSTANTIATE_TEST_SUITE_P(Rows, F640LockingTest, ::testing::ValuesIn(kLockingParts), SeatName);

class F640WiringTest : public WideBusTest {
 protected:
  kiv::TF640x form;
};

// VPEN is a logic-level enable: an adapter that puts it on the design's VPP
// pin takes the form's 12 V there, and the part programs nothing.
TEST_F(F640WiringTest, VpenOnTheVppPinIsAWrongPinAndProgramsNothing) {
  const sim::Placement wrong = sim::RewiredAdapter("j3-vpen-on-vpp", *sim::FindWideBusDesign("intel48tsop16"),
                                                   sim::J3Tsop56Pinout(), 56, sim::J3Tsop56Ties());
  sim::IntelFlash &chip = Insert(
      std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F640J3A"), wrong, sim::J3Tsop56Pinout()));
  Select(form, "F640 3 #89 00 17 00 mem=1 dly=10 oth=4 vcc=3300");
  std::fill(DataBuffer, DataBuffer + 0x20000, 0x00);
  Type(form, "Edit3", "ff");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(chip.Contents()[0], 0xFF);
  EXPECT_GT(chip.Refusals(), 0);
  EXPECT_EQ(sim->HazardTexts(), std::vector<std::string>{"12.0 V on pin 45, which takes no programming voltage"});
  sim->ClearLogs();
}

// The J3 has no lock-down: the Lock button's 60h/2Fh locks nothing, while
// its lock bits, set in the part, outlive a power cycle.
TEST_F(F640WiringTest, LockBitsAreKeptAndLockDownIsNoCommand) {
  sim::IntelFlash &chip = Insert(std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F640J3A"),
                                                                   sim::J3Tsop56Adapter(), sim::J3Tsop56Pinout()));
  Select(form, "F640 3 #89 00 17 00 mem=1 dly=10 oth=4 vcc=3300");
  ASSERT_TRUE(form.Click("Button2"));
  for (int b = 0; b < chip.BlockCount(); ++b) ASSERT_FALSE(chip.BlockLocked(b)) << b;

  chip.SetBlockLocked(1, true);
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "MFG ID=89,00,17,00");
  EXPECT_TRUE(chip.BlockLocked(1));
  EXPECT_FALSE(chip.BlockLocked(0));
}

// The B3 has no lock commands: WP# low locks its two lockable parameter
// blocks.  An adapter that grounds WP# leaves them unerasable.
TEST_F(F640WiringTest, B3WithWpLowRefusesTheLockableBlocks) {
  const sim::Placement wpLow = sim::RewiredAdapter("b3-wp-low", *sim::FindWideBusDesign("intel40ts08"),
                                                   sim::B3Tsop40Pinout(), 40, {{12, sim::LeadTie::To::Gnd}});
  sim::IntelFlash &chip = Insert(
      std::make_unique<sim::IntelFlash>(*sim::FindIntelFlashPart("28F008B3B"), wpLow, sim::B3Tsop40Pinout()));
  chip.SetContents(std::vector<uint8_t>(0x100000, 0x00));
  Select(form, "F640 2 #89 D3 00 00 mem=1 dly=6 vcc=3300");
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(chip.Contents()[0], 0x00);
}

// Each wide-bus row of the shipped lines senses every socket pin its part
// uses through the row's adapter: the F640 rows at the lines' "mem="
// sizes, the HN29V25611 form's packages with their parts.
TEST(WideBusRows, ContactMasksCoverTheirPartsLeads) {
  const auto intel = [](const char *part, F640Seat seat) -> std::unique_ptr<sim::ChipModel> {
    const sim::IntelFlashSpec &spec = *sim::FindIntelFlashPart(part);
    if (seat == F640Seat::J3) return std::make_unique<sim::IntelFlash>(spec, sim::J3Tsop56Adapter(), sim::J3Tsop56Pinout());
    if (seat == F640Seat::B3)
      return std::make_unique<sim::IntelFlash>(spec, sim::FindWideBusDesign("intel40ts08")->adapter, sim::B3Tsop40Pinout());
    return std::make_unique<sim::IntelFlash>(spec, sim::FindWideBusDesign("intel48tsop16")->adapter,
                                             sim::C3Tsop48Pinout());
  };
  const auto amd = [](const char *part, const char *design, bool sop) -> std::unique_ptr<sim::ChipModel> {
    return std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart(part), sim::FindWideBusDesign(design)->adapter,
                                           sop ? sim::Am29Sop44Pinout() : sim::Am29Tsop48Pinout());
  };
  const auto hn29 = [](const char *design) -> std::unique_ptr<sim::ChipModel> {
    return std::make_unique<sim::Hn29v25611>(sim::FindWideBusDesign(design)->adapter);
  };
  const auto f640 = [](int row, int mem) { return kiv::TF640x::DeviceTable()[size_t(row)].Mask(mem); };
  const auto package = [](int code) {
    const kiv::THn29w25611x::Package *p = kiv::THn29w25611x::FindPackage(code);
    return p ? kiv::ContactMask(p->maskLow, p->maskHigh) : 0;
  };
  const struct {
    const char *what;
    uint64_t mask;
    std::unique_ptr<sim::ChipModel> chip;
  } cases[] = {
      {"28F800C3B", f640(1, 4), intel("28F800C3B", F640Seat::C3)},
      {"28F640C3T", f640(1, 7), intel("28F640C3T", F640Seat::C3)},
      {"28F008B3T", f640(2, 4), intel("28F008B3T", F640Seat::B3)},
      {"28F320J3A", f640(3, 6), intel("28F320J3A", F640Seat::J3)},
      {"28F640J3A", f640(3, 7), intel("28F640J3A", F640Seat::J3)},
      {"HN29V25611 pkg=4802", package(4802), hn29("tsop29cmd2aa")},
      {"Am29LV400BB pkg=4802", package(4802), amd("Am29LV400BB", "tsop29cmd2aa", false)},
      {"Am29LV400BT pkg=4402", package(4402), amd("Am29LV400BT", "mx44sop02", true)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t leads = kiv::test::UsedPins(*c.chip);
    EXPECT_NE(c.mask, 0u);
    EXPECT_EQ(leads & ~c.mask, 0u) << "leads not sensed: " << std::hex << (leads & ~c.mask);
  }
}

}  // namespace f640_parts_test
