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
#include "devices/memory-parallel/UnservedRows.h"

namespace kiv {

namespace {
// The socket layout a row of a form is addressed through.
using LayoutOf = const AddressLayout &(*)(const ParallelRow &row);
template <const AddressLayout &L>
const AddressLayout &Fixed(const ParallelRow &) {
  return L;
}
// The page-write forms: a 28-pin part's write strobe on socket pin 33, the
// 28-pin address pins; the 32-pin parts the flash layout's.
const AddressLayout &PageLayout(const ParallelRow &row) {
  return row.StrobePin == page_eeprom::kWe28 ? layouts::Eeprom28We : layouts::FlashWe35;
}

// A table form's line check: its variant a row of the table, a device its
// socket address lines reach whole (the frame refuses a larger one), and
// for a form whose set-up reads "vcc=", a value the form may give the chip.
using LineFaultFn = std::string (*)(int variant, const std::string &params);
template <class F>
void RegisterClassicForm(const char *formClass, F **global, LayoutOf layoutOf, bool readsVcc,
                         std::function<bool(int)> validRow = nullptr, std::vector<LineBound> bounds = {},
                         LineFaultFn rowVcc = nullptr) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.bounds = std::move(bounds);
  // A row of the table no line may select (UnservedRows) is refused too.
  check.validRow = [formClass, validRow = std::move(validRow)](int v) {
    const bool row = validRow ? validRow(v) : v >= 1 && v < int(F::DeviceTable().size());
    return row && RowServed(formClass, v);
  };
  check.deviceBytes = [](int v, const std::string &) -> uint64_t {
    const auto table = F::DeviceTable();
    return v >= 0 && v < int(table.size()) ? table[size_t(v)].Size() : 0;
  };
  check.addressReach = [layoutOf](int v) -> uint64_t {
    const auto table = F::DeviceTable();
    return v >= 0 && v < int(table.size()) ? AddressReach(layoutOf(table[size_t(v)]), table[size_t(v)]) : 0;
  };
  // A form whose rows differ in supply checks "vcc=" by the row.  A form
  // that gives its parts 5 V whatever the line says refuses a line that
  // names a supply: the user made it for another one.
  if (rowVcc) check.check = rowVcc;
  else if (readsVcc) check.check = [](int, const std::string &params) { return LineVccProblem(params); };
  else check.check = [](int, const std::string &params) { return LineVccUnusedProblem(params); };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}
template <class F>
void RegisterVccForm(const char *formClass, F **global, LayoutOf layoutOf, std::function<bool(int)> validRow = nullptr,
                     std::vector<LineBound> bounds = {}) {
  RegisterClassicForm<F>(formClass, global, layoutOf, true, std::move(validRow), std::move(bounds));
}
template <class F>
void RegisterLayoutForm(const char *formClass, F **global, LayoutOf layoutOf) {
  RegisterClassicForm<F>(formClass, global, layoutOf, false);
}
}  // namespace

void RegisterParallelMemoryForms() {
  RegisterLayoutForm<TP27x>("TP27x", &P27x, &Fixed<layouts::Eprom27>);
  RegisterLayoutForm<TPW27x>("TPW27x", &PW27x, &Fixed<layouts::Erasable27>);
  RegisterClassicForm<TP27sfx>("TP27sfx", &P27sfx, &Fixed<layouts::Flash27sf>, true, nullptr, {},
                               &TP27sfx::LineFault);
  RegisterLayoutForm<TDsRAM>("TDsRAM", &DsRAM, &Fixed<layouts::Sram32>);
  RegisterJedecFlashForms();
  RegisterWideBusForms();
  // The 5 V parts whose chip clear (12 V on OE) or programming voltage
  // (the 28F's VPP) wants VCC 4.5-5.5 V: 12 V over a 3 V supply is past
  // what they take.
  const std::vector<LineBound> fiveVolt = {{"vcc=", kMinFiveVoltVccMv, kMaxLineVccMv}};
  RegisterVccForm<TP28cx>("TP28cx", &P28cx, &PageLayout, nullptr, fiveVolt);
  RegisterVccForm<TAt28c256x>("TAt28c256x", &At28c256x, &PageLayout, nullptr, fiveVolt);
  // The AT28C16/64, AT29C and SST29EE parts are 5 V-only (their
  // datasheets: VCC 5 V +- 10 %); below, the AT29C takes no write (its VCC
  // sense inhibits it) and a run ended with the chip unchanged.
  RegisterClassicForm<TP2816x>("TP2816x", &P2816x, &Fixed<layouts::Eeprom28>, true, nullptr, fiveVolt,
                               &TP2816x::LineFault);
  RegisterVccForm<TP29cx>("TP29cx", &P29cx, &PageLayout, nullptr, fiveVolt);
  RegisterVccForm<TP29c256>("TP29c256", &P29c256, &PageLayout, nullptr, fiveVolt);
  RegisterVccForm<TX28cx1>("TX28cx1", &X28cx1, &PageLayout, nullptr, fiveVolt);
  RegisterVccForm<TSst29eex>("TSst29eex", &Sst29eex, &PageLayout, nullptr, fiveVolt);
  RegisterLayoutForm<TW29cx>("TW29cx", &W29cx, &PageLayout);
  // No document gives the EMTC parts' supply: the shipped lines run them at
  // the form's 5 V, and a line's vcc= stays within 5 V +- 10 %.
  RegisterVccForm<TEmtc29sf00x>("TEmtc29sf00x", &Emtc29sf00x, &PageLayout, nullptr, fiveVolt);
  RegisterVccForm<TPi28fxxx>("TPi28fxxx", &Pi28fxxx, &Fixed<layouts::FlashWe35>, &TPi28fxxx::LineRowOk, fiveVolt);
  RegisterLayoutForm<TPi28f001x>("TPi28f001x", &Pi28f001x, &Fixed<layouts::FlashWe35>);
  // The row a line selects seats the SST28SF040A, a 5 V part (4.5-5.5 V,
  // SST S71077): the form took any supply from 1.8 V.
  RegisterVccForm<TSst28vf040>("TSst28vf040", &Sst28vf040, &Fixed<layouts::FlashWe35>, nullptr, fiveVolt);
  RegisterFirmwareHubForms();
}

namespace {
const bool registered = [] {
  RegisterParallelMemoryForms();
  return true;
}();
}  // namespace

}  // namespace kiv
