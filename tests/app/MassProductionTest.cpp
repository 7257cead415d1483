// Mass production on the simulated programmer as a user runs it: a line
// selected, the serial stamp and "量产方式" ticked, Auto pressed.  Between
// chips the wait asks for the finished chip to be taken out and for the next
// one; the simulated socket's hand swaps them, so chip after chip is
// programmed with the next serial number and counted, until Stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/SimHand.h"
#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/AutoPro.h"
#include "shell/Dispatcher.h"
#include "shell/FileCommands.h"
#include "shell/FileFormats.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "shell/Setting.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"

namespace kiv::test {
namespace {

struct Line {
  const char *name;    // the device line as the selection dialog confirms it
  const char *params;
  const char *form;
  size_t size;         // the chip's code bytes
  bool sensed;         // the wait senses the chip (the row has contact masks), else it asks
};

void PrintTo(const Line &l, std::ostream *os) { *os << l.name; }

constexpr uint32_t kStampAt = 0x0F80;  // two bytes of serial number, inside every chip of the table

// The user at the question boxes: onAsk answers.
class AskingUser : public ScriptedMessages {
 public:
  Answer Ask(const std::string &text, const std::string &caption, Buttons b) override {
    ScriptedMessages::Ask(text, caption, b);
    return onAsk ? onAsk() : Answer::Cancel;
  }
  std::function<Answer()> onAsk;
};

class MassProductionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", "4590");
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    test::TickWaitsQuickly();
    SetThreadedOperations(true);
  }
  void TearDown() override { EndProgram(); }
  // What sat in the socket as each wait opened (before the hand acts), the
  // count shown then and the buffer's first `size` bytes (what the next chip
  // is programmed with).
  struct Waits {
    std::vector<std::vector<uint8_t>> chips, buffers;
    std::vector<std::string> counts;
    bool sawEmpty = false;
  };
  // Presses Auto; at the third wait (two chips made) the user stops:
  // "终止" in the sensing wait, Cancel where the wait asks.  A wait that
  // never ends is stopped after a bound.
  Waits RunUntilThirdWait(DeviceForm &form, size_t size) {
    sim::SimProgrammer *sim = sim::Instance();
    Waits w;
    auto opened = [&] {
      w.chips.push_back(sim->Chip() ? sim->Chip()->Contents() : std::vector<uint8_t>());
      w.counts.push_back(MainForm->Edit1->text().toStdString());
      w.buffers.emplace_back(DataBuffer, DataBuffer + size);
    };
    messages_.onAsk = [&] {
      opened();
      return w.chips.size() < 3 ? Answer::Ok : Answer::Cancel;
    };
    WaitWatch watcher(
        [&](bool justOpened) {
          if (justOpened) opened();
          w.sawEmpty = w.sawEmpty || !sim->Chip();
          return w.chips.size() == 3;
        },
        10);
    EXPECT_TRUE(form.Click("Button1"));
    UntilTheOperationEnds();
    watcher.Stop();
    messages_.onAsk = nullptr;
    return w;
  }
  // The AT28C64B line confirmed in the selection: its form (nullptr when
  // none opened).
  DeviceForm *SelectAt28c64b() {
    SelectedDeviceName = DeviceTitle = "AT28C64B";
    DeviceParams = "AT28CX 8";
    OpenDeviceForm();
    return ExistingDeviceForm("TP28cx");
  }
  // The GUI thread serves the running operation's events until it ends.
  static void UntilTheOperationEnds() {
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    WaitForOperation();
    QCoreApplication::processEvents();
  }
  // Two bytes of serial number at `at`, from 0 in steps of 1, mass
  // production ticked; OK stamps the first number into the buffer.
  static void CloseSettingsWithSerial(uint32_t at) {
    Setting1->Edit1->setText(QString::number(at, 16));
    Setting1->Edit5->setText("2");
    Setting1->Edit2->setText("0");
    Setting1->Edit6->setText("1");
    Setting1->CheckBox1->setChecked(true);
    Setting1->CheckBox3->setChecked(true);
    Setting1->Button1->click();
  }
  AskingUser messages_;
  QTemporaryDir dir_;
};

class MassProduction : public MassProductionRun, public ::testing::WithParamInterface<Line> {};

