#include "tests/app/PartsWindows.h"

namespace kiv::test {

std::vector<PartsWindow> OtherMcuPartsWindows() {
  return {};
}

}  // namespace kiv::test
