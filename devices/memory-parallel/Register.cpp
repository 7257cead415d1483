// Registers the classic parallel-memory forms of this library with the
// dispatcher, by form class name, with what a device-list line of each must
// give (its variant a row of the table).
#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/ClassicParallel.h"
#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"

namespace kiv {

namespace {

template <class F>
void Register(const char *formClass, F **global) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  // Row 0 is the placeholder; the table is read at check time, as the
  // English edition's tables may be shorter.
  check.validRow = [](int v) { return v >= 1 && v < int(F::DeviceTable().size()); };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}

}  // namespace

void RegisterParallelMemoryForms() {
  Register<TP27x>("TP27x", &P27x);
  Register<TPW27x>("TPW27x", &PW27x);
  Register<TP27sfx>("TP27sfx", &P27sfx);
  Register<TDsRAM>("TDsRAM", &DsRAM);
  RegisterJedecFlashForms();
}

namespace {
const bool registered = [] {
  RegisterParallelMemoryForms();
  return true;
}();
}  // namespace

}  // namespace kiv
