// The SST89 forms end to end: the 72 KB two-block walk, the 64 KB map with
// its skipped gap, configuration and security commands, EA at logic high.
#include <functional>

#include "devices/mcu-8051/Sst89.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace sst89_form_test {

using kiv::DataBuffer;
using sim::AreaKind;

class Sst89Test : public Mcu8051FormTest {
 protected:
  template <class F>
  void Use() {
    form = std::make_unique<F>();
  }
};

struct SstCase {
  std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
  int variant;
  const char *chip;
  uint32_t bufferSize;
  uint32_t block0From, block0Size;  // where the chip's block 0 comes from in the buffer
  int block1From;                   // where block 1 comes from (-1: left blank)
};

class Sst89Rows : public Sst89Test, public ::testing::WithParamInterface<SstCase> {};

// Image -> auto -> the chip's two blocks hold what the form's walk gives
// them (and nothing from a skipped gap); read back equal.
TEST_P(Sst89Rows, AutoProgramsTheBlocks) {
  const SstCase c = GetParam();
  form = c.make();
  auto &chip = InsertChip(c.chip);
  SelectLine(c.variant, std::string("SST: ") + c.chip);
  const auto image = RandomImage(c.bufferSize, unsigned(c.variant) + 40);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  const uint32_t b1Size = uint32_t(chip.Contents().size()) - c.block0Size;
  std::vector<uint8_t> expected(image.begin() + c.block0From, image.begin() + c.block0From + c.block0Size);
  if (c.block1From < 0)
    expected.resize(chip.Contents().size(), 0xFF);
  else
    expected.insert(expected.end(), image.begin() + c.block1From, image.begin() + c.block1From + b1Size);
  EXPECT_EQ(chip.Contents(), expected);
  std::memset(DataBuffer, 0, c.bufferSize);
  ASSERT_TRUE(form->Click("Read1"));
  for (uint32_t a = 0; a < c.bufferSize; ++a) {
    const bool skipped = c.block1From >= 0 && a >= c.block0Size && a < uint32_t(c.block1From) && c.bufferSize <= 0x10000;
    if (!skipped) {
      ASSERT_EQ(DataBuffer[a], image[a]) << std::hex << a;
    }
  }
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Sst89Rows,
    ::testing::Values(SstCase{[] { return std::make_unique<kiv::TSST89e564x>(); }, 4, "SST89E564RD", 0x12000, 0,
                              0x10000, 0x10000},
                      SstCase{[] { return std::make_unique<kiv::TSST89e554x>(); }, 3, "SST89E554RC", 0x10000, 0,
                              0x8000, 0xE000},
                      SstCase{[] { return std::make_unique<kiv::TSST89e554x>(); }, 4, "SST89E564RD", 0x10000, 0,
                              0x10000, -1},
                      SstCase{[] { return std::make_unique<kiv::TSST89c5x1>(); }, 2, "SST89C58", 0x10000, 0, 0x8000,
                              0xF000},
                      SstCase{[] { return std::make_unique<kiv::TSST89c5x1>(); }, 1, "SST89C54", 0x10000, 0, 0x4000,
                              0xF000}));

// TSST89e564x walks the E564RD's map whatever its row says: on the parts
// whose block 1 sits at the top of the 64 KB map (rows 1 to 3) the second
// walk, buffer 10000-11FFF at chip addresses 0000-1FFF, lands on cells the
// first walk already wrote, and the auto sequence cannot end well (these
// rows ship no line; the SST89C5X and SST89E554 forms serve the parts).
TEST_F(Sst89Test, E564RowsOfTopBlockPartsCannotProgramThem) {
  for (const auto &[variant, part] : {std::pair{1, "SST89C54"}, std::pair{2, "SST89C58"}, std::pair{3, "SST89E554RC"}}) {
    SCOPED_TRACE(part);
    Use<kiv::TSST89e564x>();
    InsertChip(part);
    SelectLine(variant, std::string("SST: ") + part);
    ToBuffer(RandomImage(0x12000, unsigned(variant) + 60));
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_NE(form->Message(), "正常结束") << form->Text("Edit6");
    EXPECT_EQ(kiv::ErrorFlag, 1);
  }
}

