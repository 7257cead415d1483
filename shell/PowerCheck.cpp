#include "shell/PowerCheck.h"

namespace kiv {

bool DrawsUsbPower(int model) {
  return !(model == 310 || model == 4140 || model == 4150 || model == 4580);
}

int RunUsbPowerCheck(const std::function<int()> &loadTest) {
  int level = loadTest();
  for (int run = 1; run < 4 && level < 5; ++run) level = loadTest();
  return level;
}

}  // namespace kiv
