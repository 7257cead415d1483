// TPhi87c591x and TV87c58x end to end: the OTP parts read byte by byte
// through the P2.7 strobe, 64 bytes to a reply, through the simulated
// programmer.
#include <algorithm>

#include "devices/mcu-8051/Phi87c591.h"
#include "devices/mcu-8051/V87c58.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;

namespace {

struct StrobedCase {
  const char *form;  // "591" or "V87"
  int variant;
  const char *chip;
  const char *title;
  bool plcc;
  uint8_t lockBits;  // after the auto sequence with security ticked
};

class OtpStrobedTest : public Mcu8051FormTest {
 protected:
  void Make(const std::string &which) {
    if (which == "591")
      form = std::make_unique<kiv::TPhi87c591x>();
    else
      form = std::make_unique<kiv::TV87c58x>();
  }
  sim::Parallel8051 &Place(const StrobedCase &c, const uint8_t *id = nullptr) {
    if (c.plcc) Use48PinProgrammer();
    Make(c.form);
    auto &chip = InsertChip(c.chip, c.plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
    SelectLine(c.variant, c.title, id);
    return chip;
  }
  // The command bytes of the log without packet fillers.
  std::vector<uint8_t> LoggedBytes() const {
    std::vector<uint8_t> out;
    for (const auto &c : sim->Commands())
      if (!(c.bytes.size() == 1 && c.bytes[0] == kiv::CmdNop)) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
  }
};

const StrobedCase k591{"591", 1, "87C591", "PHILIPS: P87C591 *P44", true, 7};
const StrobedCase kV54{"V87", 1, "V87C54", "V87C54", false, 1};
const StrobedCase kV58{"V87", 2, "V87C58", "V87C58", false, 1};

class StrobedRows : public OtpStrobedTest, public ::testing::WithParamInterface<StrobedCase> {};

// Image -> auto (blank, program, verify, security) -> the chip holds the
// image and the security bits; a read before the lock gives the image back.
TEST_P(StrobedRows, AutoProgramsVerifiesAndLocks) {
  const StrobedCase c = GetParam();
  auto &chip = Place(c);
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  const auto image = RandomImage(size, unsigned(c.variant) + 40);
  ToBuffer(image);
  form->SetChecked("CheckBox4", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Refused(), 0);
  std::fill(DataBuffer, DataBuffer + size, 0);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.LockBits(), c.lockBits);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, StrobedRows, ::testing::Values(k591, kV54, kV58),
                         [](const auto &info) { return std::string(info.param.chip); });

// Each read style catches one flipped byte: verify names it, and the blank
// check of a written chip fails at the first programmed byte.
TEST_F(OtpStrobedTest, FlippedByteAndWrittenChipAreCaught) {
  for (const StrobedCase &c : {k591, kV58}) {
    SCOPED_TRACE(c.chip);
    auto &chip = Place(c);
    const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
    auto image = RandomImage(size, 7);
    image[0] = 0xFF;
    image[1] = 0xFF;
    image[2] = 0x5A;
    ToBuffer(image);
    ASSERT_TRUE(form->Click("Write"));
    DataBuffer[0x1234] ^= 0x10;
    ASSERT_TRUE(form->Click("Verify"));
    EXPECT_EQ(form->Message(), kiv::Format("1234:出错! (文件=%02x,器件=%02x)", DataBuffer[0x1234], image[0x1234]));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(form->Message(), "不空!");
    EXPECT_EQ(form->Text("Edit6"), "0002");
    EXPECT_EQ(chip.Refused(), 0);
    ExpectClean();
    sim->RemoveChip();
  }
}

// OTP: no erase button; a second write only clears bits.
TEST_F(OtpStrobedTest, SecondWriteOnlyClearsBits) {
  auto &chip = Place(kV58);
  EXPECT_FALSE(form->HasControl("Erase"));
  std::vector<uint8_t> first(0x8000, 0xFF);
  first[0x4321] = 0x0F;
  ToBuffer(first);
  ASSERT_TRUE(form->Click("Write"));
  auto second = first;
  second[0x4321] = 0xF0;
  ToBuffer(second);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Contents()[0x4321], 0x00);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "4321:出错! (文件=f0,器件=00)");
  ExpectClean();
}

// The 87C591's security bits read back through the decoding; bit 3 is
// written whenever its box is ticked, even on a line without a signature.
TEST_F(OtpStrobedTest, SecurityBitsReadBack) {
  EXPECT_EQ(kiv::TPhi87c591x::DecodeSecurityByte(0x80, 0x01), 0x60);
  EXPECT_EQ(kiv::TPhi87c591x::DecodeSecurityByte(0x40, 0x00), 0x80);
  auto &chip = Place(k591);
  ASSERT_TRUE(form->Click("ReadID"));
  EXPECT_EQ(form->Message(), "Secrity=00");
  form->SetChecked("CheckBox5", false);
  form->SetChecked("CheckBox6", false);
  ASSERT_TRUE(form->Click("Secrity"));  // bit 3 only
  EXPECT_EQ(chip.LockBits(), 4);
  ASSERT_TRUE(form->Click("ReadID"));
  EXPECT_EQ(form->Message(), "Secrity=20");
  form->SetChecked("CheckBox7", false);
  form->SetChecked("CheckBox5", true);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(messages.Messages().back(), "没有设置“禁止外部程序”，程序可能不能运行！");
  ASSERT_TRUE(form->Click("ReadID"));
  EXPECT_EQ(form->Message(), "Secrity=a0");
  ExpectClean();
}

