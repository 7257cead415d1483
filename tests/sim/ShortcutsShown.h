// What a run showed of the simulated programmer, for the tests that run a
// form with the simulator's shortcuts and without them: the commands (times
// from the run's start), the clock's and the USB's figures and the hazard
// log once the operation has ended.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/Ep3.h"
#include "platform/UsbPort.h"
#include "sim/SimProgrammer.h"

namespace kiv::test {

// A fresh programmer of the model, connected, its shortcuts on or off.
inline void RestartProgrammer(std::unique_ptr<sim::SimProgrammer> &sim, kiv::TEp3 &ep3, int model, bool shortcuts) {
  kiv::ResetLinkState();
  sim = std::make_unique<sim::SimProgrammer>(model);
  kiv::SetUsbPort(sim.get());
  ep3 = kiv::TEp3();
  EXPECT_EQ(ep3.Connect(), 1);
  sim->SetShortcuts(shortcuts);
}

struct SimShown {
  std::vector<sim::LoggedCommand> commands;
  std::vector<uint64_t> figures;
  std::vector<std::string> hazards;
};

inline SimShown ShowSim(sim::SimProgrammer &p, uint64_t start) {
  SimShown r;
  for (sim::LoggedCommand c : p.Commands()) {
    c.timeNs -= std::min(c.timeNs, start);
    r.commands.push_back(c);
  }
  r.figures = {p.ModelledNs() - start, p.BusyNs(),       p.StreamWaitNs(), p.UsbPackets(),
               p.UsbTurnarounds(),     p.UsbTransfers(), p.UsbBytesOut(),  p.UsbBytesIn()};
  p.CheckSuppliesOff();
  r.hazards = p.HazardTexts();
  return r;
}

// The same commands at the same times, the same figures, and no hazard
// either way.
inline void ExpectSameSim(const SimShown &fast, const SimShown &full) {
  EXPECT_EQ(fast.figures, full.figures);
  EXPECT_TRUE(fast.hazards.empty()) << ::testing::PrintToString(fast.hazards);
  EXPECT_EQ(fast.hazards, full.hazards);
  ASSERT_EQ(fast.commands.size(), full.commands.size());
  for (size_t i = 0; i < fast.commands.size(); ++i) {
    ASSERT_EQ(fast.commands[i].timeNs, full.commands[i].timeNs) << i;
    ASSERT_EQ(fast.commands[i].bytes, full.commands[i].bytes) << i;
  }
}

}  // namespace kiv::test
