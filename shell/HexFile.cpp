#include "shell/HexFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/FileIo.h"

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

// The reading of one HEX file, line by line; Store receives the data records
// (buffer index, bytes, count).  Every record must be whole: hexadecimal
// digits only, its length as its count says, its checksum right; a file
// must hold records and end with an end record, and a byte that is no text
// refuses it.  (Read digit by digit without a check, a damaged, cut-short or
// binary file loaded its garbage as data and the load said nothing.)  A
// record may stand after blanks: passed over, its data was lost without a
// word.
class HexScan {
 public:
  HexScan(uint32_t fileStart, uint32_t bufferSize, const EepromHexMap &eeprom)
      : fileStart_(fileStart), bufferSize_(bufferSize), eeprom_(eeprom) {}

  // True while reading goes on (no error, no end record yet).
  bool Going() const { return status_.Ok() && !ended_; }
  uint32_t Highest() const { return highest_; }

  // One line without its '\n'.  continued: a further piece of a line too long
  // to hold at once (such a line is no record; it is only checked for text).
  template <class Store>
  void Line(const uint8_t *p, size_t n, bool continued, Store &store) {
    if (!continued) ++line_;
    size_t i = 0;
    if (!continued) {
      // Blanks before a record do not count.
      while (i < n && (p[i] == ' ' || p[i] < 0x20)) {
        if (p[i] < 0x20 && !IsTextControl(p[i])) return Stop(FileError::NotThisFormat);
        ++i;
      }
      if (i < n && p[i] == ':') return Record(p + i + 1, n - i - 1, store);
    }
    for (; i < n; ++i)
      if (p[i] < 0x20 && !IsTextControl(p[i])) return Stop(FileError::NotThisFormat);
  }

  // A line longer than any record: refused when it starts like one.
  void LongLine(const uint8_t *p, size_t n) {
    ++line_;
    size_t i = 0;
    while (i < n && (p[i] == ' ' || IsTextControl(p[i]))) ++i;
    if (i < n && p[i] == ':') return Stop(FileError::BadFormat);
    --line_;
    NoStore none;
    Line(p, n, false, none);
  }

  FileStatus Finish() const {
    if (!status_.Ok() || ended_) return status_;
    return {anyRecord_ ? FileError::Truncated : FileError::NotThisFormat, line_};
  }

  struct NoStore {
    void operator()(uint32_t, const uint8_t *, unsigned) {}
  };

 private:
  void Stop(FileError e) { status_ = {e, line_}; }

  template <class Store>
  void Record(const uint8_t *d, size_t n, Store &store) {
    anyRecord_ = true;
    while (n > 0 && IsTrailingBlank(d[n - 1])) --n;
    if (n < 10 || (n & 1) || n > 2 * sizeof rec_) return Stop(FileError::BadFormat);
    const size_t count = n / 2;
    unsigned sum = 0, bad = 0;
    for (size_t k = 0; k < count; ++k) {
      const unsigned v = kPair[static_cast<unsigned>(d[2 * k]) << 8 | d[2 * k + 1]];
      bad |= v;
      rec_[k] = static_cast<uint8_t>(v);
      sum += v;
    }
    if (bad & 0x100) return Stop(FileError::BadFormat);
    if (count != static_cast<size_t>(rec_[0]) + 5u) return Stop(FileError::BadFormat);
    if (sum & 0xFF) return Stop(FileError::BadChecksum);
    const unsigned len = rec_[0];
    const uint32_t address = static_cast<uint32_t>(rec_[1]) << 8 | rec_[2];
    const int type = static_cast<int8_t>(rec_[3]);
    // A record of count 0, whatever its type, ends the file (the end record
    // is one); nothing after it is read.
    if (len == 0) {
      ended_ = true;
      return;
    }
    switch (type) {
      case 0: {
        // The selected device's EEPROM records go where its form keeps them.
        ForEachPiece(eeprom_, address + offset_, len, fileStart_, [&](uint64_t first, unsigned from, unsigned n) {
          const uint64_t lastIndex = first + n - 1;
          if (lastIndex >= bufferSize_) {
            Stop(FileError::TooBig);
            // The message says which data does not fit and what the buffer
            // holds: the English edition's is half the size of the Chinese.
            status_.address = address + offset_ + from + (first < bufferSize_ ? bufferSize_ - first : 0);
            status_.bufferSize = bufferSize_;
            return false;
          }
          store(static_cast<uint32_t>(first), rec_ + 4 + from, n);
          if (lastIndex > highest_) highest_ = static_cast<uint32_t>(lastIndex);
          return true;
        });
        return;
      }
      case 1:
        ended_ = true;
        return;
      case 2:
      case 4: {
        if (len != 2) return Stop(FileError::BadFormat);
        const uint64_t base = uint64_t{rec_[4]} << 8 | rec_[5];
        offset_ = type == 2 ? base << 4 : base << 16;
        return;
      }
      default:
        // 3 and 5 (start addresses) and 0x80-0xFF are skipped: a start
        // address is no data, and refusing type 5 refused the files that
        // 32-bit linkers write.
        if (type > 5) Stop(FileError::BadFormat);
        return;
    }
  }

