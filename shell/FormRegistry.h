// The link between the dispatcher's key table and the device forms.
//
// Every device family registers a factory for each form class it builds
// (by the form class name of the key table, e.g. "TP27x").  The dispatcher
// creates a form on the first dispatch of one of its keys, keeps it until
// exit, and on every dispatch shows it and calls SetupDevice.  Form classes
// without a registered factory open nothing, as an unknown key does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kiv {

class DeviceFormHandle {
 public:
  virtual ~DeviceFormHandle() = default;
  virtual void Show() = 0;         // brings the form to the front
  virtual void SetupDevice() = 0;  // prepares the form for DeviceVariant & co.
};

using DeviceFormFactory = std::function<std::unique_ptr<DeviceFormHandle>()>;

class FormRegistry {
 public:
  static FormRegistry &Instance();
  void Register(const std::string &formClass, DeviceFormFactory factory);
  bool Has(const std::string &formClass) const;
  // The form's only instance, created on first use; nullptr when none is registered.
  DeviceFormHandle *Get(const std::string &formClass);
  // Existing instance or nullptr (does not create).
  DeviceFormHandle *Existing(const std::string &formClass) const;
  // Drops every instance (tests).
  void Reset();

 private:
  std::map<std::string, DeviceFormFactory> factories_;
  std::map<std::string, std::unique_ptr<DeviceFormHandle>> forms_;
};

}  // namespace kiv
