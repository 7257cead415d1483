// The baseline (12-bit) PIC forms end to end: gpasm-built images through the
// auto sequence into the baseline model, the chip's oscillator calibration
// kept through every erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "devices/mcu-pic/P12f508.h"
#include "devices/mcu-pic/P16c54.h"
#include "link/Com.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/chips/PicBaseline.h"
#include "tests/devices/mcu-pic/PicRig.h"

namespace kiv::test::pic_baseline_test {
namespace {

class BaselineRig : public SerialRig {
 public:
  explicit BaselineRig(sim::PicBaselineSpec spec)
      : SerialRig(4590, std::make_unique<sim::PicBaseline>(std::move(spec)), KIVDEX_TEST_APPDIR) {
    dir = std::filesystem::temp_directory_path() / ("kivdex-picb-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    shell.file = (dir / "image.hex").string();
    SetShellServices(&shell);
  }
  ~BaselineRig() {
    form.reset();
    SetShellServices(nullptr);
    std::filesystem::remove_all(dir);
  }
  sim::PicBaseline &Pic() { return static_cast<sim::PicBaseline &>(Chip()); }
  void LoadHex(const std::string &name) {
    std::fill(DataBuffer, DataBuffer + 0x10000, 0xFF);
    std::ifstream in(std::string(KIVDEX_PIC_FIXTURES) + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HexImage image;
    ASSERT_TRUE(ReadHex(bytes, 0, 0x100000, image).Ok()) << name;
    CommitHex(image, DataBuffer, 0x100000);
  }
  void NoHazard() {
    EXPECT_TRUE(Pic().Hazards().empty()) << Pic().Hazards().front();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
  }
  PicShell shell;
  ScriptedLinkUi ui;
  std::filesystem::path dir;
};

int Word(uint32_t w) { return (DataBuffer[2 * w] | DataBuffer[2 * w + 1] << 8) & 0xFFF; }

struct BaselineCase {
  const char *name;
  std::function<sim::PicBaselineSpec()> spec;
  // TP12f508x, TP16f50x1, TP16c505x, TP12c508x, TP16f5x, TP16c54x, TP16c57x
  enum class Form { Named, Boxes, Otp, NamedOtp, F5x, C54, C57 } form;
  std::string line;
  const char *hex;
  int words;
  // The form's boxes from the image's configuration word.
  std::function<void(DeviceForm &, int config)> configure;
};

std::ostream &operator<<(std::ostream &o, const BaselineCase &c) { return o << c.name; }

void ConfigureNamed(DeviceForm &f, int c) {
  f.SetItemIndex("RadioGroup1", c & 3);
  f.SetChecked("CheckBox1", !((c >> 3) & 1));
  f.SetChecked("CheckBox2", (c >> 2) & 1);
  f.SetChecked("CheckBox3", (c >> 4) & 1);
  f.Changed("CheckBox3");
}

void ConfigureOtp(DeviceForm &f, int c) {
  for (int k = 0; k < 7; ++k) f.SetChecked(Format("CheckBox%d", k + 1), !((c >> k) & 1));
  f.Changed("CheckBox1");
}

// The parallel forms: oscillator, Sec (CP bits 11-3), WTD.
void ConfigureParallel(DeviceForm &f, int c) {
  f.SetItemIndex("RadioGroup1", c & 3);
  f.SetChecked("CheckBox1", (c & 0xFF8) != 0xFF8);
  f.SetChecked("CheckBox2", (c >> 2) & 1);
  f.Changed("CheckBox2");
}

void ConfigureF5x(DeviceForm &f, int c) {
  f.SetItemIndex("RadioGroup1", c & 3);
  f.SetChecked("CheckBox1", !((c >> 3) & 1));
  f.SetChecked("CheckBox2", (c >> 2) & 1);
}

void ConfigureBoxes(DeviceForm &f, int c) {
  for (int k = 0; k < 12; ++k) f.SetChecked(Format("CheckBox%d", k + 1), !((c >> k) & 1));
  f.Changed("CheckBox1");
}

class PicBaselineRoundTrip : public ::testing::TestWithParam<BaselineCase> {};

// A used chip (old code, protected) -> auto (erase, blank, program, verify,
// configuration) -> the chip holds the image, its configuration and ID; the
// calibration word and its backup are the chip's; read back equals the
// image; a changed word is caught at its address.
TEST_P(PicBaselineRoundTrip, AutoKeepsCalibrationAndReadsBack) {
  const BaselineCase &c = GetParam();
  BaselineRig rig(c.spec());
  rig.sim->SetLogging(false);
  const uint32_t osccal = rig.Pic().Program()[c.words - 1];
  const bool parallel = c.form == BaselineCase::Form::C54 || c.form == BaselineCase::Form::C57;
  const bool otp = c.form == BaselineCase::Form::Otp || c.form == BaselineCase::Form::NamedOtp || parallel;
  const bool f5x = c.form == BaselineCase::Form::F5x;  // no IDs
  const bool calibration = !f5x && !parallel;
  const int userWords = calibration ? c.words - 1 : c.words;
  if (!otp) {  // a used flash chip: old code, code protection on
    std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end() - 1, 0x123);
    rig.Pic().ConfigWord() = 0x000;
  }
  rig.LoadHex(c.hex);
  const int config = (DataBuffer[0x1FFE] | DataBuffer[0x1FFF] << 8) & 0xFFF;
  int id = 0;
  for (int i = 0; i < 4; ++i) id = id << 4 | (DataBuffer[2 * c.words + 2 * i] & 0xF);
  DeviceForm *opened = nullptr;
  switch (c.form) {
    case BaselineCase::Form::Named: opened = &rig.Open<TP12f508x>(c.line); break;
    case BaselineCase::Form::Boxes: opened = &rig.Open<TP16f50x1>(c.line); break;
    case BaselineCase::Form::Otp: opened = &rig.Open<TP16c505x>(c.line); break;
    case BaselineCase::Form::NamedOtp: opened = &rig.Open<TP12c508x>(c.line); break;
    case BaselineCase::Form::F5x: opened = &rig.Open<TP16f5x>(c.line); break;
    case BaselineCase::Form::C54: opened = &rig.Open<TP16c54x>(c.line); break;
    case BaselineCase::Form::C57: opened = &rig.Open<TP16c57x>(c.line); break;
  }
  DeviceForm &form = *opened;
  c.configure(form, config);
  form.SetText("Edit1", Format("%04x", id));
  form.Changed("Edit1");
  ASSERT_TRUE(form.Click(parallel ? "Button2" : "Button1"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.shell.goodChips, 1);
  EXPECT_EQ(rig.Pic().entryRefusals + rig.Pic().shortCycles + rig.Pic().lostCycles + rig.Pic().supplyRefusals, 0);
  EXPECT_EQ(rig.Pic().RefusedWrites(), 0);
  for (int w = 0; w < userWords; ++w) ASSERT_EQ(rig.Pic().Program()[w], uint32_t(Word(w))) << "word " << w;
  if (calibration) {
    EXPECT_EQ(rig.Pic().Program()[c.words - 1], osccal);
  }
  if (!otp && calibration) {
    EXPECT_EQ(rig.Pic().BackupOsccal(), osccal);
  }
  EXPECT_EQ(rig.Pic().ConfigWord() & 0xFF, uint32_t(config & 0xFF));
  if (parallel) {
    EXPECT_EQ(rig.Pic().ConfigWord(), uint32_t(config));
  }
  if (!f5x) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.Pic().Ids()[i] & 0xF, uint32_t((id >> (12 - 4 * i)) & 0xF));
  }

