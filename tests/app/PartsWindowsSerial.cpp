#include "tests/app/PartsWindows.h"

namespace kiv::test {

std::vector<PartsWindow> SerialMemoryPartsWindows() {
  return {};
}

}  // namespace kiv::test
