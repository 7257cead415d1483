// The IC tester end to end: our vector libraries, the ictest design and the
// gate-level chip models in the simulated socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <algorithm>

#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Sound.h"
#include "shell/Globals.h"
#include "sim/chips/LogicIc.h"
#include "tests/devices/common/FormFixture.h"
#include "tools/IcTest.h"

namespace {

class IcTester : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    kiv::SetEdition(kiv::Edition::Chinese);
    Connect();
    sim->SetLogging(false);
  }
  void TearDown() override {
    ExpectNoHazard();
    FormTest::TearDown();
  }
  kiv::TICTestx &Open(int series) {
    kiv::DeviceVariant = series;
    form.RunSetupDevice();
    return form;
  }
  void Select(const std::string &name) {
    const auto items = form.Items("ListBox1");
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    form.SetItemIndex("ListBox1", static_cast<int>(it - items.begin()));
    form.Changed("ListBox1");
  }
  template <typename Chip>
  Chip &Insert() {
    auto c = std::make_unique<Chip>();
    Chip &ref = *c;
    EXPECT_TRUE(sim->InsertChip(std::move(c)));
    return ref;
  }

  kiv::TICTestx form;
};

// Types of our libraries, each on a model of its logic.
struct TypeOnItsModel {
  int series;
  const char *type;
  std::function<std::unique_ptr<sim::ChipModel>()> chip;
};
const TypeOnItsModel kTypesOnTheirModels[] = {
    {0, "74xx00", [] { return std::make_unique<sim::Hc00>(); }},
    {0, "74xx04", [] { return std::make_unique<sim::Hc04>(); }},
    {0, "74xx86", [] { return std::make_unique<sim::Hc86>(); }},
    {0, "74xx132", [] { return std::make_unique<sim::Hc00>(); }},
    {0, "74xx138", [] { return std::make_unique<sim::Hc138>(); }},
    {0, "74xx161", [] { return std::make_unique<sim::Hc161>(); }},
    {1, "4011", [] { return std::make_unique<sim::Cd4011>(); }},
    {1, "4093", [] { return std::make_unique<sim::Cd4011>(); }},
    {2, "4520", [] { return std::make_unique<sim::Cd4520>(); }},
};

TEST_F(IcTester, EachTypeOfOurLibrariesPassesOnItsModel) {
  kiv::RecordedSounds sounds;
  for (const TypeOnItsModel &c : kTypesOnTheirModels) {
    sounds.Clear();
    sim->RemoveChip();
    sim->InsertChip(c.chip());
    Open(c.series);
    EXPECT_EQ(form.Message(), "OK ");
    Select(c.type);
    EXPECT_EQ(form.Text("Number"), c.type);
    form.Click("Test1");
    EXPECT_EQ(form.Message(), "好!") << c.type;
    EXPECT_EQ(sounds.Sounds(), std::vector<std::string>{"beep"});
    EXPECT_EQ(kiv::ErrorFlag, 0);
    ExpectNoHazard();
  }
}

