// Registers the JEDEC flash forms with the dispatcher, with the check of
// their device lines (the variant must be one of the table's device rows).
#include "devices/common/FormRegistration.h"
#include "devices/memory-parallel/JedecFlash.h"

namespace kiv {

void RegisterJedecFlashForms() {
  RegisterDeviceForm<TP29fxxx>("TP29fxxx", &P29fxxx);
  RegisterDeviceForm<TAMD29f040x>("TAMD29f040x", &AMD29f040x);
  // Rows 1 to 11 are devices; row 0 is the placeholder, 12 to 19 are empty.
  FormLineCheck check;
  check.validRow = [](int variant) { return variant >= 1 && variant <= 11; };
  FormRegistry::Instance().RegisterLineCheck("TP29fxxx", check);
  FormRegistry::Instance().RegisterLineCheck("TAMD29f040x", check);
}

namespace {
// Also registered when the library is linked whole (the shipped-list test).
const bool kRegistered = (RegisterJedecFlashForms(), true);
}  // namespace

}  // namespace kiv
