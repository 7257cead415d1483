// The MDT forms end to end: the half-word protocol through the "mdt2000"
// design into the MDT model, the ".BIN"-only rule and the image mark, the
// conversion of ".HEX" files through fake converters (shell scripts started
// without a shell of ours), and the ".MDT" side file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "devices/mcu-pic/Mdt2000.h"
#include "devices/mcu-pic/MdtConvert.h"
#include "devices/mcu-pic/MdtSideFile.h"
#include "link/Com.h"
#include "link/Commands.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/chips/MdtOtp.h"
#include "tests/devices/mcu-pic/PicRig.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

// The buffer file and its loads as the main window does them.
class MdtShell : public PicShell {
 public:
  void SetBufferFileName(const std::string &name) override { file = name; }
  bool LoadBinFile(int, int) override {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::copy(bytes.begin(), bytes.end(), DataBuffer);
    ++loads;
    return true;
  }
  int loads = 0;
};

std::string ReadFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path &p, const std::string &s, bool executable = false) {
  std::ofstream(p, std::ios::binary) << s;
  if (executable) ::chmod(p.c_str(), 0755);
}

class MdtRig : public SerialRig {
 public:
  explicit MdtRig(sim::MdtOtpSpec spec, int model = 4590)
      : SerialRig(model, std::make_unique<sim::MdtOtp>(std::move(spec)), KIVDEX_TEST_APPDIR) {
    // A short folder, so the 8.3 check of the Chinese edition passes.
    dir = fs::path("/tmp") / ("KM" + std::to_string(::getpid() % 100000));
    fs::remove_all(dir);
    fs::create_directories(dir / "conv");
    shell.file = (dir / "PROG.BIN").string();
    SetShellServices(&shell);
    MdtConverters().folder = (dir / "conv").string();
    MdtConverters().timeout = std::chrono::milliseconds(2000);
  }
  ~MdtRig() {
    form.reset();
    SetShellServices(nullptr);
    MdtConverters() = {};
    SetEdition(Edition::Chinese);
    fs::remove_all(dir);
  }
  sim::MdtOtp &Mdt() { return static_cast<sim::MdtOtp &>(Chip()); }
  void NoHazard() {
    EXPECT_TRUE(Mdt().Hazards().empty()) << Mdt().Hazards().front();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
  }
  // Converters: HEX8MOBJ writes <base>.OBJ from <base>.HEX; CP2MDT copies
  // the OBJ to its output (the test's OBJ is already the image).
  void Converters(const std::string &cp2mdtBody = "cp \"$1\" \"$2\"\n") {
    WriteFile(dir / "conv" / "HEX8MOBJ.exe", "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/args\"\ncp \"$1.HEX\" \"$1.OBJ\"\n",
              true);
    WriteFile(dir / "conv" / "CP2MDT.exe", "#!/bin/sh\n" + cp2mdtBody, true);
  }
  MdtShell shell;
  ScriptedLinkUi ui;
  fs::path dir;
};

// A 14-bit image of n words, low byte first.
std::string Image(int words, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 0; i < words; ++i) {
    const unsigned w = rng() & 0x3FFF;
    s.push_back(char(w & 0xFF));
    s.push_back(char(w >> 8));
  }
  return s;
}

struct MdtCase {
  const char *name;
  sim::MdtOtpSpec (*spec)();
  bool is2051;
  const char *line;
  int words;
};

std::ostream &operator<<(std::ostream &o, const MdtCase &c) { return o << c.name; }

class MdtRoundTrip : public ::testing::TestWithParam<MdtCase> {};

