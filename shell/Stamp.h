// The serial-number and date stamps of the production settings (the logic of
// TSetting1::StampBuffer and TSetting1::ParseNumber), without widgets: the
// form keeps its boxes in a StampFields and calls StampBuffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

// The boxes of the settings form that the stamps read (design values).
struct StampFields {
  bool serialOn = false;             // CheckBox1 "允许线性增量"
  std::string serialAddress = "0fff";  // Edit1 (number base of RadioGroup1)
  std::string length = "2";          // Edit5, decimal
  std::string value = "0";           // Edit2, the number last written (base of RadioGroup1)
  std::string step = "1";            // Edit6, decimal
  bool dateOn = false;               // CheckBox2 "允许日期和时间"
  std::string dateAddress = "0fe0";  // Edit4 (base of RadioGroup1)
  int base = 0;                      // RadioGroup1: 0 hexadecimal, else decimal
};

// The text read as "%x" when base is 0, else as "%d" (0 without a number).
int ParseNumber(const std::string &text, int base);

// The date text occupies 16 bytes of the buffer.
constexpr int kDateStampLength = 16;

// Serial number: value + step, written little-endian in length bytes at the
// serial address, and shown again in f.value.  Date: the first 16 bytes of
// dateText (zero-padded; cut before a UTF-8 character the 16th byte would
// split) at the date address.  Each stamp written extends the end address
// to its last byte when it lies past it, so that every write and verify that
// ends there covers it.  Redraws the hex window.  A
// length or step that is not a number stops the stamp with a message; a stamp
// that would not lie wholly inside DataBuffer is refused with a message.
// Nothing is stamped while the buffer holds a fuse map (heldFuseMap says so;
// the JEDEC window installs it).
void StampBuffer(StampFields &f, const std::string &dateText);
void SetStampFuseMapCheck(std::function<bool()> heldFuseMap);

// Puts the stamps the last StampBuffer wrote back into DataBuffer (and the
// end address over them), as they were: a file loaded since has not taken
// them from the next chip.  Any thread.
void ReapplyStamps();

// Why a mass-production run must not start on a device whose last buffer
// byte is deviceLast: a stamp the last StampBuffer put (or was asked for and
// refused) that does not lie wholly within 0 .. deviceLast, whose bytes no
// chip would hold while every chip counted good.  Empty when every stamp
// that is on lies within the device (or none is on).  Any thread.
std::string StampRefusal(uint32_t deviceLast);
// The same for a form whose range boxes say which buffer bytes its write and
// verify take (first .. last): a stamp not wholly among them is refused with
// that range.
std::string StampOutsideWrite(uint32_t first, uint32_t last);
// A buffer area a write and its verify take: bytes [begin, end), words of
// wordBits bits laid from begin, low byte first unless highFirst (8: plain
// bytes).  A cell of fewer bits keeps only those of its bytes.
struct StampArea {
  uint32_t begin = 0, end = 0;
  unsigned wordBits = 8;
  bool highFirst = false;
};
// The same for a form whose write and verify take the buffer's `areas`
// (ascending): a stamp with a byte in none of them (between a code area and
// a data EEPROM, in a configuration space the write takes from the form's
// boxes) is refused, naming the areas.
std::string StampOutsideAreas(const std::vector<StampArea> &areas);
// A stamp byte that its area's cell cannot hold as written (the high byte of
// a 14-bit word above 3Fh): the chip would keep other bits than the stamp's,
// and the verify compare only those.  Refused with the byte and the bits the
// cell keeps; empty when every stamp byte fits.
std::string StampBeyondCells(const std::vector<StampArea> &areas);
// The same for bytes first .. last that no chip takes from the buffer
// (`chinese` / `english` say what they are): a stamp on any of them is
// refused, naming them.
std::string StampOnKeptBytes(uint32_t first, uint32_t last, const char *chinese, const char *english);

}  // namespace kiv
