// TP97c205x end to end: form -> link -> simulated programmer -> kiv4130 (the
// 20-pin use with ports 1..3 as control bytes) -> 97C1051/2051 OTP model.
#include <cstring>

#include "devices/mcu-8051/P97c2051.h"
#include "sim/chips/Otp97cx051.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace p97c2051_form_test {

using kiv::DataBuffer;

namespace {

class P97c2051Test : public Mcu8051PartTest<kiv::TP97c205x, sim::Otp97cx051> {};

struct RowCase {
  int variant;
  const char *chip;
};

class P97c2051Rows : public P97c2051Test, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (blank, program, verify, both lock bits and the lock check)
// -> the chip holds the image and is locked.
TEST_P(P97c2051Rows, AutoProgramsTheImageAndLocks) {
  const RowCase c = GetParam();
  auto &chip = InsertPart(c.chip);
  SelectLine(c.variant, "HYNIX: device");
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  const auto image = RandomImage(size, unsigned(c.variant));
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.LockBits() & 0x03, 0);
  EXPECT_EQ(chip.IgnoredPulses(), 0);
  EXPECT_EQ(chip.RefusedWrites(), 0);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, P97c2051Rows, ::testing::Values(RowCase{1, "97C1051"}, RowCase{2, "97C2051"}));

// Program, read back into a cleared buffer; verify finds a flipped chip byte
// at its address and blank check a programmed byte.
TEST_F(P97c2051Test, ReadVerifyAndBlankFindTheByte) {
  auto &chip = InsertPart("97C2051");
  SelectLine(2, "HYNIX: GMS97C2051");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "全空!");
  const auto image = RandomImage(0x800, 9);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "写终止");
  ASSERT_EQ(chip.Contents(), image);

  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "已读进器件缓冲区");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "数据正确!");
  DataBuffer[0x6C1] ^= 0x04;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(),
            kiv::Format("%04x:出错! (文件=%02x,器件=%02x)", 0x6C1, DataBuffer[0x6C1], image[0x6C1]));
  EXPECT_EQ(kiv::ErrorFlag, 1);

  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// What the model refuses: programming after lock bit 1.  A socket without
// the chip is refused by the contact check before any supply.
TEST_F(P97c2051Test, ModelRefusesLockedWritesAndContactCheckComesFirst) {
  EXPECT_THROW(sim::Otp97cx051("97C4051"), std::invalid_argument);
  auto &chip = InsertPart("97C2051");
  SelectLine(2, "HYNIX: GMS97C2051");
  ToBuffer(RandomImage(0x800, 6));
  chip.Cells(sim::AreaKind::Lock)[0] = 0xFE;
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x800, 0xFF));
  EXPECT_GT(chip.RefusedWrites(), 0);
  ExpectClean();

  sim->RemoveChip();
  ui.checkPinContact = true;
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// The lock check reads the chip's first programmed byte after the lock: with
// the programming voltage never reaching RST (a dead VPP switch) the lock
// bits stay clear and the check fails, where its sample of a blank byte 0
// said "加密成功!"; a blank chip, whose lock no read can show, is refused
// before any lock pulse.
TEST_F(P97c2051Test, LockCheckReadsAProgrammedByte) {
  auto &chip = InsertPart("97C2051");
  SelectLine(2, "HYNIX: GMS97C2051");
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "器件全空，加密无法校验!");
  EXPECT_EQ(chip.LockBits() & 0x03, 0x03);
  EXPECT_EQ(chip.IgnoredPulses(), 0);
  std::vector<uint8_t> image(0x800, 0xFF);
  image[0x345] = 0x5A;
  chip.SetContents(image);
  sim->InjectedFaults().hardware.deadVpp = sim::Bit(11);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "加密失败！");
  sim->InjectedFaults().hardware.deadVpp = 0;
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(form->Message(), "加密成功!");
  EXPECT_EQ(chip.LockBits() & 0x03, 0);
  ExpectClean();
}

// A device line's signature the chip does not give: the question, and No
// stops the write and the auto sequence.
TEST_F(P97c2051Test, RefusedSignatureStopsTheWrite) {
  auto &chip = InsertPart("97C2051");
  const uint8_t id[4] = {0xE0, 0x21, 0, 0};
  SelectLine(2, "HYNIX: GMS97C2051", id);
  ToBuffer(RandomImage(0x800, 2));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Button1"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "可能已经加过密，继续吗?");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.ProgrammedWords(), 0);
  ExpectClean();
}

}  // namespace

}  // namespace p97c2051_form_test
