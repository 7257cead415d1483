#include "tests/app/PartsWindows.h"

namespace kiv::test {

std::vector<PartsWindow> McuPartsWindows() {
  return {};
}

}  // namespace kiv::test
