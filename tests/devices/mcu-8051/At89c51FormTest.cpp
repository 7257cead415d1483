// TAt89c5x end to end: form -> link -> simulated programmer -> kiv4130 (8051
// side) -> AT89C5x chip model, and back.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "devices/mcu-8051/At89c51.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "shell/HexFile.h"
#include "sim/chips/Parallel8051.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

namespace at89c51_form_test {

using kiv::DataBuffer;

namespace {

class At89c5xTest : public ParallelFormTest {
 protected:
  void SetUp() override {
    ParallelFormTest::SetUp();
    form = std::make_unique<kiv::TAt89c5x>();
  }
  sim::Parallel8051 &InsertChip(const char *type) { return Insert(std::make_unique<sim::Parallel8051>(type)); }
  void SelectLine(int variant, const std::string &title = "ATMEL: AT89C51", const uint8_t *id = nullptr) {
    kiv::DeviceVariant = variant;
    kiv::DeviceParams = "";
    kiv::DeviceTitle = title;
    for (int k = 0; k < 4; ++k) kiv::ExpectedId[k] = id ? id[k] : 0;
    form->SetupDevice();
  }
  // Everything a finished operation must leave: no hazard, supplies off.
  void ExpectClean() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
    if (auto *c = dynamic_cast<sim::Parallel8051 *>(sim->Chip())) {
      EXPECT_TRUE(c->Hazards().empty()) << c->Hazards().front();
    }
  }
  std::unique_ptr<kiv::TAt89c5x> form;
};

struct RowCase {
  int variant;
  const char *chip;
  uint8_t id[4];
};

class At89c5xRows : public At89c5xTest, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (erase, blank, program, verify) -> the chip holds it; read
// back into a cleared buffer.  Row 5 (20 KB) needs A14 on pin 10; row 8 is
// an OTP part (no erase step).
TEST_P(At89c5xRows, AutoProgramsTheImageAndReadsItBack) {
  const RowCase c = GetParam();
  auto &chip = InsertChip(c.chip);
  SelectLine(c.variant, "ATMEL: device", c.id);
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  if (!chip.Type().otp) chip.SetContents(RandomImage(size, 5));  // the erase must clear it
  EXPECT_EQ(form->GetControl("Erase").enabled, !chip.Type().otp);
  const auto image = RandomImage(size, unsigned(c.variant));
  ToBuffer(image);

  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_TRUE(messages.Questions().empty());
  // The form's strobe is 2-3 ms long and raises P2.7 only near its end:
  // every byte it writes goes against the datasheet's 1-110 us pulse with
  // P2.7 high first, which the model counts and still writes (FFH bytes
  // included: the form writes them all).  The first byte alone finds P2.7
  // already high (the write holds it there until its first pulse).
  EXPECT_EQ(uint32_t(chip.LongWritePulses()), size);
  EXPECT_EQ(uint32_t(chip.LateStrobes()), size - 1);

  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, At89c5xRows,
                         ::testing::Values(RowCase{1, "AT89C51", {0x1E, 0x51, 0xFF, 0xFF}},
                                           RowCase{2, "AT89LV51", {0x1E, 0x61, 0xFF, 0xFF}},
                                           RowCase{3, "AT89C52", {0x1E, 0x52, 0xFF, 0xFF}},
                                           RowCase{5, "AT89C55", {0x1E, 0x55, 0xFF, 0xFF}},
                                           RowCase{8, "AT87F51", {0, 0, 0, 0}},
                                           // the AT80F51 line (no signature) seats the AT89C51
                                           RowCase{6, "AT89C51", {0, 0, 0, 0}}));

// A "*P44" title on a 48-pin programmer: the PLCC44 design serves the
// form's DIP40 pins through the adapter, VCC on socket pin 42, EA/VPP on 33.
TEST_F(At89c5xTest, Plcc44ChipProgramsThroughTheAdapter) {
  sim = std::make_unique<sim::SimProgrammer>(4590);
  kiv::SetUsbPort(sim.get());
  ep3 = kiv::TEp3();
  ASSERT_EQ(ep3.Connect(), 1);
  auto &chip = Insert(std::make_unique<sim::Parallel8051>("AT89C52", sim::Parallel8051::Package::Plcc44));
  const uint8_t id[4] = {0x1E, 0x52, 0xFF, 0xFF};
  SelectLine(3, "ATMEL: AT89C52 *P44", id);
  ASSERT_EQ(form->Message(), "OK ");
  chip.SetContents(RandomImage(0x2000, 2));
  const auto image = RandomImage(0x2000, 12);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(chip.Contents(), image);
  std::memset(DataBuffer, 0, 0x2000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

// A real image: sdcc's Intel HEX of a 4 KB program (fixtures/make_fixtures.sh),
// loaded as the shell loads it, programmed, read back.
TEST_F(At89c5xTest, SdccImageRoundTrips) {
  std::ifstream in(std::string(KIVDEX_8051_FIXTURES) + "/table4k.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x1000, hex).Ok());
  auto &chip = InsertChip("AT89C51");
  const uint8_t id[4] = {0x1E, 0x51, 0xFF, 0xFF};
  SelectLine(1, "ATMEL: AT89C51", id);
  std::memset(DataBuffer, 0, 0x1000);  // a new buffer holds 0
  kiv::CommitHex(hex, DataBuffer, 0x1000);
  ASSERT_GT(hex.highest, 0xC00u);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x1000);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Contents()[0], 0x02);  // LJMP to the start-up code
  std::memset(DataBuffer, 0xFF, 0x1000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

TEST_F(At89c5xTest, VerifyAndBlankCheckFindTheFaultyAddress) {
  auto &chip = InsertChip("AT89C51");
  SelectLine(1);
  const auto image = RandomImage(0x1000, 3);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(chip.Contents(), image);
  auto flipped = image;
  flipped[0x0ABC] ^= 0x10;
  chip.SetContents(flipped);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("0abc:出错! (文件=%02x,器件=%02x)", image[0xABC], flipped[0xABC]));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Text("Edit6"), "0abc");

  auto blank = std::vector<uint8_t>(0x1000, 0xFF);
  blank[0x0F00] = 0x7F;
  chip.SetContents(blank);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Text("Edit6"), "0f00");
  ExpectClean();
}

TEST_F(At89c5xTest, LockedChipAsksAndNoStopsTheAutoSequence) {
  auto &chip = InsertChip("AT89C52");
  const uint8_t id[4] = {0x1E, 0x52, 0xFF, 0xFF};
  SelectLine(3, "ATMEL: AT89C52", id);
  chip.SetLockBits(3);  // LB1 + LB2: verify disabled, the signature reads FF FF
  form->SetChecked("CheckBox1", false);  // no erase first
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Button1"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "可能已经加了密，检查结果会不准确。\n继续吗?");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

TEST_F(At89c5xTest, WrongTypeAnsweredNoWritesNothing) {
  auto &chip = InsertChip("AT89C51");
  const uint8_t id[4] = {0x1E, 0x52, 0xFF, 0xFF};  // the line says AT89C52
  SelectLine(3, "ATMEL: AT89C52", id);
  ToBuffer(RandomImage(0x2000, 1));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Writes(), 0);
  EXPECT_EQ(form->Message(), "R=(1e,51)  S=(1e,52)");
}

TEST_F(At89c5xTest, LockModeThreeProgramsAllThreeBits) {
  auto &chip = InsertChip("AT89C51");
  SelectLine(1);
  form->SetItemIndex("RadioGroup1", 2);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "end");
  EXPECT_EQ(chip.LockBits(), 7);
  form->SetItemIndex("RadioGroup1", 0);
  chip.SetLockBits(0);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.LockBits(), 1);
  ExpectClean();
}

