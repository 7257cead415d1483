// Registers the classic parallel-memory forms of this library with the
// dispatcher, by form class name.
#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/ClassicParallel.h"
#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"

namespace kiv {

void RegisterParallelMemoryForms() {
  RegisterDeviceForm<TP27x>("TP27x", &P27x);
  RegisterDeviceForm<TPW27x>("TPW27x", &PW27x);
  RegisterDeviceForm<TP27sfx>("TP27sfx", &P27sfx);
  RegisterDeviceForm<TDsRAM>("TDsRAM", &DsRAM);
  RegisterJedecFlashForms();
}

}  // namespace kiv
