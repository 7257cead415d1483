#include "tests/app/PartsWindows.h"

namespace kiv::test {

std::vector<PartsWindow> MemoryPartsWindows() {
  return {};
}

}  // namespace kiv::test
