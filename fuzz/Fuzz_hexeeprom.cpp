// The HEX load and save with a device's toolchain EEPROM layout selected
// (PIC mid-range words at 0x4200 + 2k, PIC18 at 0xF00000 + k, AVR at
// 0x810000 + k): whatever a file loads, saving it and loading that again
// gives the same buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/HexFile.h"
#include "shell/ToolchainEeprom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr uint32_t kBufferSize = 0x40000;
  static std::vector<uint8_t> first(kBufferSize), again(kBufferSize);
  if (size < 2) return 0;
  // Byte 0: the layout and the EEPROM size; byte 1: where the form keeps it.
  kiv::EepromHexMap map;
  map.layout = static_cast<kiv::EepromFileLayout>(1 + data[0] % 3);
  map.size = 64u << (data[0] / 3 % 7);  // 64 bytes to 4 KB
  map.bufferBase = map.layout == kiv::EepromFileLayout::PicMidrangeWords ? 0x4200 : uint32_t{data[1]} << 10;
  // The rest: the HEX text itself (byte 0 bit 7 set), or records made from
  // it, most of them near the toolchain's EEPROM window: kind, address (two
  // bytes), length, data; kind 0 a data record, 1 an extended linear address
  // record (the window's upper address or the next byte), 2 an extended
  // segment address record, 3 a data record at the window plus the address.
  std::string made;
  std::span<const uint8_t> file(data + 2, size - 2);
  if (!(data[0] & 0x80)) {
    auto record = [&made](unsigned type, unsigned address, const uint8_t *bytes, unsigned n) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      unsigned sum = n + (address >> 8) + (address & 0xFF) + type;
      auto put = [&made](unsigned b) {
        made += kHex[b >> 4 & 15];
        made += kHex[b & 15];
      };
      made += ':';
      put(n);
      put(address >> 8 & 0xFF);
      put(address & 0xFF);
      put(type);
      for (unsigned k = 0; k < n; ++k) {
        put(bytes[k]);
        sum += bytes[k];
      }
      put(-sum & 0xFF);
      made += "\r\n";
    };
    const uint64_t window = map.FileBase();
    for (size_t at = 2; at + 4 <= size;) {
      const unsigned kind = data[at] & 3, address = unsigned{data[at + 1]} << 8 | data[at + 2];
      const unsigned n = std::min<unsigned>(data[at + 3] % 33, static_cast<unsigned>(size - at - 4));
      const uint8_t *bytes = data + at + 4;
      at += 4 + n;
      if (kind == 1) {
        const unsigned upper = n > 0 ? bytes[0] : static_cast<unsigned>(window >> 16);
        const uint8_t b[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        record(4, 0, b, 2);
      } else if (kind == 2) {
        const uint8_t b[2] = {static_cast<uint8_t>(address >> 12), static_cast<uint8_t>(address >> 4)};
        record(2, 0, b, 2);
      } else if (n > 0) {
        record(0, kind == 3 ? static_cast<unsigned>((window + address % (2 * map.size)) & 0xFFFF) : address, bytes, n);
      }
    }
    made += ":00000001FF\r\n";
    file = {reinterpret_cast<const uint8_t *>(made.data()), made.size()};
  }

  kiv::HexImage image;
  if (!kiv::ReadHex(file, 0, kBufferSize, image, map).Ok()) return 0;
  std::memset(first.data(), 0, kBufferSize);
  kiv::CommitHex(image, first.data(), kBufferSize);

  // The save command's text: the buffer up to the highest index loaded and
  // the form's EEPROM.
  const std::vector<std::pair<uint32_t, uint32_t>> ranges{
      {0, image.highest + 1}, {map.bufferBase, std::min(map.bufferBase + map.size, kBufferSize)}};
  std::vector<uint8_t> scratch;
  const std::string text = kiv::WriteHexSegments(kiv::EepromSaveSegments(map, ranges, first.data(), scratch));

  kiv::HexImage back;
  const std::span<const uint8_t> saved(reinterpret_cast<const uint8_t *>(text.data()), text.size());
  if (!kiv::ReadHex(saved, 0, kBufferSize, back, map).Ok()) __builtin_trap();
  std::memset(again.data(), 0, kBufferSize);
  kiv::CommitHex(back, again.data(), kBufferSize);
  if (first != again) __builtin_trap();
  return 0;
}
