// IC tester vector libraries ("TTL74.LIB", "CMOS40.LIB", "CMOS45.LIB"): a
// sequence of records, one per chip type, ended by a record starting with
// 'E'.  A record is a 7-byte header (the type number in decimal ASCII from
// byte 0, the step count N in byte 5) and N steps of 9 bytes:
//
//   byte 0     flags: 0x40 repeat the two steps before, 0x80 drive only
//   bytes 1-2  step 0 only: the code of the VCC pin
//   bytes 3-5  the 24 socket pins 9..32 to drive (byte 5 = pins 9..16)
//   bytes 6-8  the levels expected back (same order)
//   repeat step: bytes 4-5 the repeat count, high byte first
//
// On load every non-repeat step is re-coded once: the bit of socket 20 (the
// chip's ground) is taken out of both 24-bit values, the bits above it move
// down by one.  No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Edition.h"

namespace kiv::ictest {

constexpr size_t kMaxLibraryBytes = 30000;
constexpr size_t kMaxEntries = 1000;
constexpr size_t kStepBytes = 9;
constexpr size_t kHeaderBytes = 7;
constexpr uint8_t kRepeat = 0x40;
constexpr uint8_t kDriveOnly = 0x80;

struct IcTestEntry {
  uint8_t VccPin = 0;      // 0 = none
  int32_t Offset = 0;      // header of the record whose steps run
  int32_t StepCount = 0;   // steps run
  int32_t TypeNumber = 0;
  int32_t OwnOffset = 0;   // header of this entry's own record
};

struct IcTestLibrary {
  std::vector<uint8_t> image;  // the file, re-coded
  std::vector<IcTestEntry> entries;
  // The 9 bytes of step `step` of the record whose header is at `offset`.
  uint8_t *Step(int32_t offset, int step) {
    return image.data() + offset + kHeaderBytes + kStepBytes * size_t(step);
  }
};

enum class LibraryError { None, TooBig, TooManyEntries, NoEnd, PastEnd, RepeatTooEarly };

struct LibraryStatus {
  LibraryError error = LibraryError::None;
  size_t offset = 0;  // where the fault lies in the file
  bool Ok() const { return error == LibraryError::None; }
};

// The VCC pin of a step-0 code: the Chinese edition reads the pairs
// (0x20,0x40) 27, (0x20,0x80) 28, (0x22,0x00) 30, (0x00,0x24) 32, anything
// else none; the English edition reads the bits one by one, the later tests
// winning (byte 2 bit 6: 27, bit 7: 28; byte 1 bit 0: 29, bit 1: 30, bit 2:
// 32, bit 3: 34) and none when no bit is set.
uint8_t DecodeVccPin(uint8_t byte1, uint8_t byte2, Edition edition);

// Reads and re-codes a library.  A record with N = 0 runs the steps (and the
// VCC pin) of the first later record that has steps.  `out` is only touched
// when the whole file is good.
LibraryStatus ReadIcTestLibrary(std::span<const uint8_t> file, Edition edition,
                                IcTestLibrary &out);

// The message for a refused file, in the running edition.
std::string LibraryErrorMessage(const LibraryStatus &status, const std::string &fileName);

// Re-coding of one 24-bit value (bits of sockets 9..32 to 23 bits without
// socket 20), and its reverse for those who write libraries.
uint32_t RecodeValue(uint32_t stored);
uint32_t StoredValue(uint32_t recoded);  // socket 20's bit 0

// The type name in the lists: "74xx%02d", "40%02d", "45%02d" by series.
std::string TypeName(int series, int typeNumber);

}  // namespace kiv::ictest
