// The settings file: its layout, the round trip through the selection state,
// and files that are short, garbled or not ours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "SelectFixture.h"
#include "platform/UsbPort.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "shell/Seltype.h"
#include "shell/SettingsFile.h"

namespace kiv::test {
namespace {

class FakeHost : public SelectionHost {
 public:
  std::string Caption() const override { return "Kivdex - kiv4590"; }
  std::string FileName() const override { return fileName; }
  void SetFileName(const std::string &n) override { fileName = n; }
  void SetAdapterLabel(const std::string &t) override { label = t; }
  std::string fileName = "/home/user/rom.hex";
  std::string label;
};

class FakeShell : public ShellServices {
 public:
  void FileNew() override {}
  bool HexWindowExists() const override { return hexWindow; }
  void SetEndAddress(uint32_t e) override { end = e; }
  uint32_t EndAddress() const override { return end; }
  void UpdateView() override {}
  void CountGoodChip() override {}
  bool hexWindow = true;
  uint32_t end = 0xFFFF;
};

class SettingsFileTest : public SelectFixture {
 protected:
  void SetUp() override {
    SelectFixture::SetUp();
    SetSelectionHost(&host_);
    SetShellServices(&shell_);
    SetProgrammerModel(4590, "kiv4590");
    WriteFile("app/device4590.lst", "EPR ST M27C256,P27 3 adp=RLX-X\n");
  }
  void TearDown() override {
    SetSelectionHost(nullptr);
    SetShellServices(nullptr);
    SelectFixture::TearDown();
  }
  FakeHost host_;
  FakeShell shell_;
};

TEST_F(SettingsFileTest, LayoutAndRoundTrip) {
  Selection.SetCategory(0);
  Selection.SearchText = "27";
  Selection.SelectDevice(0);
  ASSERT_TRUE(Selection.OKBtnClick());
  shell_.end = 0x7FFF;
  SaveSettings();

  const std::string bytes = ReadFile("config/kivdex/kiv4590.cfg");
  const std::string text =
      "Kivdex - kiv4590\r\n27\r\n0\r\nP27\r\nST: M27C256\r\n/home/user/rom.hex\r\n3\r\nST\r\nEPR\r\n"
      "0\r\n0\r\nM27C256\r\nRLX-X\r\nP27 3 adp=RLX-X\r\n";
  ASSERT_EQ(bytes.size(), 1000u + 33u + 7u);
  EXPECT_EQ(bytes.substr(0, text.size()), text);
  EXPECT_EQ(bytes.substr(text.size(), 1000 - text.size()), std::string(1000 - text.size(), '\0'));
  EXPECT_EQ(bytes.substr(1033), "32767\r\n");

  // The next start restores the selection (nothing is read from the lines
  // marked "no": the variant, the key, the indexes).
  Selection.Reset();
  host_.fileName.clear();
  shell_.end = 0xFFFF;
  LoadSettings();
  Selection.FillMakerList();
  EXPECT_EQ(Selection.CategoryIndex, 0);
  EXPECT_EQ(Selection.CategoryCode, "EPR");
  EXPECT_EQ(Selection.Maker, "ST");
  EXPECT_EQ(DeviceTitle, "ST: M27C256");
  EXPECT_EQ(SelectedDeviceName, "M27C256");
  EXPECT_EQ(host_.fileName, "/home/user/rom.hex");
  EXPECT_EQ(host_.label, "RLX-X");
  EXPECT_EQ(DeviceParams, "P27 3 adp=RLX-X\n");  // with its line end
  EXPECT_EQ(shell_.end, 0x7FFFu);
  EXPECT_EQ(Selection.DeviceSelected, 0);

  // Saved again unchanged: one more empty line after line 14, same offsets;
  // the adapter label of the restored string has no line end.
  shell_.hexWindow = false;  // e.g. the fuse-map window replaced the hex window
  ProgClick();
  EXPECT_EQ(AdapterLabel, "RLX-X");
  SaveSettings();
  const std::string again = ReadFile("config/kivdex/kiv4590.cfg");
  EXPECT_NE(again.find("RLX-X\r\nP27 3 adp=RLX-X\r\n\r\n"), std::string::npos);
  EXPECT_EQ(again.substr(1000, 33), std::string(33, '0'));
  EXPECT_EQ(again.substr(1033), "65536\r\n");
  Selection.Reset();
  LoadSettings();
  EXPECT_EQ(DeviceParams, "P27 3 adp=RLX-X\n");
}

TEST_F(SettingsFileTest, PerModelAndModelZero) {
  SaveSettings();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config/kivdex/kiv4590.cfg"));
  SetProgrammerModel(4150, "kiv4150");
  DeviceTitle = "untouched";
  LoadSettings();  // no kiv4150.cfg
  EXPECT_EQ(DeviceTitle, "untouched");
  SetProgrammerModel(0, "");
  SaveSettings();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "config/kivdex"), {}), 1);
  EXPECT_EQ(SettingsFileName(4160), "kiv4160.cfg");
  EXPECT_EQ(SettingsFileName(1234), "");
}

