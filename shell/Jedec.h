// JEDEC fuse files (".JED") for the fuse map: one character '0' or '1' per
// fuse in the buffer, fuse n at index n.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/FileFormats.h"

namespace kiv {

// The fuse lists of a JEDEC file, ready to be stored.
struct JedecImage {
  struct Run {
    uint32_t first;     // fuse index of chars[0]
    std::string chars;  // '0' / '1'
  };
  std::vector<Run> runs;
  uint32_t endIndex = 0;  // the running index after the last fuse read
};

// Reads the fuse lists of a JEDEC file: "*L" and its decimal number (at most
// 10 digits, below 65535) start a list at that fuse; every later '0' or '1' is
// a fuse at the running index; "*C" ends the reading.  The design text, the
// other fields and the checksums are not read.  Fuses at or past bufferSize
// are TooBig; an L field without a number below 65535 is BadFormat; a file
// that ends inside a fuse list is Truncated; a file with control bytes that no
// text holds, or without a single field, is NotThisFormat.
FileStatus ReadJedec(std::span<const uint8_t> file, uint32_t bufferSize, JedecImage &image);

// Stores a read image: the fuses in use, (rowCount + 6) x rowLength of them,
// become '0', then the fuse lists are written over them.
void CommitJedec(const JedecImage &image, int rowLength, int rowCount, uint8_t *buffer,
                 size_t size);

// The fuse checksum of a JEDEC file: the 16-bit sum of the fuses taken eight
// at a time as bytes, fuse 8k being bit 0 of byte k (bit 0 of each buffer byte
// is the fuse).
uint16_t JedecFuseChecksum(const uint8_t *fuses, size_t count);

// The file the save command writes: the device line "GAL16V8" or "GAL20V8"
// for deviceVariant 0 or 1, "Dovan*", "L0000 ", the fuses in lines of
// rowLength (at most 135 lines, fuses below fuseCount), the last line followed
// by "*", and the C field with the checksum of the fuses written.  Lines end
// with CR LF; the C field has no line end.
std::string WriteJedec(const uint8_t *buffer, size_t size, int rowLength, int fuseCount,
                       int deviceVariant);

}  // namespace kiv
