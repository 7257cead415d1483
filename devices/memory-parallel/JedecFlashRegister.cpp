// Registers the JEDEC flash forms with the dispatcher, with the check of
// their device lines (the variant must be one of the table's device rows).
#include <functional>
#include <string>

#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/JedecFlash.h"
#include "devices/memory-parallel/UnservedRows.h"

namespace kiv {

namespace {
// A member's own line check, then the "vcc=" bounds of its 5 V parts: set-up
// drove any value from appliedFromMv on onto the chip's VCC lead (9000 put
// 9 V on a 5 V part; 3300 left a 5 V part below its write inhibit, its
// outputs off: a blank check of a chip full of data ended "空器件").
std::function<std::string(int, const std::string &)> WithVccCheck(std::string (*own)(int, const std::string &),
                                                                  int appliedFromMv) {
  return [own, appliedFromMv](int variant, const std::string &params) {
    std::string fault = own ? own(variant, params) : "";
    return fault.empty() ? LineVccProblem(params, appliedFromMv) : fault;
  };
}
}  // namespace

void RegisterJedecFlashForms() {
  RegisterDeviceForm<TP29fxxx>("TP29fxxx", &P29fxxx);
  RegisterDeviceForm<TAMD29f040x>("TAMD29f040x", &AMD29f040x);
  // Rows 1 to 11 are devices; row 0 is the placeholder, 12 to 19 are empty.
  FormLineCheck check;
  check.validRow = [](int variant) { return variant >= 1 && variant <= 11 && RowServed("TP29fxxx", variant); };
  check.check = &TP29fxxx::LineFault;
  FormRegistry::Instance().RegisterLineCheck("TP29fxxx", check);
  check.validRow = [](int variant) { return variant >= 1 && variant <= 11 && RowServed("TAMD29f040x", variant); };
  // The members whose set-up puts "vcc=" on the chip refuse a value outside
  // their 5 V parts' supply (above it, as the classic forms do, and below).
  check.check = WithVccCheck(&TAMD29f040x::LineFault, 1);
  FormRegistry::Instance().RegisterLineCheck("TAMD29f040x", check);
  RegisterDeviceForm<TMx29fxxx1>("TMx29fxxx1", &Mx29fxxx1);
  RegisterDeviceForm<Tv29c51004x>("Tv29c51004x", &v29c51004x);
  RegisterDeviceForm<Tsst29xf1>("Tsst29xf1", &sst29xf1);
  RegisterDeviceForm<TAt49fx>("TAt49fx", &At49fx);
  // The later members: the rows with a name and a contact mask.  The
  // V29C51004 form's row 1 ("No256", a placeholder that names no part) has
  // no mask: a line naming it ran every operation on an empty socket to its
  // success text.
  auto named = [](const TSectorFlashTable &t, const char *formClass) {
    FormLineCheck c;
    c.validRow = [&t, formClass](int v) {
      return v >= 1 && v < kSectorFlashRows && t[size_t(v)].Name[0] != 0 && t[size_t(v)].ContactMask() != 0 &&
             RowServed(formClass, v);
    };
    return c;
  };
  FormRegistry::Instance().RegisterLineCheck("TMx29fxxx1", named(Mx29fTable(), "TMx29fxxx1"));
  FormLineCheck v29c = named(V29c51004Table(), "Tv29c51004x");
  v29c.check = WithVccCheck(nullptr, 1800);
  FormRegistry::Instance().RegisterLineCheck("Tv29c51004x", v29c);
  FormRegistry::Instance().RegisterLineCheck("Tsst29xf1", named(Sst29xfTable(), "Tsst29xf1"));
  FormLineCheck at49f = named(At49fTable(), "TAt49fx");
  at49f.check = WithVccCheck(&TAt49fx::LineFault, 1800);
  FormRegistry::Instance().RegisterLineCheck("TAt49fx", at49f);
}

namespace {
// Also registered when the library is linked whole (the shipped-list test).
const bool kRegistered = (RegisterJedecFlashForms(), true);
}  // namespace

}  // namespace kiv
