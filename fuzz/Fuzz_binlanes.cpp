// Binary loads with byte lanes and the ".CDS" header drop.
#include <cstdint>
#include <vector>

#include "shell/FileFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const int mask = data[0] & 7, value = (data[0] >> 3) & 7;
  const std::span<const uint8_t> file(data + 1, size - 1);
  const uint64_t kept = kiv::LaneKeptCount(file.size(), mask, value);
  std::vector<uint8_t> out(kept + 4);
  kiv::CopyLanes(file, mask, value, out.data());
  // The header drop of a ".CDS" image, with an end anywhere around the buffer.
  const uint32_t end = static_cast<uint32_t>(kept + (data[0] >> 6)) - 1;
  kiv::DropCdsHeader(out.data(), out.size(), end);
  return 0;
}
