// Every text a form's message line shows, in order: a view on the form for
// as long as it lives.
#pragma once

#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"

namespace kiv::test {

struct MessageLog : kiv::DeviceFormView {
  explicit MessageLog(kiv::DeviceForm &f) : form(f) { form.SetView(this); }
  ~MessageLog() override { form.SetView(nullptr); }
  void ControlChanged(const std::string &name) override {
    if (name == "Msg") texts.push_back(form.Message());
  }
  kiv::DeviceForm &form;
  std::vector<std::string> texts;
};

}  // namespace kiv::test
