// A classic parallel-memory form on a simulated programmer with a chip model
// in the socket.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "devices/memory-parallel/ClassicParallel.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "tests/devices/common/FormFixture.h"

class ParallelFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.checkPinContact = false;
    kiv::ResetLinkState();
    kiv::SetAppDir(KIVDEX_TEST_APPDIR);
    kiv::Ep3 = &ep3;
    UseModel(4150);
    kiv::SetShellServices(&shell);
    kiv::SetLinkUi(&ui);
  }
  void TearDown() override {
    kiv::SetEdition(kiv::Edition::Chinese);  // a test that switched the edition
    ExpectNoHazard();
    kiv::SetLinkUi(nullptr);
    kiv::SetShellServices(nullptr);
    kiv::SetUsbPort(nullptr);
    kiv::Ep3 = nullptr;
    kiv::SetAppDir("");
    kiv::ResetLinkState();
  }
  // A fresh simulated programmer of this model, connected.
  void UseModel(int model) {
    kiv::SetUsbPort(nullptr);
    sim = std::make_unique<sim::SimProgrammer>(model);
    sim->SetLogging(false);
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    ASSERT_EQ(ep3.Connect(), 1) << messages.LastMessage();
  }
  // Every test ends with every supply off (the forms are gone: the session
  // has ended) and the whole hazard log empty.
  void ExpectNoHazard() {
    sim->CheckSessionEnd();
    EXPECT_TRUE(sim->HazardTexts().empty()) << ::testing::PrintToString(sim->HazardTexts());
  }
  // Selects a device line's variant and parameters and sets the form up.
  void Select(kiv::DeviceForm &form, int variant, const std::string &params = "") {
    kiv::DeviceVariant = variant;
    kiv::DeviceParams = params;
    kiv::DeviceTitle = "TEST: device";
    kiv::SelectedDeviceName = "device";
    form.SetupDevice();
  }
  // Types a range box and leaves it.
  static void Type(kiv::DeviceForm &form, const std::string &edit, const std::string &text) {
    form.SetText(edit, text);
    form.Changed(edit);
  }
  // The chip holds the image at [from, end) and `outside` everywhere else.
  static void ExpectOnlyRangeWritten(const std::vector<uint8_t> &chip, const std::vector<uint8_t> &image,
                                     uint32_t from, uint32_t end, uint8_t outside) {
    ASSERT_EQ(chip.size(), image.size());
    for (uint32_t a = 0; a < chip.size(); ++a) {
      const bool inRange = a >= from && a < end;
      ASSERT_EQ(chip[a], inRange ? image[a] : outside) << std::hex << a;
    }
  }
  template <class Chip>
  Chip &Insert(std::unique_ptr<Chip> chip) {
    Chip &c = *chip;
    sim->InsertChip(std::move(chip));
    return c;
  }
  static std::vector<uint8_t> RandomImage(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (auto &b : v) b = uint8_t(rng());
    return v;
  }
  static void ToBuffer(const std::vector<uint8_t> &v, uint32_t at = 0) {
    std::copy(v.begin(), v.end(), kiv::DataBuffer + at);
  }

  kiv::ScriptedMessages messages;
  kiv::TEp3 ep3;
  std::unique_ptr<sim::SimProgrammer> sim;
  RecordingShell shell;
  ScriptedLinkUi ui;  // mass production off, no pin-contact check
};
