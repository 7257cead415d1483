#include "shell/FileFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Edition.h"

namespace kiv {
namespace {
std::string WithReason(const IoStatus &io) { return io.Ok() ? std::string() : "\n" + IoReasonText(io); }
// A load keeps its message for a file that cannot be opened; the refusals
// the reader adds (not a regular file, changed while read) say which.
IoStatus NewRefusal(const IoStatus &io) { return io.fault == IoStatus::Fault::System ? IoStatus() : io; }
}  // namespace

namespace {

// The text of the error itself, as the load and save commands have always
// shown it.
std::string ErrorText(const FileStatus &status, const std::string &format, const std::string &fileName) {
  const bool binary = format == ".BIN" || format == ".CDS";
  switch (status.error) {
    case FileError::None:
      return {};
    case FileError::CannotOpen:
      return std::string(binary ? T("不能打开二进制文件:\n", "Can not open file:\n")
                                : T("不能打开文件:\n", "Can not open file:\n")) +
             fileName + WithReason(NewRefusal(status.io));
    case FileError::CannotCreate:
      return std::string(T("不能创建文件:\n", "Can not create file:\n")) + fileName + WithReason(status.io);
    case FileError::TooBig: {
      std::string text = T("文件太大!", "too big file!");
      if (status.bufferSize == 0) return text;
      // "too big file!" alone did not say why a file fitted one edition and
      // not the other: the address of the data and the buffer's size.
      char why[160];
      const auto address = static_cast<unsigned long long>(status.address);
      const auto size = static_cast<unsigned long long>(status.bufferSize);
      if (IsEnglish()) {
        std::snprintf(why, sizeof why, "\nData at %llXh is past the end of the buffer (%llXh bytes, %llu MB).",
                      address, size, size >> 20);
      } else {
        std::snprintf(why, sizeof why, "\n地址 %llXh 的数据超出缓冲区 (%llXh 字节, %llu MB)。", address, size,
                      size >> 20);
      }
      return text + why;
    }
    case FileError::BadFormat:
      if (IsEnglish()) return "Bad format!";
      if (status.line > 0) return std::to_string(status.line) + "行错误格式！";
      return "文件格式错误！";
    case FileError::BadChecksum:
      if (IsEnglish()) return "Line " + std::to_string(status.line) + ": checksum error!";
      return std::to_string(status.line) + "行校验和错误！";
    case FileError::Truncated:
      return T("文件不完整!", "Incomplete file!");
    case FileError::NotThisFormat:
      if (format == ".HEX") return T("不是Intel HEX文件!", "Not an Intel HEX file!");
      if (format == ".JED") return T("不是JEDEC文件!", "Not a JEDEC file!");
      if (format == ".SVF") return T("不是SVF文件!", "Not an SVF file!");
      return T("文件格式错误！", "Bad format!");
  }
  return {};
}

}  // namespace

std::string FileErrorMessage(const FileStatus &status, const std::string &format,
                             const std::string &fileName) {
  std::string text = ErrorText(status, format, fileName);
  if (status.error == FileError::None || status.error == FileError::CannotOpen ||
      status.error == FileError::CannotCreate)
    return text;  // these name the file already
  // Every other error names the line it was found in (where the text does not
  // say it already) and the file, so that a message seen later (a reload at
  // start-up) still says which file is meant.
  const std::string line = std::to_string(status.line);
  if (status.line > 0 && text.substr(0, text.find('\n')).find(line) == std::string::npos)
    text = (IsEnglish() ? "Line " + line + ": " : line + "行: ") + text;
  return text + "\n" + fileName;
}

int64_t FileSizeOf(const std::string &path) {
  InputFile f;
  if (!f.Open(path).Ok()) return -1;
  return static_cast<int64_t>(f.Size());
}

FileStatus ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize) {
  const IoStatus st = ReadRegularFile(path, out, maxSize);
  if (st.fault == IoStatus::Fault::TooBig) return {FileError::TooBig, 0};
  if (!st.Ok()) return {FileError::CannotOpen, 0, st};
  return {};
}

FileStatus WriteWholeFile(const std::string &path, std::span<const uint8_t> data) {
  const IoStatus st = WriteFileSafely(path, data);
  if (!st.Ok()) return {FileError::CannotCreate, 0, st};
  return {};
}

FileStatus WriteWholeFile(const std::string &path, const std::string &text) {
  return WriteWholeFile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
}

