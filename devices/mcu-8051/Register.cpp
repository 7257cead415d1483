// Registers the 8051 forms with the dispatcher, by form class name, with what
// a device-list line of each must give (its variant a row of the table).
#include "devices/common/FormRegistration.h"
#include "devices/mcu-8051/At89c51.h"

namespace kiv {

void RegisterMcu8051Forms() { RegisterTableForm<TAt89c5x>("TAt89c5x", &At89c5x); }

namespace {
const bool registered = [] {
  RegisterMcu8051Forms();
  return true;
}();
}  // namespace

}  // namespace kiv