  std::vector<uint8_t> image(DataBuffer, DataBuffer + 2 * userWords);
  std::memset(DataBuffer, 0, 2 * c.words);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form.Message();
  if (calibration) {
    EXPECT_EQ(Word(c.words - 1), int(osccal));
  }
  form.SetText("Edit1", "0000");
  ASSERT_TRUE(form.Click("RdConfig"));
  if (f5x) {
    EXPECT_EQ(form.Message(), Format("Config=%04x", config & 0x0F));
  } else if (parallel) {
    EXPECT_EQ(form.Message(), Format("Config=%04x,ID=%04x", config, id));
  } else {
    EXPECT_EQ(form.Text("Edit1"), Format("%04x", id));
    EXPECT_EQ(form.Message(), c.form == BaselineCase::Form::Named
                                  ? Format("Config=%04x,Osccal=%04x", config & 0xFF, osccal)
                                  : Format("Config = %04x", config & 0xFF));
  }

  rig.Pic().Program()[0x55] &= ~0x010u;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  // The parallel forms name the block of 32 words.
  EXPECT_EQ(form.Message(), parallel ? "校对错!" : "校对出错!");
  EXPECT_EQ(form.Text("Edit6"), parallel ? "0080" : "00aa");
  rig.Pic().Program()[0x55] |= 0x010u;

