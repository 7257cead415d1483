// TP2051x end to end: form -> link -> simulated programmer -> kiv4130 (the
// 20-pin use: XTAL1 15, RST/VPP 11, P1 on 22..29) -> AT89Cx051 chip model.
#include <cstring>
#include <fstream>
#include <iterator>

#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/P2051.h"
#include "devices/mcu-8051/P97c2051.h"
#include "shell/HexFile.h"
#include "sim/chips/At89cx051.h"
#include "sim/chips/Otp97cx051.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

namespace p2051_form_test {

using kiv::DataBuffer;

namespace {

class P2051Test : public Mcu8051PartTest<kiv::TP2051x, sim::At89cx051> {};

struct RowCase {
  int variant;
  const char *chip;
  uint8_t part;
};

class P2051Rows : public P2051Test, public ::testing::WithParamInterface<RowCase> {};

// Image -> auto (erase, blank, program, verify, lock bit 1 and 2) -> the chip
// holds it, locked; the signature read before the lock.
TEST_P(P2051Rows, AutoProgramsTheImageAndLocks) {
  const RowCase c = GetParam();
  auto &chip = InsertPart(c.chip);
  SelectLine(c.variant, "ATMEL: device");
  ASSERT_EQ(form->Message(), "OK ");
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  chip.SetContents(RandomImage(size, 5));  // the erase must clear it

  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), kiv::Format("1e,%02x", c.part));

  const auto image = RandomImage(size, unsigned(c.variant));
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(kiv::ErrorFlag, 0);
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.LockBits() & 0x03, 0);
  EXPECT_EQ(chip.RefusedPulses(), 0);
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, P2051Rows,
                         ::testing::Values(RowCase{1, "AT89C1051", 0x11}, RowCase{2, "AT89C2051", 0x21},
                                           RowCase{3, "AT89C4051", 0x41}));

// A real image: sdcc's Intel HEX of a 2 KB program (fixtures/make_fixtures.sh),
// loaded as the shell loads it, then auto: the chip holds it.
TEST_F(P2051Test, SdccImageRoundTrips) {
  std::ifstream in(std::string(KIVDEX_8051_FIXTURES) + "/table2k.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x800, hex).Ok());
  auto &chip = InsertPart("AT89C2051");
  SelectLine(2, "ATMEL: AT89C2051");
  std::memset(DataBuffer, 0, 0x800);  // a new buffer holds 0
  kiv::CommitHex(hex, DataBuffer, 0x800);
  ASSERT_GT(hex.highest, 0x600u);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x800);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << messages.LastMessage();
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Contents()[0], 0x02);  // LJMP to the start-up code
  ExpectClean();
}

// Program, read back into a cleared buffer; a flipped chip byte is caught at
// its address by verify and a programmed byte by blank check.
TEST_F(P2051Test, ReadVerifyAndBlankFindTheByte) {
  auto &chip = InsertPart("AT89C2051");
  SelectLine(2, "ATMEL: AT89C2051");
  const auto image = RandomImage(0x800, 9);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(form->Message(), "OK");
  ASSERT_EQ(chip.Contents(), image);

  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "正确!");
  auto flipped = image;
  flipped[0x5A3] ^= 0x10;
  chip.SetContents(flipped);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(),
            kiv::Format("%04x:出错! (文件=%02x,器件=%02x)", 0x5A3, image[0x5A3], flipped[0x5A3]));
  EXPECT_EQ(kiv::ErrorFlag, 1);

  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK!");
  EXPECT_EQ(kiv::ErrorFlag, 0);
  ExpectClean();
}

// The buffer's end address bounds the write and what a read stores.
TEST_F(P2051Test, EndAddressBoundsWriteAndRead) {
  auto &chip = InsertPart("AT89C2051");
  SelectLine(2, "ATMEL: AT89C2051");
  const auto image = RandomImage(0x800, 3);
  ToBuffer(image);
  shell.SetEndAddress(0x0FF);
  ASSERT_TRUE(form->Click("Erase"));
  ASSERT_TRUE(form->Click("Write"));
  const auto held = chip.Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x100, held.begin()));
  EXPECT_TRUE(std::all_of(held.begin() + 0x100, held.end(), [](uint8_t b) { return b == 0xFF; }));
  std::memset(DataBuffer, 0x77, 0x800);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x100, DataBuffer));
  EXPECT_EQ(DataBuffer[0x100], 0x77);
  ExpectClean();
}

// The 20-pin forms' set-ups leave the socket globals of the 40-pin forms as
// the last of those set them (the 89C2051 form sets the GND pin alone): an
// AT89C52 form still open reads its chip with VCC on socket pin 40, not
// with the 20-pin chip's supply pins 30 and 11.
TEST_F(P2051Test, TwentyPinSetupsKeepTheFortyPinSocketGlobals) {
  auto &chip = InsertChip("AT89C52");
  chip.SetContents(RandomImage(0x2000, 8));
  kiv::TAt89c5x at89;
  kiv::DeviceVariant = 3;
  kiv::DeviceTitle = "ATMEL: AT89C52";
  at89.SetupDevice();
  SelectLine(2, "ATMEL: AT89C2051");
  kiv::TP97c205x p97;
  kiv::DeviceVariant = 2;
  kiv::DeviceTitle = "PHILIPS: 97C2051";
  p97.SetupDevice();
  EXPECT_EQ(kiv::SocketGndPin, 20);
  EXPECT_EQ(kiv::SocketVccPin, 40);
  EXPECT_EQ(kiv::SocketVppPin, 31);
  EXPECT_EQ(kiv::ContactMaskLow, 0xFFFFFFFFu);
  EXPECT_EQ(kiv::ContactMaskHigh, 0xFFu);
  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(at89.Click("Read1"));
  EXPECT_EQ(at89.Message(), "OK");
  EXPECT_TRUE(std::equal(DataBuffer, DataBuffer + 0x800, chip.Contents().begin()));
  at89.OnClose();
  p97.OnClose();
  ExpectClean();
}

