// Side-file text reader: the disk translation and every file shape, and the
// writers' output read back.
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/common/SideFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = kiv::TextFromDisk({reinterpret_cast<const char *>(data), size});
  if (kiv::TextFromDisk(kiv::TextToDisk(text)) != text) __builtin_trap();
  if (auto bits = kiv::ParseNamedBlock(text, "Atmega162x", 32, 1)) {
    if (kiv::ParseNamedBlock(kiv::NamedBlockText("Atmega162x", *bits), "Atmega162x", 32, 1) != bits)
      __builtin_trap();
  }
  (void)kiv::ParseNamedBlock(text, "P18fxx2", 16);
  if (auto w = kiv::ParseWord16(text)) {
    if (kiv::ParseWord16(kiv::Word16Text(*w)) != w) __builtin_trap();
  }
  for (size_t i = 0; i < 10; ++i) {
    (void)kiv::SideFlag(text, i);
    (void)kiv::SideDigit(text, i);
  }
  return 0;
}
