// The whole program started against the simulated programmer (a 4590) once
// per test suite: each test selects its device as the user does, and the
// socket is emptied after it.  The hazard log is the simulator's whole log:
// tests of a suite run one after another also meet what the previous family's
// design left on the pins.  Each program session ends with EndProgram, so the
// next one in the process (a whole binary run, or tests a filter picks)
// starts as the program starts, on a programmer of its own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <string>

#include "app/ProgrammerPort.h"
#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/AutoPro.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "sim/SimProgrammer.h"

namespace kiv::test {

// The simulated hand swaps the chip in the mass-production wait's ticks, on
// the simulator's clock: the tests let the wait tick every 20 ms instead of
// a user's half second (three ticks a chip were most of a sweep's time).
// Still slower than the tests' own 5 and 10 ms watchers, which see every
// wait open before its first tick takes the chip out.
inline constexpr int kTestWaitTickMs = 20;
inline void TickWaitsQuickly() {
  if (AutoPro1) AutoPro1->Timer1->setInterval(kTestWaitTickMs);
}

// Watches the mass-production wait while an auto runs: every `ms` while the
// wait is open, `tick` is told whether the wait has just opened and says
// whether to press the wait's stop button ("终止").  A wait still open a
// minute after the watch began is stopped too (`Bounded`).
class WaitWatch {
 public:
  explicit WaitWatch(std::function<bool(bool opened)> tick, int ms = 5) : tick_(std::move(tick)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!AutoPro1 || !AutoPro1->isVisible()) {
        inWait_ = false;
        return;
      }
      const bool opened = !inWait_;
      inWait_ = true;
      const bool stop = tick_(opened);
      if (!stop && std::chrono::steady_clock::now() > bound_) bounded_ = true;
      if (stop || bounded_) AutoPro1->Button1->click();
    });
    timer_.start(ms);
  }
  WaitWatch(const WaitWatch &) = delete;
  WaitWatch &operator=(const WaitWatch &) = delete;
  void Stop() { timer_.stop(); }
  bool Bounded() const { return bounded_; }

 private:
  std::function<bool(bool)> tick_;
  QTimer timer_;
  bool inWait_ = false, bounded_ = false;
  const std::chrono::steady_clock::time_point bound_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

// The end of a program session started with RunStartup, as the program's
// end leaves the next start-up: no forms, and a programmer plugged in fresh.
// The process's programmer port closes (the simulator goes with the chip in
// its socket, its hazard log, its model and the design its FPGA holds), and
// the link forgets what it knew of that programmer (the design it loaded
// last, the supply fault, the queue).  Kept, the next start-up's self test
// found the chip of the session before in the socket it wants empty and
// asked whether to repeat ("自检出错! 继续吗?"), for ever under a user who
// says yes, or ended the process; and the session ran on the model of the
// first start-up whatever KIVDEX_SIMULATE then named.  A fresh simulator
// under the link's old state would be taken for holding the design the link
// loaded last.
inline void EndProgram() {
  SetThreadedOperations(false);
  OnDeviceDispatch = nullptr;
  FormRegistry::Instance().Reset();
  delete MainForm;
  SetAppDir("");
  CloseProgrammerPort();
  ResetLinkState();
}

class ProgramOnSim : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", "4590");
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    TickWaitsQuickly();
    SetThreadedOperations(false);
  }
  static void TearDownTestSuite() {
    EndProgram();
    dir_.reset();
  }

 protected:
  void TearDown() override {
    if (sim::Instance()) sim::Instance()->RemoveChip();
  }
  static sim::SimProgrammer *Sim() { return sim::Instance(); }
  static std::string Path(const char *name) { return dir_->filePath(name).toStdString(); }
  // The device line chosen in the selection dialog and confirmed.
  static void Select(const std::string &name, const std::string &params) {
    SelectedDeviceName = name;
    DeviceTitle = name;
    DeviceParams = params;
    OpenDeviceForm();
  }

 private:
  static inline std::unique_ptr<QTemporaryDir> dir_;
};

