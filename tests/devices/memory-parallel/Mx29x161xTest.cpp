// The MXIC page-program form end to end: form -> link -> simulated 48-pin
// programmer -> "mx1611sop44" design -> MX29F1610A model in its adapter.
#include <algorithm>

#include "devices/memory-parallel/Mx29x161x.h"
#include "shell/Dispatcher.h"
#include "sim/chips/AmdFlash.h"
#include "sim/chips/MxPageFlash.h"
#include "tests/devices/memory-parallel/WideBusFixture.h"

namespace {

using kiv::DataBuffer;
using kiv::ErrorFlag;

class Mx161Test : public WideBusTest {
 protected:
  sim::MxPageFlash &InsertMx() {
    return Insert(std::make_unique<sim::MxPageFlash>(*sim::FindMxPageFlashPart("MX29F1610A"), Adapter("mx1611sop44")));
  }
  // Sized to 128 KB by the line (the part holds 2 MB).
  static constexpr const char *kLine = "MX29X161X 1 #C2 C2 FA 00 mem=1 dly=30 gnd=30 vcc=5000";
  kiv::TMx29x161x1 form;
};

// The Chinese edition loads each page through the ports, the English one
// through the programmer's page buffer.
TEST_F(Mx161Test, AutoProgramsARandomImageInBothEditions) {
  for (kiv::Edition e : {kiv::Edition::Chinese, kiv::Edition::English}) {
    kiv::SetEdition(e);
    sim::MxPageFlash &chip = InsertMx();
    chip.SetContents(std::vector<uint8_t>(sim::MxPageFlash::kSize, 0x00));
    Select(form, kLine);
    EXPECT_EQ(form.Caption(), "0 to 1ffff");
    EXPECT_EQ(form.Text("Edit3"), "1ffff");
    const std::vector<uint8_t> image = RandomImage(0x20000, 7 + unsigned(e));
    std::copy(image.begin(), image.end(), DataBuffer);

    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(form.Message(), "正常结束");  // the form was made in the Chinese edition
    EXPECT_EQ(ErrorFlag, 0);
    const std::vector<uint8_t> c = chip.Contents();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), c.begin()));
    // The chip erase reached the whole part.
    EXPECT_TRUE(std::all_of(c.begin() + 0x20000, c.end(), [](uint8_t b) { return b == 0xFF; }));

    std::fill(DataBuffer, DataBuffer + 0x20000, 0);
    ASSERT_TRUE(form.Click("ReadButton"));
    EXPECT_EQ(form.Message(), "OK!");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));
    ExpectNoHazard();
    sim->RemoveChip();
  }
  EXPECT_EQ(shell.goodChips, 2);
}

TEST_F(Mx161Test, AnUnalignedStartKeepsEveryByteInItsPlace) {
  sim::MxPageFlash &chip = InsertMx();
  Select(form, kLine);
  const std::vector<uint8_t> image = RandomImage(0x1000, 8);
  std::copy(image.begin(), image.end(), DataBuffer + 0x2000);
  Type(form, "Edit1", "2010");
  Type(form, "Edit2", "1234");
  Type(form, "Edit3", "100");
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(form.Message(), "OK!");
  const std::vector<uint8_t> c = chip.Contents();
  for (uint32_t a = 0x1100; a < 0x1400; ++a) {
    const bool in = a >= 0x1234 && a <= 0x1334;
    ASSERT_EQ(c[a], in ? image[0x10 + a - 0x1234] : 0xFF) << std::hex << a;
  }
}

TEST_F(Mx161Test, VerifyNamesTheFlippedByteAtItsBufferAddress) {
  sim::MxPageFlash &chip = InsertMx();
  std::vector<uint8_t> image = RandomImage(sim::MxPageFlash::kSize, 9);
  chip.SetContents(image);
  Select(form, kLine);
  std::copy(image.begin(), image.begin() + 0x20000, DataBuffer + 0x100);
  DataBuffer[0x100 + 0x5432] ^= 0x80;
  Type(form, "Edit1", "100");
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(form.Message(), kiv::Format("%06x:出错! (文件=%02x,器件=%02x)", 0x100 + 0x5432,
                                         DataBuffer[0x100 + 0x5432], image[0x5432]));
  EXPECT_EQ(ErrorFlag, 1);

  // Byte mode decodes the identifier on A0: the maker code at bytes 0 and 1.
  ASSERT_TRUE(form.Click("MFG"));
  EXPECT_EQ(form.Message(), "c2,c2,fa");
}

