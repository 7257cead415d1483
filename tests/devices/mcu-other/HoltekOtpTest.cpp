// The Holtek OTP form end to end on the simulated programmer ("HoltekStd",
// "Holtek2" and the Holtek OTP model).  Images come from the project's own
// writer of the ".OTP" format.  Every rig ends with the hazard log empty and
// the supplies off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "devices/mcu-other/HoltekOtp.h"
#include "platform/Edition.h"
#include "shell/Dispatcher.h"
#include "sim/chips/HoltekOtp.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace kiv::test::holtek_otp_test {
namespace {

using Bytes = std::vector<uint8_t>;

void ExpectNoHazards(const std::vector<std::string> &hazards) {
  EXPECT_TRUE(hazards.empty()) << ::testing::PrintToString(hazards);
}

struct HoltekCase {
  const char *name;
  int variant;
  uint32_t words;
};
std::ostream &operator<<(std::ostream &o, const HoltekCase &c) { return o << c.name; }

std::unique_ptr<sim::HoltekOtp> MakeChip(const HoltekCase &c) {
  return std::make_unique<sim::HoltekOtp>("HT", c.words,
                                          c.variant == 2 ? sim::HoltekPins::Ht48ra0() : sim::HoltekPins::Std());
}

// Random 14-bit program words and option words 1-15 (word 0, the security
// word, left 0) as the image a read would build; loaded into the buffer.
struct Loaded {
  Bytes rom, options;
};
Loaded LoadImage(SerialRig &rig, uint32_t words, unsigned seed) {
  std::mt19937 rng(seed);
  Loaded l;
  l.rom.resize(words * 2);
  for (size_t i = 0; i < l.rom.size(); ++i) l.rom[i] = static_cast<uint8_t>(rng() & (i % 2 ? 0x3F : 0xFF));
  l.options.assign(64, 0);
  for (size_t i = 2; i < 32; ++i) l.options[i] = static_cast<uint8_t>(rng() & (i % 2 ? 0x3F : 0xFF));
  const Bytes image = WriteOtpImage(l.rom, l.options);
  std::memcpy(DataBuffer, image.data(), image.size());
  rig.shell.loadedEnd = static_cast<int>(image.size()) - 1;
  return l;
}

THoltekOTP1 &Open(SerialRig &rig, int variant, uint32_t words, int gnd) {
  return rig.Open<THoltekOTP1>("HTOTP " + std::to_string(variant) + " fla=" + std::to_string(words) +
                               " gnd=" + std::to_string(gnd) + " vcc=5000");
}
int GndOf(int variant) { return variant == 2 ? 11 : 10; }

class HoltekRoundTrip : public ::testing::TestWithParam<HoltekCase> {};

// Image -> auto (blank, write, verify, security) -> the chip holds the
// program and option words and is secured; a secured chip then fails the
// blank check.
TEST_P(HoltekRoundTrip, AutoProgramsVerifiesAndSecures) {
  const HoltekCase &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, c.variant, c.words, GndOf(c.variant));
  const Loaded l = LoadImage(rig, c.words, 7);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(f.Message(), "正常结束");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(rig.shell.goodChips, 1);
  auto &chip = static_cast<sim::HoltekOtp &>(rig.Chip());
  EXPECT_EQ(chip.AreaBytes(sim::AreaKind::Code), l.rom);
  Bytes options = l.options;  // option words 1-15 written, 16-31 left blank
  options[0] = 1;             // the security bit
  EXPECT_EQ(chip.AreaBytes(sim::AreaKind::Config), options);

  f.Click("Blank");
  EXPECT_EQ(f.Message(), "加了密的器件！");
  EXPECT_EQ(ErrorFlag, 1);
}

// Option words already programmed (bits set on this one-time chip), the
// blank check unticked: the write cannot clear them and the auto's verify,
// which compares the option words the write put, fails it; no chip is
// counted and the security bit is not set.
TEST_P(HoltekRoundTrip, AutoOverProgrammedOptionBitsFails) {
  const HoltekCase &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &chip = static_cast<sim::HoltekOtp &>(rig.Chip());
  for (size_t r = 1; r < 16; ++r) chip.Cells(sim::AreaKind::Config)[r] = 0x3FFF;
  auto &f = Open(rig, c.variant, c.words, GndOf(c.variant));
  LoadImage(rig, c.words, 9);
  f.SetChecked("CheckBoxBlank", false);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1) << f.Message();
  EXPECT_EQ(f.Message().rfind("校对Option出错！", 0), 0u) << f.Message();
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_EQ(chip.Cells(sim::AreaKind::Config)[0], 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, HoltekRoundTrip,
                         ::testing::Values(HoltekCase{"Std_1K", 1, 0x400}, HoltekCase{"HT48RA0_1K", 2, 0x400},
                                           HoltekCase{"Std_512", 1, 0x200}),
                         [](const auto &info) { return std::string(info.param.name); });

