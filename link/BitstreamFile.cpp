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

namespace {

uint32_t Big(std::string_view s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + size_t(i)]);
  return v;
}

// The data length an FPGA maker's .bit header declares, and where its data
// start; false when the file does not open with that header.
bool MakersHeader(std::string_view file, size_t &dataAt, uint32_t &length) {
  static constexpr char kPreamble[] = "\x00\x09\x0F\xF0\x0F\xF0\x0F\xF0\x0F\xF0\x00\x00\x01";
  const std::string_view preamble(kPreamble, sizeof kPreamble - 1);
  if (file.substr(0, preamble.size()) != preamble) return false;
  size_t at = preamble.size();
  for (char key = 'a'; key <= 'd'; ++key) {
    if (at + 3 > file.size() || file[at] != key) return false;
    at += 3 + Big(file, at + 1, 2);
  }
  if (at + 5 > file.size() || file[at] != 'e') return false;
  length = Big(file, at + 1, 4);
  dataAt = at + 5;
  return true;
}

}  // namespace

BitstreamFileFault CheckBitstreamFile(std::string_view file, size_t maxBytes) {
  const size_t firstFF = file.find('\xFF');
  if (firstFF == std::string_view::npos) return BitstreamFileFault::NoData;
  if (firstFF >= kBitstreamHeaderLimit) return BitstreamFileFault::NotABitstream;
  const std::string_view data = file.substr(firstFF);
  uint64_t declared = 0;
  if (OpensWithStandInMark(data)) {
    const size_t nul = data.find('\0', sizeof kStandInBitstreamMark - 1);
    if (nul == std::string_view::npos || nul + 5 > data.size()) return BitstreamFileFault::CutShort;
    for (int k = 3; k >= 0; --k) declared = (declared << 8) | static_cast<uint8_t>(data[nul + 1 + size_t(k)]);
    if (declared < nul + 5) return BitstreamFileFault::NotABitstream;
  } else {
    size_t dataAt = 0;
    uint32_t length = 0;
    // The maker's header holds no 0xFF: its data are the loader's.
    if (!MakersHeader(file, dataAt, length) || dataAt != firstFF) return BitstreamFileFault::NotABitstream;
    declared = length;
  }
  if (declared > maxBytes) return BitstreamFileFault::TooLong;
  if (data.size() < declared) return BitstreamFileFault::CutShort;
  return BitstreamFileFault::None;
}

}  // namespace kiv
