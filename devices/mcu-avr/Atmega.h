// The AVR parallel page-write forms on the skeleton (AvrParallelForm.h):
//   TAtmegax (window "ATmega", key ATMEGAX): ATmega8 (DIP28), ATmega16/32
//     (DIP40 turned), by the device line's "pkg=".
#pragma once

#include <string>
#include <vector>

#include "devices/mcu-avr/AvrParallelForm.h"

namespace kiv {

class TAtmegax : public AvrParallelForm {
 public:
  TAtmegax();
  static std::vector<AvrDeviceRow> DeviceTable();
  // Whether a line's "pkg=" seats the chip of table row `row`: "" when it
  // does, else the reason.
  static std::string PackageProblem(int row, int pkg);
  // The rows a line may select: the ATmega8/16/32 (rows 1-3).  No design
  // seats the 64-lead ATmega64/128 (rows 4 and 5), and the AT90S8515/8535
  // (rows 6 and 7) write their flash a word at a time, where this form loads
  // a page and gives one write pulse for it: no shipped line selected those
  // rows, and they are refused at selection.
  static bool SeatsRow(int row) { return row >= 1 && row <= 3; }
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
  // The row each of the three forms serves (its line's variant): the
  // ATmega161 row 1, the ATmega162 row 2 and the ATmega163 row 3.  Rows 1
  // and 2 share the AT90S8515 leads, but each form's fuse and lock layout,
  // entry and EEPROM writes are its own part's: the ATmega161 form's single
  // fuse byte on an ATmega162 leaves its high and extended fuses as they
  // were, the ATmega162 form's grid writes bits an ATmega161 does not have.
  // No shipped line selected the other rows; they are refused at selection.
  static bool SeatsRow(int row) { return row == 1; }
};

class TAtmega162x : public AvrParallelForm {
 public:
  TAtmega162x();
  static std::vector<AvrDeviceRow> DeviceTable() { return TAtmega161x::DeviceTable(); }
  static bool SeatsRow(int row) { return row == 2; }
};

class TAtmega163x : public AvrParallelForm {
 public:
  TAtmega163x();
  static std::vector<AvrDeviceRow> DeviceTable() { return TAtmega161x::DeviceTable(); }
  static bool SeatsRow(int row) { return row == 3; }
};

extern TAtmega161x *Atmega161x;
extern TAtmega162x *Atmega162x;
extern TAtmega163x *Atmega163x;

}  // namespace kiv

namespace kiv {

// The page parts with an extended fuse byte, whose datasheets want the 12 V
// within 20-60 us of VCC:
//   TAtmega48x (window "ATmega48/88/168", key ATMEGA48): DIP28, "pkg=28";
//   TAtiny2313x (window "Atiny2313", key ATTINY2313): DIP20 from socket pin
//     11 on its own design, PAGEL shared with BS1 and BS2 with XA1.
class TAtmega48x : public AvrParallelForm {
 public:
  TAtmega48x();
  static std::vector<AvrDeviceRow> DeviceTable();
};

class TAtiny2313x : public AvrParallelForm {
 public:
  TAtiny2313x();
  static std::vector<AvrDeviceRow> DeviceTable();
};

extern TAtmega48x *Atmega48x;
extern TAtiny2313x *Atiny2313x;

}  // namespace kiv
