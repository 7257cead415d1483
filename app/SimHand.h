// The operator's hand at the simulated socket in mass production.  When the
// mass-production wait asks for the finished chip to be taken out, the hand
// takes it out after a short pause; when the wait asks for the next chip, the
// hand seats a fresh blank chip of the selected line after another.  So the
// stamp, the count and the wait run chip after chip on the simulated
// programmer until a stop, as they do on a real one.  A stop (the wait's, or
// the form's) leaves the last chip made in the socket: a chip the hand
// already held goes back in.  The wait is unchanged: it senses the socket
// through the contact check; where it cannot (no pins to sense, the model
// 310) it asks the user, and the hand swaps the chips when the user answers
// OK.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {
class SimProgrammer;
}  // namespace sim

namespace kiv {

class NextChipWait;

// Ticks of the wait (500 ms each) before the hand takes the finished chip
// out, and again before it seats the next one.
inline constexpr int kSimulatedHandPauseTicks = 2;
// The finished chips the hand keeps, the oldest dropped first.
inline constexpr size_t kSimulatedHandTray = 8;

// Puts the hand on the wait's contact check and installs the shell's link
// interface with the hand on its asked wait; nothing when sim is null or
// KIVDEX_SIM_SOCKET is "empty" (the socket is then the test's or nobody's).
// Call it after InstallShellLinkUi.
void InstallSimulatedHand(sim::SimProgrammer *sim, NextChipWait &wait);

// What the chips the hand took out hold (their code), oldest first.
std::vector<std::vector<uint8_t>> SimulatedHandTray();

}  // namespace kiv
