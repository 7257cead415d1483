#include "shell/FileFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Edition.h"

namespace kiv {

std::string FileErrorMessage(const FileStatus &status, const std::string &format,
                             const std::string &fileName) {
  const bool binary = format == ".BIN" || format == ".CDS";
  switch (status.error) {
    case FileError::None:
      return {};
    case FileError::CannotOpen:
      return std::string(binary ? T("不能打开二进制文件:\n", "Can not open file:\n")
                                : T("不能打开文件:\n", "Can not open file:\n")) +
             fileName;
    case FileError::CannotCreate:
      return std::string(T("不能创建文件:\n", "Can not create file:\n")) + fileName;
    case FileError::TooBig:
      return T("文件太大!", "too big file!");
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

int64_t FileSizeOf(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = static_cast<int64_t>(std::ftell(f));
  std::fclose(f);
  return size;
}

FileStatus ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize) {
  out.clear();
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return {FileError::CannotOpen, 0};
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return {FileError::CannotOpen, 0};
  }
  if (static_cast<uint64_t>(size) > maxSize) {
    std::fclose(f);
    return {FileError::TooBig, 0};
  }
  out.resize(static_cast<size_t>(size));
  const size_t got = size ? std::fread(out.data(), 1, out.size(), f) : 0;
  const bool bad = std::ferror(f) != 0 || got != out.size();
  std::fclose(f);
  if (bad) {
    out.clear();
    return {FileError::CannotOpen, 0};
  }
  return {};
}

FileStatus WriteWholeFile(const std::string &path, std::span<const uint8_t> data) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return {FileError::CannotCreate, 0};
  const size_t put = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), f);
  const bool bad = put != data.size() || std::fflush(f) != 0;
  if (std::fclose(f) != 0 || bad) return {FileError::CannotCreate, 0};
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
