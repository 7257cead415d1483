// An over-current in the auto run of every form, the program running as it
// runs: started against the simulated programmer with its default settings
// (contact check on), operations on their worker thread.  For each form
// class the smallest line whose chip the socket seats is selected, its auto
// run counted once without a fault, then run with the supply failing from
// its first, a middle and its last supply check on: the run ends at once
// (no status read after the failed one, so no later step powers the chip),
// the over-current box once, the over-current text on the message line,
// ErrorFlag 1, no good chip counted, and the whole hazard log empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "app/Startup.h"
#include "devices/common/DeviceFormHandle.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"

using namespace kiv;

namespace {

constexpr int kModel = 4590;

struct Row {
  std::string formClass;
  DeviceLine line;
  size_t size = 0;  // the seated chip's bytes
};

// The smallest seated line of each form class in the programmer's list.
std::vector<Row> SmallestLines() {
  std::map<std::string, Row> rows;
  std::ifstream in(std::string(KIVDEX_TEST_APPDIR) + "/" + DeviceListFileName(kModel));
  std::string s;
  while (std::getline(in, s)) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    auto l = ParseDeviceLine(s);
    if (!l || !l->hasName) continue;
    const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(l->params).key);
    if (!entry) continue;
    const auto chip = MakeSimulatedChip(l->name);
    if (!chip) continue;
    const size_t size = chip->Contents().size();
    auto it = rows.find(entry->formClass);
    if (it == rows.end() || size < it->second.size) rows[entry->formClass] = Row{entry->formClass, *l, size};
  }
  std::vector<Row> v;
  for (auto &[name, row] : rows) v.push_back(row);
  return v;
}

class Program {
 public:
  Program() {
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", QByteArray::number(kModel));
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    SetThreadedOperations(true);
    // The placement pictures some forms show at set-up, and the bad-pin
    // picture of a failed contact check, are closed as a user would.
    QObject::connect(&closer_, &QTimer::timeout, [] {
      if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) d->done(QDialog::Rejected);
    });
    closer_.start(5);
    sim = sim::Instance();
    sim->SetLogging(false);
  }
  ~Program() {
    closer_.stop();
    SetThreadedOperations(false);
    OnDeviceDispatch = nullptr;
    FormRegistry::Instance().Reset();
    delete MainForm;
    SetAppDir("");
  }
  // The line selected as the selection dialog confirms it: a fresh blank chip
  // in the socket, the buffer erased.
  DeviceForm *Select(const Row &r) {
    std::memset(DataBuffer, 0xFF, 0x10000);
    SelectedDeviceName = r.line.name;
    DeviceTitle = r.line.maker + ": " + r.line.name;
    DeviceParams = r.line.params;
    OpenDeviceForm();
    return ExistingDeviceForm(r.formClass);
  }
  // The click's operation run to its end on the worker thread.
  static bool Run(DeviceForm &form, const std::string &button) {
    if (!form.Click(button)) return false;
    while (OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    WaitForOperation();
    QCoreApplication::processEvents();
    return true;
  }
  static int GoodChips() { return MainForm->Edit1->text().toInt(); }

  ScriptedMessages messages;
  sim::SimProgrammer *sim = nullptr;

 private:
  QTemporaryDir dir_;
  QTimer closer_;
};

// One auto run with the supply status failing from status read `faultAt`
// on (0: never); the status reads the run made.
int AutoRun(Program &p, DeviceForm &form, int faultAt) {
  std::atomic<int> reads{0};
  p.sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &, uint8_t *status) {
    if (++reads >= faultAt && faultAt > 0) status[0] = status[1] = 0;
  };
  const bool ran = Program::Run(form, form.GetAutoSequence().button);
  p.sim->InjectedFaults().statusHook = nullptr;
  return ran ? reads.load() : -1;
}

TEST(SupplyFaultTable, EveryFormsAutoRunEndsAtAnOverCurrent) {
  Program p;
  ASSERT_NE(p.sim, nullptr);
  const std::string overCurrent = OverCurrentText().substr(0, OverCurrentText().find('\n'));
  int formsRun = 0;
  std::vector<std::string> noCheck, noAuto;
  for (const Row &r : SmallestLines()) {
    if (getenv("ROWS_FROM") && r.formClass < getenv("ROWS_FROM")) continue;
    std::cout << "row " << r.formClass << " " << r.line.name << std::endl;
    SCOPED_TRACE(r.formClass + " " + r.line.name);
    DeviceForm *form = p.Select(r);
    if (!form || !p.sim->Chip()) {
      noAuto.push_back(r.formClass);
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int checks = AutoRun(p, *form, 0);
    if (checks < 0) {
      noAuto.push_back(r.formClass);
      continue;
    }
    if (checks == 0) {
      noCheck.push_back(r.formClass + " (" + form->Message() + ")");
      continue;
    }
    ++formsRun;
    for (const int at : std::set<int>{1, (checks + 1) / 2, checks}) {
      SCOPED_TRACE("the fault from supply check " + std::to_string(at) + " of " + std::to_string(checks));
      form = p.Select(r);  // a fresh chip
      ASSERT_NE(form, nullptr);
      p.messages.Clear();
      const int good = Program::GoodChips();
      EXPECT_EQ(AutoRun(p, *form, at), at) << "status read after the over-current";
      EXPECT_EQ(form->Message(), overCurrent);
      EXPECT_EQ(ErrorFlag, 1);
      EXPECT_EQ(Program::GoodChips(), good) << "a good chip counted";
      const auto shown = p.messages.Messages();
      EXPECT_EQ(std::count(shown.begin(), shown.end(), OverCurrentText()), 1) << ::testing::PrintToString(shown);
      EXPECT_TRUE(p.messages.ExitCodes().empty());
      EXPECT_EQ(p.sim->HazardTexts(), std::vector<std::string>{});
    }
    std::cout << r.formClass << " " << r.line.name << " checks " << checks << " "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s" << std::endl;
  }
  std::cout << formsRun << " forms run; no supply check: " << ::testing::PrintToString(noCheck)
            << "; no auto: " << ::testing::PrintToString(noAuto) << std::endl;
}

}  // namespace
