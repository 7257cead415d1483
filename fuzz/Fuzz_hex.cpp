// Intel HEX reader: any bytes give a status, and a good file stores only
// inside the buffer.
#include <cstdint>
#include <vector>

#include "shell/HexFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> buffer(0x1000002);
  if (size < 1) return 0;
  // The first byte picks the load start and the buffer size (both editions).
  const uint32_t bufferSize = (data[0] & 1) ? 0x800002 : 0x1000002;
  const uint32_t start = static_cast<uint32_t>(data[0] >> 1) << 16;
  kiv::HexImage image;
  const kiv::FileStatus st = kiv::ReadHex({data + 1, size - 1}, start, bufferSize, image);
  if (st.Ok()) {
    if (image.highest >= bufferSize) __builtin_trap();
    kiv::CommitHex(image, buffer.data(), bufferSize);
  }
  return 0;
}
