// Device forms as the dispatcher sees them (shell/FormRegistry.h).
//
// The dispatcher creates a form's handle on the first selection of one of its
// keys and keeps it until exit; on every selection it calls Show and then
// SetupDevice.  A handle owns the form's logic (a DeviceForm) and, in the
// program, its window (DeviceFormWidget); without a GUI it holds the logic
// alone (HeadlessFormHandle), which is what tests of the logic use.
//
// Families register their forms with RegisterDeviceForm (FormRegistration.h),
// which makes a windowed handle when a QApplication runs and a headless one
// otherwise.
#pragma once

#include <memory>
#include <string>

#include "devices/common/DeviceForm.h"
#include "shell/FormRegistry.h"

namespace kiv {

// A handle that also gives access to its form (tests: find the form behind a
// dispatched key with dynamic_cast<DeviceFormHost*>(registry.Existing(cls))).
class DeviceFormHost : public DeviceFormHandle {
 public:
  virtual DeviceForm &Form() = 0;
};

class HeadlessFormHandle : public DeviceFormHost {
 public:
  explicit HeadlessFormHandle(std::unique_ptr<DeviceForm> form) : form_(std::move(form)) {}
  void Show() override {
    form_->SetSelected(true);
    form_->BringToFront();
  }
  void Deselect() override { form_->SetSelected(false); }
  void SetupDevice() override { form_->RunSetupDevice(); }
  DeviceForm &Form() override { return *form_; }

 private:
  std::unique_ptr<DeviceForm> form_;
};

// The form behind a registered class's existing handle, or nullptr.
DeviceForm *ExistingDeviceForm(const std::string &formClass);

}  // namespace kiv
