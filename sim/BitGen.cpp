// kiv_bitgen TABLE OUTDIR [PROGRAMDIR]: writes the generated stand-in
// bitstreams of the table into OUTDIR, the simulator's own folder.  A table
// line is "file-name design [data-length]"; '#' starts a comment.  With
// PROGRAMDIR, stand-ins that an older build left in its BLib and BLib2 are
// removed (the real bitstreams' folders hold real ones only).
#include <algorithm>
#include <cstdint>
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

namespace {

// Removes the generated files from a folder of real bitstreams; they are known
// by the text header every generated file starts with.
void RemoveStandIns(const std::filesystem::path &dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return;
  const std::vector<uint8_t> generated = sim::BitstreamFile("", 0);
  const std::string header(generated.begin(), std::find(generated.begin(), generated.end(), '\n') + 1);
  std::vector<std::filesystem::path> found;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string head(header.size(), '\0');
    if (f.read(head.data(), static_cast<std::streamsize>(head.size())) && head == header) found.push_back(entry.path());
  }
  for (const auto &path : found) std::filesystem::remove(path, ec);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: kiv_bitgen TABLE OUTDIR [PROGRAMDIR]\n";
    return 2;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::cerr << "kiv_bitgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::filesystem::path out = argv[2];
  if (argc == 4) {
    for (const char *folder : {"BLib", "BLib2"}) RemoveStandIns(std::filesystem::path(argv[3]) / folder);
  }
  std::filesystem::create_directories(out);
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
    std::ofstream f(out / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::cerr << "kiv_bitgen: cannot write " << (out / name) << "\n";
      return 1;
    }
  }
  return 0;
}
