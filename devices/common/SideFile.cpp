#include "devices/common/SideFile.h"

#include <cctype>

#include "platform/AppDir.h"

namespace fs = std::filesystem;

namespace kiv {
namespace {

bool GoodExtension(std::string_view ext) {
  if (ext.size() < 2 || ext.size() > 9 || ext[0] != '.') return false;
  for (char c : ext.substr(1)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// The same file under another spelling (a folder that ignores case: x.C48
// for x.c48; a link).
bool SameFile(const fs::path &a, const fs::path &b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::optional<fs::path> SideFilePath(const std::string &dataFile, std::string_view ext) {
  if (!GoodExtension(ext)) return std::nullopt;
  const fs::path data(dataFile.empty() ? std::string("noname.bin") : dataFile);
  for (const fs::path &part : data) {
    if (part == "..") return std::nullopt;
  }
  const fs::path leaf = data.filename();
  if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
  fs::path name = leaf;
  name.replace_extension(std::string(ext));
  // The data file's own name (x.c48 with the side extension ".c48"): the
  // form's choices written at close replaced the user's data.
  if (name == leaf) return std::nullopt;
  fs::path side;
  if (!data.has_parent_path()) {
    // Without a home folder there is no settings folder: no such file.
    const std::string config = ConfigDir();
    if (config.empty()) return std::nullopt;
    side = fs::path(config) / name;
  } else {
    side = data.parent_path() / name;
  }
  if (SameFile(side, data)) return std::nullopt;
  return side;
}

bool SideFileIsDataFile(const std::string &dataFile, std::string_view ext) {
  if (!GoodExtension(ext)) return false;
  fs::path name = fs::path(dataFile).filename();
  if (name.empty()) return false;
  const fs::path leaf = name;
  name.replace_extension(std::string(ext));
  if (name == leaf) return true;
  const fs::path data(dataFile);
  return data.has_parent_path() && SameFile(data.parent_path() / name, data);
}

std::pair<std::string, std::string> SideFileIsDataFileText(const std::string &dataFile, std::string_view ext) {
  const std::string e(ext);
  return {"配置文件 (" + e + ") 与数据文件同名, 未保存:\n" + dataFile,
          "The settings file (" + e + ") would replace the data file; not saved:\n" + dataFile};
}

std::string TextFromDisk(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out.push_back(bytes[i]);
  }
  return out;
}

std::string TextToDisk(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> ReadSideFile(const fs::path &path, SideFileMode mode, size_t maxBytes) {
  std::string bytes;
  if (!ReadRegularFile(path.string(), bytes, maxBytes).Ok()) return std::nullopt;
  return mode == SideFileMode::Text ? TextFromDisk(bytes) : bytes;
}

IoStatus WriteSideFile(const fs::path &path, std::string_view content, SideFileMode mode) {
  return WriteFileSafely(path.string(), mode == SideFileMode::Text ? TextToDisk(content) : std::string(content));
}

std::optional<std::vector<uint8_t>> ParseNamedBlock(std::string_view content, std::string_view name,
                                                    size_t count, unsigned maxValue) {
  const size_t lf = content.substr(0, 500).find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  std::string_view line = content.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line != name) return std::nullopt;
  const std::string_view rest = content.substr(lf + 1);
  if (rest.size() < count) return std::nullopt;
  std::vector<uint8_t> out(rest.begin(), rest.begin() + std::ptrdiff_t(count));
  for (uint8_t b : out) {
    if (b > maxValue) return std::nullopt;
  }
  return out;
}

std::string NamedBlockText(std::string_view name, const std::vector<uint8_t> &bytes) {
  std::string s(name);
  s.push_back('\n');
  s.append(bytes.begin(), bytes.end());
  return s;
}

namespace {
constexpr std::string_view kKindMark = "\x1AKIVDEX ";
}  // namespace

std::string WithSideKind(std::string_view content, std::string_view kind) {
  std::string s(content);
  s.append(kKindMark);
  s.append(kind);
  s.push_back('\x1A');
  return s;
}

SideKindSplit SplitSideKind(std::string_view file) {
  if (file.empty() || file.back() != '\x1A') return {file, std::nullopt};
  const size_t at = file.rfind(kKindMark);
  if (at == std::string_view::npos) return {file, std::nullopt};
  const size_t from = at + kKindMark.size();
  if (from >= file.size() - 1) return {file, std::nullopt};
  const std::string_view kind = file.substr(from, file.size() - 1 - from);
  if (kind.find('\x1A') != std::string_view::npos) return {file, std::nullopt};
  return {file.substr(0, at), kind};
}

std::optional<uint16_t> ParseWord16(std::string_view content) {
  if (content.size() != 2) return std::nullopt;
  return uint16_t(uint8_t(content[0]) << 8 | uint8_t(content[1]));
}

std::string Word16Text(uint16_t word) {
  return std::string{char(word >> 8), char(word & 0xFF)};
}

bool SideFlag(std::string_view content, size_t i) { return i >= content.size() || content[i] != '0'; }

std::optional<int> SideDigit(std::string_view content, size_t i) {
  if (i >= content.size()) return std::nullopt;
  return int(static_cast<unsigned char>(content[i])) - '0';
}

bool IsFlagText(std::string_view content, size_t flags, bool digit) {
  for (size_t i = 0; i < flags && i < content.size(); ++i)
    if (content[i] != '0' && content[i] != '1') return false;
  return !digit || content.size() <= flags || (content[flags] >= '/' && content[flags] <= '9');
}

std::string_view TextStreamContent(std::string_view text) {
  const size_t end = text.find('\x1A');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// The line ends came back through ReadSideFile; from there the two words
// read alike.
uint16_t StreamWord16(std::string_view text) { return BinaryWord16(text); }

uint16_t BinaryWord16(std::string_view bytes) {
  const unsigned hi = bytes.size() > 0 ? uint8_t(bytes[0]) : 0xFF;
  const unsigned lo = bytes.size() > 1 ? uint8_t(bytes[1]) : 0xFF;
  return uint16_t(hi << 8 | lo);
}

}  // namespace kiv
