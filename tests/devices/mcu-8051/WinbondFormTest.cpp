// The Winbond forms end to end: TPW785x (64-byte latched reads, 12.5 V
// writes, 14.5 V erase, security byte and seeds) and TW78e516x (APROM and
// LDROM, A16, the inverted configuration byte and its caption table).
#include <algorithm>
#include <fstream>
#include <iterator>

#include "devices/mcu-8051/Winbond51.h"
#include "platform/Edition.h"
#include "shell/HexFile.h"
#include "tests/devices/common/MessageLog.h"
#include "tests/devices/mcu-8051/Mcu8051Fixture.h"

using kiv::DataBuffer;
using sim::AreaKind;

namespace {

using kiv::test::MessageLog;

class PW785xTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TPW785x>();
  }
};

struct WinbondCase {
  int variant;
  const char *chip;
  const char *title;
  bool seeds;
};

class PW785xRows : public PW785xTest, public ::testing::WithParamInterface<WinbondCase> {};

// Image -> auto (erase, blank, write, verify, security) -> the chip holds
// the image, the security byte and (W77) the seeds; read back equal.
TEST_P(PW785xRows, AutoProgramsAndWritesSecurity) {
  const WinbondCase c = GetParam();
  const bool plcc = std::string(c.title).find("*P44") != std::string::npos;
  if (plcc) Use48PinProgrammer();
  auto &chip = InsertChip(c.chip, plcc ? sim::Parallel8051::Package::Plcc44 : sim::Parallel8051::Package::Dip40);
  SelectLine(c.variant, c.title);
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->GetControl("Edit1").enabled, c.seeds);
  EXPECT_TRUE(form->GetControl("CheckBox8").enabled);
  const uint32_t size = uint32_t(form->Row().LastAddress) + 1;
  ASSERT_EQ(chip.Contents().size(), size);
  const auto image = RandomImage(size, unsigned(c.variant));
  ToBuffer(image);
  form->SetChecked("CheckBox5", true);
  form->SetChecked("CheckBox7", true);
  form->SetText("Edit1", "3c");
  form->SetText("Edit2", "1c3");  // only the low byte is programmed
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Erases(), 1);
  // No MOVC cleared bit 1, the ticked oscillator box kept bit 7.
  EXPECT_EQ(chip.SecurityByte(0), 0xFD);
  if (c.seeds) {
    EXPECT_EQ(chip.SecurityByte(1), 0x3C);
    EXPECT_EQ(chip.SecurityByte(2), 0xC3);
  }
  // The button alone shows the bytes it wrote (the seed text in full).
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), c.seeds ? "fd,3c,1c3" : "fd,00,00");
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, PW785xRows,
                         ::testing::Values(WinbondCase{6, "W78E51B", "WINBOND: W78E51B", false},
                                           WinbondCase{9, "W78E58B", "WINBOND: W78E58B", false},
                                           WinbondCase{12, "W77E58", "WINBOND: W77E58", true},
                                           WinbondCase{12, "W77E58", "WINBOND: W77E58 *P44", true}));

// The lock hides the code (reads FFH); the erase clears the lock and the
// seeds; without the oscillator box bit 7 is cleared.
TEST_F(PW785xTest, LockHidesTheCodeUntilTheErase) {
  auto &chip = InsertChip("W77E58");
  SelectLine(12, "WINBOND: W77E58");
  auto image = RandomImage(0x8000, 4);
  image[0] = 0x12;
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  form->SetChecked("CheckBox6", true);
  form->SetChecked("CheckBox9", false);
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(chip.SecurityByte(0), 0x7E);
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "0000:出错! (文件=12,器件=ff)");
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(chip.SecurityByte(0), 0xFF);
  EXPECT_EQ(chip.SecurityByte(1), 0xFF);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK");
  ExpectClean();
}

