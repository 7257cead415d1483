#include "shell/Jedec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kiv {
namespace {

// STX and ETX frame a JEDEC transmission; tab, line ends and form feed are
// text; any other control byte means the file is not text.
inline bool IsJedecControl(uint8_t b) {
  return b == 0x02 || b == 0x03 || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == 0x1A;
}

}  // namespace

FileStatus ReadJedec(std::span<const uint8_t> file, uint32_t bufferSize, JedecImage &image) {
  image = JedecImage{};
  const size_t n = file.size();
  uint64_t index = 0;
  bool listing = false;
  bool fieldOpen = false;  // inside an L field, before its closing '*'
  bool anyField = false;
  uint8_t previous = 0;    // last byte above the blank; 0 = none
  int line = 1;
  JedecImage::Run *run = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = file[i];
    if (c == '\n') ++line;
    if (c < 0x20 && !IsJedecControl(c)) return {FileError::NotThisFormat, line};
    if (c == '*') {
      anyField = true;
      fieldOpen = false;
    }
    if (previous == '*' && c == 'C') {
      image.endIndex = static_cast<uint32_t>(index);
      return {};
    }
    if (previous == '*' && c == 'L') {
      uint64_t number = 0;
      int digits = 0;
      size_t j = i + 1;
      while (digits < 10 && j < n && file[j] >= '0' && file[j] <= '9') {
        number = number * 10 + (file[j] - '0');
        ++digits;
        ++j;
      }
      if (digits == 0 || number >= 0xFFFF) return {FileError::BadFormat, line};
      // The character that ended the number is read and dropped.
      if (digits < 10 && j < n) {
        if (file[j] == '\n') ++line;
        if (file[j] < 0x20 && !IsJedecControl(file[j])) return {FileError::NotThisFormat, line};
        if (file[j] == '*') fieldOpen = false, anyField = true;
        else fieldOpen = true;
        ++j;
      } else {
        fieldOpen = true;
      }
      index = number;
      listing = true;
      previous = 0;
      run = nullptr;
      i = j - 1;
      continue;
    }
    if ((c == '0' || c == '1') && listing) {
      if (index >= bufferSize) return {FileError::TooBig, line};
      if (!run || run->first + run->chars.size() != index) {
        image.runs.push_back({static_cast<uint32_t>(index), {}});
        run = &image.runs.back();
      }
      run->chars.push_back(static_cast<char>(c));
      ++index;
    }
    if (c > 0x20) previous = c;
  }
  if (!anyField) return {FileError::NotThisFormat, line};
  if (fieldOpen) return {FileError::Truncated, line};
  image.endIndex = static_cast<uint32_t>(index);
  return {};
}

void CommitJedec(const JedecImage &image, int rowLength, int rowCount, uint8_t *buffer,
                 size_t size) {
  const uint64_t inUse = static_cast<uint64_t>(std::max(rowCount + 6, 0)) *
                         static_cast<uint64_t>(std::max(rowLength, 0));
  std::memset(buffer, '0', static_cast<size_t>(std::min<uint64_t>(inUse, size)));
  for (const auto &r : image.runs)
    if (r.first < size)
      std::memcpy(buffer + r.first, r.chars.data(), std::min(r.chars.size(), size - r.first));
}

uint16_t JedecFuseChecksum(const uint8_t *fuses, size_t count) {
  unsigned sum = 0;
  for (size_t g = 0; g < count; g += 8) {
    unsigned byte = 0;
    for (size_t k = 0; k < 8 && g + k < count; ++k) byte |= (fuses[g + k] & 1u) << k;
    sum += byte;
  }
  return static_cast<uint16_t>(sum);
}

std::string WriteJedec(const uint8_t *buffer, size_t size, int rowLength, int fuseCount,
                       int deviceVariant) {
  std::string out;
  if (deviceVariant == 0) out += "GAL16V8\r\n";
  if (deviceVariant == 1) out += "GAL20V8\r\n";
  out += "Dovan*\r\n";
  out += "L0000 \r\n";
  const uint64_t limit = std::min<uint64_t>(static_cast<uint64_t>(std::max(fuseCount, 0)), size);
  const uint64_t length = static_cast<uint64_t>(std::max(rowLength, 0));
  uint64_t written = 0;
  for (uint64_t r = 0; r < 135; ++r) {
    for (uint64_t k = 0; k < length; ++k) {
      const uint64_t i = r * length + k;
      if (i >= limit) break;
      // A fuse is bit 0 of its byte, as the view and the checksum read it.
      out.push_back(static_cast<char>('0' + (buffer[i] & 1)));
      written = i + 1;
    }
    if ((r + 1) * length >= limit || r == 134) {
      out += "*\r\n";
      break;
    }
    out += "\r\n";
  }
  char c[16];
  std::snprintf(c, sizeof c, "C%04X*", JedecFuseChecksum(buffer, static_cast<size_t>(written)));
  out += c;
  return out;
}

}  // namespace kiv
