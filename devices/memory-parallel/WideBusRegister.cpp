// Registers the wide-bus forms with the dispatcher, with what a device-list
// line of each must give.
#include <functional>

#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/F640.h"
#include "devices/memory-parallel/Hn29w25611.h"
#include "devices/memory-parallel/I27c.h"
#include "devices/memory-parallel/Mx29x161x.h"
#include "devices/memory-parallel/P29f640.h"
#include "devices/memory-parallel/UnservedRows.h"
#include "devices/memory-parallel/WideBus.h"

namespace kiv {

namespace {
template <class F>
void RegisterWide(const char *formClass, F **global, std::vector<std::string> required,
                  std::function<std::string(int, const std::string &)> lineFault = nullptr,
                  std::vector<LineBound> bounds = {}) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.bounds = std::move(bounds);
  check.validRow = [formClass](int v) { return v >= 1 && v < int(F::DeviceTable().size()) && RowServed(formClass, v); };
  check.requiredParams = std::move(required);
  check.check = std::move(lineFault);
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}
template <class F>
std::string MemSizeFault(int variant, const std::string &params) {
  return WideBusLineFault(F::DeviceTable(), variant, params);
}
}  // namespace

void RegisterWideBusForms() {
  // The erase waits and the supply must be given: without them block
  // erases would follow each other with no time to run, or the chip would
  // be run at 0 V.
  // The size comes from "mem=", and must be one the row takes, with its
  // contact mask; "vcc=" no more than the row's parts take.
  RegisterWide<TF640x>("TF640x", &F640x, {"dly=", "vcc="}, &TF640x::LineFault);
  RegisterWide<TMx29x161x1>("TMx29x161x1", &Mx29x161x1, {"dly=", "vcc="}, &TMx29x161x1::LineFault);
  // The 16-bit EPROM form's program pulse is "dly=" times the pulse
  // multiplier (up to 9) short waits a word, 512 words a transfer: past 12
  // they no longer fit its 64 KB.  The 29F640 form's "dly=" counts its
  // erase waits, sent apart from the data.
  RegisterWide<Ti27cx>("Ti27cx", &i27cx, {"dly=", "vcc="}, &MemSizeFault<Ti27cx>, {{"dly=", 1, 12}});
  RegisterWide<TP29f640x>("TP29f640x", &P29f640x, {"dly=", "vcc="}, &TP29f640x::LineFault, {{"dly=", 1, 1000}});
  // The package-coded form: a line must name a package design and a
  // word-write opcode (the supply is fixed at 3.3 V).
  RegisterWide<THn29w25611x>("THn29w25611x", &Hn29w25611x, {"pkg=", "we0="}, &THn29w25611x::LineFault);
}

}  // namespace kiv