// The program started against a simulated programmer for one long test, its
// operations on their worker thread as the program runs them.  The placement
// pictures some forms show at set-up, and the bad-pin picture of a failed
// contact check, are closed as a user would.  The simulator keeps no transfer
// or command log (a long run); its hazard log stays.
class ThreadedProgram {
 public:
  explicit ThreadedProgram(int model) {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", QByteArray::number(model));
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    TickWaitsQuickly();
    // The tables on this program judge what the operations do, not how the
    // windows look (the layout and picture tests paint them): the main
    // window and the forms inside it keep every state but are not painted
    // at each change of a button or the progress.
    for (QWidget *w : QApplication::topLevelWidgets()) w->setUpdatesEnabled(false);
    SetThreadedOperations(true);
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      // The mass-production wait blocks no window: it is closed apart.
      if (AutoPro1 && AutoPro1->isVisible() && !keepWaitOpen_) AutoPro1->done(QDialog::Rejected);
      auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
      if (d && d != AutoPro1) d->done(QDialog::Rejected);
    });
    closer_.start(5);
    // The end of an operation wakes the GUI thread's wait in Run.
    busyListener_ = AddBusyListener([](BusyState state) {
      if (!state.busy) QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
    });
    sim_ = sim::Instance();
    if (sim_) sim_->SetLogging(false);
    // The model asked, whatever sessions ran before in the process: a table
    // of the 4150's rows judged on another model would pass unseen.
    if (sim_ && sim_->Model() != model)
      ADD_FAILURE() << "the simulated programmer is a " << sim_->Model() << ", not the " << model << " asked";
  }
  ~ThreadedProgram() {
    RemoveBusyListener(busyListener_);
    closer_.stop();
    EndProgram();
  }
  ThreadedProgram(const ThreadedProgram &) = delete;
  ThreadedProgram &operator=(const ThreadedProgram &) = delete;

  sim::SimProgrammer *Sim() const { return sim_; }
  // The mass-production wait stays open for the test to answer (the other
  // dialogs are still closed as a user would).
  void KeepTheWaitOpen(bool keep) { keepWaitOpen_ = keep; }
  ScriptedMessages &Messages() { return messages_; }

  // The click's operation run to its end on the worker thread, the GUI
  // thread serving its events meanwhile (it sleeps between them: a thread
  // spinning beside the worker would halve a small machine's speed); false
  // when the click started nothing.
  static bool Run(DeviceForm &form, const std::string &button) {
    if (!form.Click(button)) return false;
    WaitForTheOperation();
    return true;
  }

  // The programmer's own test as the user runs it between two operations of
  // a form, with the socket empty as it asks (the chip is taken out and
  // seated again after): the menu's self test on the models 4160, 4170 and
  // 4590, the connection form's USB load test ("Yes", the socket is empty)
  // on the others.  Either loads a design of its own ("testpin.bit",
  // "kiv4130.bit") and leaves the pins and registers as its steps left them.
  void RunProgrammerTest() {
    std::unique_ptr<sim::ChipModel> chip = sim_ ? sim_->RemoveChip() : nullptr;
    if (IsNewerModel(Ep3->Model)) {
      MainForm->Command("SelfTClick")->trigger();
    } else {
      messages_.Queue(Answer::Yes);
      StartOperation([] { Ep3->Button2Click(); });
    }
    WaitForTheOperation();
    if (chip) sim_->InsertChip(std::move(chip));
  }

 private:
  static void WaitForTheOperation() {
    // Nor are the windows opened since (a form, a dialog) painted while the
    // operation runs.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->updatesEnabled()) w->setUpdatesEnabled(false);
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    WaitForOperation();
    QCoreApplication::processEvents();
  }
  ScriptedMessages messages_;
  QTemporaryDir dir_;
  QTimer closer_;
  int busyListener_ = 0;
  bool keepWaitOpen_ = false;
  sim::SimProgrammer *sim_ = nullptr;
};

}  // namespace kiv::test
