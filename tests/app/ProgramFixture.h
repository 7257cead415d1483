// The whole program started against the simulated programmer (a 4590) once
// per test process (CTest runs every test in a process of its own): each test
// selects its device as the user does, and the socket is emptied after it.
// The hazard log is the simulator's whole log: tests run one after another in
// one process also meet what the previous family's design left on the pins.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/Startup.h"
#include "platform/AppDir.h"
#include "shell/Dispatcher.h"
#include "shell/FormRegistry.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "sim/SimProgrammer.h"

namespace kiv::test {

class ProgramOnSim : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toUtf8());
    qputenv("KIVDEX_SIMULATE", "4590");
    SetAppDir(KIVDEX_TEST_APPDIR);
    RunStartup();
    SetThreadedOperations(false);
  }
  static void TearDownTestSuite() {
    if (sim::Instance()) sim::Instance()->RemoveChip();
    OnDeviceDispatch = nullptr;
    FormRegistry::Instance().Reset();
    delete MainForm;
    SetAppDir("");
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

}  // namespace kiv::test
