// Device list reader: any file splits into pieces the scanners read, each
// line parses within its piece, and the maker and device lists built from
// them hold only what the lines hold.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<kiv::DeviceLine> lines;
  for (const std::string &piece : kiv::SplitListPieces(text)) {
    if (piece.size() > static_cast<size_t>(kiv::kListPieceLength)) __builtin_trap();
    auto line = kiv::ParseDeviceLine(piece);
    if (!line) continue;
    for (unsigned char c : line->text)
      if (c < 0x20 || c >= 0x80) __builtin_trap();  // a control or non-ASCII byte ends a line
    if (line->category.size() > 3 || line->text.size() > piece.size()) __builtin_trap();
    if (line->hasName && !line->hasMaker) __builtin_trap();
    lines.push_back(std::move(*line));
  }
  if (lines.empty()) return 0;
  // The first line's category and maker, and a search text from its head.
  const kiv::DeviceLine &first = lines.front();
  const std::string search = first.head.substr(first.head.size() / 2, 3);
  for (const std::string &maker : kiv::ListMakers(lines, first.category, search)) {
    for (const kiv::DeviceEntry &d : kiv::ListDevices(lines, first.category, maker, search)) {
      (void)kiv::ParseDeviceParams(d.params);
      (void)kiv::AdapterLabelFor(d.params, d.name);
    }
  }
  return 0;
}
