// The settings file's layout: pure, no globals (the fuzz build takes it alone).
#include "shell/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "shell/DeviceList.h"

namespace kiv {

std::string SettingsFileName(int model, bool simulated) {
  switch (model) {
    case 310:
    case 4140:
    case 4150:
    case 4160:
    case 4170:
    case 4580:
    case 4590: return "kiv" + std::to_string(model) + (simulated ? "-sim" : "") + ".cfg";
    default: return {};
  }
}

namespace {

constexpr int kTextLines = 14;

// One line of the text part as the file stores it: "\n" becomes CR LF.
std::string TextLine(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\n') out += '\r';
    out += c;
  }
  out += "\r\n";
  return out;
}

// Lines 1-13 are one line each: their value ends at a line end.  (A file
// name holding a line end, written as it was, moved every later line down
// one: the maker was read back as the category code, and so on.)
std::string OneLine(std::string_view value) {
  const size_t end = value.find_first_of("\r\n");
  return std::string(value.substr(0, end));
}

// atoi that insists on a digit: nullopt for a line that holds no number.
std::optional<long> Number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  long long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i++] - '0');
    if (v > 0x7fffffffLL) return std::nullopt;
  }
  return static_cast<long>(negative ? -v : v);
}

std::string CutAt(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

std::string FormatSettings(const SettingsRecord &r) {
  const std::string lines[kTextLines] = {
      TextLine(OneLine(r.caption)),
      TextLine(OneLine(r.searchText)),
      TextLine(std::to_string(r.categoryIndex)),
      TextLine(OneLine(r.algorithmKey)),
      TextLine(OneLine(r.deviceTitle)),
      TextLine(OneLine(r.fileName)),
      TextLine(std::to_string(r.deviceVariant)),
      TextLine(OneLine(r.maker)),
      TextLine(OneLine(r.categoryCode)),
      TextLine(std::to_string(r.makerIndex)),
      TextLine(std::to_string(r.deviceIndex)),
      TextLine(OneLine(r.selectedDeviceName)),
      TextLine(OneLine(r.adapterLabel)),
      TextLine(r.deviceParams),
  };
  std::string out;
  for (int i = 0; i < kTextLines; ++i) {
    // Room for this line and an empty line for each one after it, before the block.
    const size_t after = 2 * static_cast<size_t>(kTextLines - 1 - i);
    if (out.size() + lines[i].size() + after < kSettingsBlockOffset) {
      out += lines[i];
    } else {
      out += "\r\n";
    }
  }
  out.resize(kSettingsBlockOffset, '\0');
  out += std::string(kSettingsBlockLength, '0');
  out += std::to_string(r.endAddress) + "\r\n";
  return out;
}

LoadedSettings ParseSettings(std::string_view bytes) {
  LoadedSettings s;
  // The text part: complete lines (ending in a line end) before the block.
  const std::string_view text = bytes.substr(0, std::min(bytes.size(), kSettingsBlockOffset));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (static_cast<int>(lines.size()) < kTextLines) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;
    std::string line(text.substr(pos, nl - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A value is the C string it was: it ends at a zero byte.
    if (size_t nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    lines.push_back(std::move(line));
    pos = nl + 1;
  }
  auto has = [&](int n) { return static_cast<int>(lines.size()) >= n; };
  // A category that is not one of the seven, and an end line that is no
  // number, are not applied: a damaged file must not select a category the
  // dialog does not have (the end address is checked against the buffer
  // where it is applied).
  if (has(3)) {
    if (auto v = Number(lines[2]); v && *v >= 0 && *v < kCategoryCount) s.categoryIndex = static_cast<int>(*v);
  }
  if (has(5)) s.deviceTitle = lines[4];
  if (has(6)) s.fileName = lines[5];
  if (has(8)) s.maker = lines[7];
  if (has(9)) {
    const std::string code = CutAt(lines[8], 19);
    if (CategoryIndexOfCode(code) >= 0) s.categoryCode = code;
  }
  if (has(12)) s.selectedDeviceName = CutAt(lines[11], 499);
  if (has(13)) s.adapterLabel = CutAt(lines[12], 499);
  if (has(14)) s.deviceParams = CutAt(lines[13] + "\n", 499);

  const size_t endAt = kSettingsBlockOffset + kSettingsBlockLength;
  if (bytes.size() > endAt) {
    std::string_view tail = bytes.substr(endAt, 99);
    tail = tail.substr(0, tail.find('\n'));
    s.endAddress = Number(tail);
  }
  return s;
}

}  // namespace kiv
