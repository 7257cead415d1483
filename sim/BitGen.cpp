// kiv_bitgen TABLE OUTDIR: writes the generated bitstreams of the table into
// OUTDIR/BLib and OUTDIR/BLib2.  A table line is "file-name design
// [data-length]"; '#' starts a comment.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace sim {
std::vector<uint8_t> BitstreamFile(const std::string &design, size_t dataLength);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: kiv_bitgen TABLE OUTDIR\n";
    return 2;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::cerr << "kiv_bitgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::filesystem::path out = argv[2];
  std::string line;
  int lineNo = 0;
  while (std::getline(table, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string name, design;
    size_t length = 1000;
    if (!(in >> name)) continue;
    if (!(in >> design)) {
      std::cerr << argv[1] << ":" << lineNo << ": no design name\n";
      return 1;
    }
    in >> length;
    const std::vector<uint8_t> bytes = sim::BitstreamFile(design, length);
    for (const char *folder : {"BLib", "BLib2"}) {
      std::filesystem::create_directories(out / folder);
      std::ofstream f(out / folder / name, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!f) {
        std::cerr << "kiv_bitgen: cannot write " << (out / folder / name) << "\n";
        return 1;
      }
    }
  }
  return 0;
}
