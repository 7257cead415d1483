// The AVR pin-level parallel forms on the skeleton (AvrParallelForm.h): the
// chip's programming signals on the socket pins of the row's PinMap, driven
// one by one, instead of a design's control lines.
//   TAT90sx (window "AT90s ", key AT90S): AT90S1200, AT90S2313 (DIP20, pin
//     1 on socket pin 11), AT90S4414, AT90S8515 (DIP40) on the design
//     "kiv4130";
//   TAt90s8515x_kiv310 (window "AT90s8515", key AT90S8515S): AT90S4414/8515
//     (and the AT90S4434/8535 wired as they are) on programmer model 310,
//     which has no design.
#pragma once

#include <string>
#include <vector>

#include "devices/mcu-avr/AvrParallelForm.h"

namespace kiv {

class TAT90sx : public AvrParallelForm {
 public:
  TAT90sx();
  static std::vector<AvrDeviceRow> DeviceTable();
};

class TAt90s8515x_kiv310 : public AvrParallelForm {
 public:
  TAt90s8515x_kiv310();
  static std::vector<AvrDeviceRow> DeviceTable();
  // The rows a line may select: the AT90S4414 and AT90S8515 (rows 1 and 2),
  // on which the AT90S4434/8535 lines are wired too (WiringText).  Rows 3
  // and 4 put VCC on socket pin 30, the AT90S4434/8535's AVCC, with the
  // core's VCC (pin 10) unpowered: no shipped line selected them, and they
  // are refused at selection.
  static bool SeatsRow(int row) { return row == 1 || row == 2; }
  // The socket-to-chip wiring the user makes for a part whose expected
  // signature starts with 02 (the AT90S4434/8535 lines).
  static std::string WiringText();
};

extern TAT90sx *AT90sx;
extern TAt90s8515x_kiv310 *At90s8515x_kiv310;

}  // namespace kiv