TEST_F(Mx161Test, ASignatureMismatchAsksAndNoStops) {
  sim::MxPageFlash &chip = InsertMx();
  Select(form, "MX29X161X 1 #C2 01 FA 00 mem=1 dly=30 gnd=30 vcc=5000");
  std::fill(DataBuffer, DataBuffer + 0x20000, 0x00);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_EQ(messages.Questions().size(), 1u);
  EXPECT_EQ(messages.Questions()[0], "错误的型号！\n继续吗?");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(chip.PagesProgrammed(), 0);

  // The verify's second check: Yes to the first question, No to its own.
  messages.Queue(kiv::Answer::Yes);
  messages.Queue(kiv::Answer::No);
  ASSERT_TRUE(form.Click("Verify"));
  ASSERT_EQ(messages.Questions().size(), 3u);
  EXPECT_EQ(messages.Questions()[2], "Type error\nContinue?");
  EXPECT_EQ(ErrorFlag, 1);
}

TEST_F(Mx161Test, AProtectedSectorFailsTheEraseUntilUnprotected) {
  sim::MxPageFlash &chip = InsertMx();
  chip.SetContents(std::vector<uint8_t>(sim::MxPageFlash::kSize, 0x5A));
  chip.SetSectorProtected(0, true);
  Select(form, kLine);
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "擦除失败!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(chip.Contents()[0], 0x5A);

  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_FALSE(chip.SectorProtected(0));
  // The command erase, its chip-erase cycle where the part decodes it.
  ASSERT_TRUE(form.Click("Button3"));
  EXPECT_EQ(form.Message(), "OK");
  const std::vector<uint8_t> c = chip.Contents();
  EXPECT_TRUE(std::all_of(c.begin(), c.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The unprotect reads both protectable sectors back: a last sector whose
// protection does not clear fails it (it said "OK" before).
// A part whose last sector's protection does not clear.
class StuckLastSector : public sim::MxPageFlash {
 public:
  using sim::MxPageFlash::MxPageFlash;

 protected:
  void WriteWord(uint32_t address, uint16_t data, const sim::SocketState &s) override {
    sim::MxPageFlash::WriteWord(address, data, s);
    SetSectorProtected(15, true);
  }
};

TEST_F(Mx161Test, AnUnprotectThatDoesNotTakeFails) {
  auto &chip = Insert(std::make_unique<StuckLastSector>(*sim::FindMxPageFlashPart("MX29F1610A"), Adapter("mx1611sop44")));
  chip.SetSectorProtected(0, true);
  chip.SetSectorProtected(15, true);
  Select(form, kLine);
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "解保护失败!");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_FALSE(chip.SectorProtected(0));
  EXPECT_TRUE(chip.SectorProtected(15));
}

// The 29F002-class row has no status register: its erase is confirmed as a
// JEDEC chip answers (DQ6 settled, the chip read back erased), on an
// Am29F002NBT in the row's DIP32 design.
TEST_F(Mx161Test, TheDip32RowConfirmsItsEraseTheJedecWay) {
  struct Case {
    bool protectedSector;
    const char *message;
  };
  for (const Case &c : {Case{false, "OK"}, Case{true, "擦除失败!"}}) {
    SCOPED_TRACE(c.message);
    auto &chip = Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29F002NBT"),
                                                        Adapter("em29f002dip32"), sim::Am29F002Dip32Pinout()));
    chip.SetContents(std::vector<uint8_t>(0x40000, 0x5A));
    chip.SetSectorProtected(chip.SectorOf(0x3C000), c.protectedSector);
    Select(form, "MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000");
    ASSERT_TRUE(form.Click("Erase"));
    EXPECT_EQ(form.Message(), c.message);
    EXPECT_EQ(ErrorFlag, c.protectedSector ? 1 : 0);
    const std::vector<uint8_t> got = chip.Contents();
    EXPECT_EQ(std::count(got.begin(), got.end(), 0xFF), c.protectedSector ? 0x3C000 : 0x40000);
    ExpectNoHazard();
    sim->RemoveChip();
  }
}

