// The baseline (12-bit) PIC forms end to end: gpasm-built images through the
// auto sequence into the baseline model, the chip's oscillator calibration
// kept through every erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "devices/mcu-pic/P12f508.h"
#include "link/Com.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/chips/PicBaseline.h"
#include "tests/devices/mcu-pic/PicRig.h"

namespace kiv::test {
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
  bool named;  // TP12f508x, else TP16f50x1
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
  std::fill(rig.Pic().Program().begin(), rig.Pic().Program().end() - 1, 0x123);
  rig.Pic().ConfigWord() = 0x000;  // code protection on
  rig.LoadHex(c.hex);
  const int config = (DataBuffer[0x1FFE] | DataBuffer[0x1FFF] << 8) & 0xFFF;
  int id = 0;
  for (int i = 0; i < 4; ++i) id = id << 4 | (DataBuffer[2 * c.words + 2 * i] & 0xF);
  DeviceForm &form = c.named ? static_cast<DeviceForm &>(rig.Open<TP12f508x>(c.line))
                             : static_cast<DeviceForm &>(rig.Open<TP16f50x1>(c.line));
  c.configure(form, config);
  form.SetText("Edit1", Format("%04x", id));
  form.Changed("Edit1");
  ASSERT_TRUE(form.Click("Button1"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.shell.goodChips, 1);
  EXPECT_EQ(rig.Pic().entryRefusals + rig.Pic().shortCycles + rig.Pic().lostCycles, 0);
  for (int w = 0; w < c.words - 1; ++w) ASSERT_EQ(rig.Pic().Program()[w], uint32_t(Word(w))) << "word " << w;
  EXPECT_EQ(rig.Pic().Program()[c.words - 1], osccal);
  EXPECT_EQ(rig.Pic().BackupOsccal(), osccal);
  EXPECT_EQ(rig.Pic().ConfigWord() & 0xFF, uint32_t(config & 0xFF));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.Pic().Ids()[i] & 0xF, uint32_t((id >> (12 - 4 * i)) & 0xF));

  std::vector<uint8_t> image(DataBuffer, DataBuffer + 2 * c.words - 2);
  std::memset(DataBuffer, 0, 2 * c.words);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer)) << form.Message();
  EXPECT_EQ(Word(c.words - 1), int(osccal));
  form.SetText("Edit1", "0000");
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(form.Text("Edit1"), Format("%04x", id));
  EXPECT_EQ(form.Message(), c.named ? Format("Config=%04x,Osccal=%04x", config & 0xFF, osccal)
                                    : Format("Config = %04x", config & 0xFF));

  rig.Pic().Program()[0x55] &= ~0x010u;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_EQ(form.Text("Edit6"), "00aa");
  rig.NoHazard();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PicBaselineRoundTrip,
    ::testing::Values(BaselineCase{"P12F509", sim::PicBaselineSpec::F509, true, "P12F508 2", "p12f509.hex", 1024,
                                   ConfigureNamed},
                      BaselineCase{"F5XX_P16F505", sim::PicBaselineSpec::F505, false,
                                   "PIC16F5XX 2 fla=1024 cfg=0 pkg=14", "p16f505.hex", 1024, ConfigureBoxes}),
    [](const auto &info) { return std::string(info.param.name); });

// The blank check looks at every word but the calibration: word N-2 too.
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

// Lines the forms cannot work: a variant beyond the table, no package.
TEST(PicBaseline, BadLinesRefused) {
  BaselineRig rig(sim::PicBaselineSpec::F508());
  ScriptedMessages messages;
  for (const char *line : {"PIC16F5XX 4 fla=512 cfg=2 pkg=8", "PIC16F5XX 1 fla=512 cfg=2"}) {
    DeviceForm &form = rig.Open<TP16f50x1>(line);
    ASSERT_TRUE(form.Click("Write")) << line;
    EXPECT_EQ(ErrorFlag, 1) << line;
    ASSERT_TRUE(form.Click("WtConfig")) << line;
    EXPECT_EQ(ErrorFlag, 1) << line;
  }
  EXPECT_EQ(rig.Pic().ConfigWord(), 0xFFFu);
  rig.NoHazard();
}

}  // namespace
}  // namespace kiv::test
