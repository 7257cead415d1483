// The form's life: creation, the close box and the exit button.  The
// frame's rules live in the files of their concern (docs/programmer.md,
// "The form frame's files").
#include "devices/common/DeviceForm.h"

#include "platform/Edition.h"

namespace kiv {

DeviceForm::DeviceForm(std::string formClass)
    : formClass_(std::move(formClass)),
      connectionErrorText_(T("通讯失败!", "Comunication failured!")) {}

// The program ends: a chip still held powered is switched off.
DeviceForm::~DeviceForm() {
  try {
    ReleaseHeldPower();
  } catch (...) {
  }
}

void DeviceForm::OnClose() {
  if (AnyOperationRunning()) return;
  if (Ep3 && Ep3->Connected) ReleaseLeads();
  powerHeld_ = false;
  SaveSideFiles();
}

Control &DeviceForm::AddExitButton(const std::string &caption, const std::string &group) {
  return AddButton("CancelBtn", caption, [this] { ExitForm(); }, group);
}

void DeviceForm::ExitForm() {
  if (AnyOperationRunning()) return;
  OnClose();
  if (view_) view_->HideWindow();
}

}  // namespace kiv