// The simulated programmer keeps its own file: a try-out on it leaves the
// real programmer's settings as they were, and reads back its own.
class SimulatedPort : public UsbPort {
 public:
  bool Open(int) override { return true; }
  bool Attached() const override { return true; }
  int BulkWrite(const uint8_t *, int) override { return 0; }
  int BulkRead(uint8_t *, int) override { return 0; }
  std::string LibraryVersion() const override { return "simulator"; }
  int DriverVersionNumber() const override { return 1; }
  bool Simulated() const override { return true; }
};

TEST_F(SettingsFileTest, TheSimulatorKeepsItsOwnFile) {
  DeviceTitle = "ST: M27C256";
  SaveSettings();
  SimulatedPort sim;
  SetUsbPort(&sim);
  DeviceTitle = "tried on the simulator";
  SaveSettings();
  DeviceTitle = "";
  LoadSettings();
  EXPECT_EQ(DeviceTitle, "tried on the simulator");
  SetUsbPort(nullptr);
  LoadSettings();
  EXPECT_EQ(DeviceTitle, "ST: M27C256") << "the real programmer's file untouched";
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config/kivdex/kiv4590-sim.cfg"));
  EXPECT_EQ(SettingsFileName(4150, true), "kiv4150-sim.cfg");
  EXPECT_EQ(SettingsFileName(1234, true), "");
}

TEST(SettingsFormat, LongTextKeepsTheBlockInPlace) {
  SettingsRecord r;
  r.fileName = "/" + std::string(600, 'p');
  r.deviceTitle = "T" + std::string(300, 't');
  r.deviceParams = "P27 1 " + std::string(493, 'v');
  r.endAddress = 4095;
  const std::string bytes = FormatSettings(r);
  ASSERT_EQ(bytes.size(), 1000u + 33u + 6u);
  EXPECT_EQ(bytes.substr(1033), "4095\r\n");
  const LoadedSettings s = ParseSettings(bytes);
  EXPECT_EQ(*s.fileName, r.fileName);
  EXPECT_EQ(*s.deviceTitle, r.deviceTitle);
  EXPECT_EQ(*s.maker, "");
  // The parameter string would reach the block: its line stays empty.
  EXPECT_EQ(*s.deviceParams, "\n");
  EXPECT_EQ(*s.endAddress, 4095);
}

TEST(SettingsFormat, ShortAndGarbledFiles) {
  SettingsRecord r;
  r.maker = "ATMEL";
  r.categoryCode = "MPU";
  r.deviceParams = "P89C51 1";
  const std::string good = FormatSettings(r);

  // Cut anywhere: only complete lines count; no end line, no value.
  for (size_t n : {size_t(0), size_t(5), size_t(40), size_t(999), size_t(1010), size_t(1033)}) {
    const LoadedSettings s = ParseSettings(std::string_view(good).substr(0, n));
    EXPECT_FALSE(s.endAddress) << n;
  }
  const LoadedSettings eight = ParseSettings(good.substr(0, good.find("MPU")));
  EXPECT_EQ(*eight.maker, "ATMEL");
  EXPECT_FALSE(eight.categoryCode);

  // Numbers that are not numbers, an unknown category code, an end beyond int.
  std::string bad = "cap\r\n\r\nseven\r\nK\r\nT\r\nF\r\nx\r\nM\r\nZZZ\r\n1\r\n1\r\nD\r\nL\r\nP 1\r\n";
  bad.resize(1000, '\0');
  bad += std::string(33, '0') + "99999999999\r\n";
  const LoadedSettings s = ParseSettings(bad);
  EXPECT_FALSE(s.categoryIndex);
  EXPECT_FALSE(s.categoryCode);
  EXPECT_FALSE(s.endAddress);
  EXPECT_EQ(*s.deviceParams, "P 1\n");

  // Binary garbage of every byte value: no crash, nothing read past the text.
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xFF);
  (void)ParseSettings(garbage);
  std::string zeros(2000, '\0');
  const LoadedSettings z = ParseSettings(zeros);
  EXPECT_FALSE(z.categoryIndex);
  EXPECT_FALSE(z.endAddress);
}