// Two chips in mass production, each erased, programmed, verified, locked.
TEST_F(P2051Test, MassProductionProgramsEachChip) {
  InsertPart("AT89C2051");
  SelectLine(2, "ATMEL: AT89C2051");
  const auto image = RandomImage(0x800, 4);
  ToBuffer(image);
  std::vector<std::vector<uint8_t>> programmed;
  int chips = 0;
  ui.massProduction = true;
  ui.nextChip = [&] {
    if (chips > 0) programmed.push_back(sim->Chip()->Contents());
    if (chips == 2) return 0;
    ++chips;
    sim->RemoveChip();
    InsertPart("AT89C2051");
    return 1;
  };
  EXPECT_TRUE(form->Click("Button1"));
  ui.massProduction = false;
  ui.nextChip = nullptr;
  EXPECT_EQ(shell.goodChips, 2);
  ASSERT_EQ(programmed.size(), 2u);
  for (const auto &p : programmed) EXPECT_EQ(p, image);
  ExpectClean();
}

// What the model refuses: a write without 12 V on RST (the level out of the
// datasheet's window), a write after lock bit 1; lock bit 2 hides the code.
TEST_F(P2051Test, ModelRefusesWritesWithoutVppAndWhenLocked) {
  EXPECT_THROW(sim::At89cx051("AT89C2052"), std::invalid_argument);
  auto &chip = InsertPart("AT89C2051");
  SelectLine(2, "ATMEL: AT89C2051");
  ToBuffer(RandomImage(0x800, 6));
  const std::vector<uint8_t> blank(0x800, 0xFF);
  form->SetVpp(10000);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Contents(), blank);
  form->SetVpp(12000);
  form->SetItemIndex("RadioGroup1", 0);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.LockBits() & 0x03, 0x02);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Contents(), blank);
  EXPECT_GT(chip.RefusedWrites(), 0);
  form->SetItemIndex("RadioGroup1", 1);
  chip.Cells(sim::AreaKind::Code)[0] = 0x12;
  ASSERT_TRUE(form->Click("Secrity"));
  std::memset(DataBuffer, 0, 0x800);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(DataBuffer[0], 0xFF);
  ExpectClean();
}

// The write compares the line's signature first, as the 40-pin forms and
// the 97C2051 form do: an AT89C4051 line on an AT89C2051 asks, and a No
// writes nothing and fails; the matching line writes without a question.
TEST_F(P2051Test, WriteComparesTheLinesSignature) {
  auto &chip = InsertPart("AT89C2051");
  const uint8_t c4051[4] = {0x1e, 0x41, 0xff, 0xff};
  SelectLine(3, "ATMEL: AT89C4051", c4051);
  ToBuffer(RandomImage(0x1000, 11));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(form->Message(), "R=(1e,21)  S=(1e,41)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(0x800, 0xFF));
  const uint8_t c2051[4] = {0x1e, 0x21, 0xff, 0xff};
  SelectLine(2, "ATMEL: AT89C2051", c2051);
  const auto image = RandomImage(0x800, 12);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.Contents(), image);
  ExpectClean();
}

// A 20-pin part has no PLCC44 adapter: a title that names it is refused at
// set-up, on the 48-pin programmer too, and nothing runs.
TEST_F(P2051Test, APlcc44TitleIsRefused) {
  Use48PinProgrammer();
  InsertPart("AT89C2051");
  SelectLine(2, "ATMEL: AT89C2051 *P44");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "此编程器不支持PLCC44适配器!");
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// A blank check that fails leaves the address box at the byte that is not
// blank, in both 20-pin forms (the frame's rule; these windows' sequences
// left it at the start of the block being read).
TEST_F(P2051Test, BlankFailureShowsTheByte) {
  std::vector<uint8_t> image(0x800, 0xFF);
  image[0x5A3] = 0x00;
  InsertPart("AT89C2051").SetContents(image);
  SelectLine(2, "ATMEL: AT89C2051");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  EXPECT_EQ(form->Text("Edit6"), "05a3");
  sim->RemoveChip();
  Insert(std::make_unique<sim::Otp97cx051>("97C2051")).SetContents(image);
  form = std::make_unique<kiv::TP97c205x>();
  SelectLine(2, "HYNIX: GMS97C2051");
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "器件不空!");
  EXPECT_EQ(form->Text("Edit6"), "05a3");
  ExpectClean();
}

// The 20-pin windows' own texts: the auto button "自 动" (one space, where
// the 40-pin forms' has two), "Run" in the English edition; without the
// programmer the English set-up says "Comunication failured!", the Chinese
// "通讯失败!".
TEST_F(P2051Test, AutoButtonCaptionAndConnectionText) {
  EXPECT_EQ(form->GetControl("Button1").caption, "自 动");
  ep3.Connected = false;
  SelectLine(2, "ATMEL: AT89C2051");
  EXPECT_EQ(form->Message(), "通讯失败!");
  kiv::SetEdition(kiv::Edition::English);
  kiv::TP2051x english;
  EXPECT_EQ(english.GetControl("Button1").caption, "Run");
  kiv::TP97c205x p97;
  for (kiv::Mcu8051Form *f : {static_cast<kiv::Mcu8051Form *>(&english), static_cast<kiv::Mcu8051Form *>(&p97)}) {
    f->SetupDevice();
    EXPECT_EQ(f->Message(), "Comunication failured!") << f->FormClass();
  }
  ep3.Connected = true;
}

}  // namespace

}  // namespace p2051_form_test