  // Value of a pair of hexadecimal digit characters (first << 8 | second);
  // 0x100 and above for any pair that is not two digits.
  static const std::array<uint16_t, 65536> kPair;

  uint32_t fileStart_, bufferSize_;
  EepromHexMap eeprom_;
  uint64_t offset_ = 0;  // from the latest extended address record
  bool anyRecord_ = false, ended_ = false;
  int line_ = 0;  // the file's line, not the count of records (an error names where it is)
  uint32_t highest_ = 0;
  FileStatus status_;
  uint8_t rec_[260];
};

const std::array<uint16_t, 65536> HexScan::kPair = [] {
  std::array<uint16_t, 65536> t{};
  for (unsigned hi = 0; hi < 256; ++hi)
    for (unsigned lo = 0; lo < 256; ++lo)
      t[hi << 8 | lo] = (kDigit[hi] | kDigit[lo]) & 0xF0
                            ? uint16_t{0x100}
                            : static_cast<uint16_t>(kDigit[hi] << 4 | kDigit[lo]);
  return t;
}();

// Feeds the complete lines of p[0..n) to scan (with eof also the last, open
// one); returns how many bytes were used.
template <class Store>
size_t ScanLines(HexScan &scan, const uint8_t *p, size_t n, bool eof, bool &continued, Store &store) {
  size_t pos = 0;
  while (pos < n && scan.Going()) {
    const void *nl = std::memchr(p + pos, '\n', n - pos);
    if (!nl && !eof) break;
    const size_t end = nl ? static_cast<size_t>(static_cast<const uint8_t *>(nl) - p) : n;
    scan.Line(p + pos, end - pos, continued, store);
    continued = false;
    pos = nl ? end + 1 : n;
  }
  return pos;
}

// One reading of a file, in pieces of a fixed buffer: read(dest, n) puts up
// to n bytes at dest and says how many (0 at the end of the file, below 0 on
// a read error).
template <class Read, class Store>
FileStatus ScanPieces(Read &read, HexScan &scan, Store &store, std::vector<uint8_t> &chunk) {
  size_t have = 0;
  bool continued = false;
  while (scan.Going()) {
    const long got = read(chunk.data() + have, chunk.size() - have);
    if (got < 0) return {FileError::CannotOpen, 0};
    have += static_cast<size_t>(got);
    const bool eof = got == 0;
    const size_t used = ScanLines(scan, chunk.data(), have, eof, continued, store);
    if (eof) break;
    std::memmove(chunk.data(), chunk.data() + used, have - used);
    have -= used;
    if (have == chunk.size()) {
      // A whole buffer without a line end: no record is that long.
      if (continued) {
        scan.Line(chunk.data(), have, true, store);
      } else {
        scan.LongLine(chunk.data(), have);
        continued = true;
      }
      have = 0;
    }
  }
  return scan.Finish();
}

// The load command reads its file in pieces of this size.
constexpr size_t kHexLoadPiece = size_t{1} << 20;

// Collects the data records by buffer index, in pages of the buffer that are
// made when a record first writes there: a record that writes an address
// again replaces the bytes it wrote, so the scratch never holds more than the
// buffer, however long the file.  (Keeping every record let a file of one
// record repeated a million times take a gigabyte to change 32 bytes.)
class PagedStore {
 public:
  explicit PagedStore(uint32_t bufferSize) : pages_((uint64_t{bufferSize} + kPageSize - 1) / kPageSize) {}

  void operator()(uint32_t dest, const uint8_t *data, unsigned len) {
    while (len > 0) {
      const uint32_t at = dest % kPageSize;
      const unsigned n = std::min<unsigned>(len, kPageSize - at);
      auto &page = pages_[dest / kPageSize];
      if (!page) page = std::make_unique<Page>();
      std::memcpy(page->bytes + at, data, n);
      for (unsigned k = 0; k < n; ++k) page->written[(at + k) / 64] |= uint64_t{1} << ((at + k) % 64);
      dest += n;
      data += n;
      len -= n;
    }
  }

