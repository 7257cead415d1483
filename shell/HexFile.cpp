#include "shell/HexFile.h"

#include <algorithm>

#include <array>
#include <cstring>

namespace kiv {
namespace {

// Value of a hexadecimal digit character, 0xFF for any other byte.
constexpr std::array<uint8_t, 256> MakeDigitTable() {
  std::array<uint8_t, 256> t{};
  for (auto &v : t) v = 0xFF;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  return t;
}
constexpr std::array<uint8_t, 256> kDigit = MakeDigitTable();

// Bytes a text file may hold besides printable ones: tab, line ends, form
// feed and the old end-of-file mark.
inline bool IsTextControl(uint8_t b) {
  return b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == 0x1A;
}
inline bool IsTrailingBlank(uint8_t b) { return b == ' ' || IsTextControl(b); }

}  // namespace

FileStatus ReadHex(std::span<const uint8_t> file, uint32_t fileStart, uint32_t bufferSize,
                   HexImage &image) {
  image = HexImage{};
  const uint8_t *const p = file.data();
  const size_t n = file.size();
  uint64_t linear = 0, segment = 0;
  bool anyRecord = false;
  int line = 0;
  uint8_t rec[260];
  size_t pos = 0;
  while (pos < n) {
    ++line;
    const void *nl = std::memchr(p + pos, '\n', n - pos);
    const size_t end = nl ? static_cast<size_t>(static_cast<const uint8_t *>(nl) - p) : n;
    size_t i = pos;
    pos = end + 1;
    // A record begins its line (control characters before it do not count).
    while (i < end && p[i] < 0x20) {
      if (!IsTextControl(p[i])) return {FileError::NotThisFormat, line};
      ++i;
    }
    if (i >= end || p[i] != ':') {
      for (; i < end; ++i)
        if (p[i] < 0x20 && !IsTextControl(p[i])) return {FileError::NotThisFormat, line};
      continue;
    }
    anyRecord = true;
    size_t last = end;
    while (last > i + 1 && IsTrailingBlank(p[last - 1])) --last;
    const size_t digits = last - (i + 1);
    if (digits < 10 || (digits & 1) || digits > 2 * sizeof rec)
      return {FileError::BadFormat, line};
    const size_t count = digits / 2;
    const uint8_t *d = p + i + 1;
    unsigned sum = 0, bad = 0;
    for (size_t k = 0; k < count; ++k) {
      const uint8_t hi = kDigit[d[2 * k]], lo = kDigit[d[2 * k + 1]];
      bad |= hi | lo;
      rec[k] = static_cast<uint8_t>(hi << 4 | lo);
      sum += rec[k];
    }
    if (bad & 0xF0) return {FileError::BadFormat, line};
    if (count != static_cast<size_t>(rec[0]) + 5u) return {FileError::BadFormat, line};
    if (sum & 0xFF) return {FileError::BadChecksum, line};
    if (rec[0] == 0) return {};  // a zero-length record ends the file
    const unsigned len = rec[0];
    const uint32_t address = static_cast<uint32_t>(rec[1]) << 8 | rec[2];
    const int type = static_cast<int8_t>(rec[3]);
    switch (type) {
      case 0: {
        const uint64_t first = uint64_t{fileStart} + address + linear + segment;
        const uint64_t lastIndex = first + len - 1;
        if (lastIndex >= bufferSize) return {FileError::TooBig, line};
        const uint32_t offset = static_cast<uint32_t>(image.bytes.size());
        image.bytes.insert(image.bytes.end(), rec + 4, rec + 4 + len);
        auto &runs = image.runs;
        if (!runs.empty() && runs.back().dest + runs.back().length == first &&
            runs.back().offset + runs.back().length == offset)
          runs.back().length += len;
        else
          runs.push_back({static_cast<uint32_t>(first), offset, len});
        if (lastIndex > image.highest) image.highest = static_cast<uint32_t>(lastIndex);
        break;
      }
      case 1:
        return {};
      case 2:
        if (len != 2) return {FileError::BadFormat, line};
        segment = (uint64_t{rec[4]} << 8 | rec[5]) << 4;
        break;
      case 4:
        if (len != 2) return {FileError::BadFormat, line};
        linear = (uint64_t{rec[4]} << 8 | rec[5]) << 16;
        break;
      default:
        if (type >= 5) return {FileError::BadFormat, line};
        break;  // 3 (start segment address) and 0x80-0xFF are skipped
    }
  }
  return {anyRecord ? FileError::Truncated : FileError::NotThisFormat, line};
}

void CommitHex(const HexImage &image, uint8_t *buffer, size_t size) {
  for (const auto &r : image.runs)
    if (r.dest < size && r.length <= size - r.dest)
      std::memcpy(buffer + r.dest, image.bytes.data() + r.offset, r.length);
}

std::string WriteHexRecords(const uint8_t *data, uint32_t last) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  const uint64_t total = uint64_t{last} + 1;
  out.resize(static_cast<size_t>((total + 31) / 32 * 77 + (total >> 16) * 17 + 11));
  char *o = out.data();
  auto put = [&o](uint8_t b) {
    *o++ = kHex[b >> 4];
    *o++ = kHex[b & 15];
  };
  for (uint64_t i = 0; i <= last; i += 32) {
    if ((i & 0xFFFF) == 0 && i > 0xFFFF) {
      const uint8_t hi = static_cast<uint8_t>(i >> 24), lo = static_cast<uint8_t>(i >> 16);
      std::memcpy(o, ":02000004", 9);
      o += 9;
      put(hi);
      put(lo);
      put(static_cast<uint8_t>(-(2 + 4 + hi + lo)));
      *o++ = '\r';
      *o++ = '\n';
    }
    const uint8_t count = static_cast<uint8_t>(last - i + 1 < 32 ? last - i + 1 : 32);
    const uint8_t ah = static_cast<uint8_t>(i >> 8), al = static_cast<uint8_t>(i);
    unsigned sum = count + ah + al;
    *o++ = ':';
    put(count);
    put(ah);
    put(al);
    put(0);
    for (unsigned k = 0; k < count; ++k) {
      const uint8_t b = data[i + k];
      sum += b;
      put(b);
    }
    put(static_cast<uint8_t>(-sum));
    *o++ = '\r';
    *o++ = '\n';
  }
  std::memcpy(o, ":00000001FF", 11);
  o += 11;
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string WriteHexRecordsWithAreas(const uint8_t *data, uint32_t last,
                                     const std::vector<std::pair<uint32_t, uint32_t>> &areas) {
  static constexpr char kEnd[] = ":00000001FF";
  std::string out = WriteHexRecords(data, last);
  out.resize(out.size() - (sizeof kEnd - 1));
  auto put = [&out](uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  };
  uint32_t upper = last >> 16;  // the extended address in force after the first part
  for (const auto &[begin, end] : areas) {
    for (uint64_t a = std::max<uint64_t>(begin, uint64_t{last} + 1); a < end;) {
      const uint64_t limit = std::min<uint64_t>({uint64_t{end}, a + 32, (a | 0xFFFF) + 1});
      const uint8_t count = static_cast<uint8_t>(limit - a);
      if ((a >> 16) != upper) {
        upper = static_cast<uint32_t>(a >> 16);
        const uint8_t hi = static_cast<uint8_t>(upper >> 8), lo = static_cast<uint8_t>(upper);
        out += ":02000004";
        put(hi);
        put(lo);
        put(static_cast<uint8_t>(-(2 + 4 + hi + lo)));
        out += "\r\n";
      }
      const uint8_t ah = static_cast<uint8_t>(a >> 8), al = static_cast<uint8_t>(a);
      unsigned sum = count + ah + al;
      out.push_back(':');
      put(count);
      put(ah);
      put(al);
      put(0);
      for (unsigned k = 0; k < count; ++k) {
        put(data[a + k]);
        sum += data[a + k];
      }
      put(static_cast<uint8_t>(-sum));
      out += "\r\n";
      a = limit;
    }
  }
  out += kEnd;
  return out;
}

}  // namespace kiv
