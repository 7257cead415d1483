// The CR80 form end to end on the simulated programmer ("cr80px00" and the
// CR80 OTP model).  Every rig ends with the hazard log empty and the
// supplies off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "devices/mcu-other/Cr80.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "sim/chips/Cr80Otp.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace kiv::test::cr80_test {
namespace {

using Bytes = std::vector<uint8_t>;

void ExpectNoHazards(const std::vector<std::string> &hazards) {
  EXPECT_TRUE(hazards.empty()) << ::testing::PrintToString(hazards);
}

std::unique_ptr<sim::Cr80Otp> Chip(const char *part) {
  return std::make_unique<sim::Cr80Otp>(*sim::FindCr80Part(part));
}

// Random 14-bit words, low byte first.
Bytes LoadWords(size_t words, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(words * 2);
  for (size_t i = 0; i < b.size(); i += 2) {
    const unsigned w = rng() & 0x3FFF;
    b[i] = static_cast<uint8_t>(w);
    b[i + 1] = static_cast<uint8_t>(w >> 8);
  }
  std::memcpy(DataBuffer, b.data(), b.size());
  return b;
}

struct Cr80Case {
  const char *name;
  int variant;
  const char *part;
  size_t words;
};
std::ostream &operator<<(std::ostream &o, const Cr80Case &c) { return o << c.name; }

class Cr80RoundTrip : public ::testing::TestWithParam<Cr80Case> {};

// Image -> auto (blank, write, verify, options, security, OTP row) -> the
// model holds the words, options, OTP row and security; a read of the
// secured chip gives 0s; three burn pulses a half with "烧写3次".
TEST_P(Cr80RoundTrip, AutoProgramsEveryArea) {
  const Cr80Case &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip(c.part), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TCr80px00x>("CR80PX00 " + std::to_string(c.variant));
  const Bytes image = LoadWords(c.words, 21);
  f.SetText("Speed", "烧写3次");
  f.SetItemIndex("RadioGroup1", 0);
  f.Changed("RadioGroup1");
  EXPECT_EQ(f.Message(), "Option = 003c");
  f.SetChecked("ProtectBox1", true);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 0) << f.Message();
  EXPECT_EQ(f.Message(), "正常结束");
  EXPECT_EQ(rig.shell.goodChips, 1);
  auto &chip = static_cast<sim::Cr80Otp &>(rig.Chip());
  Bytes code = image;
  std::vector<uint32_t> words(c.words);
  for (size_t k = 0; k < c.words; ++k) words[k] = (image[2 * k + 1] << 8 | image[2 * k]) & 0x3FFF;
  const auto &cells = chip.Cells(sim::AreaKind::Code);
  EXPECT_EQ(std::vector<uint32_t>(cells.begin(), cells.end()), words);
  const bool cr81 = c.variant == 3;
  // 3 pulses a half: two halves of every word, options, security and OTP row.
  const int programmed = static_cast<int>(c.words) + (cr81 ? 2 + 1 : 2 + 1 + 6);
  EXPECT_EQ(chip.Pulses(), 6 * programmed);
  EXPECT_EQ(chip.Cells(sim::AreaKind::Lock)[0], 0u);
  if (!cr81) {
    const auto &opt = chip.Cells(sim::AreaKind::Config);
    EXPECT_EQ(opt[0], 0x3FC3u);
    EXPECT_EQ(opt[1], 0x3Cu);
    const uint32_t sum = rig.shell.Checksum();
    const auto &row = chip.Cells(sim::AreaKind::Id);
    EXPECT_EQ(std::vector<uint32_t>(row.begin(), row.begin() + 7),
              (std::vector<uint32_t>{0x41, 0x30, sum & 0xFF, (sum >> 8) & 0xFF, 0, 0, 0x3FFF}));
    f.Click("RdConfig");
    EXPECT_EQ(f.Message(), Format("Config=3c, ID=4130, Sum=%04x,Protect=00,Secu=00", sum & 0xFFFF));
  }
  f.Click("ReadToFile");
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_EQ(DataBuffer[0], 0);
  std::memcpy(DataBuffer, image.data(), image.size());
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "校对出错!");
}

