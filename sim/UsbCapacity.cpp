// The USB port's capacity, as the load-current test sees it through the
// supply status.
#include "sim/HardwareFaults.h"
#include "sim/SimProgrammer.h"

namespace sim {

void SetUsbCapacity(SimProgrammer &p, int maxLoadMv) {
  p.InjectedFaults().statusHook = [maxLoadMv](SimProgrammer &sp, uint8_t *status) {
    if (sp.LoadSwitch() && sp.Socket().vppMv > maxLoadMv) status[0] = status[1] = 0;
  };
}

void SetUsbPinCapacity(SimProgrammer &p, int maxPins) {
  p.InjectedFaults().statusHook = [maxPins](SimProgrammer &sp, uint8_t *status) {
    const SocketState &s = sp.Socket();
    if (s.vppMv <= 0) return;
    const PinMask loaded = s.vppPins & s.driven & ~s.high;
    int n = 0;
    for (int pin = 1; pin <= 48; ++pin) n += (loaded & Bit(pin)) ? 1 : 0;
    if (n > maxPins) status[0] = status[1] = 0;
  };
}

}  // namespace sim
