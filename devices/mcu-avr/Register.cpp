// Registers the AVR parallel forms with the dispatcher, by form class name,
// with what a device-list line of each must give (its variant a row of the
// table).
#include "devices/common/FormRegistration.h"
#include "devices/mcu-avr/At90s8515.h"

namespace kiv {

void RegisterMcuAvrForms() { RegisterTableForm<TAt90s8515x>("TAt90s8515x", &At90s8515x); }

namespace {
const bool registered = [] {
  RegisterMcuAvrForms();
  return true;
}();
}  // namespace

}  // namespace kiv