// Option words already programmed, the blank check unticked: the code goes
// in and verifies, the option step cannot give the words asked, and the
// auto fails; no chip is counted.  On a blank chip the option write holds,
// and the verify compares the option words as well as the code.
TEST_P(Cr80RoundTrip, OptionWriteOverProgrammedBitsFails) {
  const Cr80Case &c = GetParam();
  if (c.variant == 3) GTEST_SKIP() << "no option write: its only configuration write, the security word, clears every bit";
  SerialRig::endCheck = ExpectNoHazards;
  {
    SerialRig rig(4590, Chip(c.part), KIVDEX_TEST_APPDIR);
    auto &chip = static_cast<sim::Cr80Otp &>(rig.Chip());
    chip.Cells(sim::AreaKind::Config)[1] = 0;
    auto &f = rig.Open<TCr80px00x>("CR80PX00 " + std::to_string(c.variant));
    LoadWords(c.words, 5);
    f.SetChecked("CheckBoxBlank", false);
    ASSERT_TRUE(f.Click("Button2"));
    EXPECT_EQ(ErrorFlag, 1) << f.Message();
    EXPECT_EQ(f.Message(), "校对出错!");
    EXPECT_EQ(rig.shell.goodChips, 0);
    EXPECT_EQ(chip.Cells(sim::AreaKind::Lock)[0], 0x3FFFu);
  }
  SerialRig rig(4590, Chip(c.part), KIVDEX_TEST_APPDIR);
  auto &chip = static_cast<sim::Cr80Otp &>(rig.Chip());
  auto &f = rig.Open<TCr80px00x>("CR80PX00 " + std::to_string(c.variant));
  std::fill(DataBuffer, DataBuffer + 2 * c.words, 0xFF);
  ASSERT_TRUE(f.Click("WtConfig"));
  EXPECT_EQ(ErrorFlag, 0) << f.Message();
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << f.Message();
  chip.Cells(sim::AreaKind::Config)[1] &= ~0x20u;
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "校对出错!");
}

// A chip whose OTP row forbids program writes (word 4 programmed) is not
// blank, and takes no code: the write reads the code back and fails, alone
// and as the auto's only step, and no chip is counted.
TEST_P(Cr80RoundTrip, WriteOnAWriteProtectedChipFails) {
  const Cr80Case &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip(c.part), KIVDEX_TEST_APPDIR);
  auto &chip = static_cast<sim::Cr80Otp &>(rig.Chip());
  chip.Cells(sim::AreaKind::Id)[4] = 0;
  auto &f = rig.Open<TCr80px00x>("CR80PX00 " + std::to_string(c.variant));
  ASSERT_TRUE(f.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "器件不空");
  LoadWords(c.words, 9);
  ASSERT_TRUE(f.Click("Write"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "校对出错!");
  for (const char *step : {"CheckBoxBlank", "CheckBoxVer", "CheckBoxConfig", "CheckBoxSec", "CheckBoxID"})
    f.SetChecked(step, false);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "校对出错!");
  EXPECT_EQ(rig.shell.goodChips, 0);
  const auto &cells = chip.Cells(sim::AreaKind::Code);
  EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](uint32_t w) { return w == 0x3FFF; }));
}

INSTANTIATE_TEST_SUITE_P(Rows, Cr80RoundTrip,
                         ::testing::Values(Cr80Case{"CR80P100", 1, "CR80P100", 0x400},
                                           Cr80Case{"CR80P200", 2, "CR80P200", 0x800},
                                           Cr80Case{"CR81P100", 3, "CR81P100", 0x400}),
                         [](const auto &info) { return std::string(info.param.name); });

// Read puts the halves back together; a blank chip reads 0x3FFF words, one
// programmed word makes it not blank; the write masks odd bytes to 6 bits;
// the OTP row has four words without write protection.
TEST(Cr80, ReadBlankAndMaskedWrite) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip("CR80P100"), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TCr80px00x>("CR80PX00 1");
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "OK");
  std::memset(DataBuffer, 0xFF, 0x800);
  DataBuffer[0x100] = 0xBC;
  DataBuffer[0x101] = 0x2A;
  f.Click("Write");
  EXPECT_EQ(DataBuffer[0x101], 0x2A);
  EXPECT_EQ(DataBuffer[0x103], 0x3F);
  auto &chip = static_cast<sim::Cr80Otp &>(rig.Chip());
  EXPECT_EQ(chip.Cells(sim::AreaKind::Code)[0x80], 0x2ABCu);
  EXPECT_EQ(chip.Pulses(), 2 * 0x400);
  std::memset(DataBuffer, 0, 0x800);
  f.Click("ReadToFile");
  EXPECT_EQ(DataBuffer[0x100], 0xBC);
  EXPECT_EQ(DataBuffer[0x101], 0x2A);
  EXPECT_EQ(DataBuffer[0x102], 0xFF);
  EXPECT_EQ(DataBuffer[0x103], 0x3F);
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "器件不空");
  EXPECT_EQ(f.Text("Edit6"), "0100");
  EXPECT_EQ(f.OtpRow().size(), 4u);
}