// A ".BIN" image through the auto sequence (blank, write, verify,
// configuration), read back equal; the configuration read back; a changed
// word caught by the verify.
TEST_P(MdtRoundTrip, BinImageAutoAndReadBack) {
  const MdtCase &c = GetParam();
  MdtRig rig(c.spec());
  const std::string image = Image(c.words, 7);
  std::copy(image.begin(), image.end(), DataBuffer);
  DeviceForm &form = c.is2051 ? static_cast<DeviceForm &>(rig.Open<TMdt2051x>(c.line))
                              : static_cast<DeviceForm &>(rig.Open<TMdt20xx>(c.line));
  // The sequence repeats in mass production for the DIP28 rows only: a DIP18
  // row's one pass is not offered as a mass production.
  EXPECT_EQ(form.GetAutoSequence().repeatForMassProduction, c.words == 2048);
  form.SetItemIndex("RadioGroup1", 2);  // HS
  form.SetChecked("CheckBox2", false);
  form.Changed("CheckBox2");
  ASSERT_TRUE(form.Click("Button2"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  EXPECT_EQ(rig.shell.goodChips, 1);
  EXPECT_EQ(rig.Mdt().shortStrobes, 0);
  EXPECT_EQ(rig.Mdt().RefusedWrites(), 0);
  for (int w = 0; w < c.words; ++w)
    ASSERT_EQ(rig.Mdt().Program()[w], uint32_t((uint8_t(image[2 * w]) | uint8_t(image[2 * w + 1]) << 8) & 0x3FFF))
        << w;
  const uint32_t config = rig.Mdt().ConfigWord();
  EXPECT_EQ(config & 0xF, 0x5u);          // HS
  EXPECT_EQ((config >> 8) & 3, 1u);       // watchdog off
  EXPECT_EQ((config >> 12) & 3, 2u);      // not protected

  std::fill(DataBuffer, DataBuffer + 2 * c.words, 0);
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), DataBuffer,
                         [](char a, uint8_t b) { return uint8_t(a) == b; }))
      << form.Message();
  form.SetItemIndex("RadioGroup1", 0);
  ASSERT_TRUE(form.Click("RdConfig"));
  EXPECT_EQ(form.Message(), Format("Config = %04x", config));
  EXPECT_EQ(form.ItemIndex("RadioGroup1"), 2);

  rig.Mdt().Program()[3] &= ~0x100u;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  EXPECT_EQ(form.Text("Edit6"), "0006");
  rig.Mdt().Program()[3] |= 0x100u;

  // The verify compares the configuration word the auto wrote as well as
  // the code: its watchdog bit programmed since fails it.
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 0) << form.Message();
  rig.Mdt().ConfigWord() = config & ~0x100u;
  ASSERT_TRUE(form.Click("Verify"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "校对出错!");
  rig.NoHazard();
}

// The configuration word, both halves: bit 8 (the watchdog) programmed
// fails the blank check; with every bit programmed the configuration write
// (the protection left off) and the auto (blank check unticked) fail, no chip
// counted.
TEST_P(MdtRoundTrip, ProgrammedConfigBitsFailBlankAndConfigWrite) {
  const MdtCase &c = GetParam();
  MdtRig rig(c.spec());
  const std::string image = Image(c.words, 9);
  std::copy(image.begin(), image.end(), DataBuffer);
  DeviceForm &form = c.is2051 ? static_cast<DeviceForm &>(rig.Open<TMdt2051x>(c.line))
                              : static_cast<DeviceForm &>(rig.Open<TMdt20xx>(c.line));
  rig.Mdt().ConfigWord() = 0x3EFF;
  ASSERT_TRUE(form.Click("Blank"));
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form.Message(), "控制字（CONFIG） 不空!");

  form.SetChecked("CheckBoxBlank", false);
  for (const char *button : {"WtConfig", "Button2"}) {
    SCOPED_TRACE(button);
    rig.Mdt().ConfigWord() = 0x2000;  // every bit programmed but the protection's
    ASSERT_TRUE(form.Click(button));
    EXPECT_EQ(ErrorFlag, 1) << form.Message();
    EXPECT_EQ(form.Message(), "校对出错!");
    EXPECT_EQ(rig.shell.goodChips, 0);
  }
  rig.NoHazard();
}

