// The EM78 forms end to end on the simulated programmer (the em78p* designs
// and the EM78 OTP model).  No Debian toolchain builds EM78 code, so the
// images are generated 13-bit words.  Every rig ends with the hazard log
// empty and the supplies off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "devices/mcu-other/Em78.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "sim/chips/Em78Otp.h"
#include "tests/devices/memory-serial/SerialRig.h"
#include "tests/link/ScriptedLinkUi.h"

namespace kiv::test::em78_test {
namespace {

using Bytes = std::vector<uint8_t>;

void ExpectNoHazards(const std::vector<std::string> &hazards) {
  EXPECT_TRUE(hazards.empty()) << ::testing::PrintToString(hazards);
}

// The buffer file is a ".CDS" file unless a test says otherwise.
class Em78Shell : public RecordingShell {
 public:
  std::string BufferFileName() const override { return file; }
  std::string file = "prog.cds";
};

struct Em78Rig {
  explicit Em78Rig(const char *part, int model = 4590)
      : rig(model, std::make_unique<sim::Em78Otp>(*sim::FindEm78Part(part)), KIVDEX_TEST_APPDIR) {
    SetShellServices(&shell);
  }
  ~Em78Rig() { SetShellServices(&rig.shell); }
  template <class F>
  F &Open(const std::string &line) {
    return rig.Open<F>(line);
  }
  sim::Em78Otp &Chip() { return static_cast<sim::Em78Otp &>(rig.Chip()); }
  void NewChip(const char *part) {
    rig.sim->RemoveChip();
    rig.sim->InsertChip(std::make_unique<sim::Em78Otp>(*sim::FindEm78Part(part)));
  }
  // Random 13-bit words, low byte first, into the buffer.
  Bytes LoadWords(int words, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(static_cast<size_t>(words) * 2);
    for (size_t i = 0; i < b.size(); i += 2) {
      const unsigned w = rng() & 0x1FFF;
      b[i] = static_cast<uint8_t>(w);
      b[i + 1] = static_cast<uint8_t>(w >> 8);
    }
    std::memcpy(DataBuffer, b.data(), b.size());
    return b;
  }
  ScriptedMessages messages;
  SerialRig rig;
  Em78Shell shell;
};

struct Em78Case {
  const char *name;
  const char *line;
  const char *part;
  uint32_t words;
  std::function<void(Em78Form &)> options;  // option choices before the run
  std::vector<uint32_t> config;             // configuration words expected on the chip
};
std::ostream &operator<<(std::ostream &o, const Em78Case &c) { return o << c.name; }

Em78Form &OpenCase(Em78Rig &r, const Em78Case &c) {
  const std::string key = std::string(c.line).substr(0, std::string(c.line).find(' '));
  if (key == "EMC78P156E") return r.Open<TEm78p156>(c.line);
  if (key == "EMC78P447") return r.Open<TEm78p447>(c.line);
  if (key == "EMC78P153") return r.Open<TEm78p153x>(c.line);
  if (key == "EMC78P458") return r.Open<TEm78p458x>(c.line);
  return r.Open<TEm78p451x>(c.line);
}

std::vector<Em78Case> Cases() {
  auto internalRc = [](Em78Form &f) {
    f.SetItemIndex("RadioGroup1", 0);
    f.Changed("RadioGroup1");
  };
  return {
      {"P156_EM78P456", "EMC78P156E 3", "EM78P456", 0x1000, internalRc, {0x0F7F}},
      {"P447_EM78P447SA", "EMC78P447 3", "EM78P447SA", 0x1000, nullptr, {0x1FFF}},
      {"P447_EM78P247SB", "EMC78P447 2", "EM78P247SB", 0x800,
       [](Em78Form &f) {
         f.SetChecked("CheckTYP", true);
         f.Changed("CheckTYP");
       },
       {0x1FBF}},
      {"P153", "EMC78P153 1", "EM78P153", 0x200,
       [](Em78Form &f) { f.ClickCell("StringGrid1", 1, 0); },  // RCM0 := 0
       {0x1FFE, 0x1FFF}},
      {"P458", "EMC78P458 1", "EM78P458", 0x1000,
       [](Em78Form &f) {
         for (int r : {13, 14, 15, 16, 20, 29}) f.ClickCell("StringGrid1", 1, r);  // 13-15, 29 never reach the chip
       },
       {0x1FFF, 0x1FEE}},
      {"P451", "EMC78P451 1", "EM78P451", 0x1000,
       [](Em78Form &f) {
         f.SetChecked("CheckBox2", true);
         f.Changed("CheckBox2");
       },
       {0x1FDF}},
  };
}

class Em78RoundTrip : public ::testing::TestWithParam<Em78Case> {};

// Image -> auto (blank, write, verify, configuration) -> the model holds the
// words and configuration words; the chip is no longer blank; a read gives
// the image back.
TEST_P(Em78RoundTrip, AutoProgramsVerifiesConfiguresAndReadsBack) {
  const Em78Case &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r(c.part);
  Em78Form &f = OpenCase(r, c);
  if (c.options) c.options(f);
  f.SetChecked("CheckBoxVer", true);
  const Bytes image = r.LoadWords(static_cast<int>(c.words), 11);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 0) << f.Message();
  EXPECT_EQ(f.Message(), "正常结束");
  EXPECT_EQ(r.shell.goodChips, 1);
  EXPECT_EQ(r.Chip().AreaBytes(sim::AreaKind::Code), image);
  const auto &cfg = r.Chip().Cells(sim::AreaKind::Config);
  for (size_t k = 0; k < c.config.size(); ++k) EXPECT_EQ(cfg[k], c.config[k]) << "word " << k;

