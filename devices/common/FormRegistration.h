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

}  // namespace kiv

#define KIV_REGISTER_DEVICE_FORM(Class)                                   \
  namespace {                                                             \
  const bool kiv_registered_##Class = [] {                                \
    ::kiv::RegisterDeviceForm<Class>(#Class);                             \
    return true;                                                          \
  }();                                                                    \
  }