INSTANTIATE_TEST_SUITE_P(Forms, MdtRoundTrip,
                         ::testing::Values(MdtCase{"MDT2005", sim::MdtOtpSpec::Mdt2005, false, "MDT2000 1", 512},
                                           MdtCase{"MDT2020", sim::MdtOtpSpec::Mdt2020, false, "MDT2000 4", 2048},
                                           MdtCase{"MDT2051", sim::MdtOtpSpec::Mdt2051, true, "MDT2051 1", 1024}),
                         [](const auto &info) { return std::string(info.param.name); });

// A buffer file that is no MDT image is not written; a buffer the form read
// is, until it changes.
// The design is kept from one MDT line to the next, and its output port with
// it: the MDT2015 (DIP28) leaves the last data word in port 1 (socket pins
// 16-23), which the next line's MDT2005 (DIP18 from socket pin 12) has its
// VSS lead and RB port on.  A set-up starts the design from its reset state:
// the MDT2005 form's first switch to writing drives no pin the MDT2015 data
// were on.
TEST(Mdt, TheNextLinesSetupStartsTheDesignClean) {
  MdtRig rig(sim::MdtOtpSpec::Mdt2015());
  const std::string image = Image(64, 3);
  std::copy(image.begin(), image.end(), DataBuffer);
  DeviceParams = "MDT2000 3";
  DeviceVariant = 3;
  rig.form = std::make_unique<TMdt20xx>();
  rig.form->RunSetupDevice();
  ASSERT_TRUE(rig.form->Click("Write"));
  ASSERT_EQ(ErrorFlag, 0) << rig.form->Message();

  rig.sim->RemoveChip();
  rig.sim->InsertChip(std::make_unique<sim::MdtOtp>(sim::MdtOtpSpec::Mdt2005()));
  DeviceParams = "MDT2000 1";
  DeviceVariant = 1;
  rig.form->RunSetupDevice();
  WriteFpgaRegister(RegControlLine, 0x3F);  // the data direction: writing
  FlushCommands();
  sim::PinMask port1 = 0;
  for (int pin = 16; pin <= 23; ++pin) port1 |= sim::Bit(pin);
  EXPECT_EQ(rig.sim->Socket().driven & port1, 0u) << "the MDT2015's data driven again";
}

TEST(Mdt, OnlyImagesAreWritten) {
  MdtRig rig(sim::MdtOtpSpec::Mdt2005());
  ScriptedMessages messages;
  rig.shell.file = (rig.dir / "noname.bin").string();
  TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 1");
  std::fill(DataBuffer, DataBuffer + 1024, 0);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(rig.Mdt().ProgrammedWords(), 0);
  EXPECT_TRUE(messages.Questions().empty());
  ASSERT_TRUE(form.Click("ReadToFile"));
  EXPECT_EQ(DataBuffer[0], 0xFF);
  EXPECT_EQ(DataBuffer[1], 0x3F);
  EXPECT_EQ(rig.shell.file, (rig.dir / "noname.bin").string());  // the name stays
  DataBuffer[0] = 0x12;  // an edit clears the mark
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(rig.Mdt().ProgrammedWords(), 0);
  ASSERT_TRUE(form.Click("ReadToFile"));  // marked again
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_GT(rig.Mdt().ProgrammedWords(), 0);
  rig.NoHazard();
}