uint8_t HexPairToByte(char hi, char lo) {
  auto digit = [](char ch) {
    unsigned c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') c -= 0x20;
    return c <= 0x40 ? c - 0x30 : c - 0x37;
  };
  return static_cast<uint8_t>(digit(hi) * 16 + digit(lo));
}

void ApplyPreFill(PreFill fill, uint8_t *buffer, size_t size) {
  if (fill == PreFill::Zero) std::memset(buffer, 0x00, size);
  if (fill == PreFill::Ones) std::memset(buffer, 0xFF, size);
}

uint64_t LaneKeptCount(uint64_t fileSize, int mask, int value) {
  const unsigned m = static_cast<unsigned>(mask) & 3, v = static_cast<unsigned>(value) & 3;
  uint64_t kept = 0;
  // Byte n is kept when (n & m) == v; the pattern repeats every 4 bytes.
  for (unsigned r = 0; r < 4; ++r) {
    if ((r & m) != v) continue;
    if (fileSize > r) kept += (fileSize - r + 3) / 4;
  }
  return kept;
}

void CopyLanes(std::span<const uint8_t> file, int mask, int value, uint8_t *dest) {
  const unsigned m = static_cast<unsigned>(mask) & 3, v = static_cast<unsigned>(value) & 3;
  if (m == 0) {
    if (v == 0 && !file.empty()) std::memcpy(dest, file.data(), file.size());
    return;
  }
  if ((v & m) != v) return;  // no byte matches
  size_t out = 0;
  if (m == 1 || m == 3) {
    // The kept bytes are those at n % step == v.
    const size_t step = m == 1 ? 2 : 4;
    for (size_t n = v; n < file.size(); n += step) dest[out++] = file[n];
    return;
  }
  for (size_t n = 0; n < file.size(); ++n)
    if ((n & m) == v) dest[out++] = file[n];
}

void DropCdsHeader(uint8_t *buffer, size_t size, uint32_t loadedEnd) {
  if (size < 3) return;
  const size_t last = std::min<size_t>(loadedEnd, size - 3);
  std::memmove(buffer, buffer + 2, last + 1);
}

}  // namespace kiv

namespace kiv {

namespace {
struct FormatItem {
  const char *chinese;
  const char *english;  // nullptr: not in the English edition
};
constexpr FormatItem kFormatItems[] = {
    {".BIN   二进制格式", ".BIN   Binarry"},
    {".HEX   Intel 十六进制", ".HEX   Intel HEX"},
    {".JED   PLD熔丝(jeced格式) ", ".JED   PLD format(jeced) "},
    {".CDS   义隆格式", ".CDS   EMC format"},
    {".SVF   JTAG(IEEE1149.1)", nullptr},
};
constexpr LaneMode kLaneModes[] = {
    {"全部（连续）", "All", 0, 0},
    {"默认", "Defualt", 0, 0},
    {"16位第一字节(8位)", "1th char of word16", 1, 0},
    {"16位第二字节(8位)", "2th char of word16", 1, 1},
    {"32位第一字节(8位)", "1th char of word32", 3, 0},
    {"32位第二字节(8位)", "2th char of word32", 3, 1},
    {"32位第三字节(8位)", "3th char of word32", 3, 2},
    {"32位第四字节(8位)", "4th char of word32", 3, 3},
};

std::string Upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}
}  // namespace

std::vector<std::string> FormatItems() {
  std::vector<std::string> items;
  for (const auto &i : kFormatItems) {
    if (!IsEnglish())
      items.emplace_back(i.chinese);
    else if (i.english)
      items.emplace_back(i.english);
  }
  return items;
}

std::string FormatTagOf(const std::string &item) { return Upper(item.substr(0, 4)); }

int PresetFormatIndex(const std::string &fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string ext = Upper(fileName.substr(dot, 4));
  const auto items = FormatItems();
  for (size_t i = 0; i < items.size(); ++i)
    if (FormatTagOf(items[i]) == ext) return static_cast<int>(i);
  return 0;
}

std::span<const LaneMode> LaneModes() { return kLaneModes; }

bool ParseHexNumber(const std::string &text, uint32_t &value) {
  size_t i = 0, end = text.size();
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  if (i == end || end - i > 8) return false;
  uint32_t v = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  value = v;
  return true;
}

}  // namespace kiv
