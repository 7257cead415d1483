// The HEX load of the load command as a process of its own, for a side by
// side comparison with other tools (bench/README.md): reads the file into a
// buffer of the program's size and prints the highest index written.
//   bench_hexload FILE.hex [--en]
#include <cstdio>
#include <cstring>

#include "shell/FileFormats.h"
#include "shell/HexFile.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_hexload FILE.hex [--en]\n");
    return 2;
  }
  const bool english = argc > 2 && std::strcmp(argv[2], "--en") == 0;
  const uint32_t size = english ? 0x800002 : 0x1000002;
  // A static buffer, as the program's: the system's zero pages until the
  // load writes them, so no zeroing is timed that the program does not do.
  static uint8_t buffer[0x1000002];
  uint32_t highest = 0;
  const kiv::FileStatus st = kiv::LoadHexInto(argv[1], 0, buffer, size, {}, highest);
  if (!st.Ok()) {
    std::fprintf(stderr, "%s\n", kiv::FileErrorMessage(st, ".HEX", argv[1]).c_str());
    return 1;
  }
  std::printf("highest index %#x\n", highest);
  return 0;
}
