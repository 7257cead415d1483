// The PIC forms' side files as their readers take them: the text-stream
// word (".CON" of the flash forms, ".fee"), the flag text (".CON" of the
// older forms) and the ".c48" blocks (grid bits, raw configuration bytes,
// box bytes); each written form read back.
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>

#include "devices/common/SideFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = kiv::TextFromDisk({reinterpret_cast<const char *>(data), size});
  const std::string_view stream = kiv::TextStreamContent(text);
  if (stream.size() > text.size() || stream.find('\x1A') != std::string_view::npos) __builtin_trap();
  const uint16_t word = kiv::StreamWord16(text);
  // What the form writes (and the disk translation) reads back as the word,
  // every byte value (0Ah, 0Dh, 1Ah) included.
  const std::string disk = kiv::TextToDisk(kiv::Word16Text(word));
  if (kiv::StreamWord16(kiv::TextFromDisk(disk)) != word) __builtin_trap();
  for (size_t i = 0; i < 8; ++i) {
    (void)kiv::SideFlag(stream, i);
    (void)kiv::SideDigit(stream, i);
  }
  if (auto grid = kiv::ParseNamedBlock(text, "P16cxxx1", 16, 1)) {
    if (kiv::ParseNamedBlock(kiv::NamedBlockText("P16cxxx1", *grid), "P16cxxx1", 16, 1) != grid) __builtin_trap();
  }
  // The PIC18 forms' 16 raw configuration bytes and the PIC17 form's 8 box
  // bytes, through the disk's line-end translation and back.
  for (const auto &[name, count] : {std::pair<const char *, size_t>{"P18fxx2", 16}, {"P18cxxx", 16}, {"P17c4x", 8}}) {
    if (auto bytes = kiv::ParseNamedBlock(text, name, count)) {
      const std::string disk = kiv::TextToDisk(kiv::NamedBlockText(name, *bytes));
      if (kiv::ParseNamedBlock(kiv::TextFromDisk(disk), name, count) != bytes) __builtin_trap();
    }
  }
  return 0;
}