// The blank check reads the security byte and the seeds: a chip whose code
// is erased but whose lock (its code then reads FFH) or a seed is
// programmed is not blank.  The security write reads every byte it wrote
// back: a bit an earlier write had programmed fails it and the auto, and a
// write-only auto with it counts nothing.
TEST_F(PW785xTest, SecurityBytesCountInTheBlankCheckAndAreReadBack) {
  struct Case {
    const char *what;
    uint32_t cell;    // security byte 0, seeds 1 and 2
    uint8_t value;
  };
  for (const Case c : {Case{"lock bit", 0, 0xFE}, Case{"MOVC bit", 0, 0xFD}, Case{"seed 1", 2, 0x00}}) {
    SCOPED_TRACE(c.what);
    sim->RemoveChip();
    auto &chip = InsertChip("W77E58");
    SelectLine(12, "WINBOND: W77E58");
    chip.Cells(AreaKind::Config)[c.cell] = c.value;
    ASSERT_TRUE(form->Click("Blank"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();

    ToBuffer(RandomImage(0x8000, 2));
    for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox4", "CheckBox6", "CheckBox7"})
      form->SetChecked(box, false);
    form->SetChecked("CheckBox5", true);  // write and security
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(kiv::ErrorFlag, 1) << form->Message();
    EXPECT_NE(form->Message(), "正常结束");
    EXPECT_EQ(shell.goodChips, 0);
    ExpectClean();
  }
}

// A seed that is no hex number programs nothing.
TEST_F(PW785xTest, NonHexSeedIsRefused) {
  auto &chip = InsertChip("W77E58");
  SelectLine(12, "WINBOND: W77E58");
  form->SetChecked("CheckBox6", true);
  form->SetText("Edit2", "zz");
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "Seed_1 不是十六进制数!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.SecurityByte(0), 0xFF);
  ExpectClean();
}

// Verify without the hex window: the box, and the step fails (the refusal
// came after the chip was powered, where no box alone fails a step).
TEST_F(PW785xTest, VerifyWithoutWindowFails) {
  InsertChip("W77E58");
  SelectLine(12, "WINBOND: W77E58");
  shell.hexWindow = false;
  ASSERT_TRUE(form->Click("Verify"));
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0], "必须打开文件才能执行操作！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "必须打开文件才能执行操作！");
  ExpectClean();
}

// The maker byte reads DAH; a line that expects another maker is asked
// about, and No stops the auto sequence before anything is written.
TEST_F(PW785xTest, MakerMismatchIsRefused) {
  auto &chip = InsertChip("W78E58B");
  const uint8_t id[4] = {0x1E, 0x52, 0xFF, 0xFF};
  SelectLine(9, "WINBOND: W78E58B", id);
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "da,ff");
  ToBuffer(RandomImage(0x8000, 5));
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "型号不对，继续吗?");
  EXPECT_EQ(form->Message(), "R=(da,ff)  S=(1e,52)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(chip.Writes(), 0);
  ExpectClean();
}

// A flipped byte in the 64-byte latched reads: verify names it, the blank
// check stops on it.
TEST_F(PW785xTest, FlippedByteIsCaught) {
  auto &chip = InsertChip("W78E58B");
  SelectLine(9, "WINBOND: W78E58B");
  const auto image = RandomImage(0x8000, 6);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  chip.Cells(AreaKind::Code)[0x4567] ^= 0x10;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), kiv::Format("4567:出错! (文件=%02x,器件=%02x)", image[0x4567], image[0x4567] ^ 0x10));
  EXPECT_EQ(form->Text("Edit6"), "4567");
  chip.Cells(AreaKind::Code).assign(0x8000, 0xFF);
  chip.Cells(AreaKind::Code)[0x7FFF] = 0xFE;
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "不空!");
  EXPECT_EQ(form->Text("Edit6"), "7fff");
  ExpectClean();
}

// The erase needs the datasheet's 14.5 V: at the programming level (the
// entry's 12.5 V) the model erases nothing.
TEST_F(PW785xTest, EraseAtTheDatasheetVoltage) {
  auto &chip = InsertChip("W78E58B");
  SelectLine(9, "WINBOND: W78E58B");
  chip.Cells(AreaKind::Code)[3] = 0;
  ASSERT_TRUE(form->Click("Erase"));
  EXPECT_EQ(chip.Erases(), 1);
  EXPECT_EQ(chip.Contents()[3], 0xFF);
  ExpectClean();
}

// The blank check's start text is the same in both editions; its end texts
// are the edition's.
TEST_F(PW785xTest, BlankCheckTextsOfTheEnglishEdition) {
  kiv::SetEdition(kiv::Edition::English);
  struct Restore {
    ~Restore() { kiv::SetEdition(kiv::Edition::Chinese); }
  } restore;
  form = std::make_unique<kiv::TPW785x>();
  InsertChip("W78E58B");
  SelectLine(9, "WINBOND: W78E58B");
  MessageLog log(*form);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_NE(std::find(log.texts.begin(), log.texts.end(), "检查空..."), log.texts.end());
  EXPECT_EQ(std::find(log.texts.begin(), log.texts.end(), "Blank..."), log.texts.end());
  ExpectClean();
}

