// The AVR parallel page-write forms on the skeleton (AvrParallelForm.h):
//   TAtmegax (window "ATmega", key ATMEGAX): ATmega8 (DIP28), ATmega16/32
//     (DIP40 turned), by the device line's "pkg=".
#pragma once

#include <vector>

#include "devices/mcu-avr/AvrParallelForm.h"

namespace kiv {

class TAtmegax : public AvrParallelForm {
 public:
  TAtmegax();
  static std::vector<AvrDeviceRow> DeviceTable();
};

extern TAtmegax *Atmegax;

}  // namespace kiv
