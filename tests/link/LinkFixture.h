// A fresh link on a simulated programmer for each test (the link's tests and,
// through FormTest, the device forms').
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"
#include "sim/SimProgrammer.h"
#include "tests/link/ScriptedLinkUi.h"

using Bytes = std::vector<uint8_t>;

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() = default;
  // modelFromSim false: ep3.Model stays 0 until Connect reads the model.
  explicit LinkTest(bool modelFromSim) : modelFromSim_(modelFromSim) {}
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
  // A new simulated programmer of the model; ep3.Model follows it (unless
  // the fixture keeps it for Connect).
  sim::SimProgrammer &UseModel(int model) {
    sim = std::make_unique<sim::SimProgrammer>(model);
    return Attach(model);
  }
  sim::SimProgrammer &UseText(const std::string &text) {
    sim = std::make_unique<sim::SimProgrammer>(text);
    return Attach(0);
  }
  // Connected to the programmer as TEp3::Connect leaves it, logs cleared.
  void Connect() {
    ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
    sim->ClearLogs();
  }
  // A new programmer of the model; the link forgets the last one.
  sim::SimProgrammer &Fresh(int model) {
    kiv::ResetLinkState();
    return UseModel(model);
  }
  // Every supply off and no hazard to the chip or the programmer.
  void ExpectNoHazard() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }
  // The queue as it stands (not yet sent).
  static Bytes Queued() { return Bytes(kiv::CommandBuffer, kiv::CommandBuffer + kiv::CommandLength); }

  kiv::ScriptedMessages messages;
  kiv::TEp3 ep3;
  std::unique_ptr<sim::SimProgrammer> sim;

 private:
  sim::SimProgrammer &Attach(int model) {
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    if (modelFromSim_) ep3.Model = model;
    return *sim;
  }
  bool modelFromSim_ = true;
};

// LinkTest with a scripted link UI (settings, bad-pin answers, the
// mass-production wait).
class LinkUiTest : public LinkTest {
 protected:
  using LinkTest::LinkTest;
  ScriptedLinkUi ui;
};