TEST_F(PW785xTest, MassProductionCountsTwoChips) {
  InsertChip("W78E58B");
  SelectLine(9, "WINBOND: W78E58B");
  ToBuffer(RandomImage(0x8000, 7));
  RunMassProduction("W78E58B", 2);
  EXPECT_EQ(shell.goodChips, 2);
  ExpectClean();
}

// ---- TW78e516x ------------------------------------------------------------

class W78e516Test : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<kiv::TW78e516x>();
  }
  std::vector<uint8_t> Ldrom(sim::Parallel8051 &chip) { return chip.AreaBytes(AreaKind::Boot); }
};

struct LdromCase {
  int variant;
  const char *chip;
  uint32_t aprom;
};

class W78e516Rows : public W78e516Test, public ::testing::WithParamInterface<LdromCase> {};

// Image over APROM and LDROM -> auto -> both areas hold their part of the
// image (the 128 KB part through A16 on P3.7); the configuration byte goes
// in inverted.
TEST_P(W78e516Rows, AutoProgramsApromAndLdrom) {
  const LdromCase c = GetParam();
  auto &chip = InsertChip(c.chip);
  SelectLine(c.variant, std::string("WINBOND: ") + c.chip, nullptr, "cfg=1");
  ASSERT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->GetControl("Label2").caption, kiv::Format("LDROM 的地址:%05x-%05x", c.aprom, c.aprom + 0xFFF));
  EXPECT_EQ(form->GetControl("CheckBox05").caption, "H/W Reboot=P2.6,P2.7");
  const uint32_t size = c.aprom + 0x1000;
  const auto image = RandomImage(size, c.variant);
  ToBuffer(image);
  form->SetChecked("CheckBox5", true);
  form->SetChecked("CheckBox02", true);
  form->SetChecked("CheckBox08", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(form->Message(), "正常结束") << form->Text("Edit6");
  EXPECT_EQ(shell.goodChips, 1);
  EXPECT_EQ(chip.Contents(), std::vector<uint8_t>(image.begin(), image.begin() + c.aprom));
  EXPECT_EQ(Ldrom(chip), std::vector<uint8_t>(image.begin() + c.aprom, image.end()));
  EXPECT_EQ(chip.SecurityByte(0), 0x7D);
  std::memset(DataBuffer, 0, size);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

INSTANTIATE_TEST_SUITE_P(Rows, W78e516Rows,
                         ::testing::Values(LdromCase{5, "W78E516B", 0x10000}, LdromCase{8, "W77E532", 0x20000}));

// A flipped byte in the LDROM is caught by verify at its buffer address;
// "bla=1" keeps the blank check to the APROM.
TEST_F(W78e516Test, LdromByteAndBlankLimit) {
  auto &chip = InsertChip("W78E516B");
  SelectLine(5, "WINBOND: W78E516B", nullptr, "bla=1");
  const auto image = RandomImage(0x11000, 9);
  ToBuffer(image);
  ASSERT_TRUE(form->Click("Write"));
  chip.Cells(AreaKind::Boot)[0x234] ^= 0x01;
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_EQ(form->Message(), kiv::Format("10234:出错! (文件=%02x,器件=%02x)", image[0x10234], image[0x10234] ^ 1));
  chip.Cells(AreaKind::Code).assign(0x10000, 0xFF);
  ASSERT_TRUE(form->Click("Blank"));
  EXPECT_EQ(form->Message(), "Blank OK");
  ExpectClean();
}

// The configuration byte is read back whole: a bit a write before had
// programmed (one the boxes leave clear) fails the write and the auto, and
// nothing is counted.
TEST_F(W78e516Test, ConfigurationNotHeldAsAskedFails) {
  auto &chip = InsertChip("W78E516B");
  SelectLine(5, "WINBOND: W78E516B", nullptr, "cfg=1");
  chip.Cells(AreaKind::Config)[0] = 0xFE;  // the lock bit, not asked
  ASSERT_TRUE(form->Click("Secrity"));
  EXPECT_EQ(form->Message(), "写配置出错! (写ff, 读fe)");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ToBuffer(RandomImage(0x11000, 3));
  for (const char *box : {"CheckBox1", "CheckBox2"}) form->SetChecked(box, false);
  form->SetChecked("CheckBox5", true);
  ASSERT_TRUE(form->Click("Button1"));
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(shell.goodChips, 0);
  ExpectClean();
}

// The caption table by "cfg=": rows 6 to 9 blank every box; a row off the
// table is refused at set-up and every operation stays refused.
TEST_F(W78e516Test, CaptionTableAndRefusedRow) {
  InsertChip("W78E516B");
  SelectLine(5, "WINBOND: W78E516B", nullptr, "cfg=3");
  EXPECT_EQ(form->GetControl("CheckBox04").caption, "12/6 clock");
  EXPECT_EQ(form->GetControl("CheckBox08").caption, "<25MHZ");
  SelectLine(5, "WINBOND: W78E516B", nullptr, "cfg=7");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(form->GetControl(kiv::Format("CheckBox0%d", i)).caption, "");
  SelectLine(5, "WINBOND: W78E516B", nullptr, "cfg=10");
  EXPECT_EQ(form->Message(), "cfg=10 不在配置表中!");
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_EQ(form->Message(), "cfg=10 不在配置表中!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  ExpectClean();
}

// Row 0 is a device; the variant past the table is refused.
TEST_F(W78e516Test, RowZeroIsADevice) {
  auto &chip = InsertChip("W78E516B");
  SelectLine(0, "WINBOND: W78E51C");
  EXPECT_EQ(form->Message(), "OK ");
  EXPECT_EQ(form->GetControl("Label1").caption, "APROM 的地址:00000-00fff");
  ASSERT_TRUE(form->Click("ID"));
  EXPECT_EQ(form->Message(), "da,ff");
  ToBuffer(RandomImage(0x1000, 10));
  ASSERT_TRUE(form->Click("Write"));
  EXPECT_EQ(chip.Writes(), 0x1000);
  SelectLine(9, "WINBOND: ?");
  EXPECT_EQ(form->Message(), kiv::NoSuchVariantText(9));
  ExpectClean();
}

// A 64 KB program made by sdcc (fixtures/make_fixtures.sh) in the APROM of
// the W78E516B, the LDROM left blank in the buffer: written, verified and
// read back as the shell loads it.
TEST_F(W78e516Test, SdccImageOf64KBRoundTrips) {
  std::ifstream in(std::string(KIVDEX_8051_FIXTURES) + "/table64k.hex", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  kiv::HexImage hex;
  ASSERT_TRUE(kiv::ReadHex(file, 0, 0x11000, hex).Ok());
  auto &chip = InsertChip("W78E516B");
  SelectLine(5, "WINBOND: W78E516B", nullptr, "cfg=1");
  std::memset(DataBuffer, 0xFF, 0x11000);
  kiv::CommitHex(hex, DataBuffer, 0x11000);
  const std::vector<uint8_t> image(DataBuffer, DataBuffer + 0x10000);
  ASSERT_TRUE(form->Click("Write"));
  ASSERT_TRUE(form->Click("Verify"));
  EXPECT_EQ(form->Message(), "OK");
  EXPECT_EQ(chip.Contents(), image);
  EXPECT_EQ(chip.Contents()[0], 0x02);       // LJMP to the start-up code
  EXPECT_EQ(chip.Contents()[0xC000], 0x05);  // the table's first byte
  EXPECT_EQ(Ldrom(chip), std::vector<uint8_t>(0x1000, 0xFF));
  std::memset(DataBuffer, 0, 0x11000);
  ASSERT_TRUE(form->Click("Read1"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
  ExpectClean();
}

// The English edition repeats the auto sequence for mass production.
TEST_F(W78e516Test, EnglishMassProductionCountsTwoChips) {
  kiv::SetEdition(kiv::Edition::English);
  form = std::make_unique<kiv::TW78e516x>();
  InsertChip("W78E516B");
  SelectLine(5, "WINBOND: W78E516B");
  EXPECT_EQ(form->Caption(), "for 516b,58b,le58");
  ToBuffer(RandomImage(0x11000, 11));
  RunMassProduction("W78E516B", 2);
  EXPECT_EQ(shell.goodChips, 2);
  kiv::SetEdition(kiv::Edition::Chinese);
  ExpectClean();
}

}  // namespace
