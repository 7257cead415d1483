// Registers the firmware-hub forms with the dispatcher: a line's variant
// must name a row of the form's table that is not one of its empty rows.
#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/UnservedRows.h"

namespace kiv {

namespace {
template <class F>
void RegisterHub(const char *formClass, F **global) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.validRow = [formClass](int v) {
    const auto table = F::DeviceTable();
    return v >= 1 && v < int(table.size()) && table[size_t(v)].LastAddress > 0 && RowServed(formClass, v);
  };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}
}  // namespace

void RegisterFirmwareHubForms() {
  RegisterHub<TI82802ax>("TI82802ax", &I82802ax);
  RegisterHub<TSst49lf008x>("TSst49lf008x", &Sst49lf008x);
}

}  // namespace kiv
