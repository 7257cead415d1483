// Holtek ".OTP" image reader: any bytes, never a read past them; an accepted
// image's records lie inside it; the image a read builds reads back.
#include <cstdint>
#include <vector>

#include "devices/mcu-other/OtpImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A copy of exactly the input, so that the sanitizer sees any read past it.
  const std::vector<uint8_t> bytes(data, data + size);
  if (auto o = kiv::ReadOtpImage(bytes.data(), bytes.size())) {
    if (o->romDataOffset < 0 || static_cast<size_t>(o->romDataOffset) + o->romBytes > size) __builtin_trap();
    if (o->optionDataOffset < 0 || static_cast<size_t>(o->optionDataOffset) + o->optionBytes > size)
      __builtin_trap();
    if (o->romDataOffset + o->romBytes > o->optionDataOffset) __builtin_trap();  // records do not overlap
  }
  const size_t half = size / 2;
  const std::vector<uint8_t> rom(data, data + half), options(64, 0x5A);
  const std::vector<uint8_t> image = kiv::WriteOtpImage(rom, options);
  const auto back = kiv::ReadOtpImage(image.data(), image.size());
  if (!back || back->romDataOffset != kiv::kOtpReadRomOffset) __builtin_trap();
  return 0;
}