// The conversion in both editions: success loads the new image; a failing,
// hanging or oversized conversion keeps the old ".BIN", the buffer and the
// name; a declined one converts nothing; nothing is programmed on the way.
TEST(Mdt, HexConversion) {
  for (Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    MdtRig rig(sim::MdtOtpSpec::Mdt2005());
    ScriptedMessages messages;
    TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 1");
    const fs::path hex = rig.dir / "PROG.HEX", bin = rig.dir / "PROG.BIN";
    const std::string newImage = Image(512, 1), oldImage = Image(512, 2);
    WriteFile(hex, newImage);
    WriteFile(bin, oldImage);
    rig.shell.file = hex.string();
    std::fill(DataBuffer, DataBuffer + 1024, 0x55);

    struct Bad {
      const char *why;
      std::string body;
    };
    rig.Converters();
    messages.Queue(Answer::No);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_FALSE(fs::exists(rig.dir / "PROG.OBJ"));
    for (const Bad &bad : {Bad{"fails", "exit 3\n"}, Bad{"hangs", "sleep 30\n"}, Bad{"writes nothing", "exit 0\n"},
                           Bad{"odd length", "printf abc > \"$2\"\n"},
                           Bad{"too large", "head -c 2048 /dev/zero > \"$2\"\n"}}) {
      rig.Converters(bad.body);
      if (std::string(bad.why) == "hangs") MdtConverters().timeout = std::chrono::milliseconds(200);
      messages.Queue(Answer::Yes);
      ASSERT_TRUE(form.Click("Write")) << bad.why;
      MdtConverters().timeout = std::chrono::milliseconds(2000);
      EXPECT_EQ(ReadFile(bin), oldImage) << bad.why;
      EXPECT_EQ(rig.shell.file, hex.string()) << bad.why;
      EXPECT_EQ(DataBuffer[0], 0x55) << bad.why;
      EXPECT_NE(messages.LastMessage().find(T("文件转换失败", "Failured!")), std::string::npos) << bad.why;
    }
    rig.Converters();
    messages.Queue(Answer::Yes);
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_EQ(ReadFile(bin), newImage);
    EXPECT_EQ(rig.shell.file, bin.string());
    EXPECT_EQ(rig.shell.loads, 1);
    EXPECT_EQ(DataBuffer[0], uint8_t(newImage[0]));
    EXPECT_EQ(rig.Mdt().ProgrammedWords(), 0);  // the user starts the write again
    for (const fs::path &p : fs::directory_iterator(rig.dir))
      EXPECT_EQ(p.filename().string().find(".tmp"), std::string::npos) << p;
    ASSERT_TRUE(form.Click("Write"));
    EXPECT_GT(rig.Mdt().ProgrammedWords(), 0);
    rig.NoHazard();
  }
}

// A name with blanks, quotes and ';' is one argument: no shell runs it
// (English edition: no 8.3 check); the Chinese edition refuses a long name
// before starting anything.
TEST(Mdt, FileNamesStartNoShell) {
  SetEdition(Edition::English);
  MdtRig rig(sim::MdtOtpSpec::Mdt2005());
  ScriptedMessages messages;
  TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 1");
  const std::string base = "my prog'; touch INJECTED; \"x";
  WriteFile(rig.dir / (base + ".HEX"), Image(512, 3));
  rig.shell.file = (rig.dir / (base + ".HEX")).string();
  rig.Converters();
  messages.Queue(Answer::Yes);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(rig.shell.file, (rig.dir / (base + ".BIN")).string());
  EXPECT_EQ(ReadFile(rig.dir / "conv" / "args"), (rig.dir / base).string() + "\n");
  EXPECT_FALSE(fs::exists("INJECTED"));
  EXPECT_FALSE(fs::exists(rig.dir / "INJECTED"));

  SetEdition(Edition::Chinese);
  fs::remove(rig.dir / "conv" / "args");
  rig.shell.file = (rig.dir / "Long Folder Name" / "PROG.HEX").string();
  messages.Queue(Answer::Yes);
  ASSERT_TRUE(form.Click("WtConfig"));
  EXPECT_NE(messages.LastMessage().find("8.3"), std::string::npos);
  EXPECT_FALSE(fs::exists(rig.dir / "conv" / "args"));
  EXPECT_EQ(rig.Mdt().ProgrammedWords(), 0);
  rig.NoHazard();
}

TEST(Mdt, ShortNames) {
  for (const char *ok : {"PROG.HEX", "A", "12345678.ABC", "x_y-z.h"}) EXPECT_TRUE(IsShortName(ok)) << ok;
  for (const char *bad : {"Program Files", "123456789.HEX", "A.HEXX", "a.b.c", "a;b", ".HEX"})
    EXPECT_FALSE(IsShortName(bad)) << bad;
}

