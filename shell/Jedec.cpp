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

inline bool IsFuseListBlank(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

inline int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Fuses come only from L fields, up to their '*'.  (Read as this did first,
// every '0' and '1' after the first L field was a fuse at the running index,
// also those of a note, a vector or the "QF2194" field, and the map took
// them.)  An L field without a usable number, a file cut inside a fuse list
// and a file that is no text are refused instead of loaded in part.  So is a
// fuse list holding anything but fuses and blanks: skipped, as first read, an
// 'X' in place of one fuse moved every later fuse down by one, and the chip
// took the shifted map.  The fields after the C field are read (a C field
// first ended the reading: the fuse lists after it were lost and their fuses
// programmed as '0'), and the two checksums are kept for the load to compare.
FileStatus ReadJedec(std::span<const uint8_t> file, uint32_t bufferSize, JedecImage &image) {
  image = JedecImage{};
  const size_t n = file.size();
  int line = 1;
  size_t i = 0;
  // Steps over one byte, counting lines; false for a byte no text holds.
  auto step = [&](size_t at) {
    const uint8_t c = file[at];
    if (c == '\n') ++line;
    return c >= 0x20 || IsJedecControl(c);
  };
  // The design text, up to the first '*'.
  for (; i < n && file[i] != '*'; ++i)
    if (!step(i)) return {FileError::NotThisFormat, line};
  if (i == n) return {FileError::NotThisFormat, line};
  ++i;
  const uint32_t limit = std::min(bufferSize, kMaxJedecFuses);
  size_t etx = n;  // the end-of-transmission mark, when the file has one
  while (i < n) {
    // Blanks between fields.
    while (i < n && file[i] <= 0x20 && file[i] != 0x03) {
      if (!step(i)) return {FileError::NotThisFormat, line};
      ++i;
    }
    if (i == n) break;
    const uint8_t id = file[i];
    if (id == 0x03) {
      etx = i;
      break;
    }
    const int fieldLine = line;
    ++i;
    if (id == '*') {
      // An empty field: a '*' right after a '*' (blanks between), as files
      // that open each field with '*' as well as close it have them.  (Taken
      // as a field identifier, it swallowed the next field whole: every L, QF
      // and C field of such a file was lost and the map loaded as '0'.)
      continue;
    }
    if (id == 'L' || id == 'K') {
      uint64_t number = 0;
      int digits = 0;
      while (digits < 10 && i < n && file[i] >= '0' && file[i] <= '9') {
        number = number * 10 + (file[i] - '0');
        ++digits;
        ++i;
      }
      if (digits == 0 || number >= 0xFFFF) return {FileError::BadFormat, fieldLine};
      // An L field lists one fuse a '0' or '1'; a K field four a hex digit,
      // the first fuse the digit's most significant bit.  (K fields were
      // passed over: their fuses loaded as the F state without a word.)
      const int perDigit = id == 'L' ? 1 : 4;
      uint64_t index = number;
      std::string &fuses = image.fuses;
      for (; i < n && file[i] != '*'; ++i) {
        if (!step(i)) return {FileError::NotThisFormat, line};
        const uint8_t c = file[i];
        if (IsFuseListBlank(c)) continue;
        const int value = id == 'L' ? (c == '0' || c == '1' ? c - '0' : -1) : HexValue(c);
        if (value < 0) return {FileError::BadFormat, line};
        if (index + perDigit > limit) return {FileError::TooBig, line};
        if (index + perDigit > fuses.size())
          fuses.resize(std::max<size_t>(index + perDigit, std::min<size_t>(2 * fuses.size(), limit)));
        for (int b = perDigit - 1; b >= 0; --b) fuses[index++] = static_cast<char>('0' + ((value >> b) & 1));
      }
      if (i == n) return {FileError::Truncated, line};
      if (index > image.endIndex) image.endIndex = static_cast<uint32_t>(index);
    } else {
      const size_t body = i;
      for (; i < n && file[i] != '*' && file[i] != 0x03; ++i)
        if (!step(i)) return {FileError::NotThisFormat, line};
      auto number = [&](size_t from, uint64_t &value) {
        while (from < i && file[from] <= 0x20) ++from;
        value = 0;
        bool any = false;
        for (; from < i && file[from] >= '0' && file[from] <= '9' && value < (1u << 30); ++from) {
          value = value * 10 + (file[from] - '0');
          any = true;
        }
        return any;
      };
      uint64_t value = 0;
      if (id == 'Q' && body < i && file[body] == 'F' && number(body + 1, value)) {
        if (value > limit) return {FileError::TooBig, fieldLine};
        image.declaredFuses = static_cast<uint32_t>(value);
      } else if (id == 'F' && number(body, value)) {
        image.defaultFuse = value ? '1' : '0';
      } else if (id == 'C') {
        // Four hex digits, blanks around them.
        size_t at = body;
        while (at < i && file[at] <= 0x20) ++at;
        unsigned sum = 0;
        int digits = 0;
        for (; at < i && digits < 4 && HexValue(file[at]) >= 0; ++at, ++digits)
          sum = sum * 16 + static_cast<unsigned>(HexValue(file[at]));
        while (at < i && file[at] <= 0x20) ++at;
        if (digits != 4 || at != i) return {FileError::BadFormat, fieldLine};
        image.hasFuseChecksum = true;
        image.fuseChecksum = static_cast<uint16_t>(sum);
      }
      if (i == n) break;  // the last field may go without its '*'
      if (file[i] == 0x03) {
        etx = i;
        break;
      }
    }
    ++i;  // the '*'
  }
  image.fuses.resize(image.endIndex);
  if (etx < n) {
    // The transmission checksum: the bytes from STX through ETX.
    const size_t stx = static_cast<size_t>(
        std::find(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(etx), 0x02) - file.begin());
    unsigned sum = 0;
    for (size_t k = stx < etx ? stx : 0; k <= etx; ++k) sum += file[k];
    image.transmissionSum = static_cast<uint16_t>(sum);
    unsigned given = 0;
    size_t k = etx + 1;
    for (; k < n && k <= etx + 4 && HexValue(file[k]) >= 0; ++k)
      given = given * 16 + static_cast<unsigned>(HexValue(file[k]));
    if (k == etx + 5 && given != 0) {
      image.hasTransmissionChecksum = true;
      image.transmissionChecksum = static_cast<uint16_t>(given);
    }
  }
  return {};
}

uint32_t JedecMapFuses(const JedecImage &image, uint32_t selectedFuses) {
  return std::max(image.declaredFuses ? image.declaredFuses : selectedFuses, image.endIndex);
}

// Fuses no list names take the F field's state, over the lines in use and
// every fuse of the map (first they were '0' whatever F said, over the lines
// in use only: a map of F1 loaded with its unlisted fuses cleared, and the
// fuses past the window's lines were neither shown nor saved).  Without QF
// the map reaches the selected device's last fuse, or the highest listed
// one: filled only up to the lines in use, the fuses between them and the
// highest listed fuse kept the bytes of the map loaded before, which the
// window showed, the save wrote and the forms programmed.
size_t CommitJedec(const JedecImage &image, int rowLength, int rowCount, uint8_t *buffer,
                   size_t size, uint32_t selectedFuses) {
  const uint64_t inUse = std::max<uint64_t>(
      static_cast<uint64_t>(std::max(rowCount + 6, 0)) * static_cast<uint64_t>(std::max(rowLength, 0)),
      JedecMapFuses(image, selectedFuses));
  const size_t filled = static_cast<size_t>(std::min<uint64_t>(inUse, size));
  std::memset(buffer, image.defaultFuse, filled);
  const size_t listed = std::min(image.fuses.size(), size);
  for (size_t k = 0; k < listed; ++k)
    if (image.fuses[k]) buffer[k] = static_cast<uint8_t>(image.fuses[k]);
  return std::max(filled, listed);
}

namespace {

// Fuse k is bit 0 of fuse(k); fuse 8g + k is bit k of byte g.
template <typename Fuse>
uint16_t SumFuseBytes(size_t count, Fuse fuse) {
  unsigned sum = 0;
  for (size_t g = 0; g < count; g += 8) {
    unsigned byte = 0;
    for (size_t k = 0; k < 8 && g + k < count; ++k) byte |= (fuse(g + k) & 1u) << k;
    sum += byte;
  }
  return static_cast<uint16_t>(sum);
}

}  // namespace

uint16_t JedecFuseChecksum(const uint8_t *fuses, size_t count) {
  return SumFuseBytes(count, [fuses](size_t k) { return fuses[k]; });
}

// JESD3 sums every fuse of the device: the map's fuses as CommitJedec
// stores them.  (Without QF, summed only up to the highest listed fuse, a
// right file whose last fuses take the F state was asked about.)
uint16_t JedecFuseChecksum(const JedecImage &image, uint32_t selectedFuses) {
  const size_t count = JedecMapFuses(image, selectedFuses);
  return SumFuseBytes(count, [&image](size_t k) {
    const char c = k < image.fuses.size() ? image.fuses[k] : '\0';
    return static_cast<uint8_t>(c ? c : image.defaultFuse);
  });
}

bool JedecFuseChecksumDiffers(const JedecImage &image, uint32_t selectedFuses) {
  constexpr uint16_t kFirstWritersChecksum = 0x0BE6;
  return image.hasFuseChecksum && image.fuseChecksum != kFirstWritersChecksum &&
         image.fuseChecksum != JedecFuseChecksum(image, selectedFuses);
}

bool JedecTransmissionChecksumDiffers(const JedecImage &image) {
  return image.hasTransmissionChecksum && image.transmissionChecksum != image.transmissionSum;
}

std::string WriteJedec(const uint8_t *buffer, size_t size, int rowLength, int fuseCount,
                       const std::string &deviceName) {
  std::string out;
  // The selected device's own name: a fixed pair of names chosen by the
  // variant number called a GAL16V8 or a GAL22V10 a "GAL20V8".  A name that
  // would end the file's header field early ('*') is left out.
  if (!deviceName.empty() && deviceName.find('*') == std::string::npos) out += deviceName + "\r\n";
  out += "Dovan*\r\n";
  // QF and the C field's checksum are the file's own, and exactly the
  // device's fuses go out, each as bit 0 of its byte.  (First written: no QF,
  // the lines in use cut at 135 lines, the buffer bytes as they were, and the
  // fixed checksum "C0BE6": a 22V10 file opened before any PLD form and
  // saved again kept 2,240 of its 5,892 fuses, a GAL16V8 file held 46 fuses
  // the chip does not have, bytes other than '0' and '1' went into the fuse
  // list, and every file's checksum was wrong.)
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(std::max(fuseCount, 0)), size);
  out += "QF" + std::to_string(count) + "*\r\n";
  out += "L0000 \r\n";
  const uint64_t length = rowLength > 0 ? static_cast<uint64_t>(rowLength) : 32;
  out.reserve(out.size() + count + (count / length + 1) * 3 + 8);
  for (uint64_t i = 0; i < count; ++i) {
    // A fuse is bit 0 of its byte, as the view and the checksum read it.
    out.push_back(static_cast<char>('0' + (buffer[i] & 1)));
    if (i + 1 == count) out += "*\r\n";
    else if ((i + 1) % length == 0) out += "\r\n";
  }
  if (count == 0) out += "*\r\n";
  char c[16];
  std::snprintf(c, sizeof c, "C%04X*", JedecFuseChecksum(buffer, static_cast<size_t>(count)));
  out += c;
  return out;
}

}  // namespace kiv