// The verify supply as the simulator sees it: "4.5V" verifies at 3.3 V, as
// every item but "2.5V" does.
TEST(Cr80, VerifyVoltageItems) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip("CR80P100"), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TCr80px00x>("CR80PX00 1");
  std::memset(DataBuffer, 0xFF, 0x800);
  for (const auto &[item, tenths] : std::vector<std::pair<const char *, const char *>>{
           {"校对电压4.5V", "SysSetVcc 33"}, {"校对电压2.5V", "SysSetVcc 25"}}) {
    f.SetText("VeriyVolt", item);
    rig.sim->SetLogging(true);
    rig.sim->ClearLogs();
    f.Click("Verify");
    std::vector<std::string> v;
    for (const std::string &t : rig.sim->CommandTexts())
      if (t.rfind("SysSetVcc", 0) == 0) v.push_back(t);
    ASSERT_GE(v.size(), 2u) << item;
    EXPECT_NE(std::find(v.begin(), v.end(), tenths), v.end()) << item;
    EXPECT_EQ(std::count(v.begin(), v.end(), "SysSetVcc 45"), 0) << item;
  }
}

// The halves of a word on the port: 0x2ABC goes out as 0xBC and 0x55 (the
// port carries bits 6..0 of each).
TEST(Cr80, GoldenHalves) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip("CR80P100"), KIVDEX_TEST_APPDIR);
  auto &f = rig.Open<TCr80px00x>("CR80PX00 1");
  std::memset(DataBuffer, 0xFF, 0x800);
  DataBuffer[0] = 0xBC;
  DataBuffer[1] = 0x2A;
  rig.sim->ClearLogs();
  f.Click("Write");
  std::vector<std::string> ports;
  for (const std::string &t : rig.sim->CommandTexts())
    if (t.rfind("CmdWritePort0", 0) == 0 && ports.size() < 3) ports.push_back(t);
  EXPECT_EQ(ports, (std::vector<std::string>{"CmdWritePort0 0x00", "CmdWritePort0 0xBC", "CmdWritePort0 0x55"}));
}

// Mass production counts every good chip.
TEST(Cr80, MassProductionCountsEachChip) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip("CR80P200"), KIVDEX_TEST_APPDIR);
  ScriptedLinkUi ui;
  auto &f = rig.Open<TCr80px00x>("CR80PX00 2");
  LoadWords(0x800, 3);
  for (const char *box : {"CheckBoxSec", "CheckBoxID", "CheckBoxConfig"}) f.SetChecked(box, false);
  int chips = 0;
  ui.massProduction = true;
  ui.nextChip = [&] {
    if (chips == 2) return 0;
    if (chips++) {
      rig.sim->RemoveChip();
      rig.sim->InsertChip(Chip("CR80P200"));
    }
    return 1;
  };
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(rig.shell.goodChips, 2);
}

// The CR80P100 row checks the socket as the CR81P100 row (the same DIP18 on
// the same rows) does: an empty socket fails every step and the auto run,
// no chip counted.  The verify checks the supply as every other step: on an
// over-current it said "OK".
TEST(Cr80, EmptySocketAndOverCurrentAtVerifyFail) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, nullptr, KIVDEX_TEST_APPDIR);
  ScriptedLinkUi ui;
  auto &f = rig.Open<TCr80px00x>("CR80PX00 1");
  std::memset(DataBuffer, 0xFF, 0x800);
  for (const char *button : {"Blank", "Verify", "WtConfig", "Security", "WrOTProw", "Button2"}) {
    SCOPED_TRACE(button);
    ErrorFlag = 0;
    f.Click(button);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(f.Message(), "没有正确安放器件！");
  }
  EXPECT_EQ(rig.shell.goodChips, 0);
  for (const char *part : {"CR80P100", "CR81P100"}) {
    SCOPED_TRACE(part);
    rig.sim->RemoveChip();
    rig.sim->InsertChip(Chip(part));
    auto &g = rig.Open<TCr80px00x>(part == std::string("CR80P100") ? "CR80PX00 1" : "CR80PX00 3");
    std::memset(DataBuffer, 0xFF, 0x800);
    rig.sim->InjectedFaults().overCurrent = true;
    ErrorFlag = 0;
    g.Click("Verify");
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(g.Message(), OverCurrentText().substr(0, OverCurrentText().find('\n')));
    rig.sim->InjectedFaults().overCurrent = false;
  }
}

// The write without a buffer window is a failure: the auto run ends there
// (before its verify of a blank chip against an FFh buffer passed) and
// counts no chip.
TEST(Cr80, AutoWithoutBufferWindowCountsNoChip) {
  SerialRig::endCheck = ExpectNoHazards;
  SerialRig rig(4590, Chip("CR80P100"), KIVDEX_TEST_APPDIR);
  ScriptedMessages messages;
  auto &f = rig.Open<TCr80px00x>("CR80PX00 1");
  std::memset(DataBuffer, 0xFF, 0x800);
  rig.shell.exists = false;
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(messages.LastMessage(), "必须打开文件才能执行写操作！");
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_EQ(static_cast<sim::Cr80Otp &>(rig.Chip()).Pulses(), 0);
  // The blank chip matches the FFh buffer, but no window shows that buffer.
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), kNeedFileText);
}

}  // namespace
}  // namespace kiv::test::cr80_test