// ".MDT": written at close, read at creation; short, long and CR LF texts.
TEST(Mdt, SideFile) {
  MdtSideFlags f;
  f.sec = true;
  f.wdt = false;
  f.osc = 3;
  f.delay = 1;
  EXPECT_EQ(MdtSideText(f, true, "12ab"), std::string("10031") + "12ab");
  EXPECT_EQ(ParseMdtSide(MdtSideText(f, true, "12ab"), true), f);
  EXPECT_EQ(MdtSideText(f, false, "1"), std::string("1003") + "1" + std::string(3, '\0'));
  const MdtSideFlags shortText = ParseMdtSide("1", true);
  EXPECT_EQ(shortText.sec, true);
  EXPECT_FALSE(shortText.wdt || shortText.osc || shortText.delay);
  EXPECT_EQ(ParseMdtSide("01\r\n29", true).osc, -1);  // the line end is no digit
  EXPECT_EQ(ParseMdtSide("0119x", true).osc, -1);     // out of range: no item
  EXPECT_EQ(ParseMdtSide("01120ffff and more", false).delay, std::nullopt);

  MdtRig rig(sim::MdtOtpSpec::Mdt2005());
  {
    TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 1");
    form.SetChecked("CheckBox1", true);
    form.SetItemIndex("RadioGroup1", 3);
    form.SetItemIndex("RadioGroup2", 2);
    form.OnClose();
  }
  EXPECT_EQ(ReadFile(rig.dir / "PROG.MDT").substr(0, 5), "11132");
  rig.form.reset();
  TMdt20xx &again = rig.Open<TMdt20xx>("MDT2000 1");
  EXPECT_TRUE(again.Checked("CheckBox1"));
  EXPECT_EQ(again.ItemIndex("RadioGroup1"), 3);
  EXPECT_EQ(again.ItemIndex("RadioGroup2"), 2);
  rig.NoHazard();
}

// The two MDT forms keep ".MDT" in shapes of their own (the MDT2051's ID
// where the other reads its start-up delay): each reads back only its own
// file, and a file from before the kind tag only when it has its size.
TEST(Mdt, SideFileIsReadOnlyByItsWriter) {
  MdtRig rig(sim::MdtOtpSpec::Mdt2005());
  {
    TMdt2051x &form = rig.Open<TMdt2051x>("MDT2051 1");
    form.SetChecked("CheckBox1", true);
    form.SetItemIndex("RadioGroup1", 3);
    form.SetText("Edit1", "2abc");
    form.OnClose();
  }
  rig.form.reset();
  {
    TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 1");
    EXPECT_FALSE(form.Checked("CheckBox1"));
    EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
    EXPECT_EQ(form.ItemIndex("RadioGroup2"), 0);  // not the ID's '2'
    form.SetItemIndex("RadioGroup1", 2);
    form.OnClose();
  }
  rig.form.reset();
  {
    TMdt2051x &form = rig.Open<TMdt2051x>("MDT2051 1");  // the other's file now
    EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
  }
  rig.form.reset();
  // Untagged: nine bytes are the MDT2005-2020 form's, eight the MDT2051's.
  WriteFile(rig.dir / "PROG.MDT", std::string("11132ffff"));
  EXPECT_EQ(rig.Open<TMdt20xx>("MDT2000 1").ItemIndex("RadioGroup2"), 2);
  rig.form.reset();
  EXPECT_EQ(rig.Open<TMdt2051x>("MDT2051 1").ItemIndex("RadioGroup1"), 1);
  rig.form.reset();
  WriteFile(rig.dir / "PROG.MDT", std::string("11122ff\0", 8));
  EXPECT_EQ(rig.Open<TMdt2051x>("MDT2051 1").ItemIndex("RadioGroup1"), 2);
  rig.NoHazard();
}