// A read builds an image that passes the check and programs a blank chip
// equal; OTP: a bit programmed to 1 never goes back, so verify then fails.
TEST(HoltekOtp, ReadImageReprogramsABlankChipAndBitsNeverGoBack) {
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase c{"", 1, 0x1F8};  // not a whole number of 16-word blocks
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, 1, c.words, 10);
  const Loaded l = LoadImage(rig, c.words, 3);
  f.Click("Write");
  ASSERT_EQ(f.Message(), "OK");
  std::memset(DataBuffer, 0, 0x2000);
  f.Click("ReadToFile");
  EXPECT_EQ(f.Message(), "OK");
  rig.shell.loadedEnd = static_cast<int>(rig.shell.EndAddress());
  ASSERT_TRUE(f.CheckOtpImage());
  EXPECT_TRUE(std::equal(l.rom.begin(), l.rom.end(), DataBuffer + kOtpReadRomOffset));

  rig.sim->RemoveChip();
  rig.sim->InsertChip(MakeChip(c));
  f.Click("Write");
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_EQ(static_cast<sim::HoltekOtp &>(rig.Chip()).AreaBytes(sim::AreaKind::Code), l.rom);

  // A 1 bit of the chip that the buffer now wants 0.
  size_t i = 0;
  while (!(l.rom[i] & 1)) i += 2;
  DataBuffer[kOtpReadRomOffset + i] = static_cast<uint8_t>(l.rom[i] & ~1);
  f.Click("Write");
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "校对Code出错！");
  EXPECT_EQ(ErrorFlag, 1);
}

// A chip read into the buffer is an image the write takes, also when no file
// was loaded since the program started (the load's end is then 0): the copy
// of one chip onto the next was refused as "not an .OTP file".  A file
// loaded after the read is the image again.
TEST(HoltekOtp, ReadImageCopiesWithoutAFileLoaded) {
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase c{"", 1, 0x200};
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, 1, c.words, 10);
  const Loaded l = LoadImage(rig, c.words, 13);
  f.Click("Write");
  ASSERT_EQ(f.Message(), "OK");
  rig.shell.loadedEnd = 0;
  std::memset(DataBuffer, 0, 0x2000);
  f.Click("ReadToFile");
  ASSERT_EQ(f.Message(), "OK");
  rig.sim->RemoveChip();
  rig.sim->InsertChip(MakeChip(c));
  f.Click("Write");
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(static_cast<sim::HoltekOtp &>(rig.Chip()).AreaBytes(sim::AreaKind::Code), l.rom);
  rig.shell.loadedEnd = 5;  // a file load after the read: its bytes alone
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "文件不符合OTP格式,不能操作!");
}

// A read sends eight blocks a transfer with their reply requests and takes
// the replies 64 at a time: the 64 blocks of a blank 1K chip come back whole
// in one IN transfer of code (not one for each eight blocks).
TEST(HoltekOtp, ReadTakesTheRepliesOfSeveralTransfersTogether) {
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase c{"", 1, 64 * 16};
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, 1, c.words, 10);
  std::memset(DataBuffer, 0x55, 0x2000);
  rig.sim->ClearLogs();
  f.Click("ReadToFile");
  EXPECT_EQ(f.Message(), "OK");
  const Bytes code = static_cast<sim::HoltekOtp &>(rig.Chip()).AreaBytes(sim::AreaKind::Code);
  ASSERT_EQ(code.size(), size_t(c.words) * 2);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), DataBuffer + kOtpReadRomOffset));
  int ins = 0, bigIns = 0;
  for (const sim::LoggedTransfer &t : rig.sim->Transfers()) {
    if (t.out) continue;
    ++ins;
    if (t.result > 512) ++bigIns;
  }
  EXPECT_EQ(bigIns, 1);  // the 64 blocks' replies; the options' reply apart
  EXPECT_LT(ins, 8) << "one IN transfer for each eight blocks: 8 for the code alone";
  EXPECT_TRUE(rig.sim->ProtocolErrors().empty()) << rig.sim->ProtocolErrors().front();
}

