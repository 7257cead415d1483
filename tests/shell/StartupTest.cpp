#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <algorithm>
#include <atomic>
#include <future>
#include <vector>
#include <thread>

#include "app/Startup.h"
#include "link/Ep3.h"
#include "platform/MessageService.h"
#include "platform/Sound.h"
#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/InputDlg.h"
#include "shell/InputHex.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "shell/TypeDlg.h"
#include "shell/Pic.h"
#include "shell/QtMessages.h"
#include "shell/QtSound.h"

using namespace kiv;

// After start-up the splash is gone, the main window holds the hex window,
// and the whole buffer is zero (the main window's 0xFF megabyte is cleared
// when the hex window is created).
TEST(Startup, ReadyWithAnEmptyHexWindow) {
  ScriptedMessages messages;
  qputenv("KIVDEX_SIMULATE", "4150");  // the simulated programmer
  RunStartup();
  ASSERT_NE(MainForm, nullptr);
  EXPECT_EQ(Picture1, nullptr);
  ASSERT_NE(FileWin, nullptr);
  EXPECT_NE(GetHex, nullptr);
  EXPECT_NE(InputHexDlg, nullptr);
  EXPECT_EQ(MainForm->MdiArea->subWindowList().size(), 1);
  EXPECT_EQ(FileWin->EndAddress, 0xFFFF);
  EXPECT_EQ(FileWin->Edit2->text(), "       0");
  // The connection form connected to the simulated programmer (KIVDEX_SIMULATE).
  ASSERT_NE(Ep3, nullptr);
  EXPECT_EQ(Ep3->Connected, 1);
  EXPECT_EQ(Ep3->Model, 4150);
  EXPECT_NE(MainForm->windowTitle().indexOf(QString::fromUtf8("模拟编程器")), -1)
      << "the title says the programmer is simulated";
  EXPECT_TRUE(messages.Messages().empty());
  auto *ep3 = MainForm->findChild<QWidget *>("Ep3");
  ASSERT_NE(ep3, nullptr);
  EXPECT_FALSE(ep3->isVisible());
  MainForm->Command("SystemClick")->trigger();
  EXPECT_TRUE(ep3->isVisible());
  bool allZero = true;
  for (uint32_t i = 0; i < kDataBufferCapacity && allZero; ++i) allZero = DataBuffer[i] == 0;
  EXPECT_TRUE(allZero);
  // The self test of the menu ends with the signal (its steps run on the
  // newer models only).
  RecordedSounds sounds;
  MainForm->Command("SelfTClick")->trigger();
  EXPECT_EQ(sounds.Sounds(), (std::vector<std::string>{"beep", "tone 300 200"}));
  delete MainForm;
}

// The windowed program's player: a tone plays through a QAudioSink on the
// default output, and nothing happens where there is no audio output.
TEST(QtSound, SilentWithoutAnAudioOutput) {
  QtSoundPlayer player;
  player.Tone(kSignalToneHz, kSignalToneMs);
  std::thread([] { SignalBeep(); }).join();  // from an operation thread: queued
  QCoreApplication::processEvents();
  const bool hasOutput = !QMediaDevices::defaultAudioOutput().isNull();
  EXPECT_EQ(player.findChildren<QAudioSink *>().isEmpty(), !hasOutput);
}

// The tone plays whole: the sink is kept until it has processed the whole
// tone, not stopped when it turns idle (it is idle as soon as it has taken
// the last bytes, while the output still plays them).
TEST(QtSound, TheSinkIsKeptUntilTheWholeToneIsProcessed) {
  const kiv::ToneEnd end{200000};
  struct Reading {
    QAudio::State state;
    qint64 processed, elapsed;
    bool ended;
  };
  // What a sink reported while it played a 200 ms tone, and where it may go.
  const Reading sink[] = {
      {QAudio::ActiveState, 0, 10000, false},        {QAudio::ActiveState, 40000, 45000, false},
      {QAudio::IdleState, 80000, 85000, false},       // all bytes taken, 120 ms still to play
      {QAudio::IdleState, 199000, 205000, false},     {QAudio::IdleState, 200000, 210000, true},
      {QAudio::StoppedState, 30000, 40000, true},     // an error ends it at once
      {QAudio::ActiveState, 0, 1199000, false},       {QAudio::ActiveState, 0, 1200000, true},  // no progress
  };
  for (const Reading &r : sink)
    EXPECT_EQ(end.Reached(r.state, r.processed, r.elapsed), r.ended)
        << r.state << " " << r.processed << " " << r.elapsed;
}

