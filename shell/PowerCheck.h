// The USB power check of the main window's power indication, without widgets.
#pragma once

#include <functional>

namespace kiv {

// The models 310, 4140, 4150 and 4580 have their own supply: no check.
bool DrawsUsbPower(int model);

// Runs loadTest (one USB load test, returning the level 0..10) once, and again
// while the level is below 5, at most four runs.  Returns the last level.
int RunUsbPowerCheck(const std::function<int()> &loadTest);

}  // namespace kiv