TEST_F(IcTester, AStuckOutputOrAnotherTypeIsBad) {
  Insert<sim::Hc00>().StickOutput(8, true);
  Open(0);
  Select("74xx00");
  kiv::RecordedSounds sounds;
  form.Click("Test1");
  EXPECT_EQ(form.Message(), "坏!!!");
  EXPECT_TRUE(sounds.Sounds().empty());
  EXPECT_EQ(kiv::ErrorFlag, 1);  // a failed test, not a good operation
  sim->RemoveChip();
  Insert<sim::Hc00>();
  Select("74xx04");
  form.Click("Test1");
  EXPECT_EQ(form.Message(), "坏!!!");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// Any of the fourteen leads out of contact fails the test: the ground
// (socket pin 20) and the type's VCC pin (27) by the contact check before
// anything is powered (no hazard: the chip never has VCC without ground),
// the others by the vectors.  The search senses the ground lead alone.
TEST_F(IcTester, ALeadOutOfContactIsBad) {
  const sim::PinMask leads = Insert<sim::Hc00>().OccupiedPins();
  Open(0);
  Select("74xx00");
  for (int pin = 1; pin <= 48; ++pin) {
    if (!(leads & sim::Bit(pin))) continue;
    sim->SetBadContact(sim::Bit(pin));
    form.Click("Test1");
    EXPECT_EQ(form.Message(), pin == 20 || pin == 27 ? "没有正确安放器件！" : "坏!!!") << "socket pin " << pin;
    EXPECT_EQ(kiv::ErrorFlag, 1) << "socket pin " << pin;
  }
  sim->SetBadContact(sim::Bit(20));
  form.Click("Button1");
  EXPECT_EQ(kiv::ErrorFlag, 1);
  EXPECT_EQ(form.Items("ListBox2"), std::vector<std::string>{});
}

// Every series of the tester's lines (its rows), the first type of the
// series' library above on that type's model: each lead of the chip out of contact fails
// the test, and so does a fault that starts once the chip is powered, after
// the contact check, and stays: an over-current, the chip's VCC lead lost.
// The test never ends well on a chip it did not see whole, nor does the
// search find a type through an over-current.
TEST_F(IcTester, EverySeriesFailsALeadOutOrAFaultWithinTheTest) {
  int series = -1;
  for (const TypeOnItsModel &r : kTypesOnTheirModels) {
    if (r.series == series) continue;  // the series' first type
    series = r.series;
    SCOPED_TRACE(r.type);
    sim->RemoveChip();
    sim->InsertChip(r.chip());
    const sim::PinMask leads = sim->Chip()->OccupiedPins();
    Open(r.series);
    Select(r.type);
    form.Click("Test1");
    ASSERT_EQ(form.Message(), "好!");
    for (int pin = 1; pin <= 48; ++pin) {
      if (!(leads & sim::Bit(pin))) continue;
      sim->SetBadContact(sim::Bit(pin));
      form.Click("Test1");
      sim->SetBadContact(0);
      EXPECT_NE(form.Message(), "好!") << "socket pin " << pin;
      EXPECT_EQ(kiv::ErrorFlag, 1) << "socket pin " << pin;
    }
    for (const bool overCurrent : {true, false}) {
      bool struck = false;
      sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *status) {
        const sim::PinMask vcc = s.Socket().vccMv > 0 ? s.Socket().VccPins() & leads : 0;
        if (!struck && vcc) {
          struck = true;
          if (overCurrent) s.InjectedFaults().overCurrent = true;
          else s.SetBadContact(vcc);
        }
        if (s.InjectedFaults().overCurrent) status[0] &= 0xFE, status[1] &= 0xFE;
      };
      // The search too, through an over-current: it finds nothing.
      for (const char *button : overCurrent ? std::vector<const char *>{"Test1", "Button1"} : std::vector<const char *>{"Test1"}) {
        struck = false;
        if (std::string(button) == "Button1") messages.Queue(kiv::Answer::Yes);
        form.Click(button);
        sim->InjectedFaults().overCurrent = false;
        sim->SetBadContact(0);
        const std::string what = std::string(button) + (overCurrent ? ": an over-current" : ": the VCC lead lost");
        EXPECT_TRUE(struck) << what << ": no status read with the chip powered";
        EXPECT_NE(form.Message(), "好!") << what;
        if (std::string(button) == "Button1") {
          EXPECT_EQ(form.Items("ListBox2"), std::vector<std::string>{}) << what;
        }
        EXPECT_EQ(kiv::ErrorFlag, 1) << what;
      }
      sim->InjectedFaults().statusHook = nullptr;
    }
  }
}

TEST_F(IcTester, TheCounterIsClockedByRepeatSteps) {
  auto &chip = Insert<sim::Hc161>();
  Open(0);
  Select("74xx161");
  form.Click("Test1");
  EXPECT_EQ(form.Message(), "好!");
  EXPECT_EQ(chip.Count(), 0);  // cleared at the end of the sequence
  EXPECT_GE(form.StepCounter, 14 * 2);
}

