// The end-to-end rig of the 8051 forms: a form on the simulated programmer
// with a Parallel8051 chip model in the socket.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "devices/mcu-8051/Frame8051.h"
#include "sim/McuChip.h"
#include "sim/chips/Parallel8051.h"
#include "tests/devices/memory-parallel/ParallelFixture.h"

class Mcu8051FormTest : public ParallelFormTest {
 protected:
  sim::Parallel8051 &InsertChip(const char *type,
                                sim::Parallel8051::Package package = sim::Parallel8051::Package::Dip40) {
    return Insert(std::make_unique<sim::Parallel8051>(type, package));
  }
  // A 48-pin programmer (the PLCC44 adapter's VCC is on socket pin 42).
  void Use48PinProgrammer(int model = 4590) {
    sim = std::make_unique<sim::SimProgrammer>(model);
    kiv::SetUsbPort(sim.get());
    ep3 = kiv::TEp3();
    ASSERT_EQ(ep3.Connect(), 1);
  }
  // The form's set-up alone: the socket stays as it left it, to be looked at.
  void SelectLine(int variant, const std::string &title, const uint8_t *id = nullptr,
                  const std::string &params = "") {
    SetLineGlobals(variant, title, id, params);
    form->SetupDevice();
  }
  // The set-up as the dispatcher runs it: the frame notes the leads it
  // selected (what an operation after an over-current puts back) and lets
  // the socket go.
  void SelectLineFramed(int variant, const std::string &title) {
    SetLineGlobals(variant, title, nullptr, "");
    form->RunSetupDevice();
  }
  void SetLineGlobals(int variant, const std::string &title, const uint8_t *id, const std::string &params) {
    kiv::DeviceVariant = variant;
    kiv::DeviceParams = params;
    kiv::DeviceTitle = title;
    for (int k = 0; k < 4; ++k) kiv::ExpectedId[k] = id ? id[k] : 0;
  }
  // Everything a finished operation must leave: no hazard, supplies off.
  void ExpectClean() {
    sim->CheckSuppliesOff();
    EXPECT_TRUE(sim->Hazards().empty()) << sim->HazardTexts().front();
    EXPECT_TRUE(sim->ProtocolErrors().empty()) << sim->ProtocolErrors().front();
    if (auto *c = dynamic_cast<sim::McuChip *>(sim->Chip())) {
      EXPECT_TRUE(c->Hazards().empty()) << c->Hazards().front();
    }
  }
  // `button` with the VCC lead (40), then the ground lead (20), out of
  // contact: it fails at the contact check, before VPP reaches the chip.
  void ExpectFailsBeforeVppWithoutSupplyLeads(const std::string &button) {
    ui.checkPinContact = true;
    for (const int lead : {40, 20}) {
      sim->SetBadContact(sim::Bit(lead));
      bool vpp = false;
      sim->InjectedFaults().statusHook = [&](sim::SimProgrammer &s, uint8_t *) {
        vpp = vpp || (s.Socket().vppMv > sim::kHighVoltageMv && s.Socket().vppPins);
      };
      ASSERT_TRUE(form->Click(button));
      sim->InjectedFaults().statusHook = nullptr;
      EXPECT_EQ(kiv::ErrorFlag, 1) << lead;
      EXPECT_FALSE(vpp) << lead;
      sim->SetBadContact(0);
    }
  }
  // The auto button on `image`: the good pass's text, the chip holding it.
  void ExpectAutoProgrammes(const std::vector<uint8_t> &image, const std::string &doneText) {
    ToBuffer(image);
    ASSERT_TRUE(form->Click("Button1"));
    EXPECT_EQ(form->Message(), doneText) << messages.LastMessage();
    EXPECT_EQ(sim->Chip()->Contents(), image);
  }
  // Mass production over `count` fresh chips of `type`; the auto button.
  // Each wait notes whether the socket was still powered.
  void RunMassProduction(const char *type, int count) {
    int chips = 0;
    ui.massProduction = true;
    ui.nextChip = [&] {
      const sim::SocketState &s = sim->Socket();
      if (s.vccPin || s.vppPins || s.hvPin) ++poweredWaits;
      if (chips == count) return 0;
      ++chips;
      sim->RemoveChip();
      InsertChip(type);
      return 1;
    };
    EXPECT_TRUE(form->Click("Button1"));
    ui.massProduction = false;
    ui.nextChip = nullptr;
  }
  std::unique_ptr<kiv::Mcu8051Form> form;
  // Mass-production waits that found a supply still switched to the socket
  // (the user takes out and seats chips there).
  int poweredWaits = 0;
};

// A form of the family on a chip model of its own: `Form` built before each
// test, `Model` (a chip class built from its type name) put in the socket by
// InsertPart.
template <class Form, class Model>
class Mcu8051PartTest : public Mcu8051FormTest {
 protected:
  void SetUp() override {
    Mcu8051FormTest::SetUp();
    form = std::make_unique<Form>();
  }
  Model &InsertPart(const char *type) { return Insert(std::make_unique<Model>(type)); }
};
