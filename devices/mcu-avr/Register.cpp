// Registers the AVR parallel forms with the dispatcher, by form class name,
// with what a device-list line of each must give (its variant a row of the
// table).
#include "devices/common/FormRegistration.h"
#include "devices/mcu-avr/At90s8515.h"

namespace kiv {

namespace {

template <class F>
void Register(const char *formClass, F **global) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  // Row 0 is "Exit".
  check.validRow = [](int v) { return v >= 1 && v < int(F::DeviceTable().size()); };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}

}  // namespace

void RegisterMcuAvrForms() { Register<TAt90s8515x>("TAt90s8515x", &At90s8515x); }

namespace {
const bool registered = [] {
  RegisterMcuAvrForms();
  return true;
}();
}  // namespace

}  // namespace kiv