TEST_F(IcTester, SearchFindsTheLogicallyEqualTypes) {
  Insert<sim::Hc00>();
  Open(0);
  messages.Queue(kiv::Answer::Yes);
  kiv::RecordedSounds sounds;
  form.Click("Button1");
  ASSERT_EQ(messages.Questions().size(), 1u);  // the warning comes first
  EXPECT_EQ(form.Items("ListBox2"), (std::vector<std::string>{"74xx00", "74xx132"}));
  EXPECT_EQ(form.Message(), "查找到了2个逻辑相同的型号");
  EXPECT_EQ(sounds.Sounds(), std::vector<std::string>{"beep"});
  EXPECT_EQ(form.Text("Number"), "74xx00");
  EXPECT_EQ(form.SelectedEntry, 3);  // the last match is the one Test tests
  ExpectNoHazard();

  sim->RemoveChip();
  Insert<sim::Cd4011>();
  Open(1);
  messages.Queue(kiv::Answer::Yes);
  form.Click("Button1");
  EXPECT_EQ(form.Items("ListBox2"), (std::vector<std::string>{"4011", "4093"}));

  // Declined: nothing is powered or searched, and the step fails (the last
  // search's text and ErrorFlag 0 read as its result).
  form.SetItems("ListBox2", {});
  messages.Queue(kiv::Answer::No);
  form.Click("Button1");
  EXPECT_TRUE(form.Items("ListBox2").empty());
  EXPECT_EQ(form.Message(), "已取消搜索");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

// An empty socket fails both operations at their contact check, before
// any VCC pin is powered.
TEST_F(IcTester, NothingInTheSocketIsNotFound) {
  Open(2);
  messages.Queue(kiv::Answer::Yes);
  form.Click("Button1");
  EXPECT_EQ(form.Message(), "没有正确安放器件！");
  EXPECT_TRUE(form.Items("ListBox2").empty());
  EXPECT_EQ(kiv::ErrorFlag, 1);
  Open(0);
  Select("74xx00");
  form.Click("Test1");
  EXPECT_EQ(form.Message(), "没有正确安放器件！");
  EXPECT_EQ(kiv::ErrorFlag, 1);
}

TEST_F(IcTester, VoltagesOfTheComboBox) {
  Insert<sim::Hc00>();
  Open(0);
  sim->SetLogging(true);
  for (auto [item, mv] : {std::pair{"测试电压=4.2V", 4400}, {"测试电压=2.5V", 2500}, {"测试电压=5.0V", 5000}}) {
    form.SetText("ComboBox1", item);
    sim->ClearLogs();
    form.Click("Test1");
    EXPECT_EQ(form.RecordedVcc(), mv) << item;
    // The level the programmer was told ("4.2V" is 4.4 V).
    const auto texts = sim->CommandTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SysSetVcc " + std::to_string(mv / 100)), texts.end()) << item;
    EXPECT_EQ(form.Message(), "好!") << item;  // the 74HC00 works from 2 V
  }
}

TEST_F(IcTester, MissingOrBadLibrariesKeepTheOldOne) {
  Open(0);
  EXPECT_FALSE(form.LoadVectorLibrary("NOSUCH.LIB"));
  EXPECT_EQ(form.Message(), "缺库文件");
  EXPECT_EQ(form.Items("ListBox1").size(), 6u);
}

// The variant is the series: any other number is refused and the library
// of the last series stays.
TEST_F(IcTester, ASeriesOutsideTheThreeIsRefused) {
  Open(1);
  const auto types = form.Items("ListBox1");
  for (int variant : {3, -1}) {
    kiv::ErrorFlag = 0;
    Open(variant);
    EXPECT_EQ(form.Message(), "器件型号不在本窗体的表中: " + std::to_string(variant));
    EXPECT_EQ(kiv::ErrorFlag, 1);
    EXPECT_EQ(form.ItemIndex("RadioGroup1"), 1);
    EXPECT_EQ(form.Items("ListBox1"), types);
  }
}

// The user's own library in their data folder comes before the example of
// the program folder.
TEST_F(IcTester, TheUsersOwnLibraryComesFirst) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("kivdex-iclib-" + std::to_string(::getpid()));
  fs::create_directories(home / "kivdex");
  const char *old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  Open(1);
  const size_t cmos40 = form.Items("ListBox1").size();
  fs::copy_file(kiv::AppDir() + "CMOS40.LIB", home / "kivdex" / "TTL74.LIB");
  EXPECT_TRUE(form.LoadVectorLibrary("TTL74.LIB"));
  EXPECT_EQ(form.Items("ListBox1").size(), cmos40);
  fs::remove(home / "kivdex" / "TTL74.LIB");
  EXPECT_TRUE(form.LoadVectorLibrary("TTL74.LIB"));
  EXPECT_EQ(form.Items("ListBox1").size(), 6u);

  // What cannot be read there counts as missing: the example serves, and the
  // program goes on.  A name nowhere to be read is the missing library.
  const fs::path lib = home / "kivdex" / "TTL74.LIB";
  const auto unreadable = [&](const char *what, const std::function<void(const fs::path &)> &make) {
    const fs::path nowhere = lib.parent_path() / "NOSUCH.LIB";
    make(lib);
    make(nowhere);
    Open(1);
    EXPECT_TRUE(form.LoadVectorLibrary("TTL74.LIB")) << what;
    EXPECT_EQ(form.Items("ListBox1").size(), 6u) << what;
    EXPECT_FALSE(form.LoadVectorLibrary("NOSUCH.LIB")) << what;
    EXPECT_EQ(form.Message(), "缺库文件") << what;
    EXPECT_EQ(form.Items("ListBox1").size(), 6u) << what;
    fs::remove(lib);
    fs::remove(nowhere);
  };
  unreadable("a symbolic link loop", [](const fs::path &p) { fs::create_symlink(p.filename(), p); });
  unreadable("a FIFO", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); });
  unreadable("a folder", [](const fs::path &p) { fs::create_directory(p); });
  // A data folder the user may not enter (root enters any).
  if (::geteuid() != 0) {
    fs::copy_file(kiv::AppDir() + "CMOS40.LIB", lib);
    fs::permissions(lib.parent_path(), fs::perms::none);
    Open(1);
    EXPECT_TRUE(form.LoadVectorLibrary("TTL74.LIB"));
    EXPECT_EQ(form.Items("ListBox1").size(), 6u);
    fs::permissions(lib.parent_path(), fs::perms::owner_all);
  }
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  fs::remove_all(home);
}

