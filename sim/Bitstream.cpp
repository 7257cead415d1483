// The generated .bit files that stand for the real FPGA bitstreams.
#include <cstdint>
#include <string>
#include <vector>

#include "link/Ep3.h"

namespace sim {

std::vector<uint8_t> BitstreamData(const std::string &design, size_t dataLength) {
  std::vector<uint8_t> d;
  for (char c : std::string(kiv::kStandInBitstreamMark) + design) d.push_back(static_cast<uint8_t>(c));
  d.push_back(0x00);
  const size_t lengthAt = d.size();
  d.resize(d.size() + 4);
  if (dataLength < d.size()) dataLength = d.size();
  uint32_t x = 0x4B495644;  // filler: a fixed pseudo-random sequence
  while (d.size() < dataLength) {
    x = x * 1103515245u + 12345u;
    d.push_back(static_cast<uint8_t>(x >> 16));
  }
  for (int i = 0; i < 4; ++i) d[lengthAt + i] = static_cast<uint8_t>(d.size() >> (8 * i));
  return d;
}

std::vector<uint8_t> BitstreamFile(const std::string &design, size_t dataLength) {
  std::string header = "Kivdex simulator bitstream\n" + design.substr(0, 60) + "\n";
  std::vector<uint8_t> f(header.begin(), header.end());
  const std::vector<uint8_t> data = BitstreamData(design, dataLength);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

}  // namespace sim
