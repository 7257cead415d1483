// Which programmer the program talks to, chosen once at start-up.
#pragma once

#include "platform/UsbPort.h"

namespace kiv {

// KIVDEX_SIMULATE=<model> (310, 4140, 4150, 4160, 4170, 4580, 4590, or a
// model text such as "kiv4150+"): the simulated programmer of that model,
// also reachable as sim::Instance(); otherwise the libusb port.  The port is
// made on the first call and lives until the process ends.
UsbPort *OpenProgrammerPort();

}  // namespace kiv