// Without a home folder there is no user's data folder: never the current
// folder, which may be a shared one.
TEST_F(IcTester, WithoutAHomeFolderTheProgramFolderServes) {
  namespace fs = std::filesystem;
  const fs::path here = fs::temp_directory_path() / ("kivdex-cwd-" + std::to_string(::getpid()));
  fs::create_directories(here);
  fs::copy_file(kiv::AppDir() + "CMOS40.LIB", here / "TTL74.LIB");
  const fs::path cwd = fs::current_path();
  fs::current_path(here);
  std::vector<std::pair<const char *, std::string>> saved;
  for (const char *name : {"HOME", "XDG_DATA_HOME"}) {
    if (const char *v = std::getenv(name)) saved.emplace_back(name, v);
    ::unsetenv(name);
  }
  Open(1);
  EXPECT_TRUE(form.LoadVectorLibrary("TTL74.LIB"));
  EXPECT_EQ(form.Items("ListBox1").size(), 6u);
  for (const auto &[name, value] : saved) ::setenv(name, value.c_str(), 1);
  fs::current_path(cwd);
  fs::remove_all(here);
}

TEST_F(IcTester, WithoutAProgrammerNothingIsLoaded) {
  kiv::SetUsbPort(nullptr);
  ep3.Connected = 0;
  Open(0);
  EXPECT_EQ(form.Message(), "连接出错!");
}

}  // namespace

namespace {

// The English edition: its texts, its voltage items and its bit-by-bit VCC
// pin decode of the same libraries.
class IcTesterEn : public IcTester {
 protected:
  void SetUp() override {
    IcTester::SetUp();
    kiv::SetEdition(kiv::Edition::English);
  }
  void TearDown() override {
    IcTester::TearDown();
    kiv::SetEdition(kiv::Edition::Chinese);
  }
};

TEST_F(IcTesterEn, TestSearchAndTheirTexts) {
  kiv::TICTestx en;  // built in this edition
  auto &chip = Insert<sim::Hc00>();
  kiv::DeviceVariant = 0;
  en.RunSetupDevice();
  EXPECT_EQ(en.Message(), "OK ");
  EXPECT_EQ(en.Items("RadioGroup1"), (std::vector<std::string>{"74xxx", "40xxx", "45xxx"}));
  const auto items = en.Items("ListBox1");
  const int i00 = static_cast<int>(std::find(items.begin(), items.end(), "74xx00") - items.begin());
  ASSERT_LT(i00, static_cast<int>(items.size()));
  en.SetItemIndex("ListBox1", i00);
  en.Changed("ListBox1");
  for (auto [item, mv] : {std::pair{"Voltage=4.2V", 4400}, {"Voltage=3.3V", 3300}, {"Voltage=5.0V", 5000}}) {
    en.SetText("ComboBox1", item);
    en.Click("Test1");
    EXPECT_EQ(en.RecordedVcc(), mv) << item;
    EXPECT_EQ(en.Message(), "OK!") << item;
  }
  messages.Queue(kiv::Answer::Yes);
  en.Click("Button1");
  EXPECT_EQ(en.Items("ListBox2"), (std::vector<std::string>{"74xx00", "74xx132"}));
  EXPECT_EQ(en.Message(), "Found 2 similar device");
  ExpectNoHazard();

  chip.StickOutput(3, false);
  en.Click("Test1");
  EXPECT_EQ(en.Message(), "Bad!!!");
  messages.Queue(kiv::Answer::Yes);
  en.Click("Button1");
  EXPECT_EQ(en.Message(), "Not found!");
  EXPECT_FALSE(en.LoadVectorLibrary("NOSUCH.LIB"));
  EXPECT_EQ(en.Message(), "Not find .lib file");
}

TEST_F(IcTesterEn, WithoutAProgrammerItSaysError) {
  kiv::TICTestx en;
  kiv::SetUsbPort(nullptr);
  ep3.Connected = 0;
  kiv::DeviceVariant = 1;
  en.RunSetupDevice();
  EXPECT_EQ(en.Message(), "Error!!!");
}

}  // namespace
