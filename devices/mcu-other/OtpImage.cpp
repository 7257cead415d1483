#include "devices/mcu-other/OtpImage.h"

namespace kiv {
namespace {
uint32_t Le16(const uint8_t *p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

std::optional<OtpLayout> ReadOtpImage(const uint8_t *image, size_t loaded) {
  if (!image || loaded < 3 || image[0] != 0xC0) return std::nullopt;
  const size_t p = Le16(image + 1) + size_t{3};
  // Tag, length and start address of the ROM record inside the bytes.
  if (p + 7 > loaded || image[p] != 0x65) return std::nullopt;
  const size_t l1 = Le16(image + p + 1);
  if (l1 < 4) return std::nullopt;
  const size_t q = p + 3 + l1;
  if (q + 7 > loaded || image[q] != 0x65) return std::nullopt;
  const size_t l2 = Le16(image + q + 1);
  if (l2 < 4 || q + 3 + l2 > loaded) return std::nullopt;
  OtpLayout o;
  // The ends are 32-bit sums as the form always showed them ("%08x"); a
  // start near 0x7FFFFFFF wraps instead of overflowing a signed int.
  const uint32_t romStart = Le32(image + p + 3) & 0x7FFFFFFF;
  const uint32_t optionStart = Le32(image + q + 3) & 0x7FFFFFFF;
  o.romStart = static_cast<int>(romStart);
  o.romEnd = static_cast<int>(romStart + static_cast<uint32_t>(l1) - 5);
  o.romDataOffset = static_cast<int>(p + 7);
  o.optionStart = static_cast<int>(optionStart);
  o.optionEnd = static_cast<int>(optionStart + static_cast<uint32_t>(l2) - 5);
  o.optionDataOffset = static_cast<int>(q + 7);
  o.romBytes = static_cast<int>(l1 - 4);
  o.optionBytes = static_cast<int>(l2 - 4);
  o.programBytes = l1 > 5 ? static_cast<int>(l1 - 5) : 0;
  o.optionDataBytes = l2 > 5 ? static_cast<int>(l2 - 5) : 0;
  return o;
}

std::vector<uint8_t> WriteOtpImage(const std::vector<uint8_t> &rom, const std::vector<uint8_t> &options) {
  std::vector<uint8_t> out(static_cast<size_t>(kOtpReadRomOffset), 0);
  out[0] = 0xC0;
  out[1] = 45;
  out[48] = 0x65;
  // L1 counts the byte 0xDC behind the data as well, as the read's image has it.
  Put16(&out[49], static_cast<uint32_t>(rom.size() + 5));
  out.insert(out.end(), rom.begin(), rom.end());
  // The read's OPTION head: 0xDC, the tag, L2 = 37, start address 0.
  for (uint8_t b : {0xDC, 0x65, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00}) out.push_back(b);
  out.insert(out.end(), options.begin(), options.end());
  return out;
}

}  // namespace kiv