TEST_F(SettingsFileTest, GarbledFileKeepsTheDefaults) {
  std::string bad(3000, '\xff');
  bad[10] = '\n';
  WriteFile("config/kivdex/kiv4590.cfg", bad);
  LoadSettings();
  EXPECT_EQ(Selection.CategoryIndex, 2);
  EXPECT_EQ(Selection.CategoryCode, "MPU");
  EXPECT_EQ(Selection.Maker, "ATMEL");
  EXPECT_EQ(DeviceParams, "P89C51 1");
  EXPECT_EQ(shell_.end, 0xFFFFu);

  // An end address outside the buffer is not taken.
  SettingsRecord r;
  r.endAddress = -5;
  WriteFile("config/kivdex/kiv4590.cfg", FormatSettings(r));
  LoadSettings();
  EXPECT_EQ(shell_.end, 0xFFFFu);
}

// A write that fails is told, with the file and the reason, and the old file
// stays; a name planted beside the file is never followed; a FIFO in its
// place does not hang the start.
TEST_F(SettingsFileTest, FailedWriteIsToldAndNothingElseIsTouched) {
  namespace fs = std::filesystem;
  const fs::path cfg = dir_ / "config/kivdex/kiv4590.cfg";
  // The fixed name the settings were once written to, pointing at a victim.
  WriteFile("victim", "precious");
  fs::create_directories(cfg.parent_path());
  fs::create_symlink(dir_ / "victim", dir_ / "config/kivdex/kiv4590.cfg.new");
  SaveSettings();
  EXPECT_EQ(ReadFile("victim"), "precious");
  EXPECT_EQ(ParseSettings(ReadFile("config/kivdex/kiv4590.cfg")).deviceTitle, DeviceTitle);
  EXPECT_TRUE(messages_.Messages().empty());

  // A settings file made read-only is kept, also for root.
  const std::string kept = ReadFile("config/kivdex/kiv4590.cfg");
  fs::permissions(cfg, fs::perms::owner_read);
  DeviceTitle = "changed";
  SaveSettings();
  EXPECT_EQ(messages_.LastMessage(), "不能保存设置文件:\n" + cfg.string() + "\n没有写权限");
  EXPECT_EQ(ReadFile("config/kivdex/kiv4590.cfg"), kept);
  fs::permissions(cfg, fs::perms::owner_all);

  fs::remove(cfg);
  fs::create_directories(cfg);  // fails for root as well
  SaveSettings();
  EXPECT_EQ(messages_.LastMessage(), "不能保存设置文件:\n" + cfg.string() + "\n不是普通文件");
  EXPECT_TRUE(fs::is_directory(cfg));

  fs::remove(cfg);
  ASSERT_EQ(::mkfifo(cfg.c_str(), 0600), 0);
  DeviceTitle = "untouched";
  LoadSettings();
  EXPECT_EQ(DeviceTitle, "untouched");
}

// Without a home folder the settings live for the run, in memory: nothing
// goes to a shared temporary folder, and the user is told once.
TEST_F(SettingsFileTest, WithoutAHomeFolderSettingsStayInMemory) {
  namespace fs = std::filesystem;
  const char *home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const char *tmpdir = std::getenv("TMPDIR");
  const std::string savedTmp = tmpdir ? tmpdir : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");

  DeviceTitle = "ST: M27C256";
  shell_.end = 0x1FFF;
  SaveSettings();
  DeviceTitle = "";
  shell_.end = 0;
  LoadSettings();
  LoadSettings();
  EXPECT_EQ(DeviceTitle, "ST: M27C256");
  EXPECT_EQ(shell_.end, 0x1FFFu);
  EXPECT_EQ(messages_.Messages(), std::vector<std::string>{NoHomeFolderText()});
  EXPECT_TRUE(fs::is_empty(tmp));

  if (home) ::setenv("HOME", savedHome.c_str(), 1);
  if (tmpdir) ::setenv("TMPDIR", savedTmp.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace kiv::test
