#include "devices/common/DeviceFormHandle.h"

namespace kiv {

DeviceForm *ExistingDeviceForm(const std::string &formClass) {
  auto *host = dynamic_cast<DeviceFormHost *>(FormRegistry::Instance().Existing(formClass));
  return host ? &host->Form() : nullptr;
}

}  // namespace kiv