  // The bytes written, in runs by ascending buffer index; the pages are
  // freed as they are moved.
  void MoveInto(HexImage &image) {
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (!pages_[p]) continue;
      const Page &page = *pages_[p];
      for (uint32_t k = 0; k < kPageSize; ++k) {
        if (!(page.written[k / 64] >> (k % 64) & 1)) continue;
        const uint32_t dest = static_cast<uint32_t>(p * kPageSize + k);
        auto &runs = image.runs;
        if (!runs.empty() && runs.back().dest + runs.back().length == dest)
          ++runs.back().length;
        else
          runs.push_back({dest, static_cast<uint32_t>(image.bytes.size()), 1});
        image.bytes.push_back(page.bytes[k]);
      }
      pages_[p].reset();
    }
  }

 private:
  static constexpr uint32_t kPageSize = 4096;
  struct Page {
    uint8_t bytes[kPageSize];
    uint64_t written[kPageSize / 64] = {};
  };
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace

FileStatus ReadHex(std::span<const uint8_t> file, uint32_t fileStart, uint32_t bufferSize,
                   HexImage &image, const EepromHexMap &eeprom) {
  image = HexImage{};
  HexScan scan(fileStart, bufferSize, eeprom);
  PagedStore store(bufferSize);
  bool continued = false;
  ScanLines(scan, file.data(), file.size(), true, continued, store);
  const FileStatus st = scan.Finish();
  if (st.Ok()) {
    store.MoveInto(image);
    image.highest = scan.Highest();
  }
  return st;
}

FileStatus ReadHexPieces(const std::function<long(uint8_t *, size_t)> &read, size_t pieceSize,
                         uint32_t fileStart, uint32_t bufferSize, HexImage &image, const EepromHexMap &eeprom) {
  image = HexImage{};
  HexScan scan(fileStart, bufferSize, eeprom);
  PagedStore store(bufferSize);
  std::vector<uint8_t> chunk(std::max<size_t>(pieceSize, 1));
  const FileStatus st = ScanPieces(read, scan, store, chunk);
  if (st.Ok()) {
    store.MoveInto(image);
    image.highest = scan.Highest();
  }
  return st;
}

FileStatus LoadHexInto(const std::string &path, uint32_t fileStart, uint8_t *buffer,
                       uint32_t bufferSize, const std::function<void()> &beforeStore,
                       uint32_t &highest, const EepromHexMap &eeprom,
                       std::vector<std::pair<uint32_t, uint32_t>> *stored) {
  InputFile file;
  if (const IoStatus io = file.Open(path); !io.Ok()) return {FileError::CannotOpen, 0, io};
  // One reading: the records go into a scratch image, and only a file read
  // whole, unchanged and without an error reaches the buffer (a failed load
  // leaves it as it was, not pre-filled and half written).  (Reading the
  // file a second time to store it let a file rewritten between the two
  // readings leave the buffer half loaded.)
  uint64_t total = 0;
  IoStatus readError;
  bool tooLong = false;
  auto read = [&](uint8_t *dest, size_t n) -> long {
    if (total >= kMaxHexRead) {
      tooLong = true;
      return 0;
    }
    n = static_cast<size_t>(std::min<uint64_t>(n, kMaxHexRead - total));
    size_t got = 0;
    readError = file.Read(dest, n, got);
    if (!readError.Ok()) return -1;
    total += got;
    return static_cast<long>(got);
  };
  HexImage image;
  FileStatus st = ReadHexPieces(read, kHexLoadPiece, fileStart, bufferSize, image, eeprom);
  if (!readError.Ok()) return {FileError::CannotOpen, 0, readError};
  if (tooLong) return {FileError::TooBig, 0};
  if (!st.Ok()) return st;
  // The scan stops at the end record and reads nothing after it (a file
  // may go on for gigabytes there): the file is the one that was read when
  // its size and modification time are still those found at the start.
  if (const IoStatus io = file.CheckUnchanged(total); !io.Ok()) return {FileError::CannotOpen, 0, io};
  if (beforeStore) beforeStore();
  CommitHex(image, buffer, bufferSize);
  highest = image.highest;
  if (stored)
    for (const auto &r : image.runs) stored->emplace_back(r.dest, r.dest + r.length);
  return {};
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
  std::vector<HexSegment> segments{{0, data, last + 1}};
  for (const auto &[begin, end] : areas) {
    const uint64_t from = std::max<uint64_t>(begin, uint64_t{last} + 1);
    if (from < end) segments.push_back({from, data + from, static_cast<uint32_t>(end - from)});
  }
  return WriteHexSegments(segments);
}

}  // namespace kiv
