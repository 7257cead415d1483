// Registers the classic parallel-memory forms of this library with the
// dispatcher, by form class name, with what a device-list line of each must
// give (its variant a row of the table).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/ClassicParallel.h"
#include "devices/memory-parallel/DsRam.h"
#include "devices/memory-parallel/Erasable27.h"
#include "devices/memory-parallel/FirmwareHub.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/P27.h"
#include "devices/memory-parallel/PageEeprom.h"
#include "devices/memory-parallel/Pi28f.h"
#include "devices/memory-parallel/WideBus.h"
#include "devices/memory-parallel/Sst28vf040.h"

namespace kiv {

namespace {
// A table form whose set-up reads "vcc=": its line check refuses a value
// above what the form may give the chip.
template <class F>
void RegisterVccForm(const char *formClass, F **global, std::function<bool(int)> validRow = nullptr,
                     std::vector<LineBound> bounds = {}) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.bounds = std::move(bounds);
  check.validRow = validRow ? std::move(validRow) : [](int v) { return v >= 1 && v < int(F::DeviceTable().size()); };
  check.check = [](int, const std::string &params) { return LineVccProblem(params); };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}
}  // namespace

void RegisterParallelMemoryForms() {
  RegisterTableForm<TP27x>("TP27x", &P27x);
  RegisterTableForm<TPW27x>("TPW27x", &PW27x);
  RegisterVccForm<TP27sfx>("TP27sfx", &P27sfx);
  RegisterTableForm<TDsRAM>("TDsRAM", &DsRAM);
  RegisterJedecFlashForms();
  RegisterWideBusForms();
  // The 5 V parts whose chip clear (12 V on OE) or programming voltage
  // (the 28F's VPP) wants VCC 4.5-5.5 V: 12 V over a 3 V supply is past
  // what they take.
  const std::vector<LineBound> fiveVolt = {{"vcc=", kMinFiveVoltVccMv, kMaxLineVccMv}};
  RegisterVccForm<TP28cx>("TP28cx", &P28cx, nullptr, fiveVolt);
  RegisterVccForm<TAt28c256x>("TAt28c256x", &At28c256x, nullptr, fiveVolt);
  RegisterTableForm<TP2816x>("TP2816x", &P2816x);
  RegisterVccForm<TP29cx>("TP29cx", &P29cx);
  RegisterVccForm<TP29c256>("TP29c256", &P29c256);
  RegisterVccForm<TX28cx1>("TX28cx1", &X28cx1, nullptr, fiveVolt);
  RegisterVccForm<TSst29eex>("TSst29eex", &Sst29eex);
  RegisterTableForm<TW29cx>("TW29cx", &W29cx);
  RegisterVccForm<TEmtc29sf00x>("TEmtc29sf00x", &Emtc29sf00x);
  RegisterVccForm<TPi28fxxx>("TPi28fxxx", &Pi28fxxx, &TPi28fxxx::LineRowOk, fiveVolt);
  RegisterTableForm<TPi28f001x>("TPi28f001x", &Pi28f001x);
  RegisterVccForm<TSst28vf040>("TSst28vf040", &Sst28vf040);
  RegisterFirmwareHubForms();
}

namespace {
const bool registered = [] {
  RegisterParallelMemoryForms();
  return true;
}();
}  // namespace

}  // namespace kiv
