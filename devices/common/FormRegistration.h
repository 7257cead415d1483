// Registering a family's device forms with the dispatcher.
//
//   // in the family's registration unit (linked into the program):
//   void RegisterSerialMemoryForms() {
//     kiv::RegisterDeviceForm<TP93cxx>("TP93cxx", &P93cxx);
//     ...
//   }
//
// or, with the family library linked whole
// (target_link_libraries(app PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,kiv_family>")),
// one line per form class at namespace scope of its unit:
//
//   KIV_REGISTER_DEVICE_FORM(TP93cxx)
//
// The handle made for a form is a window (DeviceFormWidget) when a
// QApplication runs and a headless one otherwise.  The optional global is set
// to the form when it is created (the forms' globals: P93cxx for TP93cxx).
#pragma once

#include <memory>
#include <string>

#include "devices/common/DeviceForm.h"
#include "devices/common/DeviceFormHandle.h"
#include "shell/FormRegistry.h"

namespace kiv {

// A handle for form: windowed when a QApplication runs, headless otherwise.
std::unique_ptr<DeviceFormHandle> HostDeviceForm(std::unique_ptr<DeviceForm> form);

template <class F>
void RegisterDeviceForm(const std::string &formClass, F **global = nullptr) {
  FormRegistry::Instance().Register(formClass, [global]() -> std::unique_ptr<DeviceFormHandle> {
    auto form = std::make_unique<F>();
    if (global) *global = form.get();
    return HostDeviceForm(std::move(form));
  });
}

// The usual registration of a table form: the form, and a line check that
// takes a variant only when it names a row of F::DeviceTable() past row 0
// (the placeholder).  The table is read at check time, as the English
// edition's tables may be shorter.
template <class F>
void RegisterTableForm(const char *formClass, F **global) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.validRow = [](int v) { return v >= 1 && v < int(F::DeviceTable().size()); };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}

}  // namespace kiv

#define KIV_REGISTER_DEVICE_FORM(Class)                                   \
  namespace {                                                             \
  const bool kiv_registered_##Class = [] {                                \
    ::kiv::RegisterDeviceForm<Class>(#Class);                             \
    return true;                                                          \
  }();                                                                    \
  }