TEST_P(MassProduction, ChipAfterChipUntilStop) {
  const Line &line = GetParam();
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  SelectedDeviceName = line.name;
  DeviceTitle = line.name;
  DeviceParams = line.params;
  OpenDeviceForm();
  DeviceForm *form = ExistingDeviceForm(line.form);
  ASSERT_NE(form, nullptr) << messages_.LastMessage();
  ASSERT_NE(sim->Chip(), nullptr);

  std::vector<uint8_t> image(line.size);
  std::mt19937 rng(57);
  for (auto &b : image) b = static_cast<uint8_t>(rng());
  std::memcpy(DataBuffer, image.data(), image.size());
  // The serial number at kStampAt, two bytes, from 0 in steps of 1; OK
  // stamps the first number into the buffer.
  CloseSettingsWithSerial(kStampAt);
  ASSERT_EQ(DataBuffer[kStampAt], 1);

  const Waits w = RunUntilThirdWait(*form, line.size);
  const auto &chips = w.chips;
  const auto &counts = w.counts;
  ASSERT_EQ(chips.size(), 3u) << "the wait did not end: " << AutoPro1->Wait.Text << "; " << messages_.LastMessage();
  EXPECT_EQ(w.sawEmpty, line.sensed) << "the sensing wait saw the socket empty";
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(MainForm->Edit1->text(), "2");
  const std::vector<uint8_t> blank(image.size(), 0xFF);
  std::vector<uint8_t> made[3] = {blank, image, image};  // what each wait found in the socket
  for (int n = 1; n <= 2; ++n) {
    made[n][kStampAt] = static_cast<uint8_t>(n);
    made[n][kStampAt + 1] = 0;
  }
  for (int n = 0; n < 3; ++n) EXPECT_EQ(chips[n], made[n]) << "at wait " << n;
  // The chips taken out: the blank one the selection seated, then chip 1;
  // chip 2 stays in the socket, as the user stopped before taking it out.
  EXPECT_EQ(SimulatedHandTray(), (std::vector<std::vector<uint8_t>>{made[0], made[1]}));
  ASSERT_NE(sim->Chip(), nullptr);
  EXPECT_EQ(sim->Chip()->Contents(), made[2]);
  EXPECT_EQ(Setting1->Edit2->text(), "3") << "the number for the chip after the last";
  EXPECT_EQ(form->Message(), "正常结束");
  // Stopped: nothing runs, nothing stays powered.
  EXPECT_FALSE(OperationRunning());
  sim->CheckSuppliesOff();
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// With mass production ticked a read of an empty socket fails on the form's
// line like any failed read (no box: the mass-production check shows none),
// not keeping the done text of the read before it.
class MassProductionRead : public MassProduction {};

TEST_F(MassProductionRead, AnEmptySocketFailsOnTheLine) {
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  DeviceForm *form = SelectAt28c64b();
  ASSERT_NE(form, nullptr) << messages_.LastMessage();
  Setting1->CheckBox3->setChecked(true);
  auto read = [&] {
    ASSERT_TRUE(form->Click("ReadButton"));
    UntilTheOperationEnds();
  };
  read();
  ASSERT_EQ(ErrorFlag, 0) << form->Message();
  const std::string done = form->Message();
  sim->RemoveChip();
  messages_.Clear();
  read();
  EXPECT_NE(ErrorFlag, 0);
  EXPECT_EQ(form->Message(), "没有正确安放器件！") << "after " << done;
  EXPECT_TRUE(messages_.Messages().empty()) << messages_.LastMessage();
}

// The stamps where a user may put them: the serial number at the device's
// first and last bytes, the date past the end of the small file loaded (a
// HEX load ends the buffer's used size at the file's last byte, where the
// 8051 forms' write and verify stop).  Each chip holds the stamp the buffer
// had when it was programmed, and the file.
using StampedRun = MassProductionRun;
TEST_F(StampedRun, EachChipHoldsItsStamp) {
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  SelectedDeviceName = "AT89C51";
  DeviceTitle = "AT89C51";
  DeviceParams = "P89C51 1 #1e 51 ff ff";
  OpenDeviceForm();
  DeviceForm *form = ExistingDeviceForm("TAt89c5x");
  ASSERT_NE(form, nullptr) << messages_.LastMessage();
  constexpr size_t kChip = 0x1000;
  constexpr uint32_t kFileLast = 0x63;
  std::vector<uint8_t> file(kFileLast + 1);
  std::mt19937 rng(80);
  for (auto &b : file) b = static_cast<uint8_t>(rng());
  const std::string path = dir_.filePath("small.hex").toStdString();
  ASSERT_TRUE(WriteWholeFile(path, WriteHexRecords(file.data(), kFileLast)).Ok());
  MainForm->FileName = path;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages_.LastMessage();
  ASSERT_EQ(Shell().EndAddress(), kFileLast);

  struct Case {
    const char *what;
    uint32_t serialAt;
    int serialLength;
    bool date;
  };
  constexpr uint32_t kDateAt = 0x800;
  const Case cases[] = {{"serial at the first byte, date past the file", 0, 2, true},
                        {"serial at the device's last byte", kChip - 1, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Setting1->Edit1->setText(QString::number(c.serialAt, 16));
    Setting1->Edit5->setText(QString::number(c.serialLength));
    Setting1->Edit2->setText("0");
    Setting1->Edit6->setText("1");
    Setting1->Edit4->setText(QString::number(kDateAt, 16));
    Setting1->CheckBox1->setChecked(true);
    Setting1->CheckBox2->setChecked(c.date);
    Setting1->CheckBox3->setChecked(true);
    Setting1->Button1->click();
    const Waits w = RunUntilThirdWait(*form, kChip);
    ASSERT_EQ(w.chips.size(), 3u) << messages_.LastMessage();
    EXPECT_EQ(form->Message(), "正常结束");
    for (size_t n = 1; n <= 2; ++n) {
      SCOPED_TRACE("chip " + std::to_string(n));
      const std::vector<uint8_t> &chip = w.chips[n], &buffer = w.buffers[n - 1];
      ASSERT_EQ(chip.size(), kChip);
      EXPECT_EQ(chip[c.serialAt], n) << "the serial number's low byte";
      for (uint32_t a = c.serialAt; a < c.serialAt + uint32_t(c.serialLength); ++a) EXPECT_EQ(chip[a], buffer[a]) << a;
      if (c.date) {
        EXPECT_NE(buffer[kDateAt], 0xFF);
        for (uint32_t a = kDateAt; a < kDateAt + 16; ++a) EXPECT_EQ(chip[a], buffer[a]) << a;
      }
      for (uint32_t a = 2; a <= kFileLast; ++a) EXPECT_EQ(chip[a], file[a]) << a;
    }
  }
  // A serial number that runs past the device's last byte lies in no chip:
  // the run is refused before the first chip, the chip in the socket as it
  // was.
  Setting1->Edit1->setText(QString::number(kChip - 1, 16));
  Setting1->Edit5->setText("2");
  Setting1->CheckBox2->setChecked(false);
  Setting1->Button1->click();
  const std::vector<uint8_t> before = sim->Chip()->Contents();
  const Waits refused = RunUntilThirdWait(*form, kChip);
  EXPECT_TRUE(refused.chips.empty());
  EXPECT_EQ(ErrorFlag, 1);
  EXPECT_EQ(form->Message(), "序列号地址 FFF..1000 超出器件范围 (0..FFF)!");
  EXPECT_EQ(sim->Chip()->Contents(), before);
  sim->CheckSuppliesOff();
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

// The settings closed first (the stamp put into the buffer), then a file
// loaded over it: the run still gives the first chip its stamp, and the
// next chip the next number.
using StampAfterLoad = MassProductionRun;
TEST_F(StampAfterLoad, AFileLoadedAfterTheSettingsCloseKeepsTheFirstChipsStamp) {
  ASSERT_NE(sim::Instance(), nullptr);
  SelectedDeviceName = DeviceTitle = "AT89C51";
  DeviceParams = "P89C51 1 #1e 51 ff ff";
  OpenDeviceForm();
  DeviceForm *form = ExistingDeviceForm("TAt89c5x");
  ASSERT_NE(form, nullptr) << messages_.LastMessage();
  constexpr uint32_t kSerialAt = 0x10;  // inside the file loaded after
  CloseSettingsWithSerial(kSerialAt);
  ASSERT_EQ(DataBuffer[kSerialAt], 1);
  const std::vector<uint8_t> file(0x40, 0x5A);
  const std::string path = dir_.filePath("after.hex").toStdString();
  ASSERT_TRUE(WriteWholeFile(path, WriteHexRecords(file.data(), uint32_t(file.size() - 1))).Ok());
  MainForm->FileName = path;
  ASSERT_TRUE(LoadByTag(".HEX")) << messages_.LastMessage();
  ASSERT_EQ(DataBuffer[kSerialAt], 0x5A) << "the load puts its bytes over the stamp";
  const Waits w = RunUntilThirdWait(*form, 0x1000);
  ASSERT_EQ(w.chips.size(), 3u) << messages_.LastMessage();
  // The chip in the socket at each wait holds the serial number of its
  // place in the run (the count shown then): the first one 1.  A loaded
  // machine may pass a short wait unseen, so the place is read from the
  // count, not from the wait's number.
  // The first chip of the run, taken out at its wait (the tray's first is
  // the blank chip the selection seated): serial number 1.
  const std::vector<std::vector<uint8_t>> tray = SimulatedHandTray();
  ASSERT_GE(tray.size(), 2u);
  EXPECT_EQ(tray[1][kSerialAt], 1);
  EXPECT_EQ(tray[1][0x3F], 0x5A);
  for (size_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE("chip " + std::to_string(n));
    ASSERT_EQ(w.chips[n].size(), 0x1000u);
    EXPECT_EQ(w.chips[n][kSerialAt], std::stoi(w.counts[n]));
    EXPECT_EQ(w.chips[n][kSerialAt + 1], 0);
    EXPECT_EQ(w.chips[n][0x3F], 0x5A);
  }
  EXPECT_EQ(Setting1->Edit2->text().toStdString(), std::to_string(std::stoi(w.counts[2]) + 1));
}

// The run stopped from the form, in the program's threaded mode: the auto
// button turns into "停止" while the run goes chip after chip, and a click
// on it ends the run at its next wait for a chip, as the wait's "终止"
// does.  The last chip made stays in the socket, also when the simulated
// hand had already taken it out, and a Read reads it back.
struct FormStop {
  const char *what;
  bool inTheWait;  // asked while the wait is open (the hand holding the chip), else while a chip is made
  const char *count;  // the chips counted
};
void PrintTo(const FormStop &c, std::ostream *os) { *os << c.what; }

class StopFromTheForm : public MassProductionRun, public ::testing::WithParamInterface<FormStop> {};

TEST_P(StopFromTheForm, EndsTheRunAndLeavesTheLastChip) {
  const FormStop &c = GetParam();
  sim::SimProgrammer *sim = sim::Instance();
  ASSERT_NE(sim, nullptr);
  DeviceForm *form = SelectAt28c64b();
  ASSERT_NE(form, nullptr) << messages_.LastMessage();
  QPushButton *run = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "TP28cx") run = w->findChild<QPushButton *>("Button1");
  ASSERT_NE(run, nullptr);
  const QString caption = run->text();
  constexpr size_t kSize = 0x2000;
  std::vector<uint8_t> image(kSize);
  std::mt19937 rng(89);
  for (auto &b : image) b = static_cast<uint8_t>(rng());
  std::memcpy(DataBuffer, image.data(), kSize);
  CloseSettingsWithSerial(kStampAt);
  // Ticks slow enough that the hand's pause outlasts the test's look.
  AutoPro1->Timer1->setInterval(60);

  // The first wait seats a fresh chip; the second opens after chip 1.
  int opened = 0, closed = 0;
  bool asked = false, stopShown = false, blocking = false;
  auto stop = [&] {
    stopShown = run->text() == "停止" && run->isEnabled();
    asked = true;
    run->click();
  };
  WaitWatch watcher([&](bool justOpened) {
    opened += justOpened;
    // The wait blocks no window: the form's stop stays within reach.
    blocking = blocking || QApplication::activeModalWidget() != nullptr;
    if (c.inTheWait && opened == 2 && !asked && !sim->Chip()) stop();  // chip 1 in the hand
    return false;
  });
  const auto onClose = QObject::connect(AutoPro1, &QDialog::finished, [&] {
    if (++closed == 2 && !c.inTheWait && !asked) stop();  // chip 2 being made
  });
  run->click();
  EXPECT_TRUE(OperationRunning()) << form->Message();
  UntilTheOperationEnds();
  watcher.Stop();
  QObject::disconnect(onClose);
  ASSERT_TRUE(asked) << "the run ended before the stop: " << form->Message();
  EXPECT_TRUE(stopShown) << "the auto button was no stop while the run went on";
  EXPECT_FALSE(blocking) << "the wait blocked the form";
  EXPECT_FALSE(AutoPro1->isVisible());
  EXPECT_EQ(opened, 2) << "a wait opened after the stop";
  EXPECT_EQ(MainForm->Edit1->text().toStdString(), c.count);
  EXPECT_EQ(form->Message(), "正常结束");
  EXPECT_EQ(run->text(), caption);
  EXPECT_TRUE(run->isEnabled());
  // The last chip made is in the socket, with its serial number.
  std::vector<uint8_t> last = image;
  last[kStampAt] = static_cast<uint8_t>(std::stoi(c.count));
  last[kStampAt + 1] = 0;
  ASSERT_NE(sim->Chip(), nullptr) << "the socket is empty after the stop";
  EXPECT_EQ(sim->Chip()->Contents(), last);
  std::memset(DataBuffer, 0, kSize);
  ASSERT_TRUE(form->Click("ReadButton"));
  UntilTheOperationEnds();
  EXPECT_EQ(ErrorFlag, 0) << form->Message();
  EXPECT_TRUE(std::equal(last.begin(), last.end(), DataBuffer)) << "the Read did not read the last chip back";
  sim->CheckSuppliesOff();
  EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
}

INSTANTIATE_TEST_SUITE_P(Moments, StopFromTheForm,
                         ::testing::Values(FormStop{"InTheWaitWithTheChipInTheHand", true, "1"},
                                           FormStop{"WhileAChipIsMade", false, "2"}),
                         [](const auto &info) { return std::string(info.param.what); });

INSTANTIATE_TEST_SUITE_P(Lines, MassProduction,
                         ::testing::Values(Line{"AT28C64B", "AT28CX 8", "TP28cx", 0x2000, true},
                                           Line{"AT89C51", "P89C51 1 #1e 51 ff ff", "TAt89c5x", 0x1000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv::test
