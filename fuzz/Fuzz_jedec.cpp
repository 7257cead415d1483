// JEDEC reader and the writer fed with what it read.  A file read whole
// stores every fuse of its map as '0' or '1', none of the buffer before it;
// its checksum sums that map; the same file with every field also opened by
// '*' (empty fields between) reads as the same map, and so does the map
// written back as hex fuse lists (K).
#include <cstdint>
#include <string>
#include <vector>

#include "shell/Jedec.h"

namespace {

bool Read(const std::string &text, uint32_t size, kiv::JedecImage &image) {
  return kiv::ReadJedec({reinterpret_cast<const uint8_t *>(text.data()), text.size()}, size, image).Ok();
}

// The map as CommitJedec stores it over a buffer of 'x'.
std::string Commit(const kiv::JedecImage &image, uint32_t selected, size_t size) {
  std::string map(size, 'x');
  const size_t filled = kiv::CommitJedec(image, 44, 132, reinterpret_cast<uint8_t *>(map.data()), size, selected);
  map.resize(filled);
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> buffer(70000);
  constexpr uint32_t kSize = 70000;
  kiv::JedecImage image;
  if (!kiv::ReadJedec({data, size}, kSize, image).Ok()) return 0;
  const uint32_t selected = size > 0 ? (data[0] & 1 ? 2194 : 0) : 0;

  // Every fuse of the map, up to QF, the selected count or the last listed
  // fuse, is '0' or '1': none keeps the buffer's old byte.
  const std::string map = Commit(image, selected, kSize);
  const uint32_t fuses = kiv::JedecMapFuses(image, selected);
  if (map.size() < fuses && map.size() < kSize) __builtin_trap();
  if (map.find_first_not_of("01") != std::string::npos) __builtin_trap();
  // The checksum sums those fuses as stored.
  if (kiv::JedecFuseChecksum(image, selected) !=
      kiv::JedecFuseChecksum(reinterpret_cast<const uint8_t *>(map.data()), fuses))
    __builtin_trap();
  (void)kiv::JedecFuseChecksumDiffers(image, selected);

  // Each field opened by '*' as well: empty fields, the same map.
  const std::string file(reinterpret_cast<const char *>(data), size);
  const size_t etx = file.find('\x03');
  std::string opened;
  for (size_t k = 0; k < file.size(); ++k) {
    opened.push_back(file[k]);
    if (file[k] == '*' && k < etx) opened += "\r\n *";
  }
  kiv::JedecImage same;
  if (!Read(opened, kSize, same)) __builtin_trap();
  if (same.fuses != image.fuses || same.endIndex != image.endIndex || same.declaredFuses != image.declaredFuses ||
      same.defaultFuse != image.defaultFuse || same.hasFuseChecksum != image.hasFuseChecksum ||
      same.fuseChecksum != image.fuseChecksum)
    __builtin_trap();

  // The stored map as hex fuse lists, its last fuses as an L list.
  if (fuses > 0 && fuses < 0xFFFF && fuses <= map.size()) {
    std::string k = "x*QF" + std::to_string(fuses) + "*F0*K0 ";
    size_t f = 0;
    for (; f + 4 <= fuses; f += 4)
      k.push_back("0123456789ABCDEF"[(map[f] - '0') * 8 + (map[f + 1] - '0') * 4 + (map[f + 2] - '0') * 2 +
                                     (map[f + 3] - '0')]);
    k += "*";
    if (f < fuses) k += "L" + std::to_string(f) + " " + map.substr(f, fuses - f) + "*";
    kiv::JedecImage hex;
    if (!Read(k, kSize, hex)) __builtin_trap();
    if (Commit(hex, 0, fuses) != map.substr(0, fuses)) __builtin_trap();
  }

  kiv::CommitJedec(image, 44, 132, buffer.data(), buffer.size(), selected);
  const std::string text = kiv::WriteJedec(buffer.data(), buffer.size(), 44, 138 * 44, "");
  kiv::JedecImage again;
  if (!Read(text, static_cast<uint32_t>(buffer.size()), again)) __builtin_trap();
  // What the writer writes, the reader finds whole: its checksum agrees.
  if (kiv::JedecFuseChecksumDiffers(again) || kiv::JedecTransmissionChecksumDiffers(again)) __builtin_trap();
  return 0;
}
