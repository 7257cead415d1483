#include "shell/ToolchainEeprom.h"

#include <algorithm>

namespace kiv {
namespace {

using Range = std::pair<uint64_t, uint64_t>;

// [begin, end) ranges minus [cutBegin, cutEnd).
std::vector<Range> Without(const std::vector<Range> &ranges, uint64_t cutBegin, uint64_t cutEnd) {
  std::vector<Range> out;
  for (const auto &[b, e] : ranges) {
    if (e <= cutBegin || b >= cutEnd) {
      out.emplace_back(b, e);
      continue;
    }
    if (b < cutBegin) out.emplace_back(b, cutBegin);
    if (e > cutEnd) out.emplace_back(cutEnd, e);
  }
  return out;
}

}  // namespace

std::vector<HexSegment> EepromSaveSegments(const EepromHexMap &m,
                                           const std::vector<std::pair<uint32_t, uint32_t>> &ranges,
                                           const uint8_t *buffer, std::vector<uint8_t> &scratch) {
  // The ranges sorted, overlapping and touching ones merged.
  std::vector<Range> sorted;
  for (const auto &[b, e] : ranges)
    if (b < e) sorted.emplace_back(b, e);
  std::sort(sorted.begin(), sorted.end());
  std::vector<Range> plain;
  for (const Range &r : sorted) {
    if (!plain.empty() && r.first <= plain.back().second)
      plain.back().second = std::max(plain.back().second, r.second);
    else
      plain.push_back(r);
  }
  std::vector<HexSegment> out;
  if (m.Active()) {
    const uint64_t eeBegin = m.bufferBase, eeEnd = uint64_t{m.bufferBase} + m.size;
    // The form's EEPROM bytes the ranges cover, each run at the toolchain's address.
    std::vector<Range> eeprom;
    for (const auto &[b, e] : plain)
      if (b < eeEnd && e > eeBegin) eeprom.emplace_back(std::max(b, eeBegin), std::min(e, eeEnd));
    plain = Without(Without(plain, eeBegin, eeEnd), m.FileBase(), m.FileEnd());
    const uint64_t stride = m.Stride();
    size_t need = 0;
    for (const auto &[b, e] : eeprom) need += static_cast<size_t>((e - b) * stride);
    scratch.assign(need, 0);
    size_t at = 0;
    for (const auto &[b, e] : eeprom) {
      const size_t start = at;
      for (uint64_t i = b; i < e; ++i, at += stride) scratch[at] = buffer[i];
      out.push_back({m.FileBase() + (b - eeBegin) * stride, scratch.data() + start,
                     static_cast<uint32_t>(at - start)});
    }
  }
  if (m.configEnd > m.configBegin) plain = Without(plain, m.configBegin, m.configEnd);
  for (const auto &[b, e] : plain) out.push_back({b, buffer + b, static_cast<uint32_t>(e - b)});
  std::sort(out.begin(), out.end(), [](const HexSegment &x, const HexSegment &y) { return x.address < y.address; });
  return out;
}

std::string WriteHexSegments(const std::vector<HexSegment> &segments) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t total = 0;
  for (const HexSegment &s : segments) total += s.length;
  out.reserve(total / 32 * 77 + segments.size() * 100 + 16);
  auto put = [&out](uint8_t b) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  };
  uint64_t upper = 0;  // the extended linear address in force
  for (const HexSegment &s : segments) {
    for (uint64_t a = s.address, end = s.address + s.length; a < end;) {
      const uint64_t limit = std::min<uint64_t>({end, a + 32, (a | 0xFFFF) + 1});
      if ((a >> 16) != upper) {
        upper = a >> 16;
        const uint8_t hi = static_cast<uint8_t>(upper >> 8), lo = static_cast<uint8_t>(upper);
        out += ":02000004";
        put(hi);
        put(lo);
        put(static_cast<uint8_t>(-(2 + 4 + hi + lo)));
        out += "\r\n";
      }
      const uint8_t count = static_cast<uint8_t>(limit - a);
      const uint8_t ah = static_cast<uint8_t>(a >> 8), al = static_cast<uint8_t>(a);
      unsigned sum = count + ah + al;
      out.push_back(':');
      put(count);
      put(ah);
      put(al);
      put(0);
      const uint8_t *d = s.data + (a - s.address);
      for (unsigned k = 0; k < count; ++k) {
        put(d[k]);
        sum += d[k];
      }
      put(static_cast<uint8_t>(-sum));
      out += "\r\n";
      a = limit;
    }
  }
  out += ":00000001FF";
  return out;
}

}  // namespace kiv
