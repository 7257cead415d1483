// A HEX file's bytes by file address, read as another tool reads them (no
// device layout applied).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/FileIo.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"

namespace kiv::test {

inline std::map<uint64_t, uint8_t> HexFileBytes(const std::string &path) {
  std::vector<uint8_t> text;
  EXPECT_TRUE(ReadWholeFile(path, text, 1 << 24).Ok()) << path;
  HexImage image;
  EXPECT_TRUE(ReadHex(text, 0, kDataBufferCapacity, image).Ok()) << path;
  std::map<uint64_t, uint8_t> bytes;
  for (const auto &r : image.runs)
    for (uint32_t k = 0; k < r.length; ++k) bytes[uint64_t{r.dest} + k] = image.bytes[r.offset + k];
  return bytes;
}

}  // namespace kiv::test