TEST(QtSound, ASignalToneLastsItsLength) {
  if (QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "no audio output";
  kiv::QtSoundPlayer player;
  QElapsedTimer clock;
  clock.start();
  player.Tone(kiv::kSignalToneHz, kiv::kSignalToneMs);
  if (player.findChildren<QAudioSink *>().isEmpty()) GTEST_SKIP() << "the output takes no 16-bit mono";
  while (!player.findChildren<QAudioSink *>().isEmpty() && clock.elapsed() < 3000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_GE(clock.elapsed(), kiv::kSignalToneMs - 10) << "the sink went before the tone had played";
}

// A question asked from an operation thread is shown on the GUI thread, and
// the thread gets the answer.
TEST(QtMessages, QuestionFromAnotherThread) {
  QtMessagePresenter presenter;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      EXPECT_EQ(box->text(), "again?");
      box->button(QMessageBox::No)->click();
    }
  });
  answer.start(10);
  std::atomic<bool> done{false};
  Answer got = Answer::Cancel;
  std::thread op([&] {
    got = AskQuestion("again?", Buttons::YesNo);
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  op.join();
  EXPECT_EQ(got, Answer::No);
}

// While an operation runs (held on its worker thread) the shell refuses what
// would change what it reads; closing the main window is refused; when it
// has ended the commands come back, and quitting destroys every window
// while the application object still exists.
TEST(Startup, BusyWhileAnOperationRunsAndQuitsCleanly) {
  ScriptedMessages messages;
  qputenv("KIVDEX_SIMULATE", "4150");
  RunStartup();
  ASSERT_NE(MainForm, nullptr);
  ASSERT_NE(FileWin, nullptr);
  for (int i = 0; i < 256; ++i) DataBuffer[i] = uint8_t(i);
  std::vector<uint8_t> before(DataBuffer, DataBuffer + 0x10000);

  SetThreadedOperations(true);
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<bool> sameImage{false};
  ASSERT_TRUE(StartOperation([&] {
    go.wait();
    sameImage = std::equal(before.begin(), before.end(), DataBuffer);
  }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(OperationRunning());
  for (const char *c : {"B1Click", "LoadFileClick", "MainFillClick", "SelTypeClick", "ProgClick", "IDClick",
                        "SelfTClick"}) {
    ASSERT_NE(MainForm->Command(c), nullptr) << c;
    EXPECT_FALSE(MainForm->Command(c)->isEnabled()) << c;
  }
  // Handlers reached another way refuse.
  MainForm->MainFillClick();
  MainForm->B1Click();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(FileWin->RichEdit1, &key);
  ASSERT_NE(TypeDlg, nullptr);
  EXPECT_FALSE(TypeDlg->isEnabled());
  TypeDlg->MFRClick();
  EXPECT_FALSE(StartOperation([] {})) << "one operation at a time";
  EXPECT_FALSE(MainForm->close()) << "closing is refused";
  EXPECT_TRUE(MainForm->isVisible());
  EXPECT_GE(messages.Messages().size(), 4u);
  for (const std::string &m : messages.Messages()) EXPECT_EQ(m, BusyText());

  release.set_value();
  WaitForOperation();
  SetThreadedOperations(false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sameImage) << "the operation saw the image it started with";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), DataBuffer));
  EXPECT_TRUE(MainForm->Command("MainFillClick")->isEnabled());
  EXPECT_TRUE(MainForm->Command("IDClick")->isEnabled());
  EXPECT_TRUE(TypeDlg->isEnabled());

  DestroyForms();
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(TypeDlg, nullptr);
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}
