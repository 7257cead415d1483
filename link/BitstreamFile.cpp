#include "link/BitstreamFile.h"

#include "link/Ep3.h"

namespace kiv {

std::string_view BitstreamConfigurationData(std::string_view file) {
  size_t start = kBitstreamHeaderLimit - 1;
  for (size_t i = 0; i < file.size() && i < kBitstreamHeaderLimit; ++i) {
    if (static_cast<uint8_t>(file[i]) == 0xFF) {
      start = i;
      break;
    }
  }
  return start < file.size() ? file.substr(start) : std::string_view();
}

std::vector<uint8_t> BitstreamBlockData(std::string_view data, int maxBlocks) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (int block = 0; block < maxBlocks; ++block) {
    bool end = false;
    for (int i = 0; i < 60; ++i) {
      uint8_t c = 0;
      if (!end && at < data.size()) c = static_cast<uint8_t>(data[at++]);
      else end = true;
      out.push_back(c);
    }
    if (end) break;
  }
  return out;
}

bool OpensWithStandInMark(std::string_view data) {
  const std::string_view mark(kStandInBitstreamMark, sizeof kStandInBitstreamMark - 1);
  return data.substr(0, mark.size()) == mark;
}

}  // namespace kiv
