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

namespace kiv {

// The ATmega161/162/163 family (one table, pages of 128 bytes):
//   TAtmega161x (window "ATmeg161/L", key ATMEGA161): one fuse byte;
//   TAtmega162x (window "ATmeg161/L", key ATMEGA162): the configuration
//     grid of 32 bits and its ".c48" side file (check boxes in the English
//     edition);
//   TAtmega163x (window "ATmeg163", key ATMEGA163): fuse low and high, the
//     verify voltage, the ATmega163 turned in the socket.
class TAtmega161x : public AvrParallelForm {
 public:
  TAtmega161x();
  static std::vector<AvrDeviceRow> DeviceTable();
};

class TAtmega162x : public AvrParallelForm {
 public:
  TAtmega162x();
  static std::vector<AvrDeviceRow> DeviceTable() { return TAtmega161x::DeviceTable(); }
};

class TAtmega163x : public AvrParallelForm {
 public:
  TAtmega163x();
  static std::vector<AvrDeviceRow> DeviceTable() { return TAtmega161x::DeviceTable(); }
};

extern TAtmega161x *Atmega161x;
extern TAtmega162x *Atmega162x;
extern TAtmega163x *Atmega163x;

}  // namespace kiv
