#include "shell/FormRegistry.h"

#include "shell/LineCheckChanges.h"

namespace kiv {
namespace {
uint64_t g_lineCheckChanges = 0;
}  // namespace

uint64_t LineCheckChanges() { return g_lineCheckChanges; }

FormRegistry &FormRegistry::Instance() {
  static FormRegistry registry;
  return registry;
}

void FormRegistry::Register(const std::string &formClass, DeviceFormFactory factory) {
  factories_[formClass] = std::move(factory);
}

bool FormRegistry::Has(const std::string &formClass) const {
  return factories_.count(formClass) != 0;
}

DeviceFormHandle *FormRegistry::Get(const std::string &formClass) {
  if (auto it = forms_.find(formClass); it != forms_.end()) return it->second.get();
  auto f = factories_.find(formClass);
  if (f == factories_.end() || !f->second) return nullptr;
  std::unique_ptr<DeviceFormHandle> form = f->second();
  if (!form) return nullptr;
  DeviceFormHandle *p = form.get();
  forms_[formClass] = std::move(form);
  return p;
}

DeviceFormHandle *FormRegistry::Existing(const std::string &formClass) const {
  auto it = forms_.find(formClass);
  return it == forms_.end() ? nullptr : it->second.get();
}

void FormRegistry::DeselectAllExcept(const std::string &formClass) {
  for (auto &[name, form] : forms_)
    if (name != formClass && form) form->Deselect();
  for (auto &[name, check] : checks_)
    if (name != formClass && check.deselected) check.deselected();
}

void FormRegistry::Reset() { forms_.clear(); }

void FormRegistry::RegisterFixedPortForm(const std::string &formClass) { fixedPortForms_.insert(formClass); }

bool FormRegistry::DrivesFixedPorts(const std::string &formClass) const {
  return fixedPortForms_.count(formClass) != 0;
}

void FormRegistry::RegisterLineCheck(const std::string &formClass, FormLineCheck check) {
  checks_[formClass] = std::move(check);
  ++g_lineCheckChanges;
}

void FormRegistry::SetLineEepromFile(const std::string &formClass,
                                     std::function<EepromHexMap(int variant, const std::string &params)> f) {
  checks_[formClass].eepromFile = std::move(f);
  ++g_lineCheckChanges;
}

const FormLineCheck *FormRegistry::LineCheck(const std::string &formClass) const {
  auto it = checks_.find(formClass);
  return it == checks_.end() ? nullptr : &it->second;
}

}  // namespace kiv
