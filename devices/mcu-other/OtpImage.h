// The Holtek ".OTP" image, as the user loads it into the buffer (BIN format)
// and as a read of a chip builds it.  Little-endian throughout:
//
//   0        0xC0, the image mark
//   1        H (2 bytes), then H header bytes, not interpreted
//   p=H+3    0x65, the ROM record; L1 (2 bytes) counted from p+3; the ROM
//            start address (4 bytes); L1-4 bytes of program words, low byte
//            first
//   q=p+3+L1 0x65, the OPTION record; L2 (2 bytes) counted from q+3; the
//            OPTION start address (4 bytes); L2-4 bytes of option words
//
// The reader is pure: it looks only at the bytes given and never past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kiv {

struct OtpLayout {
  int romStart = 0, romEnd = 0, romDataOffset = 0;
  int optionStart = 0, optionEnd = 0, optionDataOffset = 0;
  int romBytes = 0;     // L1 - 4: the record's bytes behind its start address
  int optionBytes = 0;  // L2 - 4
  // The program and option bytes proper, RomEnd - RomStart and OptionEnd -
  // OptionStart (L - 5, 0 when the record holds none): the record's last
  // byte, behind them, is no word (a read's image puts 0xDC there).
  int programBytes = 0;
  int optionDataBytes = 0;
};

// CheckOtpImage on the first `loaded` bytes of an image: the layout, or
// nothing when a mark is wrong or a record runs past the loaded bytes or
// holds less than its start address.
std::optional<OtpLayout> ReadOtpImage(const uint8_t *image, size_t loaded);

// The image a read builds: H = 45, the ROM record of `rom` from start 0
// (L1 = rom.size() + 5: the byte 0xDC behind the data counts in it), then the
// OPTION record of `options` with L2 = 37 whatever their count, from start 0.
// ReadOtpImage accepts it when 33 option bytes or more follow.
std::vector<uint8_t> WriteOtpImage(const std::vector<uint8_t> &rom, const std::vector<uint8_t> &options);

// Offsets of the image WriteOtpImage builds.
constexpr int kOtpReadRomOffset = 55;
inline int OtpReadOptionOffset(int romBytes) { return kOtpReadRomOffset + romBytes + 8; }

}  // namespace kiv
