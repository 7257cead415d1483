// SVF window reader.
#include <cstdint>
#include <string>

#include "shell/SvfText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text;
  const kiv::FileStatus st = kiv::ReadSvfText({data, size}, text);
  if (!st.Ok() && !text.empty()) __builtin_trap();
  if (st.Ok() && text.size() > size) __builtin_trap();
  return 0;
}