// A signature that is not the line's: the question, No ends the write
// before any byte and stops the auto sequence.
TEST_F(OtpStrobedTest, MakerIdMismatchRefused) {
  const uint8_t other[4] = {0x1E, 0x52, 0x06, 0xFF};
  auto &chip = Place(k591, other);
  ToBuffer(RandomImage(0x4000, 2));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Button1"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(form->Message(), "R=(15,bb)  S=(1e,52)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

// The V87C58 publishes no signature: a line that expects one meets FFH and
// the locked-or-empty question.
TEST_F(OtpStrobedTest, V87SignatureReadsTwoBytes) {
  const uint8_t id[4] = {0x15, 0xBD, 0xC2, 0xFF};
  Place(kV58, id);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "ff,ff");
  EXPECT_EQ(kiv::ReadId[2], 0);
  ToBuffer(RandomImage(0x8000, 4));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "可能已经加了密，继续吗?");
  ExpectClean();
}

// The pulse trains: five PROG pulses of CmdWaitShort a byte, and the V87's
// security bit as 25 bare pulses and one 100 ms wait.
TEST_F(OtpStrobedTest, PulseTrainBytes) {
  Place(kV58);
  kiv::FlushCommands();
  sim->SetLogging(true);
  sim->ClearLogs();
  static_cast<kiv::Otp87Form &>(*form).ProgramByte(0xA5);
  kiv::FlushCommands();
  const uint8_t pulse[] = {kiv::CmdPinLow, 30, kiv::CmdWaitShort, kiv::CmdPinHigh, 30};
  std::vector<uint8_t> want = {kiv::CmdDataOut, 0xA5};
  for (int i = 0; i < 5; ++i) want.insert(want.end(), std::begin(pulse), std::end(pulse));
  EXPECT_EQ(LoggedBytes(), want);
  sim->ClearLogs();
  ASSERT_TRUE(form->Click("Secrity"));
  const auto bytes = LoggedBytes();
  std::vector<uint8_t> train;
  for (int i = 0; i < 25; ++i) train.insert(train.end(), {kiv::CmdPinLow, 30, kiv::CmdPinHigh, 30});
  train.push_back(kiv::CmdWait100ms);
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), train.begin(), train.end()), bytes.end());
  EXPECT_EQ(form->Message(), "end");
  ExpectClean();
}

// The 87C591 has no DIP40 package: a line whose title lacks the PLCC44 or
// QFP44 mark is refused at set-up and by every operation (set up for DIP40,
// the write put 12.5 V on socket pin 31, a lead of the adapted chip that
// takes none).
TEST_F(OtpStrobedTest, P87c591LineWithoutTheAdapterMarkIsRefused) {
  Use48PinProgrammer();
  form = std::make_unique<kiv::TPhi87c591x>();
  auto &chip = InsertChip("87C591", sim::Parallel8051::Package::Plcc44);
  SelectLine(1, "PHILIPS: 87C591");
  const std::string why = "87C591 只有 PLCC44/QFP44 封装: 器件名须带 *P44 或 *Q44!";
  EXPECT_EQ(form->Message(), why);
  ToBuffer(RandomImage(0x4000, 3));
  for (const char *op : {"Write", "Read1", "Blank", "Secrity", "ReadID", "Button1"}) {
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(form->Message(), why) << op;
    EXPECT_EQ(kiv::ErrorFlag, 1) << op;
  }
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

// The chip on the 44-lead adapter with its VCC lead (socket pin 42) out of
// contact: every button fails, and no programming voltage reaches it.
TEST_F(OtpStrobedTest, P87c591WithoutVccContactFailsEveryButton) {
  auto &chip = Place(k591);
  ui.checkPinContact = true;
  ToBuffer(RandomImage(0x4000, 3));
  form->SetChecked("CheckBox4", true);
  sim->SetBadContact(sim::Bit(42));
  bool vpp = false;
  sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
    vpp = vpp || (s.Socket().vppMv > sim::kHighVoltageMv && s.Socket().vppPins);
  };
  for (const char *op : {"ID", "Read1", "Blank", "Verify", "Write", "Secrity", "ReadID", "Button1"}) {
    ASSERT_TRUE(form->Click(op));
    EXPECT_EQ(kiv::ErrorFlag, 1) << op << ": " << form->Message();
    EXPECT_FALSE(vpp) << op;
  }
  sim->InjectedFaults().statusHook = nullptr;
  sim->SetBadContact(0);
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

// The not-connected text: the English edition's own on both forms.
TEST_F(OtpStrobedTest, NotConnectedTextOfEachEdition) {
  struct Restore {
    ~Restore() { kiv::SetEdition(kiv::Edition::Chinese); }
  } restore;
  for (const bool english : {false, true}) {
    kiv::SetEdition(english ? kiv::Edition::English : kiv::Edition::Chinese);
    for (const char *which : {"591", "V87"}) {
      Make(which);
      EXPECT_EQ(form->ConnectionErrorText(), english ? "Comunication failured!" : "通讯失败!") << which;
    }
  }
}

TEST_F(OtpStrobedTest, MassProductionCountsTwoChips) {
  Place(kV54);
  ToBuffer(RandomImage(0x4000, 9));
  RunMassProduction("V87C54", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

}  // namespace