  // The verify compares the configuration word the auto wrote as well as
  // the code: one of its erased bits programmed since fails it.
  {
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 0) << form.Message();
    const uint32_t saved = rig.Pic().ConfigWord();
    const uint32_t erased = saved & uint32_t(config) & (f5x ? 0x0Fu : 0xFFu);
    ASSERT_NE(erased, 0u);
    rig.Pic().ConfigWord() = saved & ~(erased & (0u - erased));
    ASSERT_TRUE(form.Click("Verify"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(form.Message(), parallel ? "配置字校对错!" : "校对出错!");
    rig.Pic().ConfigWord() = saved;
  }
  rig.NoHazard();
}

// A chip whose configuration bits are already programmed: the configuration
// write cannot give the word the form asks for, and fails.
TEST_P(PicBaselineRoundTrip, ConfigWriteOverProgrammedBitsFails) {
  const BaselineCase &c = GetParam();
  const bool parallel = c.form == BaselineCase::Form::C54 || c.form == BaselineCase::Form::C57;
  BaselineRig rig(c.spec());
  rig.sim->SetLogging(false);
  rig.Pic().ConfigWord() = 0x000;
  rig.LoadHex(c.hex);
  DeviceForm *form = nullptr;
  switch (c.form) {
    case BaselineCase::Form::Named: form = &rig.Open<TP12f508x>(c.line); break;
    case BaselineCase::Form::Boxes: form = &rig.Open<TP16f50x1>(c.line); break;
    case BaselineCase::Form::Otp: form = &rig.Open<TP16c505x>(c.line); break;
    case BaselineCase::Form::F5x: form = &rig.Open<TP16f5x>(c.line); break;
    case BaselineCase::Form::C54: form = &rig.Open<TP16c54x>(c.line); break;
    case BaselineCase::Form::C57: form = &rig.Open<TP16c57x>(c.line); break;
    default: form = &rig.Open<TP12c508x>(c.line); break;
  }
  c.configure(*form, (DataBuffer[0x1FFE] | DataBuffer[0x1FFF] << 8) & 0xFFF);
  ASSERT_TRUE(form->Click("WtConfig"));
  EXPECT_EQ(ErrorFlag, 1) << form->Message();
  EXPECT_EQ(form->Message(), parallel ? "配置字校对错!" : "校对出错!");
  EXPECT_EQ(rig.Pic().ConfigWord(), 0u);
  rig.NoHazard();
  if (!parallel) return;
  // The parallel forms' auto, blank check unticked, on a one-time chip whose
  // watchdog bit alone is programmed: the code goes in and verifies, the
  // configuration step fails, no chip is counted.
  BaselineRig chip(c.spec());
  chip.sim->SetLogging(false);
  chip.Pic().ConfigWord() = 0xFFBu;
  chip.LoadHex(c.hex);
  DeviceForm &again = c.form == BaselineCase::Form::C54 ? static_cast<DeviceForm &>(chip.Open<TP16c54x>(c.line))
                                                       : static_cast<DeviceForm &>(chip.Open<TP16c57x>(c.line));
  c.configure(again, ((DataBuffer[0x1FFE] | DataBuffer[0x1FFF] << 8) & 0xFFF) | 0x004);
  again.SetChecked("CheckBoxBlank", false);
  ASSERT_TRUE(again.Click("Button2"));
  EXPECT_EQ(ErrorFlag, 1) << again.Message();
  EXPECT_EQ(again.Message(), "配置字校对错!");
  EXPECT_EQ(chip.shell.goodChips, 0);
  EXPECT_EQ(chip.Pic().Program()[0], uint32_t(Word(0)));
  chip.NoHazard();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PicBaselineRoundTrip,
    ::testing::Values(BaselineCase{"P12F509", sim::PicBaselineSpec::F509, BaselineCase::Form::Named, "P12F508 2",
                                   "p12f509.hex", 1024, ConfigureNamed},
                      BaselineCase{"F5XX_P16F505", sim::PicBaselineSpec::F505, BaselineCase::Form::Boxes,
                                   "PIC16F5XX 2 fla=1024 cfg=0 pkg=14", "p16f505.hex", 1024, ConfigureBoxes},
                      BaselineCase{"F5XX_P12F510", sim::PicBaselineSpec::F510, BaselineCase::Form::Boxes,
                                   "PIC16F5XX 3 fla=1024 dly=2 cfg=3 pkg=8", "p12f510.hex", 1024, ConfigureBoxes},
                      BaselineCase{"P16C505", sim::PicBaselineSpec::C505, BaselineCase::Form::Otp, "P16C505 1",
                                   "p16c505.hex", 1024, ConfigureOtp},
                      BaselineCase{"P12C508A", sim::PicBaselineSpec::C508A, BaselineCase::Form::NamedOtp,
                                   "P12C508 1", "p12c508a.hex", 512, ConfigureNamed},
                      BaselineCase{"PIC16F57", sim::PicBaselineSpec::F57, BaselineCase::Form::F5x,
                                   "PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29", "p16f57.hex", 2048, ConfigureF5x},
                      BaselineCase{"P16C54", sim::PicBaselineSpec::C54, BaselineCase::Form::C54,
                                   "P16C54 1 vcc=5000 vpp=13000", "p16c54.hex", 512, ConfigureParallel},
                      BaselineCase{"P16C57", sim::PicBaselineSpec::C57, BaselineCase::Form::C57,
                                   "P16C57 2 vcc=5000 vpp=13000", "p16c57.hex", 2048, ConfigureParallel}),
    [](const auto &info) { return std::string(info.param.name); });

// The blank check looks at every word but the calibration: word N-2 too.
// Mass production: the PIC12C508 form repeats, waiting for each chip; its
// English edition runs one pass.
TEST(PicBaseline, C508MassProductionRepeatsInChineseOnly) {
  for (Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    BaselineRig rig(sim::PicBaselineSpec::C508A());
    auto &form = rig.Open<TP12c508x>("P12C508 1");
    for (const char *box : {"CheckBoxWrite", "CheckBoxVer", "CheckBoxConfig"}) form.SetChecked(box, false);
    rig.ui.massProduction = true;
    int chips = 3;
    rig.ui.nextChip = [&] { return chips-- > 0 ? 1 : 0; };
    ASSERT_TRUE(form.Click("Button1"));
    EXPECT_EQ(rig.shell.goodChips, e == Edition::English ? 1 : 3) << form.Message();
    EXPECT_EQ(rig.ui.waits.size(), e == Edition::English ? 0u : 4u);
    rig.NoHazard();
  }
  SetEdition(Edition::Chinese);
}

// An auto run of the configuration write alone stops on a badly seated chip
// before VPP comes on: the write checks the contacts first.
TEST(PicBaseline, C508AutoChecksContactFirst) {
  BaselineRig rig(sim::PicBaselineSpec::C508A());
  auto &form = rig.Open<TP12c508x>("P12C508 1");
  for (const char *box : {"CheckBoxBlank", "CheckBoxWrite", "CheckBoxVer"}) form.SetChecked(box, false);
  form.SetChecked("CheckBox1", true);  // code protection on
  rig.ui.checkPinContact = true;
  rig.sim->SetBadContact(sim::Bit(18));
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x8, 0x8u);
  rig.sim->SetBadContact(0);
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(rig.shell.goodChips, 1) << form.Message();
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x8, 0u);
  rig.NoHazard();
}

// The PIC12C508 form's entry arms the engine with two steps, the flash
// forms' with one; either way the read gives each word its 12 bits.
TEST(PicBaseline, EngineStepsAtTheEntry) {
  struct Case {
    std::function<sim::PicBaselineSpec()> spec;
    bool otp;
    long steps;
  };
  for (const Case &c : {Case{sim::PicBaselineSpec::C508A, true, 2}, Case{sim::PicBaselineSpec::F508, false, 1}}) {
    BaselineRig rig(c.spec());
    rig.Pic().Program()[5] = 0xA5C;
    DeviceForm &form = c.otp ? static_cast<DeviceForm &>(rig.Open<TP12c508x>("P12C508 1"))
                             : static_cast<DeviceForm &>(rig.Open<TP12f508x>("P12F508 1"));
    rig.sim->ClearLogs();
    ASSERT_TRUE(form.Click("ReadToFile"));
    EXPECT_EQ(form.Message(), "OK");
    const std::vector<std::string> t = rig.sim->CommandTexts();
    EXPECT_EQ(std::count(t.begin(), t.end(), "CmdEngineStep"), c.steps) << c.otp;
    EXPECT_EQ(DataBuffer[10], 0x5C);
    EXPECT_EQ(DataBuffer[11], 0x0A);
    EXPECT_EQ(DataBuffer[13], 0x0F);
    rig.NoHazard();
  }
}

TEST(PicBaseline, BlankFindsWordBeforeCalibration) {
  BaselineRig rig(sim::PicBaselineSpec::F508());
  DeviceForm &form = rig.Open<TP12f508x>("P12F508 1");
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(form.Message(), "OK");
  rig.Pic().Program()[510] = 0xFFE;
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "器件不空!");
  EXPECT_EQ(form.Text("Edit6"), "03fc");
  rig.NoHazard();
}

