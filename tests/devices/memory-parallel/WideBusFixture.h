// A wide-bus form on a simulated 48-pin programmer with a chip model in its
// package adapter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/memory-parallel/WideBus.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/WideBusEngine.h"
#include "tests/devices/common/FormFixture.h"

class WideBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.checkPinContact = false;
    kiv::SetEdition(kiv::Edition::Chinese);
    kiv::ResetLinkState();
    kiv::SetAppDir(KIVDEX_TEST_APPDIR);
    kiv::Ep3 = &ep3;
    sim = std::make_unique<sim::SimProgrammer>(Model());
    sim->SetLogging(false);
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
    kiv::SetShellServices(&shell);
    kiv::SetLinkUi(&ui);
    std::memset(kiv::DataBuffer, 0, kiv::kDataBufferCapacity);
  }
  void TearDown() override {
    ExpectNoHazard();
    kiv::SetLinkUi(nullptr);
    kiv::SetShellServices(nullptr);
    kiv::SetUsbPort(nullptr);
    kiv::Ep3 = nullptr;
    kiv::SetAppDir("");
    kiv::ResetLinkState();
    kiv::DeviceParams.clear();
  }
  virtual int Model() const { return 4590; }
  // Every test ends with every supply off and the whole hazard log empty.
  void ExpectNoHazard() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
    EXPECT_TRUE(sim->ProtocolErrors().empty()) << ::testing::PrintToString(sim->ProtocolErrors());
  }
  // The programmer reports an over-current whenever VPP (or the 12 V
  // switch) is on a socket pin: a short that only the programming voltage
  // brings out.  Off again with `off`.
  void OverCurrentWhileVppIsOn(bool on = true) {
    if (!on) {
      sim->InjectedFaults().statusHook = nullptr;
      return;
    }
    sim->InjectedFaults().statusHook = [](sim::SimProgrammer &p, uint8_t *status) {
      if (p.Socket().vppPins != 0 || p.Socket().hvPin != 0) status[0] = status[1] = 0;
    };
  }
  // A device line: "KEY variant #id... params".
  void Select(kiv::DeviceForm &form, const std::string &line) {
    kiv::DeviceParams = line;
    kiv::DeviceVariant = std::atoi(line.substr(line.find(' ') + 1).c_str());
    std::memset(kiv::ExpectedId, 0, 4);
    const size_t hash = line.find('#');
    if (hash != std::string::npos) {
      unsigned b[4] = {};
      std::sscanf(line.c_str() + hash + 1, "%x %x %x %x", &b[0], &b[1], &b[2], &b[3]);
      for (int i = 0; i < 4; ++i) kiv::ExpectedId[i] = uint8_t(b[i]);
    }
    kiv::DeviceTitle = "TEST " + line;
    kiv::SelectedDeviceName = "device";
    form.RunSetupDevice();
  }
  static void Type(kiv::DeviceForm &form, const std::string &edit, const std::string &text) {
    form.SetText(edit, text);
    form.Changed(edit);
  }
  template <class Chip>
  Chip &Insert(std::unique_ptr<Chip> chip) {
    Chip &c = *chip;
    EXPECT_TRUE(sim->InsertChip(std::move(chip)));
    return c;
  }
  static const sim::Placement &Adapter(const std::string &design) {
    return sim::FindWideBusDesign(design)->adapter;
  }
  static std::vector<uint8_t> RandomImage(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto &b : v) b = uint8_t(rng());
    return v;
  }

  kiv::ScriptedMessages messages;
  kiv::TEp3 ep3;
  std::unique_ptr<sim::SimProgrammer> sim;
  RecordingShell shell;
  ScriptedLinkUi ui;  // mass production off, no pin-contact check
};
