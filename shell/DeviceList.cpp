#include "shell/DeviceList.h"

#include <algorithm>
#include <cctype>

#include "platform/Edition.h"

namespace kiv {

const DeviceCategory kCategories[kCategoryCount] = {
    {"紫外擦除存储器", "EPROM", "EPR"},  {"电擦除存储器", "FLASH", "EEP"},
    {"单片机", "MPU", "MPU"},            {"串口存储器", "Serial", "SER"},
    {"可编程逻辑器件", "GAL", "PLD"},    {"测试静态RAM", "SRAM", "RAM"},
    {"测试TTL/COMS", "TTL/COMS", "TES"},
};

int CategoryIndexOfCode(std::string_view code) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (code == kCategories[i].code) return i;
  }
  return -1;
}

std::string DeviceListFileName(int model) {
  switch (model) {
    case 310: return "device310.lst";
    case 4140:
    case 4150: return "device4150.lst";
    case 4160: return IsEnglish() ? "device4160.lst" : "device4150.lst";
    case 4170: return "device4170.lst";
    case 4590: return "device4590.lst";
    default: return "device4580.lst";  // 4580, and any other model
  }
}

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

std::optional<DeviceLine> ParseDeviceLine(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  const auto first = static_cast<unsigned char>(piece[0]);
  if (first <= 0x20 || first == '#' || first == '-' || first == '/') return std::nullopt;

  DeviceLine line;
  size_t end = 0;
  while (end < piece.size()) {
    const auto c = static_cast<unsigned char>(piece[end]);
    if (c < 0x20 || c >= 0x80) break;
    ++end;
  }
  line.text.assign(piece.substr(0, end));
  const std::string &t = line.text;
  line.category = t.substr(0, std::min<size_t>(3, t.size()));

  const size_t comma = t.find(',');
  line.head = comma == std::string::npos ? t : t.substr(0, comma + 1);
  line.params = comma == std::string::npos ? std::string("---") : t.substr(comma + 1);

  if (t.size() > 4) {
    const size_t blank = t.find(' ', 4);
    if (blank != std::string::npos) {
      line.hasMaker = true;
      line.maker = t.substr(4, blank - 4);
      if (comma == std::string::npos || blank < comma) {
        line.hasName = true;
        const size_t nameEnd = comma == std::string::npos ? t.size() : comma;
        line.name = t.substr(blank + 1, nameEnd - blank - 1);
      }
    }
  }
  return line;
}

bool MatchesSearchText(const DeviceLine &line, std::string_view search) {
  if (search.empty()) return true;
  return Upper(line.head).find(Upper(search)) != std::string::npos;
}

std::vector<std::string> SplitListPieces(std::string_view text) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    // As a line reader with a 500-byte buffer: up to 499 characters, the
    // line end counted among them.
    size_t n = 0;
    bool lineEnd = false;
    while (pos + n < text.size() && n < static_cast<size_t>(kListPieceLength)) {
      if (text[pos + n] == '\n') {
        lineEnd = true;
        ++n;
        break;
      }
      ++n;
    }
    pieces.emplace_back(text.substr(pos, lineEnd ? n - 1 : n));
    pos += n;
  }
  return pieces;
}

bool DeviceListFile::Open(const std::string &path) { return file_.Open(path).Ok(); }

const std::vector<DeviceLine> &DeviceListFile::Scan() {
  // A device list is a few hundred kilobytes; far more is not one.
  constexpr uint64_t kMaxListFile = uint64_t{64} << 20;
  std::string text;
  if (!file_.IsOpen() || !file_.ReadAll(text, kMaxListFile).Ok()) return noLines_;
  if (text == scannedText_ && !text.empty()) return scannedLines_;
  std::vector<DeviceLine> lines;
  for (const std::string &piece : SplitListPieces(text)) {
    if (auto line = ParseDeviceLine(piece)) lines.push_back(std::move(*line));
  }
  scannedText_ = std::move(text);
  scannedLines_ = std::move(lines);
  ++parses_;
  return scannedLines_;
}

std::vector<std::string> ListMakers(const std::vector<DeviceLine> &lines,
                                    std::string_view categoryCode, std::string_view search) {
  std::vector<std::string> makers;
  for (const DeviceLine &l : lines) {
    if (l.category != categoryCode || !l.hasMaker || !MatchesSearchText(l, search)) continue;
    if (std::find(makers.begin(), makers.end(), l.maker) == makers.end()) makers.push_back(l.maker);
  }
  return makers;
}

std::vector<DeviceEntry> ListDevices(const std::vector<DeviceLine> &lines,
                                     std::string_view categoryCode, std::string_view maker,
                                     std::string_view search) {
  std::vector<DeviceEntry> devices;
  const std::string pattern = " " + std::string(maker) + " ";
  for (const DeviceLine &l : lines) {
    if (l.category != categoryCode || l.text.find(pattern) == std::string::npos ||
        !MatchesSearchText(l, search)) {
      continue;
    }
    // The name and its parameters go into the lists together, so that the
    // index of a listed name is always the index of its own parameters.
    if (!l.hasName) continue;
    if (static_cast<int>(devices.size()) >= kMaxListedDevices) break;
    devices.push_back({l.name, l.params});
  }
  return devices;
}

}  // namespace kiv
