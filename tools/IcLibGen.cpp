// Builds an IC tester vector library from the truth-table texts of its types:
//   kiv_iclibgen OUT.LIB type.txt ...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/IcLibText.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.LIB type.txt ...\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<uint8_t>> records;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      std::fprintf(stderr, "%s: cannot read\n", argv[i]);
      return 1;
    }
    kiv::ictest::TextResult r;
    try {
      r = kiv::ictest::RecordFromText(text.str());
    } catch (const std::exception &) {
      r.error = "bad number";
    }
    if (!r.ok) {
      std::fprintf(stderr, "%s:%d: %s\n", argv[i], r.line, r.error.c_str());
      return 1;
    }
    records.push_back(r.record);
  }
  const std::vector<uint8_t> file = kiv::ictest::LibraryFile(records);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  return out ? 0 : 1;
}
