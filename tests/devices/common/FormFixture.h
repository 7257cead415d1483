// A connected simulated programmer, a recording shell and a scripted link UI
// for tests of device forms.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "tests/link/ScriptedLinkUi.h"

// Counts what device forms ask of the main window and the hex window.
class RecordingShell : public kiv::ShellServices {
 public:
  RecordingShell() { kiv::SetShellServices(this); }
  ~RecordingShell() override { kiv::SetShellServices(nullptr); }
  void FileNew() override {
    ++fileNews;
    hexWindow = true;
  }
  bool HexWindowExists() const override { return hexWindow; }
  void SetEndAddress(uint32_t end) override { endAddress = end; }
  uint32_t EndAddress() const override { return endAddress; }
  void UpdateView() override { ++updates; }
  void CountGoodChip() override {
    if (kiv::ErrorFlag == 0) ++goodChips;
  }

  bool hexWindow = true;
  uint32_t endAddress = 0xFFFF;
  int fileNews = 0;
  int updates = 0;
  int goodChips = 0;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kiv::ResetLinkState();
    kiv::SetAppDir(KIVDEX_TEST_APPDIR);
    kiv::Ep3 = &ep3;
    UseModel(4590);
  }
  void TearDown() override {
    kiv::SetUsbPort(nullptr);
    kiv::Ep3 = nullptr;
    kiv::SetAppDir("");
    kiv::ResetLinkState();
  }
  // A new simulated programmer of the model, not yet connected.
  sim::SimProgrammer &UseModel(int model) {
    sim = std::make_unique<sim::SimProgrammer>(model);
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    return *sim;
  }
  void Connect() {
    ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
    sim->ClearLogs();
  }
  void ExpectNoHazard() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }

  kiv::ScriptedMessages messages;
  RecordingShell shell;
  ScriptedLinkUi ui;
  kiv::TEp3 ep3;
  std::unique_ptr<sim::SimProgrammer> sim;
};
