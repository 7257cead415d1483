// The buffer's file formats as pure functions: each reader takes the bytes of
// a file and fills a scratch result (or says what is wrong with the file);
// each writer turns buffer bytes into the bytes of a file.  No Qt, no globals,
// no file handles, so the readers can be fuzzed and benchmarked on their own.
// Loading commits a scratch result into the buffer only when the whole file
// was read without an error, so a bad file never leaves half a load behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/FileIo.h"

namespace kiv {

// What went wrong with a file.  `line` (from 1) is set where it makes sense.
enum class FileError {
  None,
  CannotOpen,      // the file cannot be opened or read
  CannotCreate,    // the file cannot be created or fully written
  TooBig,          // data would land past the end of the buffer
  BadFormat,       // a record or field that cannot be read (with its line)
  BadChecksum,     // a HEX record whose checksum does not match (with its line)
  Truncated,       // the file ends in the middle (no end record, open field, ...)
  NotThisFormat,   // binary garbage or no record of the format at all
};

struct FileStatus {
  FileError error = FileError::None;
  int line = 0;
  IoStatus io;  // CannotOpen / CannotCreate: why the system refused
  // TooBig from a HEX record: the file's first address past the buffer, and
  // the buffer's size in bytes (0: not known).
  uint64_t address = 0;
  uint64_t bufferSize = 0;
  FileStatus() = default;
  FileStatus(FileError e, int l = 0, IoStatus why = {}) : error(e), line(l), io(why) {}
  bool Ok() const { return error == FileError::None; }
};

// The message box text for a failed load or save of `format` (".HEX", ".JED",
// ".BIN", ".CDS", ".SVF") named `fileName`, in the running edition.  A file
// that cannot be written gets the reason on a further line ("磁盘已满" /
// "Disk full", "没有写权限" / "Permission denied", ...); so does one that is
// refused for not being a regular file or changing while it was read.
std::string FileErrorMessage(const FileStatus &status, const std::string &format,
                             const std::string &fileName);

// Whole-file input and output, on the platform's reader and safe writer (a
// regular file only; a failed write keeps the old file).  ReadWholeFile
// refuses files larger than maxSize with TooBig (without reading them).
FileStatus ReadWholeFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize);
// Returns the size of the regular file, or -1 when it cannot be opened.
int64_t FileSizeOf(const std::string &path);
FileStatus WriteWholeFile(const std::string &path, std::span<const uint8_t> data);
FileStatus WriteWholeFile(const std::string &path, const std::string &text);

// Two hexadecimal digit characters to a byte, as the programmer tools have
// always read them: both are upper-cased, a digit is c - 0x30 when c <= 0x40
// and c - 0x37 otherwise; nothing is validated.
uint8_t HexPairToByte(char hi, char lo);

// ---- Raw binary with byte lanes -------------------------------------------

// The pre-fill of the file-format dialog, applied before a binary, ".CDS" or
// HEX load.
enum class PreFill { Keep, Zero, Ones };
void ApplyPreFill(PreFill fill, uint8_t *buffer, size_t size);

// Number of bytes of a file of fileSize bytes that the lane filter keeps:
// byte n is kept when (n & mask) == value, both taken modulo 4.
uint64_t LaneKeptCount(uint64_t fileSize, int mask, int value);
// Stores the kept bytes of `file` one after another from dest[0].  dest must
// hold LaneKeptCount(file.size(), mask, value) bytes.
void CopyLanes(std::span<const uint8_t> file, int mask, int value, uint8_t *dest);

// A ".CDS" image is a binary image whose first two bytes are a header: after
// loading it at 0, every byte moves down by two, for i = 0 .. loadedEnd
// (bytes from past the buffer's end read as they are not there).
void DropCdsHeader(uint8_t *buffer, size_t size, uint32_t loadedEnd);

}  // namespace kiv

namespace kiv {

// ---- The file-format dialog's choices -----------------------------------------

// The format items of the running edition (the English edition has no ".SVF").
std::vector<std::string> FormatItems();
// The tag of an item: its first four characters, upper case (".HEX").
std::string FormatTagOf(const std::string &item);
// The item the dialog selects for a file: the first whose tag equals the
// file's extension (with its dot, cut to four characters, upper case); 0
// (".BIN") for any other extension.
int PresetFormatIndex(const std::string &fileName);
// The load-mode items and their lanes: item i keeps byte n when
// (n & LaneModes()[i].mask) == LaneModes()[i].value.
struct LaneMode {
  const char *chinese;
  const char *english;
  int mask;
  int value;
};
std::span<const LaneMode> LaneModes();
// A number typed in hexadecimal (blanks around it allowed, at most 8 digits).
bool ParseHexNumber(const std::string &text, uint32_t &value);

}  // namespace kiv