TEST_F(At89c5xTest, OverCurrentStopsTheLockBits) {
  auto &chip = InsertChip("AT89C51");
  SelectLine(1);
  form->SetItemIndex("RadioGroup1", 2);
  sim->InjectedFaults().overCurrent = true;
  messages.Queue(kiv::Answer::Ok);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.LockBits(), 0);
  EXPECT_NE(form->Message(), "end");
  sim->InjectedFaults().overCurrent = false;
  sim->CheckSuppliesOff();
  EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
}

// The English edition: its texts, and the erase pulse of two 10 ms waits.
TEST_F(At89c5xTest, EnglishEditionErasesWithItsShorterPulse) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TAt89c5x>();
  auto &chip = InsertChip("AT89C51");
  SelectLine(1);
  EXPECT_EQ(form->GetControl("ID").caption, "MFG");
  EXPECT_EQ(form->GetControl("Write").caption, "Programe");
  chip.SetContents(RandomImage(0x1000, 6));
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.Erases(), 1);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

TEST_F(At89c5xTest, MassProductionCountsEveryChip) {
  InsertChip("AT89C51");
  SelectLine(1);
  ToBuffer(RandomImage(0x1000, 8));
  int chips = 0;
  ui.massProduction = true;
  ui.nextChip = [&] {
    if (chips == 2) return 0;
    ++chips;
    sim->RemoveChip();
    InsertChip("AT89C51");
    return 1;
  };
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(shell.goodChips, 2);
  EXPECT_EQ(ui.waits.size(), 3u);
  EXPECT_EQ(ui.waits[0], 0xFFFFFFFFull | (0xFFull << 32));
  ExpectClean();
}

