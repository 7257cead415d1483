// The logic tools' forms as the dispatcher and the main window know them.
#include "devices/common/FormRegistration.h"
#include "shell/FormRegistry.h"
#include "tools/IcTest.h"

namespace kiv {
namespace {

const bool kRegistered = [] {
  RegisterDeviceForm<TICTestx>("TICTestx", &ICTestx);
  FormLineCheck series;
  series.validRow = [](int v) { return v >= 0 && v <= 2; };  // 74xx, 40xx, 45xx
  FormRegistry::Instance().RegisterLineCheck("TICTestx", series);
  return true;
}();

}  // namespace
}  // namespace kiv
