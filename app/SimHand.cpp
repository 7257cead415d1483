#include "app/SimHand.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "app/SimSocket.h"
#include "link/Ep3.h"
#include "shell/Globals.h"
#include "shell/NextChipWait.h"
#include "shell/ShellLinkUi.h"
#include "sim/ChipModel.h"
#include "sim/SimProgrammer.h"

namespace kiv {

namespace {

// The shell's link interface, with the hand at its wait.  The hand works
// while the operation that called the wait is held (on the GUI thread in the
// wait's ticks, or on the operation's thread once the wait has returned), so
// nothing else drives the simulator then.
class SimulatedHand : public ShellLinkUi {
 public:
  sim::SimProgrammer *sim = nullptr;
  std::deque<std::unique_ptr<sim::ChipModel>> tray;
  int seated = 0;  // fresh chips seated so far

  void TakeOut() {
    if (!sim->Chip()) return;
    sim->HandAtSocket("taken out of");
    auto chip = sim->RemoveChip();
    tray.push_back(std::move(chip));
    if (tray.size() > kSimulatedHandTray) tray.pop_front();
    takenOut = true;
  }
  // A fresh chip of the line the user chose (none when the simulator has no
  // model of it: a sensing wait then goes on until Stop).
  void SeatFresh() {
    auto chip = MakeSimulatedChip(SelectedDeviceName);
    if (!chip) return;
    sim->HandAtSocket("seated in");
    if (sim->InsertChip(std::move(chip))) ++seated;
  }

  int WaitForNextChip(int refPin, int a, int b, uint64_t mask) override {
    const int before = seated;
    takenOut = false;
    const int next = ShellLinkUi::WaitForNextChip(refPin, a, b, mask);
    // Asked rather than sensed: OK says the finished chip is out and the
    // next one in.
    if (next && seated == before) {
      TakeOut();
      SeatFresh();
    }
    // Stopped with the finished chip in the hand: it goes back into the
    // socket (its leads released as the wait left them), where the user
    // can read it back.
    if (!next && takenOut && !sim->Chip() && !tray.empty()) {
      sim->HandAtSocket("seated in");
      if (sim->InsertChip(std::move(tray.back()))) tray.pop_back();
    }
    return next;
  }
  bool takenOut = false;  // the finished chip was taken out in this wait
};

SimulatedHand g_hand;

}  // namespace

void InstallSimulatedHand(sim::SimProgrammer *sim, NextChipWait &wait) {
  const char *mode = std::getenv("KIVDEX_SIM_SOCKET");
  if (!sim || (mode && std::string(mode) == "empty")) return;
  g_hand.sim = sim;
  g_hand.tray.clear();
  SetLinkUi(&g_hand);
  wait.Check = [&wait, ticks = 0](int refPin, int a, int b, uint64_t mask) mutable {
    if (wait.Phase == 0) {
      // "OK,请取走写好的器件": the hand comes after a pause, not at the
      // wait's first tick, so a user who stops at once finds the chip in.
      if (++ticks >= kSimulatedHandPauseTicks) {
        g_hand.TakeOut();
        ticks = 0;
      }
    } else if (!g_hand.sim->Chip() && ++ticks >= kSimulatedHandPauseTicks) {
      g_hand.SeatFresh();  // "放置下一片..."
      ticks = 0;
    }
    return Ep3 ? Ep3->CheckContact(refPin, a, b, mask) : 0;
  };
}

std::vector<std::vector<uint8_t>> SimulatedHandTray() {
  std::vector<std::vector<uint8_t>> chips;
  for (const auto &chip : g_hand.tray) chips.push_back(chip->Contents());
  return chips;
}

}  // namespace kiv
