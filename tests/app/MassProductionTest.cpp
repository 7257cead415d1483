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
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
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

class MassProduction : public ::testing::TestWithParam<Line> {
 protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", "4590");
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    test::TickWaitsQuickly();
    SetThreadedOperations(true);
  }
  void TearDown() override {
    SetThreadedOperations(false);
    OnDeviceDispatch = nullptr;
    FormRegistry::Instance().Reset();
    delete MainForm;
    SetAppDir("");
  }
  AskingUser messages_;
  QTemporaryDir dir_;
};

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
  Setting1->Edit1->setText(QString::number(kStampAt, 16));
  Setting1->Edit5->setText("2");
  Setting1->Edit2->setText("0");
  Setting1->Edit6->setText("1");
  Setting1->CheckBox1->setChecked(true);
  Setting1->CheckBox3->setChecked(true);
  Setting1->Button1->click();
  ASSERT_EQ(DataBuffer[kStampAt], 1);

  // What sits in the socket as each wait opens (before the hand acts), with
  // the count shown then; at the third wait (two chips made) the user stops:
  // "终止" in the sensing wait, Cancel where the wait asks.  A wait that never
  // ends is stopped after a bound, and the test fails.
  std::vector<std::vector<uint8_t>> chips;
  std::vector<std::string> counts;
  auto opened = [&] {
    chips.push_back(sim->Chip() ? sim->Chip()->Contents() : std::vector<uint8_t>());
    counts.push_back(MainForm->Edit1->text().toStdString());
  };
  messages_.onAsk = [&] {
    opened();
    return chips.size() < 3 ? Answer::Ok : Answer::Cancel;
  };
  bool inWait = false, sawEmpty = false;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!AutoPro1->isVisible()) {
      inWait = false;
      return;
    }
    if (!inWait) {
      inWait = true;
      opened();
    }
    sawEmpty = sawEmpty || !sim->Chip();
    if (chips.size() == 3 || std::chrono::steady_clock::now() > bound) AutoPro1->Button1->click();
  });
  watcher.start(10);
  ASSERT_TRUE(form->Click("Button1"));
  while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  WaitForOperation();
  QCoreApplication::processEvents();
  watcher.stop();

  ASSERT_EQ(chips.size(), 3u) << "the wait did not end: " << AutoPro1->Wait.Text << "; " << messages_.LastMessage();
  EXPECT_EQ(sawEmpty, line.sensed) << "the sensing wait saw the socket empty";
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
  SelectedDeviceName = DeviceTitle = "AT28C64B";
  DeviceParams = "AT28CX 8";
  OpenDeviceForm();
  DeviceForm *form = ExistingDeviceForm("TP28cx");
  ASSERT_NE(form, nullptr) << messages_.LastMessage();
  Setting1->CheckBox3->setChecked(true);
  auto read = [&] {
    ASSERT_TRUE(form->Click("ReadButton"));
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    WaitForOperation();
    QCoreApplication::processEvents();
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

INSTANTIATE_TEST_SUITE_P(Lines, MassProduction,
                         ::testing::Values(Line{"AT28C64B", "AT28CX 8", "TP28cx", 0x2000, true},
                                           Line{"AT89C51", "P89C51 1 #1e 51 ff ff", "TAt89c5x", 0x1000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv::test