TEST_F(Mx161Test, BadRangesAndLinesAreRefusedWithTheBufferIntact) {
  InsertMx();
  Select(form, kLine);
  std::fill(DataBuffer, DataBuffer + 16, 0xA5);
  Type(form, "Edit2", "20000");
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_TRUE(std::all_of(DataBuffer, DataBuffer + 16, [](uint8_t b) { return b == 0xA5; }));
  Select(form, "MX29X161X 3 mem=1 dly=30 vcc=5000");
  EXPECT_EQ(ErrorFlag, 1);
}

// The DIP32 row's parts (the 29F002 class) have no unprotect command: the
// unprotect is refused as a failure, where it said "OK" with the sector
// still protected.
TEST_F(Mx161Test, TheDip32RowRefusesTheCommandUnprotect) {
  auto &chip = Insert(std::make_unique<sim::AmdFlash>(*sim::FindAmdFlashPart("Am29F002NBT"),
                                                      Adapter("em29f002dip32"), sim::Am29F002Dip32Pinout()));
  chip.SetSectorProtected(chip.SectorOf(0x3C000), true);
  Select(form, "MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000");
  const int switched = kiv::SocketSupplySwitchCount();
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "本器件不能用命令解保护!");
  EXPECT_EQ(kiv::SocketSupplySwitchCount(), switched);
  EXPECT_TRUE(chip.SectorProtected(chip.SectorOf(0x3C000)));
}

// The contact test senses the 44-lead adapter's pins 4..37 (the "mem=" 4
// mask), with the package design loaded (4590) or the pin-test design
// around it (4580).
class Mx161ContactTest : public Mx161Test, public ::testing::WithParamInterface<int> {
 protected:
  int Model() const override { return GetParam(); }
};

TEST_P(Mx161ContactTest, ABentLeadStopsTheOperation) {
  ui.checkPinContact = true;
  sim::MxPageFlash &chip = InsertMx();
  chip.SetContents(RandomImage(sim::MxPageFlash::kSize, 13));
  Select(form, "MX29X161X 1 #C2 C2 FA 00 mem=4 dly=30 gnd=30 vcc=5000");
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(form.Message(), "OK!");
  EXPECT_TRUE(ui.shownBadPins.empty());
  EXPECT_TRUE(std::equal(DataBuffer, DataBuffer + 0x100000, chip.Contents().begin()));

  sim->SetBadContact(sim::Bit(36));  // OE#
  ASSERT_TRUE(form.Click("ReadButton"));
  EXPECT_EQ(ErrorFlag, 1);
  ASSERT_EQ(ui.shownBadPins.size(), 1u);
  EXPECT_EQ(ui.shownBadPins[0], std::vector<int>{36});
}

INSTANTIATE_TEST_SUITE_P(Models, Mx161ContactTest, ::testing::Values(4590, 4580));

// The unprotect runs on the ground "gnd=" names (it makes no contact check,
// the check that selects the row's): a line without it, or with another
// pin, powered a chip with no ground and the unprotect ended "OK" with the
// sector still protected.  The line check refuses such lines; the shipped
// line's ground unprotects.
TEST_F(Mx161Test, ALineWhoseGndIsNotTheRowsGroundIsRefused) {
  kiv::RegisterWideBusForms();
  for (const char *line : {"MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 vcc=5000",
                           "MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=21 vcc=5000"})
    EXPECT_EQ(kiv::CheckDeviceLine(line), "器件参数 gnd= 不是该型号的地线脚!") << line;
  EXPECT_EQ(kiv::CheckDeviceLine("MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=5000"), "");
  // The DIP32 row (refused at selection: no line may name it) by its own check.
  EXPECT_EQ(kiv::TMx29x161x1::LineFault(2, "MX29X161X 2 mem=2 dly=10 gnd=30 vcc=5000"), "器件参数 gnd= 不是该型号的地线脚!");
  EXPECT_EQ(kiv::TMx29x161x1::LineFault(2, "MX29X161X 2 mem=2 dly=10 gnd=20 vcc=5000"), "");

  sim::MxPageFlash &chip = InsertMx();
  chip.SetSectorProtected(0, true);
  Select(form, "MX29X161X 1 #C2 C2 FA 00 mem=5 dly=30 gnd=30 vcc=5000");
  ASSERT_TRUE(form.Click("Button2"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_FALSE(chip.SectorProtected(0));
}

}  // namespace
