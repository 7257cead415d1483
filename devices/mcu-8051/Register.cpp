// Registers the 8051 forms with the dispatcher, by form class name, with what
// a device-list line of each must give (its variant a row of the table).
#include "devices/common/FormRegistration.h"
#include "devices/mcu-8051/At89c51.h"
#include "devices/mcu-8051/At89s5x.h"

namespace kiv {

void RegisterMcu8051Forms() {
  RegisterTableForm<TAt89c5x>("TAt89c5x", &At89c5x);
  RegisterTableForm<TAt89s5x1>("TAt89s5x1", &At89s5x1);
}

namespace {
const bool registered = [] {
  RegisterMcu8051Forms();
  return true;
}();
}  // namespace

}  // namespace kiv