TEST_F(At89c5xTest, WriteStopsAtTheBufferEnd) {
  auto &chip = InsertChip("AT89C52");
  SelectLine(3);
  ToBuffer(RandomImage(0x2000, 4));
  shell.endAddress = 0x0123;
  ASSERT_TRUE(form->Click("Write"));
  for (uint32_t a = 0; a < 0x2000; ++a) ASSERT_EQ(chip.Contents()[a], a <= 0x123 ? DataBuffer[a] : 0xFF) << a;
  // A read stores nothing past the end either.
  std::memset(DataBuffer, 0x55, 0x2000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(DataBuffer[0x124], 0x55);
  EXPECT_EQ(DataBuffer[0x123], chip.Contents()[0x123]);
  // Verify compares what was written.
  ToBuffer(chip.Contents());
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
}

// The program byte's stream is the point here: data out, PROG low for the
// speed's 1 ms waits, P2.7 raised and dropped, PROG high.
TEST_F(At89c5xTest, ProgramByteStream) {
  SelectLine(1);
  for (int item : {0, 1, -1}) {
    form->SetItemIndex("RadioGroup2", item);
    kiv::ResetCommandQueue();
    form->ProgramByte(0xA7);
    std::vector<uint8_t> q(kiv::CommandBuffer, kiv::CommandBuffer + kiv::CommandLength);
    std::vector<uint8_t> want = {0x21, 0xA7, 0x09, 30};
    for (int i = 0; i < (item < 0 ? 1 : item + 2); ++i) want.push_back(0x1A);
    for (uint8_t b : {0x08, 28, 0x09, 28, 0x08, 30}) want.push_back(b);
    EXPECT_EQ(q, want) << item;
  }
  kiv::ResetCommandQueue();
}

TEST_F(At89c5xTest, SetupRefusesBadVariantsAndPlaces44PinChipsOnTheAdapter) {
  SelectLine(10);
  EXPECT_EQ(form->Message(), "器件型号不在本窗体的表中: 10");
  SelectLine(0);
  EXPECT_EQ(kiv::ErrorFlag, 1);

  // A PLCC44 title needs the 48-pin socket (VCC on socket pin 42).
  SelectLine(1, "ATMEL: AT89C51 *P44");
  EXPECT_NE(form->Message().find("PLCC44"), std::string::npos);

  sim = std::make_unique<sim::SimProgrammer>(4590);
  kiv::SetUsbPort(sim.get());
  ep3 = kiv::TEp3();
  ASSERT_EQ(ep3.Connect(), 1);
  for (const char *title : {"ATMEL: AT89C52 *P44", "ATMEL: AT89C52 *Q44"}) {
    SelectLine(3, title);
    EXPECT_EQ(form->Message(), "OK ");
    EXPECT_EQ(sim->LoadedDesign(), "kiv4130at51plcc44");
    EXPECT_EQ(kiv::SocketVccPin, 42);
    EXPECT_EQ(kiv::SocketVppPin, 33);
    EXPECT_EQ(kiv::ContactMaskLow, 0x7FEFFDFFu);
  }
  SelectLine(3, "ATMEL: AT89C52");
  EXPECT_EQ(sim->LoadedDesign(), "kiv4130");
  EXPECT_EQ(kiv::SocketVccPin, 40);
  EXPECT_EQ(kiv::ContactMaskLow, 0xFFFFFFFFu);
}

// A chip whose flash holds zeros, erase and blank check unticked: the write
// cannot raise its bits and the verify fails, with no pin driven against
// the chip's outputs when VPP goes at the write's end.
TEST_F(At89c5xTest, ChipNotErasedFailsWithoutContention) {
  auto &chip = InsertChip("AT89C51");
  SelectLine(1);
  chip.SetContents(std::vector<uint8_t>(0x1000, 0x00));
  ToBuffer(RandomImage(0x1000, 3));
  form->SetChecked("CheckBox1", false);
  form->SetChecked("CheckBox2", false);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

}  // namespace

}  // namespace at89c51_form_test
