// The AVR parallel byte-write forms on the skeleton (AvrParallelForm.h):
//   TAt90s8515x (window "AT90s8515", key AT90S8515): AT90S4414/8515;
//   TAt90s8535x (window "AT90s8535", key AT90S8535): AT90S4434/8535 turned
//     in the socket, or in the 44-pin adapter;
//   TAt90s2333x (window "AT90s2333", key AT90S2333): AT90S2333/4433 in DIP28.
// Each form is its table and its data; DeviceTable() gives the rows (row 0
// "Exit") for the device-list check.
#pragma once

#include <vector>

#include "devices/mcu-avr/AvrParallelForm.h"

namespace kiv {

class TAt90s8515x : public AvrParallelForm {
 public:
  TAt90s8515x();
  // The English edition adds the AT90S4434 and AT90S8535.
  static std::vector<AvrDeviceRow> DeviceTable();
  // The rows whose chips the form's pins seat: the AT90S4414/8515 (1, 2).
  static bool SeatsRow(int row) { return row == 1 || row == 2; }
};

class TAt90s8535x : public AvrParallelForm {
 public:
  TAt90s8535x();
  static std::vector<AvrDeviceRow> DeviceTable();
  // The rows whose chips the form's pins seat: the AT90S4434/8535 (3, 4).
  static bool SeatsRow(int row) { return row == 3 || row == 4; }
};

class TAt90s2333x : public AvrParallelForm {
 public:
  TAt90s2333x();
  static std::vector<AvrDeviceRow> DeviceTable();
};

// TAtiny28x (window "Atiny28", key ATTINY28): the ATtiny28, flash only, with
// its RC calibration byte and the verify voltage.
class TAtiny28x : public AvrParallelForm {
 public:
  TAtiny28x();
  static std::vector<AvrDeviceRow> DeviceTable();
};

// TAtiny26par (window "Atiny26 Parallel", key ATTINY26PARA, the Chinese
// edition only): the ATtiny26 in high-voltage parallel mode on the ATtiny28's
// skeleton, seated with its pin 1 on socket pin 10.  The verify runs at the
// voltage of its box; VCC is back at 5 V after it.
class TAtiny26par : public AvrParallelForm {
 public:
  TAtiny26par();
  static std::vector<AvrDeviceRow> DeviceTable();
};

extern TAtiny28x *Atiny28x;
extern TAtiny26par *Atiny26par;
extern TAt90s8515x *At90s8515x;
extern TAt90s8535x *At90s8535x;
extern TAt90s2333x *At90s2333x;

}  // namespace kiv
