// JEDEC fuse files (".JED") for the fuse map: one character '0' or '1' per
// fuse in the buffer, fuse n at index n.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/FileFormats.h"

namespace kiv {

// The most fuses a JEDEC file may list or declare: far more than any
// programmable logic device has (a GAL22V10 has 5892, the largest CPLDs some
// hundred thousand), so that a few bytes declaring millions of fuses cannot
// make the fuse map take seconds and hundreds of megabytes to show.
constexpr uint32_t kMaxJedecFuses = uint32_t{1} << 20;

// The fuse lists of a JEDEC file, ready to be stored.
struct JedecImage {
  // By fuse index: '0' or '1' as the last list that names the fuse gives it,
  // '\0' for a fuse no list names; its size is endIndex.  Never more than
  // one character per fuse, however many lists the file has.
  std::string fuses;
  uint32_t endIndex = 0;       // one past the highest fuse listed
  uint32_t declaredFuses = 0;  // the QF field (0 when the file has none)
  char defaultFuse = '0';      // the F field: the state of fuses no list names
  // The fuse checksum the file gives (its C field), when it has one.
  bool hasFuseChecksum = false;
  uint16_t fuseChecksum = 0;
  // The transmission checksum the file gives (four hex digits after ETX; 0000
  // is none) and the sum of its bytes from STX (or the file's start when it
  // has none) through ETX.
  bool hasTransmissionChecksum = false;
  uint16_t transmissionChecksum = 0;
  uint16_t transmissionSum = 0;
};

// Reads the fields of a JEDEC file.  The design text before the first '*' is
// not read; each field runs from the character after a '*' (blanks skipped)
// to the next '*' (or ETX); a '*' there is an empty field.  "L" and its
// decimal number (at most 10 digits, below 65535) list fuses from that number
// on: the '0' and '1' up to the field's '*' are fuses at a running index,
// with blanks, tabs, line ends and form feeds between them; "K" lists them
// the same way as hex digits, four fuses a digit, the first fuse its most
// significant bit.  "QF" gives the device's number of fuses, "F" the
// state of the fuses that no list names, "C" the fuse checksum (four hex
// digits); the note, vector and other fields hold no fuses.  The
// end-of-transmission mark (ETX) ends the reading, and the four hex digits
// after it are the transmission checksum.  Fuses at or past bufferSize or
// kMaxJedecFuses, and a QF above either, are TooBig; an L field without a
// number below 65535, any other character in a fuse list, and a C field that
// is not four hex digits are BadFormat; a file that ends inside a fuse list is
// Truncated; a file with control bytes that no text holds, or without a single
// field, is NotThisFormat.
FileStatus ReadJedec(std::span<const uint8_t> file, uint32_t bufferSize, JedecImage &image);

// The fuses of a read map: its QF, else the selected device's count (0: none
// selected), else one past its highest listed fuse; never fewer than it lists.
uint32_t JedecMapFuses(const JedecImage &image, uint32_t selectedFuses);

// Stores a read image: the fuses in use (rowCount + 6) x rowLength of them,
// or the map's fuses (JedecMapFuses) when those are more, take the F state,
// then the fuse lists are written over them.  Returns the number of fuses
// stored from 0 on.
size_t CommitJedec(const JedecImage &image, int rowLength, int rowCount, uint8_t *buffer,
                   size_t size, uint32_t selectedFuses = 0);

// The fuse checksum of a JEDEC file: the 16-bit sum of the fuses taken eight
// at a time as bytes, fuse 8k being bit 0 of byte k (bit 0 of each buffer byte
// is the fuse).
uint16_t JedecFuseChecksum(const uint8_t *fuses, size_t count);
// The same checksum over the fuses of a read image as CommitJedec stores
// them: the map's fuses (JedecMapFuses), those no list names in the F state.
uint16_t JedecFuseChecksum(const JedecImage &image, uint32_t selectedFuses = 0);
// The checksums of a read file that differ from what its fuses and bytes
// give.  A fuse checksum of 0BE6 is not compared: it is the fixed figure the
// first writer of this program put in every file.
bool JedecFuseChecksumDiffers(const JedecImage &image, uint32_t selectedFuses = 0);
bool JedecTransmissionChecksumDiffers(const JedecImage &image);

// The file the save command writes: the device line (deviceName, the
// selected device; none when empty), "Dovan*", "QF" with fuseCount, "L0000 ", fuses 0
// to fuseCount - 1 in lines of rowLength, the last line followed by "*", and
// the C field with the checksum of those fuses.  Lines end with CR LF; the C
// field has no line end.
std::string WriteJedec(const uint8_t *buffer, size_t size, int rowLength, int fuseCount,
                       const std::string &deviceName);

}  // namespace kiv
