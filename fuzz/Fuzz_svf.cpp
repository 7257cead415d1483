// SVF window reader.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/SvfText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> lines;
  const kiv::FileStatus st = kiv::ReadSvfText({data, size}, lines);
  if (!st.Ok() && !lines.empty()) __builtin_trap();
  return 0;
}