  f.Click("Blank");
  const bool configBlank = std::all_of(c.config.begin(), c.config.end(), [](uint32_t w) { return w == 0x1FFF; });
  EXPECT_EQ(f.Message(), configBlank ? "程序不空!" : "配置不空！");
  EXPECT_EQ(ErrorFlag, 1);
  std::memset(DataBuffer, 0, image.size());
  f.Click("ReadToFile");
  EXPECT_EQ(f.Message(), "OK");
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer));

  // The verify compares the configuration words the auto wrote as well as
  // the code: an erased bit of the last one programmed since fails it.
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << f.Message();
  auto &held = r.Chip().Cells(sim::AreaKind::Config);
  const uint32_t erased = held[c.config.size() - 1] & 0x1FFF;
  ASSERT_NE(erased, 0u);
  held[c.config.size() - 1] &= ~(erased & (0u - erased));
  ASSERT_TRUE(f.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "校对出错!");
}

// Every configuration word the form writes: one bit programmed in its last
// word fails the blank check; every bit programmed fails the configuration
// write and the auto (blank check unticked), which count no chip, and the
// chip keeps its words.
TEST_P(Em78RoundTrip, ConfigurationWordsProgrammedFailBlankAndConfigWrite) {
  const Em78Case &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r(c.part);
  Em78Form &f = OpenCase(r, c);
  if (c.options) c.options(f);
  auto &cfg = r.Chip().Cells(sim::AreaKind::Config);
  cfg[c.config.size() - 1] = 0x0FFF;
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "配置不空！");
  EXPECT_EQ(ErrorFlag, 1);
  // The third word of the area (the ID after the words the form writes)
  // too: a used one-time chip passed.
  r.NewChip(c.part);
  r.Chip().Cells(sim::AreaKind::Config)[2] = 0x1FFE;
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "配置不空！");
  EXPECT_EQ(ErrorFlag, 1);

  r.LoadWords(static_cast<int>(c.words), 5);
  f.SetChecked("CheckBoxBlank", false);
  for (const char *button : {"WtConfig", "Button2"}) {
    SCOPED_TRACE(button);
    r.NewChip(c.part);
    auto &programmed = r.Chip().Cells(sim::AreaKind::Config);
    programmed.assign(programmed.size(), 0u);
    f.Click(button);
    EXPECT_EQ(ErrorFlag, 1) << f.Message();
    EXPECT_EQ(f.Message(), "校对出错!");
    EXPECT_EQ(r.shell.goodChips, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Em78RoundTrip, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// OTP: a programmed 0 bit never goes back to 1, so a later verify fails; a
// chip with one programmed word is not blank at that word's block.  Verify
// compares only bits 12..8 of the odd buffer bytes.
TEST(Em78, BitsNeverGoBackAndBlankFindsTheWord) {
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r("EM78P156");
  auto &f = r.Open<TEm78p156>("EMC78P156E 1");
  std::memset(DataBuffer, 0xFF, 0x800);
  DataBuffer[0x1A0] = 0xFE;  // word 0xD0
  f.Click("Write");
  ASSERT_EQ(f.Message(), "OK");
  EXPECT_EQ(r.Chip().Cells(sim::AreaKind::Code)[0xD0], 0x1FFEu);
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "OK");  // odd bytes 0xFF match bits 12..8 all 1
  r.shell.exists = false;        // the same buffer, shown by no window
  f.Click("Verify");
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), kNeedFileText);
  r.shell.exists = true;
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "程序不空!");
  EXPECT_EQ(f.Text("Edit6"), "0180");
  DataBuffer[0x1A0] = 0xFF;
  f.Click("Write");
  f.Click("Verify");
  EXPECT_EQ(f.Message(), "校对出错!");
  EXPECT_EQ(ErrorFlag, 1);
}

