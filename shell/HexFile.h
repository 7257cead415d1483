// Intel HEX: the reader (records into a scratch image, committed only when the
// whole file is good) and the writer of the save command.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/FileFormats.h"
#include "shell/ToolchainEeprom.h"

namespace kiv {

// The data records of a HEX file, ready to be stored: runs of bytes with
// their buffer index.
struct HexImage {
  struct Run {
    uint32_t dest;    // buffer index of the first byte
    uint32_t offset;  // first byte in `bytes`
    uint32_t length;
  };
  std::vector<uint8_t> bytes;
  std::vector<Run> runs;
  uint32_t highest = 0;  // highest buffer index written (0 when none)
};

// Reads an Intel HEX file whose data go to buffer index fileStart + address.
// A record is a line that begins with ':' (blanks before it allowed; other
// lines are skipped); it must hold whole hexadecimal pairs, as many as its
// count says, and a correct checksum.  A record of count 0, of any type, ends
// the file: nothing after it is read.  Types: 0 data, 1 end of file, 2
// extended segment address and 4 extended linear address (the latest of the
// two sets the offset), 3 and 5 start addresses and 0x80-0xFF skipped, 6-0x7F
// refused.  The image holds each buffer index once (the last record that
// wrote it), in runs by ascending index: never more than the buffer.  Data that would land at or past
// bufferSize is TooBig; a file without an end record is Truncated; a file with
// control bytes that no text holds is NotThisFormat.  With an active eeprom
// map the toolchain's EEPROM records go to the form's EEPROM bytes
// (ForEachPiece).
FileStatus ReadHex(std::span<const uint8_t> file, uint32_t fileStart, uint32_t bufferSize,
                   HexImage &image, const EepromHexMap &eeprom = {});

// ReadHex on a file that arrives in pieces of at most pieceSize bytes:
// read(dest, n) puts up to n bytes at dest and says how many (0 at the end,
// below 0 on a read error, which gives CannotOpen).  A line longer than a
// piece is no record; such a line that starts like one is BadFormat.
FileStatus ReadHexPieces(const std::function<long(uint8_t *, size_t)> &read, size_t pieceSize,
                         uint32_t fileStart, uint32_t bufferSize, HexImage &image,
                         const EepromHexMap &eeprom = {});

// The load command's reader: reads the regular file named by path once, in
// pieces, up to its end record, into a scratch image; only when that was read
// without an error and the file did not change meanwhile (same size and
// modification time) does beforeStore run (the pre-fill) and the image go
// into the buffer, so a refused file leaves the buffer as it was.  highest :=
// the highest buffer index written (0 when none); stored (when given) gets
// the buffer ranges [begin, end) written.
// A file whose end record does not come within its first kMaxHexRead
// bytes is TooBig: the whole buffer in records of one byte takes a quarter of
// that, and reading more would keep the window waiting for seconds.
constexpr uint64_t kMaxHexRead = uint64_t{1} << 30;
FileStatus LoadHexInto(const std::string &path, uint32_t fileStart, uint8_t *buffer,
                       uint32_t bufferSize, const std::function<void()> &beforeStore,
                       uint32_t &highest, const EepromHexMap &eeprom = {},
                       std::vector<std::pair<uint32_t, uint32_t>> *stored = nullptr);

// Stores a read image into the buffer.
void CommitHex(const HexImage &image, uint8_t *buffer, size_t size);

// The file the save command writes for data[0..last]: data records of 32
// bytes, an extended linear address record before every 64 KB boundary past
// the first, the end record last (without a line end); lines end with CR LF.
std::string WriteHexRecords(const uint8_t *data, uint32_t last);
// WriteHexRecords of 0 .. last, followed by the records of the buffer areas
// [begin, end) a device form declared (the parts beyond last), each area in
// 32-byte records that never cross a 64 KB boundary, with the extended
// address records they need, then the end record.
std::string WriteHexRecordsWithAreas(const uint8_t *data, uint32_t last,
                                     const std::vector<std::pair<uint32_t, uint32_t>> &areas);

}  // namespace kiv