// The PIC16C505's configuration write checks the socket contact first: a
// pin without contact stops it before the chip is powered; with contact it
// writes the word and says "OK".
TEST(PicBaseline, C505ConfigWriteChecksContact) {
  BaselineRig rig(sim::PicBaselineSpec::C505());
  DeviceForm &form = rig.Open<TP16c505x>("P16C505 1");
  rig.ui.checkPinContact = true;
  form.SetChecked("CheckBox4", true);  // WDT bit programmed to 0
  rig.sim->SetBadContact(sim::Bit(8));
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x8, 0x8u);
  rig.sim->SetBadContact(0);
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x8, 0u);
  rig.NoHazard();
}

// A protected chip reads its program memory as 0: the erase takes the
// calibration from the backup word, and refuses when neither is a MOVLW.
TEST(PicBaseline, EraseOfProtectedChipUsesBackupOsccal) {
  BaselineRig rig(sim::PicBaselineSpec::F508());
  const uint32_t osccal = rig.Pic().Program()[511];
  rig.Pic().ConfigWord() = 0xFF7;  // CP on
  DeviceForm &form = rig.Open<TP12f508x>("P12F508 1");
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(form.Message(), "OK");
  EXPECT_EQ(rig.Pic().Program()[511], osccal);
  EXPECT_EQ(rig.Pic().ConfigWord(), 0xFFFu);
  rig.Pic().ConfigWord() = 0xFF7;
  rig.Pic().BackupOsccal() = 0xFFF;
  ASSERT_TRUE(form.Click("Erase"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(rig.Pic().ConfigWord(), 0xFF7u);  // nothing erased
  rig.NoHazard();
}

// The mass-production wait senses the pins where the package's leads are:
// the 14- and 20-pin chips away from pins 17-24, the DIP8 on them.
TEST(PicBaseline, MassProductionWaitSensesThePackage) {
  BaselineRig rig(sim::PicBaselineSpec::F505());
  rig.ui.massProduction = true;
  rig.ui.nextChip = [] { return 0; };  // Stop at the first wait
  const std::pair<const char *, uint64_t> cases[] = {{"PIC16F5XX 2 fla=1024 cfg=0 pkg=14", 0x3C003C00},
                                                     {"PIC16F5XX 2 fla=1024 cfg=0 pkg=20", 0x3C003C00},
                                                     {"PIC16F5XX 3 fla=1024 cfg=3 pkg=8", 0x00FF0000},
                                                     {"PIC16F5XX 2 fla=1024 cfg=0 pkg=40", 0xFFFFFFFFull | 0xFFull << 32}};
  for (const auto &[line, mask] : cases) {
    DeviceForm &form = rig.Open<TP16f50x1>(line);
    rig.ui.waits.clear();
    ASSERT_TRUE(form.Click("Button1")) << line;
    ASSERT_EQ(rig.ui.waits.size(), 1u) << line;
    EXPECT_EQ(rig.ui.waits[0], mask) << line;
  }
  rig.NoHazard();
}

// Lines the forms cannot work: a variant beyond the table, no package, a
// package without pins.
TEST(PicBaseline, BadLinesRefused) {
  BaselineRig rig(sim::PicBaselineSpec::F508());
  ScriptedMessages messages;
  for (const char *line : {"PIC16F5XX 4 fla=512 cfg=2 pkg=8", "PIC16F5XX 1 fla=512 cfg=2", "PIC16F5X 1 fla=512 pkg=28",
                           "PIC16F5X 1 fla=512", "PIC16F5X 20 fla=512 pkg=18"}) {
    DeviceForm &form = std::string(line).rfind("PIC16F5XX", 0) == 0 ? static_cast<DeviceForm &>(rig.Open<TP16f50x1>(line))
                                                                     : static_cast<DeviceForm &>(rig.Open<TP16f5x>(line));
    ASSERT_TRUE(form.Click("Write")) << line;
    EXPECT_EQ(ErrorFlag, 1) << line;
    ASSERT_TRUE(form.Click("WtConfig")) << line;
    EXPECT_EQ(ErrorFlag, 1) << line;
  }
  EXPECT_EQ(rig.Pic().ConfigWord(), 0xFFFu);
  rig.NoHazard();
}

// The parallel forms' ".CON": Sec, WTD, WTD again, the oscillator digit and
// four ID characters; bytes 0, 1 and 3 come back.
TEST(PicBaseline, ParallelSideFile) {
  BaselineRig rig(sim::PicBaselineSpec::C54());
  {
    DeviceForm &form = rig.Open<TP16c54x>("P16C54 1 vcc=5000 vpp=13000");
    form.SetChecked("CheckBox1", true);
    form.SetChecked("CheckBox2", false);
    form.SetItemIndex("RadioGroup1", 3);
    form.SetText("Edit1", "ab");
    form.OnClose();
  }
  std::ifstream in(rig.dir / "image.CON", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, WithSideKind(std::string("1003ab") + std::string(2, '\0'), "TP16c54x"));
  rig.form.reset();
  DeviceForm &again = rig.Open<TP16c54x>("P16C54 1 vcc=5000 vpp=13000");
  EXPECT_TRUE(again.Checked("CheckBox1"));
  EXPECT_FALSE(again.Checked("CheckBox2"));
  EXPECT_EQ(again.ItemIndex("RadioGroup1"), 3);
  rig.NoHazard();
}

// Without the hex window the serial and the parallel baseline writes refuse
// as a failure: the auto run with verify unticked counts no chip.
TEST(PicBaseline, WriteWithoutHexWindowFails) {
  const std::pair<sim::PicBaselineSpec (*)(), std::function<DeviceForm &(BaselineRig &)>> cases[] = {
      {&sim::PicBaselineSpec::F508, [](BaselineRig &r) -> DeviceForm & { return r.Open<TP12f508x>("P12F508 1"); }},
      {&sim::PicBaselineSpec::C54,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16c54x>("P16C54 1 vcc=5000 vpp=13000"); }},
  };
  for (const auto &[spec, open] : cases) {
    BaselineRig rig(spec());
    ScriptedMessages messages;
    DeviceForm &form = open(rig);
    SCOPED_TRACE(form.FormClass());
    for (const char *box : {"CheckBoxErase", "CheckBoxBlank", "CheckBoxVer", "CheckBoxConfig"})
      if (form.HasControl(box)) form.SetChecked(box, false);
    std::fill(DataBuffer, DataBuffer + 0x2000, 0x00);
    rig.shell.exists = false;
    ASSERT_TRUE(form.Click(form.HasControl("Button2") ? "Button2" : "Button1"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(rig.shell.goodChips, 0);
    EXPECT_EQ(rig.Pic().Program()[0], 0xFFFu);
    rig.NoHazard();
  }
}

// The PIC16F5x entry waits 20 ms between VDD and the engine step (VCC's own
// 10 ms and 10 ms more); the English forms ask the Chinese question on a
// wrong signature (PIC16F5x) and leave the start text after a write
// (PIC16C505).
TEST(PicBaseline, EntryAndTextsOfTheEnglishForms) {
  {
    BaselineRig rig(sim::PicBaselineSpec::F57());
    ExpectedId[0] = 0;  // a line without signature bytes
    DeviceForm &form = rig.Open<TP16f5x>("PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29");
    rig.sim->ClearLogs();
    ASSERT_TRUE(form.Click("ReadToFile"));
    const std::vector<std::string> t = rig.sim->CommandTexts();
    const auto step = std::find(t.begin(), t.end(), "CmdEngineStep");
    ASSERT_NE(step, t.end());
    auto vcc = step;
    while (vcc != t.begin() && vcc->find("SysSelectVccPin") == std::string::npos) --vcc;
    EXPECT_EQ(std::count(vcc, step, "CmdWait10ms"), 2) << ::testing::PrintToString(std::vector<std::string>(vcc, step));
    rig.NoHazard();
  }
  SetEdition(Edition::English);
  {
    BaselineRig rig(sim::PicBaselineSpec::F57());
    ScriptedMessages messages;
    messages.Queue(Answer::No);
    DeviceForm &form = rig.Open<TP16f5x>("PIC16F5X 2 #3e 20 00 00 fla=2048 dly=2 vcc=5000 pkg=29");
    ExpectedId[0] = 0x3E;  // a signature the chip does not give
    ExpectedId[1] = 0x20;
    ASSERT_TRUE(form.Click("ReadToFile"));
    EXPECT_EQ(ErrorFlag, 1);
    EXPECT_EQ(messages.Questions(), std::vector<std::string>{"型号不对，继续吗?"});
    ExpectedId[0] = ExpectedId[1] = 0;
  }
  {
    BaselineRig rig(sim::PicBaselineSpec::C505());
    DeviceForm &form = rig.Open<TP16c505x>("P16C505 1");
    std::fill(DataBuffer, DataBuffer + 0x800, 0xFF);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(ErrorFlag, 0);
    EXPECT_EQ(form.Message(), "Programing...");
    rig.NoHazard();
  }
  SetEdition(Edition::Chinese);
}

}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// A failed supply fails every operation of the baseline forms, the
// configuration reads too (they showed the words read as the chip's).
TEST(PicBaseline, EveryOperationFailsOnAFailedSupply) {
  struct P {
    const char *name;
    std::function<sim::PicBaselineSpec()> spec;
    std::function<DeviceForm &(BaselineRig &)> open;
  };
  const P ps[] = {
      {"P12C508", sim::PicBaselineSpec::C508A,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP12c508x>("P12C508 1"); }},
      {"P16C505", sim::PicBaselineSpec::C505,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16c505x>("P16C505 1"); }},
      {"P12F508", sim::PicBaselineSpec::F509,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP12f508x>("P12F508 2"); }},
      {"P16C54", sim::PicBaselineSpec::C54,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16c54x>("P16C54 1 vcc=5000 vpp=13000"); }},
      {"F57", sim::PicBaselineSpec::F57,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16f5x>("PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29"); }},
  };
  for (const P &p : ps) {
    BaselineRig rig(p.spec());
    rig.sim->SetLogging(false);
    ExpectEveryOperationFailsOnAFailedSupply(rig, p.open(rig), p.name);
    EXPECT_EQ(rig.shell.goodChips, 0) << p.name;
  }
}
}  // namespace
}  // namespace kiv::test