// HEX8MOBJ that exits 0 without writing: the ".OBJ" of an earlier
// conversion is not converted (the old file stays as it was); CP2MDT gets an
// 8.3 output name; the Chinese box says in Chinese why a converter did not
// start.
TEST(Mdt, ConversionUsesOnlyWhatItWrote) {
  MdtRig rig(sim::MdtOtpSpec::Mdt2005());
  ScriptedMessages messages;
  TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 1");
  const fs::path hex = rig.dir / "PROG.HEX", obj = rig.dir / "PROG.OBJ", bin = rig.dir / "PROG.BIN";
  const std::string staleObj = Image(512, 4), oldImage = Image(512, 2);
  WriteFile(hex, Image(512, 1));
  WriteFile(obj, staleObj);
  WriteFile(bin, oldImage);
  rig.shell.file = hex.string();
  rig.Converters("basename \"$2\" > \"$(dirname \"$0\")/out\"\ncp \"$1\" \"$2\"\n");
  WriteFile(rig.dir / "conv" / "HEX8MOBJ.exe", "#!/bin/sh\nexit 0\n", true);
  messages.Queue(Answer::Yes);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_NE(messages.LastMessage().find("文件转换失败"), std::string::npos) << messages.LastMessage();
  EXPECT_EQ(ReadFile(bin), oldImage);
  EXPECT_EQ(ReadFile(obj), staleObj);
  EXPECT_EQ(rig.shell.file, hex.string());
  EXPECT_EQ(rig.shell.loads, 0);

  rig.Converters("basename \"$2\" > \"$(dirname \"$0\")/out\"\ncp \"$1\" \"$2\"\n");
  messages.Queue(Answer::Yes);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(rig.shell.file, bin.string());
  std::string out = ReadFile(rig.dir / "conv" / "out");
  out = out.substr(0, out.find('\n'));
  EXPECT_TRUE(IsShortName(out)) << out;
  for (const fs::path &p : fs::directory_iterator(rig.dir)) EXPECT_NE(p.extension(), ".OLD") << p;

  fs::remove(rig.dir / "conv" / "HEX8MOBJ.exe");
  rig.shell.file = hex.string();
  messages.Queue(Answer::Yes);
  ASSERT_TRUE(form.Click("Write"));
  EXPECT_EQ(messages.LastMessage(), "文件转换失败，不能生成.BIN文件!\n转换程序不能启动");
  EXPECT_EQ(ReadFile(obj), Image(512, 1));
  rig.NoHazard();
}

}  // namespace
}  // namespace kiv::test
namespace kiv::test {
namespace {
// After an MDT2015 auto, the MDT2005 line's steps drive nothing into the
// MDT2005's leads from the DIP28 data port (socket pins 16-23, its VSS on
// 16): every line's design starts from its reset, whoever runs the form's
// set-up (here the form alone, as a hand-driven stream does).
TEST(Mdt, NextLineAfterAnAutoDrivesNoOldPort) {
 for (Edition e : {Edition::Chinese, Edition::English})
 for (int model : {4590, 4150, 4580}) {
  SCOPED_TRACE(model);
  SCOPED_TRACE(int(e));
  SetEdition(e);
  MdtRig rig(sim::MdtOtpSpec::Mdt2015(), model);
  const std::string image = Image(64, 3);
  std::copy(image.begin(), image.end(), DataBuffer);
  TMdt20xx &form = rig.Open<TMdt20xx>("MDT2000 3");
  ASSERT_TRUE(form.Click("Button2"));
  ASSERT_EQ(ErrorFlag, 0) << form.Message();
  rig.sim->RemoveChip();
  rig.sim->InsertChip(std::make_unique<sim::MdtOtp>(sim::MdtOtpSpec::Mdt2005()));
  rig.sim->ClearLogs();
  rig.Open<TMdt20xx>("MDT2000 1");  // the form's own set-up, framed or not
  TMdt20xx &next = static_cast<TMdt20xx &>(*rig.form);
  for (const char *b : {"Blank", "ReadToFile", "Blank"}) {
    ASSERT_TRUE(next.Click(b));
    EXPECT_TRUE(rig.sim->Hazards().empty()) << b << ::testing::PrintToString(rig.sim->HazardTexts());
  }
  rig.NoHazard();
 }
}
}  // namespace
}  // namespace kiv::test