// ID 0xAD passes; an image without its mark is refused and nothing is
// programmed; the option grid shows the words.
TEST(HoltekOtp, IdBadImageAndOptions) {
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase c{"", 1, 0x200};
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, 1, c.words, 10);
  f.Click("Button1");
  EXPECT_EQ(f.Message(), "ad OK");
  LoadImage(rig, c.words, 5);
  DataBuffer[0] = 0xC1;
  f.Click("Write");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "文件不符合OTP格式,不能操作!") << "the ID's \"OK\" left under a refused write";
  EXPECT_EQ(static_cast<sim::HoltekOtp &>(rig.Chip()).ProgrammedWords(), 0);
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "文件不符合OTP格式,不能操作!");
  f.Click("FileInfo");
  EXPECT_EQ(f.Message(), "不符合.OTP文件格式,不能烧写!");
  DataBuffer[0] = 0xC0;
  // The image the buffer holds, but no hex window shows it: refused.
  rig.shell.exists = false;
  for (const char *b : {"Write", "Verify"}) {
    f.Click(b);
    EXPECT_EQ(ErrorFlag, 1) << b;
    EXPECT_EQ(f.Message(), kNeedFileText) << b;
  }
  EXPECT_EQ(static_cast<sim::HoltekOtp &>(rig.Chip()).ProgrammedWords(), 0);
  rig.shell.exists = true;
  f.Click("FileInfo");
  EXPECT_EQ(f.Message().rfind("F1:0037h,ROM:0000h,", 0), 0u) << f.Message();  // hexadecimal, and said so
  f.Click("OptionMsg");
  EXPECT_EQ(f.Cell("StringGrid1", 0, 0), "00: 0000");
  EXPECT_EQ(f.Message(), "OK");
}

// Mass production: chip after chip, each programmed, secured and counted.
TEST(HoltekOtp, MassProductionCountsEachChip) {
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase c{"", 1, 0x200};
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  ScriptedLinkUi ui;
  auto &f = Open(rig, c.variant, c.words, GndOf(c.variant));
  const Loaded l = LoadImage(rig, c.words, 9);
  std::vector<Bytes> done;
  ui.massProduction = true;
  ui.nextChip = [&] {
    if (ui.waits.size() == 1) return 1;
    done.push_back(static_cast<sim::HoltekOtp &>(rig.Chip()).AreaBytes(sim::AreaKind::Code));
    if (done.size() == 2) return 0;
    rig.sim->RemoveChip();
    rig.sim->InsertChip(MakeChip(c));
    return 1;
  };
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(rig.shell.goodChips, 2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0], l.rom);
  EXPECT_EQ(done[1], l.rom);
}

// An image smaller than the chip programs its own words alone (not its
// OPTION record as program words) and verifies; the English blank check
// tests what it reads as the Chinese one does.
TEST(HoltekOtp, SmallerImageWritesItsWordsAloneAndBlankTestsInEnglish) {
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase c{"", 1, 0x200};
  SerialRig rig(4590, MakeChip(c), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, 1, c.words, 10);
  const Loaded l = LoadImage(rig, 0x100, 11);
  f.Click("Write");
  ASSERT_EQ(f.Message(), "OK");
  // The ROM record's length counts the byte 0xDC behind the words (as a
  // read's image has it): that byte is no word, and nothing after the words
  // is written.
  const Bytes got = static_cast<sim::HoltekOtp &>(rig.Chip()).AreaBytes(sim::AreaKind::Code);
  ASSERT_EQ(got.size(), c.words * 2);
  EXPECT_TRUE(std::equal(l.rom.begin(), l.rom.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(l.rom.size()), got.end(), [](uint8_t b) { return b == 0; }));
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "OK");
  SetEdition(Edition::English);
  f.Click("Blank");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_NE(f.Message(), "OK");
  SetEdition(Edition::Chinese);
}

// An image whose records do not fit the part is refused with its reason by
// the write, the verify and the auto run, before anything is sent: the chip
// stays blank, no chip is counted and the buffer keeps every byte (also the
// junk behind the file, which an OPTION record short of its 32 bytes took
// for option words).  A ROM start inside the part places the words there.
struct FitCase {
  const char *name;
  uint32_t romStart, romBytes;
  uint32_t optionStart, optionBytes;
  const char *reason;  // "" = fits
};
std::ostream &operator<<(std::ostream &o, const FitCase &c) { return o << c.name; }

class HoltekImageFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(HoltekImageFit, RefusedBeforeAnythingIsWritten) {
  const FitCase &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  const HoltekCase part{"", 1, 0x200};
  SerialRig rig(4590, MakeChip(part), KIVDEX_TEST_APPDIR);
  auto &f = Open(rig, 1, part.words, 10);
  // Records as the read's image lays them out (the byte 0xDC behind each
  // record's data counted in its length), with the starts and sizes asked.
  std::mt19937 rng(5);
  Bytes image(48, 0);
  image[0] = 0xC0;
  image[1] = 45;
  auto record = [&](uint32_t start, uint32_t bytes) {
    const uint32_t len = bytes + 5;
    for (uint8_t b : {uint8_t(0x65), uint8_t(len), uint8_t(len >> 8), uint8_t(start), uint8_t(start >> 8),
                      uint8_t(start >> 16), uint8_t(start >> 24)})
      image.push_back(b);
    for (uint32_t i = 0; i < bytes; ++i) image.push_back(static_cast<uint8_t>(rng() & (i % 2 ? 0x3F : 0xFF)));
    image.push_back(0xDC);
  };
  record(c.romStart, c.romBytes);
  const size_t romAt = kOtpReadRomOffset;
  record(c.optionStart, c.optionBytes);
  std::memset(DataBuffer, 0x2A, 0x10000);  // what lies behind the file
  std::memcpy(DataBuffer, image.data(), image.size());
  rig.shell.loadedEnd = static_cast<int>(image.size()) - 1;
  const Bytes before(DataBuffer, DataBuffer + 0x10000);
  auto &chip = static_cast<sim::HoltekOtp &>(rig.Chip());
  if (!*c.reason) {
    f.Click("Write");
    EXPECT_EQ(f.Message(), "OK");
    const Bytes code = chip.AreaBytes(sim::AreaKind::Code);
    EXPECT_TRUE(std::equal(image.begin() + romAt, image.begin() + static_cast<long>(romAt + c.romBytes),
                           code.begin() + 2 * c.romStart));
    EXPECT_TRUE(std::all_of(code.begin(), code.begin() + 2 * c.romStart, [](uint8_t b) { return b == 0; }));
    f.Click("Verify");
    EXPECT_EQ(f.Message(), "OK");
    return;
  }
  for (const char *button : {"Write", "Verify", "Button2"}) {
    SCOPED_TRACE(button);
    f.Click(button);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(f.Message(), c.reason);
  }
  EXPECT_EQ(chip.ProgrammedWords(), 0);
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_EQ(Bytes(DataBuffer, DataBuffer + 0x10000), before);
}

INSTANTIATE_TEST_SUITE_P(
    Images, HoltekImageFit,
    ::testing::Values(FitCase{"OptionRecordShort", 0, 0x400, 0, 8, "文件的OPTION记录不足32字节, 不能操作!"},
                      FitCase{"RomLargerThanThePart", 0, 0x800, 0, 32, "文件的ROM记录比器件大, 不能操作!"},
                      FitCase{"RomStartInTheOptionArea", 0x8000, 0x40, 0, 32, "文件的ROM起始地址不在器件内, 不能操作!"},
                      FitCase{"RomRunsPastTheEnd", 0x100, 0x202, 0, 32, "文件的ROM记录比器件大, 不能操作!"},
                      FitCase{"OptionStartPastTheArea", 0, 0x400, 0x20, 32, "文件的OPTION起始地址不在器件内, 不能操作!"},
                      FitCase{"EmptyRom", 0, 0, 0, 32, "文件的ROM记录没有程序, 不能操作!"},
                      FitCase{"RomAtAStartInside", 0x100, 0x200, 0, 32, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HoltekOtp, LineCheck) {
  for (const auto &[params, ok] : std::vector<std::pair<const char *, bool>>{
           {"HTOTP 1 fla=1024 gnd=10 vcc=5000", true},
           {"HTOTP 2 fla=1024 gnd=11", true},
           {"HTOTP 2 fla=512 gnd=11", false},  // the HT48RA0 parts' 1K words alone
           {"HTOTP 2 fla=2048 gnd=11", false},
           {"HTOTP 1 fla=512 gnd=10", true},
           {"HTOTP 1 fla=0 gnd=10", false},
           {"HTOTP 1 gnd=10", false},
           {"HTOTP 1 fla=1024", false},
           {"HTOTP 1 fla=1024 gnd=49", false},
           {"HTOTP 1 fla=1024 gnd=11", false},  // a programming lead: VSS left open
           {"HTOTP 2 fla=1024 gnd=10", false},
           {"HTOTP 1 fla=99999999 gnd=10", false},
           // Past the HT48R10A-1's 1K words, the largest part of the row
           // (40000h: the five address nibbles' last).
           {"HTOTP 1 fla=1025 gnd=10", false},
           {"HTOTP 1 fla=26000 gnd=10", false},
           {"HTOTP 1 fla=262144 gnd=10", false},
           {"HTOTP 1 fla=262145 gnd=10", false},  // the area code's bits
           {"HTOTP 1 fla=2147483647 gnd=10", false},
           {"HTOTP 1 fla=1024 gnd=10 vcc=5500", true},
           {"HTOTP 1 fla=1024 gnd=10 vcc=6500", false},  // past the parts' 6.0 V rating
           {"HTOTP 1 fla=1024 gnd=10 vcc=9000", false},
           {"HTOTP 1 fla=1024 gnd=10 vcc=30000", false},
           {"HTOTP 3 fla=1024 gnd=10", false}}) {
    SCOPED_TRACE(params);
    EXPECT_EQ(CheckDeviceLine(params).empty(), ok);
  }
}

}  // namespace
}  // namespace kiv::test::holtek_otp_test
