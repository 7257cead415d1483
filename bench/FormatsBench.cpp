// Throughput of the buffer's file formats on a 16 MB image: Intel HEX save
// and load, and binary loads with byte lanes.  With --keep DIR the HEX and
// binary files stay in DIR for a comparison with other tools (bench/README.md).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "shell/FileFormats.h"
#include "shell/HexFile.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double BestSeconds(int runs, F &&f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

double Mb(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char **argv) {
  std::string keep;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];

  constexpr uint32_t kSize = 0x1000000;  // 16 MB image
  std::vector<uint8_t> image(kSize);
  std::mt19937 rng(1);
  for (auto &b : image) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> buffer(0x1000002);

  std::string hex;
  const double save = BestSeconds(3, [&] { hex = kiv::WriteHexRecords(image.data(), kSize - 1); });
  std::printf("Intel HEX save : %7.1f MB/s of image  (%.0f ms, file %.1f MB)\n", Mb(kSize) / save,
              save * 1e3, Mb(hex.size()));

  // Loading from the bytes of the file (reading the file itself is the same
  // for every format and left out).
  const std::span<const uint8_t> file(reinterpret_cast<const uint8_t *>(hex.data()), hex.size());
  const double load = BestSeconds(3, [&] {
    kiv::HexImage scratch;
    if (!kiv::ReadHex(file, 0, 0x1000002, scratch).Ok()) std::abort();
    kiv::CommitHex(scratch, buffer.data(), buffer.size());
  });
  if (std::memcmp(buffer.data(), image.data(), kSize) != 0) {
    std::fprintf(stderr, "HEX load does not give the image back\n");
    return 1;
  }
  std::printf("Intel HEX load : %7.1f MB/s of file   (%.0f ms; %.1f MB/s of image)\n",
              Mb(hex.size()) / load, load * 1e3, Mb(kSize) / load);

  struct Lane {
    const char *name;
    int mask, value;
  };
  for (const Lane &l : {Lane{"all bytes      ", 0, 0}, Lane{"16-bit, byte 2 ", 1, 1},
                        Lane{"32-bit, byte 4 ", 3, 3}}) {
    const double s = BestSeconds(3, [&] { kiv::CopyLanes(image, l.mask, l.value, buffer.data()); });
    std::printf("Binary load %s: %7.1f MB/s of file   (%.1f ms)\n", l.name, Mb(kSize) / s, s * 1e3);
  }

  if (!keep.empty()) {
    const std::string h = keep + "/bench16m.hex", b = keep + "/bench16m.bin";
    if (!kiv::WriteWholeFile(h, hex).Ok() || !kiv::WriteWholeFile(b, image).Ok()) {
      std::fprintf(stderr, "cannot write into %s\n", keep.c_str());
      return 1;
    }
    // Loading through the file, as the load command does.
    const double whole = BestSeconds(3, [&] {
      uint32_t highest = 0;
      if (!kiv::LoadHexInto(h, 0, buffer.data(), 0x1000002, {}, highest).Ok()) std::abort();
    });
    std::printf("Intel HEX load from the file: %.0f ms\nkept %s and %s\n", whole * 1e3, h.c_str(),
                b.c_str());
  }
  return 0;
}
