// IC tester vector library reader: a library loads whole or is refused.
#include <cstdint>
#include <span>

#include "tools/IcTestLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kiv::ictest::IcTestLibrary lib;
  const auto st = kiv::ictest::ReadIcTestLibrary({data, size}, kiv::Edition::Chinese, lib);
  if (!st.Ok()) return lib.entries.empty() ? 0 : (__builtin_trap(), 0);
  for (const auto &e : lib.entries) {
    // Every step an entry runs lies inside the image.
    if (e.Offset < 0 || size_t(e.Offset) + 7 + 9 * size_t(e.StepCount) > lib.image.size()) __builtin_trap();
    for (int s = 0; s < e.StepCount; ++s)
      if ((lib.Step(e.Offset, s)[0] & kiv::ictest::kRepeat) && s < 2) __builtin_trap();
  }
  return 0;
}
