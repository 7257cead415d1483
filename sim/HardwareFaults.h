// Faults of the simulated programmer's own hardware, for the self test and
// the USB load-current test: switches that do not close or do not open, pins
// shorted to a level, a wrong board identity, a power switch that does not
// cut, a weak USB port.  SimProgrammer::InjectedFaults().hardware holds them.
#pragma once

#include <cstdint>

#include "sim/Socket.h"

namespace sim {

class SimProgrammer;

struct HardwareFaults {
  PinMask stuckLow = 0;    // pins shorted to ground: always read low
  PinMask stuckHigh = 0;   // pins shorted to a supply: always read high
  PinMask deadGnd = 0;     // the ground switch of these pins does not close
  PinMask deadVcc = 0;     // the VCC switch of these pins does not close
  PinMask deadVpp = 0;     // the VPP switch of these pins does not close
  PinMask stickyVpp = 0;   // the VPP switch of these pins stays closed once closed
  bool deadHv = false;     // the 12 V switch does not close
  bool wrongBoardId = false;
  bool powerSwitchStuck = false;  // the supply stays on with the power switch off
};

// The USB port's capacity for the load-current test.
// Newer models (4160, 4170, 4590): with the load switch on, the supply status
// fails once VPP is set above maxLoadMv.
void SetUsbCapacity(SimProgrammer &p, int maxLoadMv);
// Older models: the supply status fails once more than maxPins socket pins
// are loaded (a VPP pin at a voltage, driven low).
void SetUsbPinCapacity(SimProgrammer &p, int maxPins);

}  // namespace sim
