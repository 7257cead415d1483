// The bitstream loader's reading of a .bit file: the check of the whole file,
// where the configuration data start, the stand-in mark, and the 60-byte
// blocks sent for both models' block limits (the data, then zeros, always a
// whole number of blocks).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "link/BitstreamFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view file(reinterpret_cast<const char *>(data), size);
  const std::string_view config = kiv::BitstreamConfigurationData(file);
  // The data are the file's tail, from within the header limit.
  if (config.size() > file.size()) __builtin_trap();
  if (!config.empty() && (config.data() + config.size() != file.data() + file.size() ||
                          static_cast<size_t>(config.data() - file.data()) >= kiv::kBitstreamHeaderLimit))
    __builtin_trap();
  (void)kiv::OpensWithStandInMark(config);
  for (const int maxBlocks : {136, 533}) {
    // A file the check passes has its data within the header limit and sends
    // them whole: the blocks hold every byte it declares.
    const kiv::BitstreamFileFault fault = kiv::CheckBitstreamFile(file, static_cast<size_t>(maxBlocks) * 60);
    if (fault == kiv::BitstreamFileFault::None && (config.empty() || static_cast<uint8_t>(config[0]) != 0xFF))
      __builtin_trap();
    const std::vector<uint8_t> blocks = kiv::BitstreamBlockData(config, maxBlocks);
    const size_t most = static_cast<size_t>(maxBlocks) * 60;
    if (blocks.empty() || blocks.size() % 60 != 0 || blocks.size() > most) __builtin_trap();
    // All of the data that fit, then zeros; a block of zeros after data that
    // fill their last block, unless the limit is reached.
    const size_t sent = std::min(config.size(), blocks.size());
    if (sent > 0 && std::memcmp(blocks.data(), config.data(), sent) != 0) __builtin_trap();
    for (size_t i = sent; i < blocks.size(); ++i)
      if (blocks[i] != 0) __builtin_trap();
    if (config.size() < most && blocks.size() != (config.size() / 60 + 1) * 60) __builtin_trap();
  }
  return 0;
}