namespace kiv::test::pic_baseline_test {
namespace {
// The speed list's "1 MS" programs each word for the parts' 2 ms TPROG:
// with 1 ms the chip took nothing while Write said "写结束", the
// configuration write said OK with code protection unset, and the erase
// lost the calibration word it wrote back.
TEST(PicBaseline, OneMsSpeedStillGivesTheChipItsProgrammingTime) {
  BaselineRig rig(sim::PicBaselineSpec::F509());
  rig.sim->SetLogging(false);
  const uint32_t osccal = rig.Pic().Program()[1023];
  rig.LoadHex("p12f509.hex");
  DeviceForm &form = rig.Open<TP12f508x>("P12F508 2");
  form.SetItemIndex("RadioGroup2", 0);
  form.SetChecked("CheckBox1", true);  // code protection
  form.Changed("CheckBox1");
  ASSERT_TRUE(form.Click("Button1"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.Pic().shortCycles, 0);
  EXPECT_EQ(rig.Pic().Program()[0], uint32_t(Word(0)));
  EXPECT_EQ(rig.Pic().Program()[1023], osccal);
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x8, 0u);
  rig.NoHazard();
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// The PIC16C5x ID box holds one to four hex digits: other text is refused,
// by the configuration write and by the auto that would run it, before
// anything reaches the socket (the old ID, or the first four digits, went
// into the one-time ID words with "OK").  A verify after a configuration
// write, on a chip whose configuration word differs, says it is that word.
TEST(PicBaseline, C57IdBoxRefusedAndConfigWordNamed) {
  BaselineRig rig(sim::PicBaselineSpec::C57());
  ScriptedMessages messages;
  rig.LoadHex("p16c57.hex");
  rig.framed = true;
  DeviceForm &form = rig.Open<TP16c57x>("P16C57 2 vcc=5000 vpp=13000");
  for (const char *text : {"xyz1", "12345", "", "12 4"}) {
    SCOPED_TRACE(text);
    form.SetText("Edit1", text);
    form.Changed("Edit1");
    rig.sim->ClearLogs();
    for (const char *button : {"WtConfig", "Button2"}) {
      ASSERT_TRUE(form.Click(button));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_NE(form.Message().find(std::string("\"") + text + "\""), std::string::npos) << form.Message();
    }
    EXPECT_EQ(rig.sim->CommandCount(), 0u) << ::testing::PrintToString(rig.sim->CommandTexts());
  }
  EXPECT_EQ(rig.shell.goodChips, 0);
  EXPECT_EQ(rig.Pic().Ids()[0], 0xFFFu);
  form.SetText("Edit1", " 5a ");
  form.Changed("Edit1");
  form.SetChecked("CheckBoxBlank", false);
  ASSERT_TRUE(form.Click("Button2"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.Pic().Ids()[2] & 0xF, 5u);
  EXPECT_EQ(rig.Pic().Ids()[3] & 0xF, 0xAu);
  // A fresh chip: the code verifies, the configuration word written on the
  // chip before does not.
  rig.sim->RemoveChip();
  rig.sim->InsertChip(std::make_unique<sim::PicBaseline>(sim::PicBaselineSpec::C57()));
  ASSERT_TRUE(form.Click("Write"));
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "配置字校对错!");
  rig.NoHazard();
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// ".CON" from before the kind tag, in another PIC form's shape: the flag
// forms leave a two-byte configuration word alone (the PIC12F508 form
// ticked code protection and the LP oscillator from it), the word forms a
// flag text; each still reads its own untagged shape.
TEST(PicBaseline, UntaggedConOfAnotherShapeIsNotRead) {
  BaselineRig rig(sim::PicBaselineSpec::F508());
  const std::string word("\x3F\xF1", 2), flags("1012ab\0\0", 8);
  std::ofstream(rig.dir / "image.CON", std::ios::binary) << word;
  {
    DeviceForm &form = rig.Open<TP12f508x>("P12F508 1");
    EXPECT_FALSE(form.Checked("CheckBox1"));
    EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
    rig.form.reset();
    auto &f5x = rig.Open<TP16f5x>("PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29");
    EXPECT_EQ(f5x.ConfigWord, 0x3FF1);
    rig.form.reset();
  }
  std::ofstream(rig.dir / "image.CON", std::ios::binary) << flags;
  {
    auto &f5x = rig.Open<TP16f5x>("PIC16F5X 2 fla=2048 dly=2 vcc=5000 pkg=29");
    EXPECT_NE(f5x.ConfigWord, 0x3130);
    rig.form.reset();
    DeviceForm &form = rig.Open<TP12f508x>("P12F508 1");
    EXPECT_TRUE(form.Checked("CheckBox1"));
    EXPECT_EQ(form.ItemIndex("RadioGroup1"), 2);
  }
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// An auto with no step ticked programs nothing and counts nothing, on an
// empty socket or a seated chip (it ended "正常结束" with a good chip
// counted); each pass checks the contacts first.
TEST(PicBaseline, AutoWithNoStepCountsNothing) {
  struct Case {
    std::function<sim::PicBaselineSpec()> spec;
    std::function<DeviceForm &(BaselineRig &)> open;
  };
  const Case cases[] = {
      {sim::PicBaselineSpec::F508, [](BaselineRig &r) -> DeviceForm & { return r.Open<TP12f508x>("P12F508 1"); }},
      {sim::PicBaselineSpec::F510,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16f50x1>("PIC16F5XX 3 fla=1024 dly=2 cfg=3 pkg=8"); }},
      {sim::PicBaselineSpec::F505,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16f50x1>("PIC16F5XX 2 fla=1024 cfg=0 pkg=14"); }},
  };
  for (const Case &c : cases) {
    for (const bool seated : {false, true}) {
      BaselineRig rig(c.spec());
      if (!seated) rig.sim->RemoveChip();
      DeviceForm &form = c.open(rig);
      SCOPED_TRACE(form.FormClass() + (seated ? " seated" : " empty"));
      for (const char *box : {"chkErase1", "CheckBoxBlank", "CheckBoxWrite", "CheckBoxVer", "CheckBoxConfig"})
        form.SetChecked(box, false);
      ASSERT_TRUE(form.Click("Button1"));
      EXPECT_EQ(ErrorFlag, 1) << form.Message();
      EXPECT_EQ(rig.shell.goodChips, 0);
      // With the blank check alone an empty socket fails at the pass's
      // contact check.
      form.SetChecked("CheckBoxBlank", true);
      ASSERT_TRUE(form.Click("Button1"));
      EXPECT_EQ(ErrorFlag, seated ? 0 : 1) << form.Message();
      EXPECT_EQ(rig.shell.goodChips, seated ? 1 : 0);
    }
  }
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// Every lead the programming uses is sensed: the PIC16C55/57's OSC1 and
// MCLR/VPP (socket pins 33, 34), the PIC16F505's MCLR/VPP on the 14- and
// 20-pin rows (socket pin 30).  One of them out of contact fails the step
// before anything is powered.
TEST(PicBaseline, ContactMasksCoverTheProgrammingLeads) {
  struct Case {
    std::function<sim::PicBaselineSpec()> spec;
    std::function<DeviceForm &(BaselineRig &)> open;
    int pin;
  };
  const auto c55 = [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16c57x>("P16C57 1 vcc=5000 vpp=13000"); };
  const auto f505 = [](BaselineRig &r) -> DeviceForm & {
    return r.Open<TP16f50x1>("PIC16F5XX 2 fla=1024 cfg=0 pkg=14");
  };
  const Case cases[] = {{sim::PicBaselineSpec::C55, c55, 33}, {sim::PicBaselineSpec::C55, c55, 34},
                        {sim::PicBaselineSpec::F505, f505, 30}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pin);
    BaselineRig rig(c.spec());
    DeviceForm &form = c.open(rig);
    rig.sim->SetBadContact(sim::Bit(c.pin));
    for (const char *b : {"Blank", "WtConfig"}) {
      ASSERT_TRUE(form.Click(b));
      EXPECT_EQ(ErrorFlag, 1) << b << ": " << form.Message();
      EXPECT_EQ(form.Message(), "有1个引脚接触不良！") << b;
    }
    EXPECT_EQ(rig.Pic().ConfigWord(), 0xFFFu);
    rig.sim->SetBadContact(0);
    ASSERT_TRUE(form.Click("Blank"));
    EXPECT_EQ(ErrorFlag, 0) << form.Message();
    rig.NoHazard();
  }
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// vcc= and vpp= outside the parts' programming range are refused, naming
// the line's value, before anything reaches the socket: the PIC16C5x at VDD
// 4.75-5.25 V and VPP 12.75-13.25 V (vpp=20000 put 20 V on MCLR, rated
// 14 V; 26000 wrapped to 0.4 V), the PIC16F505 form at VDD 4.5-5.5 V (its
// bulk erase needs 4.5 V: at 3.3 V Erase said "OK" and erased nothing).
TEST(PicBaseline, SupplyLevelsOfTheLineBounded) {
  struct Case {
    std::function<sim::PicBaselineSpec()> spec;
    const char *line;
    const char *value;
    bool c5x;
  };
  const Case cases[] = {
      {sim::PicBaselineSpec::C57, "P16C57 2 vcc=5000 vpp=20000", "vpp=20000", true},
      {sim::PicBaselineSpec::C57, "P16C57 2 vcc=5000 vpp=26000", "vpp=26000", true},
      {sim::PicBaselineSpec::C57, "P16C57 2 vcc=5000 vpp=12000", "vpp=12000", true},
      {sim::PicBaselineSpec::C57, "P16C57 2 vcc=3300 vpp=13000", "vcc=3300", true},
      {sim::PicBaselineSpec::C57, "P16C57 2 vcc=-5000 vpp=13000", "vcc=-5000", true},
      {sim::PicBaselineSpec::F505, "PIC16F5XX 2 fla=1024 cfg=0 vcc=3300 pkg=14", "vcc=3300", false},
      {sim::PicBaselineSpec::F505, "PIC16F5XX 2 fla=1024 cfg=0 vcc=9000 pkg=14", "vcc=9000", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    BaselineRig rig(c.spec());
    ScriptedMessages messages;
    rig.framed = true;
    DeviceForm &form = c.c5x ? static_cast<DeviceForm &>(rig.Open<TP16c57x>(c.line))
                             : static_cast<DeviceForm &>(rig.Open<TP16f50x1>(c.line));
    rig.sim->ClearLogs();
    for (const char *b : {"Blank", c.c5x ? "Button2" : "Button1", "WtConfig"}) {
      ASSERT_TRUE(form.Click(b));
      EXPECT_EQ(ErrorFlag, 1) << b;
      EXPECT_NE(form.Message().find(c.value), std::string::npos) << b << ": " << form.Message();
    }
    EXPECT_EQ(rig.sim->CommandCount(), 0u) << ::testing::PrintToString(rig.sim->CommandTexts());
    EXPECT_EQ(rig.shell.goodChips, 0);
  }
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test

namespace kiv::test::pic_baseline_test {
namespace {
// The blank checks read the user-ID words: a chip with one ID word
// programmed is not blank (TP12f508x, TP16f50x1, the PIC16C5x form; a used
// one-time chip passed and the auto spent it).
TEST(PicBaseline, BlankChecksReadTheIds) {
  struct Case {
    std::function<sim::PicBaselineSpec()> spec;
    std::function<DeviceForm &(BaselineRig &)> open;
  };
  const Case cases[] = {
      {sim::PicBaselineSpec::F508, [](BaselineRig &r) -> DeviceForm & { return r.Open<TP12f508x>("P12F508 1"); }},
      {sim::PicBaselineSpec::F505,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16f50x1>("PIC16F5XX 2 fla=1024 cfg=0 pkg=14"); }},
      {sim::PicBaselineSpec::C57,
       [](BaselineRig &r) -> DeviceForm & { return r.Open<TP16c57x>("P16C57 2 vcc=5000 vpp=13000"); }},
      {sim::PicBaselineSpec::C508A, [](BaselineRig &r) -> DeviceForm & { return r.Open<TP12c508x>("P12C508 1"); }},
  };
  for (const Case &c : cases) {
    for (const uint32_t id : {0xFFEu, 0x7FFu}) {
      BaselineRig rig(c.spec());
      DeviceForm &form = c.open(rig);
      SCOPED_TRACE(form.FormClass());
      ASSERT_TRUE(form.Click("Blank"));
      EXPECT_EQ(ErrorFlag, 0) << form.Message();
      rig.Pic().Ids()[3] = id;
      ASSERT_TRUE(form.Click("Blank"));
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(form.Message(), "用户码ID 不空!");
      rig.NoHazard();
    }
  }
}

// The configuration write reads back every bit of the word and each user-ID
// word: IDs asked over IDs programmed before fail (5A5A over 1234 left 1210
// with "正常结束"), and so does a configuration bit written 0 that did not
// take (the bits written 1 alone were compared: code protection asked and
// not set gave "ffe5 OK").  The flash erase clears the IDs with the chip,
// the calibration and its backup kept.
TEST(PicBaseline, ConfigAndIdsReadBackWhole) {
  BaselineRig rig(sim::PicBaselineSpec::F509());
  DeviceForm &form = rig.Open<TP12f508x>("P12F508 2");
  const uint32_t osccal = rig.Pic().Program()[1023];
  rig.Pic().Ids()[0] = 0x001;
  rig.Pic().Ids()[1] = 0x002;
  form.SetText("Edit1", "5a5a");
  form.Changed("Edit1");
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(ErrorFlag, 1) << form.Message();
  EXPECT_EQ(form.Message(), "校对出错!");
  ASSERT_TRUE(form.Click("Erase"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.Pic().Ids()[i], 0xFFFu) << i;
  EXPECT_EQ(rig.Pic().Program()[1023], osccal);
  EXPECT_EQ(rig.Pic().BackupOsccal(), osccal);
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.Pic().Ids()[1] & 0xF, 0xAu);
  // Code protection written, then found erased: the verify, which compares
  // the words the write noted, fails (with the bits written 1 alone it
  // passed).
  ASSERT_TRUE(form.Click("Erase"));
  form.SetChecked("CheckBox1", true);
  form.Changed("CheckBox1");
  ASSERT_TRUE(form.Click("WtConfig"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.Pic().ConfigWord() & 0x8, 0u);
  rig.Pic().ConfigWord() |= 0x8;
  std::fill(DataBuffer, DataBuffer + 2046, 0xFF);  // the erased code
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1) << form.Message();
  rig.NoHazard();
}
}  // namespace
}  // namespace kiv::test::pic_baseline_test