// Configuration and security commands of the E forms read back from the
// chip; a security bit hides the code and only the erase clears it.
TEST_F(Sst89Test, ConfigAndSecurityBits) {
  Use<kiv::TSST89e554x>();
  auto &chip = InsertChip("SST89E554RC");
  SelectLine(3, "SST: SST89E554RC");
  ToBuffer(RandomImage(0x10000, 3));
  ASSERT_TRUE(form->Click("Write"));
  form->SetChecked("CheckBox9", true);
  form->SetChecked("CheckBox10", true);
  form->SetChecked("CheckBox11", true);
  ASSERT_TRUE(form->Click("Config"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.SecurityByte(0), 0xF8);  // SC0, SC1, clock
  form->SetChecked("CheckBox7", true);
  ASSERT_TRUE(form->Click("Secu"));
  EXPECT_EQ(chip.LockBits(), 2);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "OK!");
  EXPECT_EQ(chip.LockBits(), 0);
  EXPECT_EQ(chip.SecurityByte(0), 0xFF);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  ExpectClean();
}

// TSST89c5x1's one button: SB1..SB3, RB0, RB1 in the configuration byte and
// the security bits.
TEST_F(Sst89Test, C5xSecurityAndRemapBits) {
  Use<kiv::TSST89c5x1>();
  auto &chip = InsertChip("SST89C58");
  SelectLine(2, "SST: SST89C58");
  EXPECT_EQ(form->Caption(), "SST89c54/58");
  chip.SetContents(RandomImage(uint32_t(chip.Contents().size()), 5));  // the lock's effect shows on code
  form->SetChecked("CheckBox8", true);
  form->SetChecked("CheckBox9", true);
  form->SetChecked("CheckBox10", true);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.LockBits(), 4);
  EXPECT_EQ(chip.SecurityByte(0), 0xE7);  // RB0, RB1
  ExpectClean();
}

// No read of the security bits exists: a lock is checked by its effect
// (the first programmed byte of block 0 no longer reads as programmed).  A
// lock the chip did not take fails,
// in each form; a blank chip, which shows no effect, is refused unlocked.
TEST_F(Sst89Test, SecurityCheckedByItsEffect) {
  struct Case {
    std::function<std::unique_ptr<kiv::Mcu8051Form>()> make;
    int variant;
    const char *chip, *button;
  };
  const Case cases[] = {{[] { return std::make_unique<kiv::TSST89c5x1>(); }, 2, "SST89C58", "Secrity"},
                        {[] { return std::make_unique<kiv::TSST89e554x>(); }, 3, "SST89E554RC", "Secu"},
                        {[] { return std::make_unique<kiv::TSST89e564x>(); }, 4, "SST89E564RD", "Secu"}};
  for (const Case &c : cases) {
    form = c.make();
    SCOPED_TRACE(c.chip);
    auto &chip = InsertChip(c.chip);
    SelectLine(c.variant, "");
    form->SetChecked("CheckBox6", true);  // SB1
    ASSERT_TRUE(form->Click(c.button));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "器件全空，加密无法校验!");
    EXPECT_EQ(chip.LockBits(), 0);
    auto code = chip.Contents();
    code[0x123] = 0x5A;
    chip.SetContents(code);
    // A cell that does not take: the security bits found erased again at
    // each supply status read (the one before the read-back among them).
    sim->InjectedFaults().statusHook = [&chip](sim::SimProgrammer &, uint8_t *) { chip.SetLockBits(0); };
    ASSERT_TRUE(form->Click(c.button));
    sim->InjectedFaults().statusHook = nullptr;
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form->Message(), "加密失败! (0123 仍读出 5a)");
    ASSERT_TRUE(form->Click(c.button));
    EXPECT_EQ(kiv::ErrorFlag, 0) << form->Message();
    EXPECT_EQ(form->Message(), "OK");
    EXPECT_EQ(chip.LockBits(), 1);
    ExpectClean();
    sim->RemoveChip();
  }
}