// Every form, every kind of row: with the contact check on, an empty socket
// fails the blank check, the verify and the auto run, no chip counted (the
// EM78P156 and EM78P447 forms made no check, their DIP28 rows had no mask);
// on an over-current the blank check, verify, read and configuration read
// fail (they made no supply check: "OK", a read and a configuration word).
struct SenseCase {
  const char *line, *part;
};
std::ostream &operator<<(std::ostream &o, const SenseCase &c) { return o << c.line; }
class Em78Sensing : public ::testing::TestWithParam<SenseCase> {};

TEST_P(Em78Sensing, EmptySocketAndOverCurrentFail) {
  const SenseCase &c = GetParam();
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r(c.part);
  ScriptedLinkUi ui;
  Ep3->SetVcc(0);  // as a form used before may leave it: the check senses through this form's level
  const Em78Case open{"", c.line, c.part, 0, nullptr, {}};
  Em78Form &f = OpenCase(r, open);
  f.Click("Blank");
  EXPECT_EQ(f.Message(), "OK") << "a blank chip in the socket";
  std::memset(DataBuffer, 0xFF, 0x4000);  // what an empty socket reads
  r.rig.sim->RemoveChip();
  for (const char *button : {"Blank", "Verify", "Button2"}) {
    SCOPED_TRACE(button);
    ErrorFlag = 0;
    f.Click(button);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(f.Message(), "没有正确安放器件！");
  }
  EXPECT_EQ(r.shell.goodChips, 0);
  r.NewChip(c.part);
  r.rig.sim->InjectedFaults().overCurrent = true;
  const std::string overCurrent = OverCurrentText().substr(0, OverCurrentText().find('\n'));
  for (const char *button : {"Blank", "Verify", "ReadToFile", "RdConfig", "Button2"}) {
    SCOPED_TRACE(button);
    std::memset(DataBuffer, 0x55, 0x4000);
    ErrorFlag = 0;
    f.Click(button);
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(f.Message(), overCurrent);
    EXPECT_EQ(DataBuffer[0], 0x55) << "a read on a failed supply";
  }
  r.rig.sim->InjectedFaults().overCurrent = false;
  EXPECT_EQ(r.shell.goodChips, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, Em78Sensing,
                         ::testing::Values(SenseCase{"EMC78P156E 1", "EM78P156"},
                                           SenseCase{"EMC78P447 3", "EM78P447SA"},
                                           SenseCase{"EMC78P447 1", "EM78P247SA"},
                                           SenseCase{"EMC78P153 1", "EM78P153"},
                                           SenseCase{"EMC78P458 1", "EM78P458"},
                                           SenseCase{"EMC78P451 1", "EM78P451"}),
                         [](const auto &info) {
                           std::string n = info.param.line;
                           for (char &ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

// The option controls give one word, both ways; the ".EMC" side file keeps
// it; a read configuration shows on the controls.
TEST(Em78, OptionWordsAndTheEmcSideFile) {
  SerialRig::endCheck = ExpectNoHazards;
  const auto dir = std::filesystem::temp_directory_path() / "kivdex_em78_side";
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "prog.EMC", std::ios::binary) << '\x0F' << '\x7F';
    std::ofstream(dir / "bad.EMC", std::ios::binary) << "abc";
  }
  Em78Rig r("EM78P156");
  r.shell.file = (dir / "prog.cds").string();
  auto &f = r.Open<TEm78p156>("EMC78P156E 1");
  EXPECT_EQ(f.ItemIndex("RadioGroup1"), 0);  // internal RC restored
  EXPECT_FALSE(f.Checked("CheckSec"));
  EXPECT_EQ(f.ConfigWord, 0x0F7Fu);
  f.SetItemIndex("RadioGroup1", 1);
  f.Changed("RadioGroup1");
  EXPECT_EQ(f.Message(), "Config = 0fff");
  f.SetItemIndex("RadioGroup1", 2);
  f.SetChecked("CheckSec", true);
  f.Changed("CheckSec");
  f.Click("WtConfig");
  EXPECT_EQ(r.Chip().Cells(sim::AreaKind::Config)[0], 0x1DFFu);
  f.SetChecked("CheckSec", false);
  f.Click("RdConfig");
  EXPECT_EQ(f.Message(), "Config =1dff");
  EXPECT_TRUE(f.Checked("CheckSec"));
  EXPECT_EQ(f.ItemIndex("RadioGroup1"), 2);
  f.OnClose();
  std::ifstream in(dir / "prog.EMC", std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, WithSideKind(std::string("\x1D\xFF", 2), "TEm78p156"));
  // A side file that is not two bytes leaves the controls as designed.
  r.shell.file = (dir / "bad.cds").string();
  TEm78p447 g;
  EXPECT_EQ(g.ItemIndex("RadioGroup1"), 1);
  EXPECT_FALSE(g.Checked("CheckSec"));
  std::filesystem::remove_all(dir);
}

// A configuration read shows, and keeps for the ".EMC" file, the chip's word
// as read, also its bits that no control holds (bits 5..0; bit 12 set with
// bit 7 clear, which no oscillator item gives); the controls follow it.
TEST(Em78, ReadConfigKeepsTheChipsWord) {
  SerialRig::endCheck = ExpectNoHazards;
  const auto dir = std::filesystem::temp_directory_path() / "kivdex_em78_rdconfig";
  std::filesystem::create_directories(dir);
  Em78Rig r("EM78P156");
  r.shell.file = (dir / "prog.cds").string();
  auto &f = r.Open<TEm78p156>("EMC78P156E 1");
  r.Chip().Cells(sim::AreaKind::Config)[0] = 0x1D40;
  f.Click("RdConfig");
  EXPECT_EQ(f.Message(), "Config =1d40");
  EXPECT_EQ(f.ConfigWord, 0x1D40u);
  EXPECT_EQ(f.ItemIndex("RadioGroup1"), 2);
  EXPECT_TRUE(f.Checked("CheckSec"));
  EXPECT_FALSE(f.Checked("CheckWtd"));
  f.OnClose();
  std::ifstream in(dir / "prog.EMC", std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, WithSideKind(std::string("\x1D\x40", 2), "TEm78p156"));
  std::filesystem::remove_all(dir);
}

// The ".c48" of the EM78P458 form round trips; another form's is ignored.
TEST(Em78, C48SideFile) {
  SerialRig::endCheck = ExpectNoHazards;
  const auto dir = std::filesystem::temp_directory_path() / "kivdex_em78_c48";
  std::filesystem::create_directories(dir);
  Em78Rig r("EM78P458");
  r.shell.file = (dir / "a.cds").string();
  {
    TEm78p458x f;
    f.ClickCell("StringGrid1", 1, 9);
    f.ClickCell("StringGrid1", 1, 21);
    f.OnClose();
  }
  TEm78p458x again;
  EXPECT_EQ(again.Cell("StringGrid1", 1, 9), "0");
  EXPECT_EQ(again.Cell("StringGrid1", 1, 21), "0");
  EXPECT_EQ(again.Cell("StringGrid1", 1, 8), "1");
  for (const char *content : {"Atmega162x\r\n", "Em78p458x", "Em78p458x\r\n\x01\x02"}) {
    std::string c(content);
    if (c.find("Atmega") == 0) c += std::string(32, '\0');
    std::ofstream(dir / "a.c48", std::ios::binary) << c;
    TEm78p458x other;
    EXPECT_EQ(other.Cell("StringGrid1", 1, 9), "1") << content;
  }
  std::filesystem::remove_all(dir);
}

// The EM78P153's ".EMC" comes back into the grid when the form is created
// (it was written on close and never read: the grid came up all "1" under
// "Config = 0000").
TEST(Em78, P153EmcSideFileRestoresTheGrid) {
  SerialRig::endCheck = ExpectNoHazards;
  const auto dir = std::filesystem::temp_directory_path() / "kivdex_em78_p153";
  std::filesystem::create_directories(dir);
  Em78Rig r("EM78P153");
  r.shell.file = (dir / "a.cds").string();
  {
    TEm78p153x f;
    f.ClickCell("StringGrid1", 1, 0);  // RCM0
    f.ClickCell("StringGrid1", 1, 9);  // CS
    f.OnClose();
  }
  TEm78p153x again;
  EXPECT_EQ(again.Cell("StringGrid1", 1, 0), "0");
  EXPECT_EQ(again.Cell("StringGrid1", 1, 9), "0");
  EXPECT_EQ(again.Cell("StringGrid1", 1, 1), "1");
  EXPECT_EQ(again.ConfigWord, 0xFDFEu);
  EXPECT_EQ(again.Message(), "Config = fdfe");
  std::filesystem::remove_all(dir);
}

// ".EMC" is kept by four forms in shapes of their own: a file is read back
// only by the form kind that wrote it.  The EM78P156's 13-bit option word
// (and the EM78P451's) leaves the EM78P153 grid all "1" (it read 0FFFh as
// 16 grid bits: rows 13-15 "0", and programmed /ENWDT and RESET), and the
// EM78P153's grid leaves the option forms as designed; an untagged file from
// before the tag is the option forms' as it always was, never the grid's.
TEST(Em78, EmcSideFileIsReadOnlyByItsWriter) {
  SerialRig::endCheck = ExpectNoHazards;
  const auto dir = std::filesystem::temp_directory_path() / "kivdex_em78_kinds";
  std::filesystem::create_directories(dir);
  Em78Rig r("EM78P153");
  r.shell.file = (dir / "noname.bin").string();
  const uint32_t designed = TEm78p156().ConfigWord;  // no file yet
  for (const char *writer : {"TEm78p156", "TEm78p451x", ""}) {
    SCOPED_TRACE(writer);
    if (*writer == 0) {
      std::ofstream(dir / "noname.EMC", std::ios::binary) << '\x0F' << '\xFF';
    } else if (std::string(writer) == "TEm78p156") {
      TEm78p156 f;
      f.ConfigWord = 0x0FFF;
      f.OnClose();
    } else {
      TEm78p451x f;
      f.ConfigWord = 0x0FFF;
      f.OnClose();
    }
    TEm78p153x grid;
    for (int row = 0; row < 16; ++row) EXPECT_EQ(grid.Cell("StringGrid1", 1, row), "1") << row;
  }
  {
    TEm78p153x grid;
    grid.ClickCell("StringGrid1", 1, 0);
    grid.OnClose();
  }
  EXPECT_EQ(TEm78p156().ConfigWord, designed);
  std::ofstream(dir / "noname.EMC", std::ios::binary) << '\x0F' << '\x7F';
  TEm78p156 old;
  EXPECT_EQ(old.ConfigWord, 0x0F7Fu);
  std::filesystem::remove_all(dir);
}

// No at the ".CDS" question stops the auto run before anything is written,
// counts no chip, and the message line says why (not the blank check's "OK").
TEST(Em78, CdsQuestionNoStopsTheAutoRun) {
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r("EM78P156");
  r.shell.file = "prog.hex";
  auto &f = r.Open<TEm78p156>("EMC78P156E 1");
  r.LoadWords(0x400, 2);
  r.messages.Queue(Answer::No);
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(f.Message(), "文件后缀不是“*.CDS”");
  EXPECT_TRUE(r.messages.Messages().empty());  // the question was the box
  ASSERT_EQ(r.messages.Questions().size(), 1u);
  EXPECT_EQ(r.messages.Questions()[0], "文件后缀不是“*.CDS”\n烧写以后可能不能运行!\n继续烧写吗？\n");
  EXPECT_EQ(r.Chip().ProgrammedWords(), 0);
  EXPECT_EQ(r.shell.goodChips, 0);
}

// The write reads the code back: over a one-time chip that holds other
// code (the first image) the second image's write fails with the verify's
// text, alone and as the auto's only step, and no chip is counted.
TEST(Em78, WriteOverOtherCodeFails) {
  SerialRig::endCheck = ExpectNoHazards;
  const Em78Case cases[] = {{"P153", "EMC78P153 1", "EM78P153", 0x200, nullptr, {}},
                            {"P156", "EMC78P156E 1", "EM78P156", 0x400, nullptr, {}}};
  for (const Em78Case &c : cases) {
    SCOPED_TRACE(c.name);
    Em78Rig r(c.part);
    Em78Form &f = OpenCase(r, c);
    const Bytes first = r.LoadWords(static_cast<int>(c.words), 3);
    ASSERT_TRUE(f.Click("Write"));
    EXPECT_EQ(ErrorFlag, 0) << f.Message();
    EXPECT_EQ(r.Chip().AreaBytes(sim::AreaKind::Code), first);
    r.LoadWords(static_cast<int>(c.words), 4);
    ASSERT_TRUE(f.Click("Write"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(f.Message(), "校对出错!");
    for (const char *step : {"CheckBoxBlank", "CheckBoxVer", "CheckBoxConfig"}) f.SetChecked(step, false);
    ASSERT_TRUE(f.Click("Button2"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(f.Message(), "校对出错!");
    EXPECT_EQ(r.shell.goodChips, 0);
  }
}

// The EM78P247/447 rows of the EM78P156 form are refused at selection (the
// EM78P447 form serves those parts); its own rows are taken.
TEST(Em78, P156FormRefusesTheP447Rows) {
  for (const char *line : {"EMC78P156E 4", "EMC78P156E 7"}) EXPECT_NE(CheckDeviceLine(line), "") << line;
  for (const char *line : {"EMC78P156E 1", "EMC78P156E 3", "EMC78P447 4"}) EXPECT_EQ(CheckDeviceLine(line), "") << line;
}

// Mass production counts every good chip (also on the EM78P458).
TEST(Em78, MassProductionCountsEachChip) {
  for (const char *part : {"EM78P153", "EM78P458"}) {
    SCOPED_TRACE(part);
    SerialRig::endCheck = ExpectNoHazards;
    Em78Rig r(part);
    ScriptedLinkUi ui;
    Em78Form &f = std::string(part) == "EM78P153" ? static_cast<Em78Form &>(r.Open<TEm78p153x>("EMC78P153 1"))
                                                   : r.Open<TEm78p458x>("EMC78P458 1");
    const Bytes image = r.LoadWords(f.Words(), 4);
    std::vector<Bytes> done;
    ui.massProduction = true;
    ui.nextChip = [&] {
      if (ui.waits.size() == 1) return 1;  // the first chip is in
      done.push_back(r.Chip().AreaBytes(sim::AreaKind::Code));
      if (done.size() == 2) return 0;
      r.NewChip(part);
      return 1;
    };
    ASSERT_TRUE(f.Click("Button2"));
    EXPECT_EQ(r.shell.goodChips, 2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0], image);
    EXPECT_EQ(done[1], image);
  }
}

// The EM78P458's area line (socket pin 16, whose level as VPP comes chooses
// the configuration area) out of contact: the auto's contact check fails,
// nothing programmed, no chip counted (the row did not sense the pin).
TEST(Em78, P458AreaLineOutOfContactFailsTheContactCheck) {
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r("EM78P458");
  ScriptedLinkUi ui;
  Em78Form &f = r.Open<TEm78p458x>("EMC78P458 1");
  r.LoadWords(f.Words(), 5);
  const Bytes blank = r.Chip().AreaBytes(sim::AreaKind::Code);
  r.rig.sim->SetBadContact(sim::Bit(16));
  ErrorFlag = 0;
  ASSERT_TRUE(f.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1) << f.Message();
  EXPECT_EQ(r.Chip().AreaBytes(sim::AreaKind::Code), blank) << "programmed through a lead out of contact";
  EXPECT_EQ(r.Chip().Cells(sim::AreaKind::Config), (std::vector<uint32_t>{0x1FFF, 0x1FFF, 0x1FFF}));
  EXPECT_EQ(r.shell.goodChips, 0);
}

// Configuration read on the grid forms shows the raw words and leaves the
// grid alone.
TEST(Em78, GridReadConfigShowsRawWords) {
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r("EM78P153");
  auto &f = r.Open<TEm78p153x>("EMC78P153 1");
  r.Chip().Cells(sim::AreaKind::Config) = {0x1FFE, 0x0ABC, 0x1234};
  f.Click("RdConfig");
  EXPECT_EQ(f.Message(), "R1=1ffe   R2=0abc   ID=1234");
  EXPECT_EQ(f.Cell("StringGrid1", 1, 0), "1");
}

// The EM78P458's configuration write shows no texts of its own: the line
// keeps the two words the grid gives.
TEST(Em78, P458ConfigWriteKeepsTheGridWords) {
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r("EM78P458");
  auto &f = r.Open<TEm78p458x>("EMC78P458 1");
  f.Click("WtConfig");
  EXPECT_EQ(ErrorFlag, 0);
  EXPECT_EQ(f.Message(), "R1 = ffff,  R2 = ffff");
}

// The parallel halves: port bytes of a word and the samples put back.
TEST(Em78, P451HalvesAndRefusedRow) {
  const uint8_t samples[64] = {0x3C, 0x35};
  uint8_t words[64];
  TEm78p451x::FetchWords(samples, words);
  EXPECT_EQ(words[0], 0xBC);
  EXPECT_EQ(words[1], 0x1A);
  EXPECT_TRUE(CheckDeviceLine("EMC78P451 1").empty());
  EXPECT_FALSE(CheckDeviceLine("EMC78P451 2").empty());
  EXPECT_FALSE(CheckDeviceLine("EMC78P156E 8").empty());
}

}  // namespace
}  // namespace kiv::test::em78_test
namespace kiv::test::em78_test {
namespace {

// The bytes that matter: the 13-bit word as the shift pair (5 most
// significant bits, then 8) and as the EM78P451's two port halves.
TEST(Em78, GoldenWordBytes) {
  SerialRig::endCheck = ExpectNoHazards;
  auto writtenCommands = [](Em78Rig &r, Em78Form &f, const char *prefix) {
    std::memset(DataBuffer, 0xFF, 0x2000);
    DataBuffer[0] = 0xBC;
    DataBuffer[1] = 0x1A;
    r.rig.sim->ClearLogs();
    f.Click("Write");
    std::vector<std::string> got;
    for (const std::string &t : r.rig.sim->CommandTexts())
      if (t.rfind(prefix, 0) == 0 && got.size() < 3) got.push_back(t);
    return got;
  };
  {
    Em78Rig r("EM78P156");
    auto &f = r.Open<TEm78p156>("EMC78P156E 1");
    EXPECT_EQ(writtenCommands(r, f, "CmdShiftOut"),
              (std::vector<std::string>{"CmdShiftOut 0xD5 0x05", "CmdShiftOut 0xBC 0x08", "CmdShiftOut 0xFF 0x05"}));
    EXPECT_EQ(r.Chip().Cells(sim::AreaKind::Code)[0], 0x1ABCu);
  }
  {
    Em78Rig r("EM78P451");
    auto &f = r.Open<TEm78p451x>("EMC78P451 1");
    // The area code at entry, then the halves of word 0.
    EXPECT_EQ(writtenCommands(r, f, "CmdWritePort0"),
              (std::vector<std::string>{"CmdWritePort0 0x00", "CmdWritePort0 0x35", "CmdWritePort0 0x3C"}));
    EXPECT_EQ(r.Chip().Cells(sim::AreaKind::Code)[0], 0x1ABCu);
  }
}

}  // namespace
}  // namespace kiv::test::em78_test
namespace kiv::test::em78_test {
namespace {

std::vector<std::string> VccSettings(sim::SimProgrammer &sim) {
  std::vector<std::string> v;
  for (const std::string &t : sim.CommandTexts())
    if (t.rfind("SysSetVcc", 0) == 0) v.push_back(t);
  return v;
}

// Verify runs at the voltage its item gives: "4.5V" and any other text
// than 3.3 V and 2.5 V verify at 5 V; the set-up VCC comes back after it.
TEST(Em78, VerifyVoltageItems) {
  SerialRig::endCheck = ExpectNoHazards;
  Em78Rig r("EM78P156");
  auto &f = r.Open<TEm78p156>("EMC78P156E 1");
  std::memset(DataBuffer, 0xFF, 0x800);
  for (const auto &[item, tenths] : std::vector<std::pair<const char *, const char *>>{
           {"校对电压4.5V", "SysSetVcc 50"}, {"校对电压2.5V", "SysSetVcc 25"}}) {
    f.SetText("VeriyVolt", item);
    r.rig.sim->ClearLogs();
    f.Click("Verify");
    EXPECT_EQ(f.Message(), "OK");
    const auto v = VccSettings(*r.rig.sim);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v.back(), "SysSetVcc 0");
    EXPECT_EQ(v[v.size() - 3], tenths) << item;           // the verify
    EXPECT_EQ(v[v.size() - 2], "SysSetVcc 50") << item;  // then the power-off after the operation
  }
}

// The English edition: its captions and texts.
TEST(Em78, EnglishEdition) {
  SerialRig::endCheck = ExpectNoHazards;
  SetEdition(Edition::English);
  {
    Em78Rig r("EM78P156");
    r.shell.file = "prog.hex";
    auto &f = r.Open<TEm78p156>("EMC78P156E 1");
    EXPECT_EQ(f.Items("VeriyVolt")[0], "Verify4.5V");
    EXPECT_EQ(f.GetControl("RadioGroup1").items[0], "Internal RC");
    r.messages.Queue(Answer::No);
    f.Click("Write");
    ASSERT_EQ(r.messages.Questions().size(), 1u);
    EXPECT_EQ(r.messages.Questions()[0], "Not a *.CDS file,\nContinue?\n");
    EXPECT_EQ(f.Message(), "Not a *.CDS file,");
    EXPECT_EQ(ErrorFlag, 1);
    r.Chip().Cells(sim::AreaKind::Code)[5] = 0;
    f.Click("Blank");
    EXPECT_EQ(f.Message(), "Blank error!");
  }
  {
    Em78Rig p451("EM78P451");
    auto &g = p451.Open<TEm78p451x>("EMC78P451 1");
    EXPECT_FALSE(g.HasControl("VeriyVolt"));  // verifies at 5 V, set again before the entry
    p451.rig.sim->ClearLogs();
    g.Click("Verify");
    const auto v = VccSettings(*p451.rig.sim);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[v.size() - 3], "SysSetVcc 50");
    p451.Chip().Cells(sim::AreaKind::Code)[5] = 0;
    g.Click("Blank");
    EXPECT_EQ(g.Message(), "Code not blank!");
    g.Click("WtConfig");
    EXPECT_EQ(g.Message(), "OK");
  }
  {
    Em78Rig p458("EM78P458");
    auto &g = p458.Open<TEm78p458x>("EMC78P458 1");
    // The grid forms ask in Chinese in both editions.
    p458.shell.file = "prog.hex";
    p458.messages.Queue(Answer::No);
    g.Click("Write");
    ASSERT_EQ(p458.messages.Questions().size(), 1u);
    EXPECT_EQ(p458.messages.Questions()[0], "文件后缀不是“*.CDS”\n烧写以后可能不能运行!\n继续烧写吗？\n");
    p458.Chip().Cells(sim::AreaKind::Code)[5] = 0;
    g.Click("Blank");
    EXPECT_EQ(g.Message(), "Error of code!");
  }
  SetEdition(Edition::Chinese);
}

}  // namespace
}  // namespace kiv::test::em78_test

