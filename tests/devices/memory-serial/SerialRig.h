// A serial-memory form on a simulated programmer with a chip in its socket:
// the link connected, the program folder with the generated bitstreams, a
// shell that records what the form asks of it.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/common/DeviceForm.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "platform/UsbPort.h"
#include "shell/Globals.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/SerialChip.h"

namespace kiv::test {

class RecordingShell : public ShellServices {
 public:
  void FileNew() override { exists = true; }
  bool HexWindowExists() const override { return exists; }
  void SetEndAddress(uint32_t end) override { end_ = end; }
  uint32_t EndAddress() const override { return end_; }
  void UpdateView() override { ++views; }
  void CountGoodChip() override {
    if (!ErrorFlag) ++goodChips;
  }
  int LastLoadedByte() const override { return loadedEnd; }
  int loadedEnd = -1;
  bool exists = false;
  int views = 0;
  int goodChips = 0;

 private:
  uint32_t end_ = 0;
};

class SerialRig {
 public:
  // A programmer of the model with chip in the socket, connected.
  SerialRig(int model, std::unique_ptr<sim::ChipModel> chip, const char *appDir) {
    ResetLinkState();
    SetAppDir(appDir);
    Ep3 = &ep3_;
    sim = std::make_unique<sim::SimProgrammer>(model);
    SetUsbPort(sim.get());
    ep3_ = TEp3();
    ep3_.Model = model;
    ep3_.Connect();
    if (chip) sim->InsertChip(std::move(chip));
    SetShellServices(&shell);
  }
  // A rig ends with the supplies checked off; the hazard log goes to
  // endCheck (the tests assert it empty, whole).
  ~SerialRig() {
    sim->CheckSuppliesOff();
    if (endCheck) endCheck(sim->HazardTexts());
    form.reset();
    SetShellServices(nullptr);
    SetUsbPort(nullptr);
    Ep3 = nullptr;
    SetAppDir("");
    ResetLinkState();
  }
  SerialRig(const SerialRig &) = delete;
  SerialRig &operator=(const SerialRig &) = delete;

  // Selects a device line ("P93 1", "AT25SPI 1 len=128 ...") and sets its form up.
  template <class F>
  F &Open(const std::string &params) {
    DeviceParams = params;
    DeviceVariant = std::atoi(params.c_str() + params.find(' ') + 1);
    AlgorithmKey = params.substr(0, params.find(' '));
    SelectedDeviceName = "device";
    auto f = std::make_unique<F>();
    F &ref = *f;
    form = std::move(f);
    // The dispatcher's way (the frame notes the set-up's leads and lets the
    // socket go) when framed; the form's set-up alone otherwise, the socket
    // left as it set it for a stream written by hand.
    framed ? form->RunSetupDevice() : form->SetupDevice();
    return ref;
  }

  // Fills the first n buffer bytes with random data (fixed seed).
  std::vector<uint8_t> RandomImage(size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> image(n);
    for (auto &b : image) b = static_cast<uint8_t>(rng());
    std::copy(image.begin(), image.end(), DataBuffer);
    return image;
  }

  sim::ChipModel &Chip() { return *sim->Chip(); }

  RecordingShell shell;
  std::unique_ptr<sim::SimProgrammer> sim;
  std::unique_ptr<DeviceForm> form;
  bool framed = false;  // Open sets the form up as the dispatcher does
  inline static std::function<void(const std::vector<std::string> &)> endCheck;

 private:
  TEp3 ep3_;
};

// A chip for a rig, and a form opened on a device line.
using ChipMaker = std::function<std::unique_ptr<sim::ChipModel>()>;
using FormOpener = std::function<DeviceForm &(SerialRig &, const std::string &)>;

template <class F>
FormOpener Form() {
  return [](SerialRig &r, const std::string &p) -> DeviceForm & { return r.Open<F>(p); };
}

// A chip of the model Chip built from spec, at pos in the socket.
template <class Chip, class Spec>
ChipMaker Make(Spec spec, sim::Dip8Position pos = sim::Dip8Position::Bottom()) {
  return [spec, pos] { return std::make_unique<Chip>(spec, pos); };
}

// The end check most tests install: the hazard log empty, whole.
inline void ExpectNoHazards(const std::vector<std::string> &hazards) {
  EXPECT_TRUE(hazards.empty()) << ::testing::PrintToString(hazards);
}

}  // namespace kiv::test