// A flipped byte of block 1 is named at its buffer address; the ID read
// shows the maker byte.
TEST_F(Sst89Test, FlippedByteInBlock1) {
  Use<kiv::TSST89e564x>();
  auto &chip = InsertChip("SST89E564RD");
  SelectLine(4, "SST: SST89E564RD");
  ASSERT_TRUE(form->Click("ReadID"));
  EXPECT_EQ(form->Message(), "探测厂家和型号的代码 = bf,ff");
  const auto image = RandomImage(0x12000, 8);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  chip.Cells(AreaKind::Code)[0x10123] ^= 0x40;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("10123:出错! (文件=%02x,器件=%02x)", image[0x10123], image[0x10123] ^ 0x40));
  ExpectClean();
}

// EA at 0 V (the VPP pin routed at 0 V) leaves external-host mode: nothing
// is written.  The forms route it at the row's supply level.
TEST_F(Sst89Test, EaAtZeroVoltsWritesNothing) {
  Use<kiv::TSST89c5x1>();
  auto &chip = InsertChip("SST89C58");
  SelectLine(2, "SST: SST89C58");
  ToBuffer(RandomImage(0x10000, 9));
  form->SetVpp(0);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

// Row 0 of TSST89e554x is a device; the auto sequence of TSST89c5x1 runs
// chip after chip.
TEST_F(Sst89Test, RowZeroAndMassProduction) {
  Use<kiv::TSST89e554x>();
  SelectLine(0, "SST: SST89E51RD");
  EXPECT_EQ(form->Message(), "OK ");
  Use<kiv::TSST89c5x1>();
  InsertChip("SST89C58");
  SelectLine(2, "SST: SST89C58");
  ToBuffer(RandomImage(0x10000, 10));
  RunMassProduction("SST89C58", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

// The 3.3 V SST89V rows (in-application programming only): refused at
// set-up in both editions, nothing loaded, powered or sent, and every
// button refused with the same text.
struct RefusedCase {
  bool english;
  int variant;
  const char *part;
  bool e564;
};

class Sst89RefusedRows : public Sst89Test, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  void TearDown() override {
    kiv::SetEdition(kiv::Edition::Chinese);
    Sst89Test::TearDown();
  }
};

TEST_P(Sst89RefusedRows, ThreeVoltRowsAreRefused) {
  const RefusedCase c = GetParam();
  kiv::SetEdition(c.english ? kiv::Edition::English : kiv::Edition::Chinese);
  if (c.e564)
    Use<kiv::TSST89e564x>();
  else
    Use<kiv::TSST89e554x>();
  const uint64_t loaded = sim->FpgaBytesReceived();
  SelectLine(c.variant, std::string("SST: ") + c.part);
  const std::string why = form->Message();
  EXPECT_NE(why.find(c.part), std::string::npos) << why;
  EXPECT_NE(why.find(c.english ? "3.3 V" : "3.3V"), std::string::npos) << why;
  for (const char *button : {"ReadID", "Read1", "Write", "Blank", "Erase", "Verify", "Config", "Secu", "Button1"}) {
    form->Click(button);
    EXPECT_EQ(kiv::ErrorFlag, 1) << button;
    EXPECT_EQ(form->Message(), why) << button;
  }
  // No bitstream, and no supply level set or switched to a pin.
  EXPECT_EQ(sim->FpgaBytesReceived(), loaded);
  const auto &socket = sim->Socket();
  EXPECT_EQ(socket.vccMv + socket.vppMv + socket.vccPin, 0);
  EXPECT_EQ(socket.vppPins, 0u);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, Sst89RefusedRows,
                         ::testing::Values(RefusedCase{false, 5, "SST89V554RC", true},
                                           RefusedCase{true, 6, "SST89V564RD", true},
                                           RefusedCase{true, 5, "SST89V554RC", false},
                                           RefusedCase{false, 6, "SST89V564RD", false}),
                         [](const ::testing::TestParamInfo<RefusedCase> &i) {
                           return std::string(i.param.e564 ? "E564_" : "E554_") + i.param.part;
                         });

}  // namespace sst89_form_test
