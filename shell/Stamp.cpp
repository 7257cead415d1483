#include "shell/Stamp.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace kiv {

int ParseNumber(const std::string &text, int base);

namespace {

// sscanf's "%x" / "%d" into an int: leading blanks, a sign, digits (a "0x"
// before hexadecimal digits); the value wraps at 32 bits.
int ScanNumber(const std::string &text, int radix) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (radix == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    i += 2;
  }
  uint32_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
  }
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

// The class library's StrToInt: the whole text must be a decimal number.
std::optional<int> StrToInt(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
  if (j >= text.size()) return std::nullopt;
  long long v = 0;
  for (size_t k = j; k < text.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(text[k]))) return std::nullopt;
    v = v * 10 + (text[k] - '0');
    if (v > 0x80000000LL) return std::nullopt;
  }
  if (text[i] == '-') v = -v;
  if (v > 0x7fffffffLL) return std::nullopt;
  return static_cast<int>(v);
}

void ConversionError(const std::string &text) {
  ShowMessageBox("'" + text + "' is not a valid integer value");
}

bool InsideBuffer(long long address, long long length) {
  return address >= 0 && length >= 0 && address + length <= static_cast<long long>(DataBufferSize());
}

void OutOfBuffer() { ShowMessageBox(T("地址超出缓冲区!", "Address beyond the buffer!")); }

// The stamps the last StampBuffer was asked for: first and last buffer byte
// (a refused one as asked, its last byte past the buffer), for StampRefusal.
struct StampExtent {
  const char *chinese, *english;  // what the stamp is
  int64_t first, last;
};
std::mutex g_extentsMutex;
std::vector<StampExtent> g_extents;
// The bytes the last StampBuffer wrote, where it wrote them (ReapplyStamps,
// StampBeyondCells).
struct WrittenStamp {
  const char *chinese, *english;  // what the stamp is
  uint32_t address;
  std::vector<uint8_t> bytes;
};
std::vector<WrittenStamp> g_written;

void NoteWritten(const char *chinese, const char *english, int address, int length) {
  std::lock_guard lock(g_extentsMutex);
  g_written.push_back(
      {chinese, english, uint32_t(address), std::vector<uint8_t>(DataBuffer + address, DataBuffer + address + length)});
}

void NoteExtent(const char *chinese, const char *english, int64_t address, int64_t length) {
  if (length <= 0) return;  // nothing to write
  std::lock_guard lock(g_extentsMutex);
  g_extents.push_back({chinese, english, address, address + length - 1});
}

// A stamp lies inside what a write and a verify cover: the forms whose
// write and verify end at the end address (a HEX load's last byte) left a
// stamp past it unwritten (the default 0FFFh after any small file) and
// counted every chip good.  The end address grows to the stamp's last byte;
// what lies between keeps the load's fill.
void CoverStamp(int64_t address, int64_t length) {
  if (length <= 0) return;
  const auto last = static_cast<uint32_t>(address + length - 1);
  if (last > Shell().EndAddress()) Shell().SetEndAddress(last);
}

void Redraw() {
  if (Shell().HexWindowExists()) Shell().UpdateView();
}

// The serial number; false when a box is not a number (the whole stamp stops).
bool StampSerial(StampFields &f) {
  const int address = ParseNumber(f.serialAddress, f.base);
  if (address == 0) ShowMessageBox("Address=0000?");
  int value = ParseNumber(f.value, f.base);
  const std::optional<int> length = StrToInt(f.length);
  if (!length) {
    ConversionError(f.length);
    return false;
  }
  const std::optional<int> step = StrToInt(f.step);
  if (!step) {
    ConversionError(f.step);
    return false;
  }
  NoteExtent("序列号", "The serial number", address, *length);
  if (!InsideBuffer(address, *length)) {
    OutOfBuffer();
    return true;
  }
  value = static_cast<int>(static_cast<uint32_t>(value) + static_cast<uint32_t>(*step));
  char text[16];
  if (f.base == 0) {
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  } else {
    std::snprintf(text, sizeof text, "%d", value);
  }
  f.value = text;
  int64_t v = value;  // shifted with its sign
  for (int i = 0; i < *length; ++i) {
    DataBuffer[address + i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
  NoteBufferFilled(uint32_t(address), uint32_t(address + *length));
  NoteWritten("序列号", "The serial number", address, *length);
  CoverStamp(address, *length);
  Redraw();
  return true;
}

void StampDate(const StampFields &f, const std::string &dateText) {
  const int address = ParseNumber(f.dateAddress, f.base);
  NoteExtent("日期", "The date", address, kDateStampLength);
  if (!InsideBuffer(address, kDateStampLength)) return OutOfBuffer();
  // The text is UTF-8: it is cut before a character the 16th byte would
  // split (a cut inside one left a broken byte sequence in the chip), and
  // zeros fill the rest.
  size_t kept = std::min(dateText.size(), size_t(kDateStampLength));
  if (kept < dateText.size()) {
    while (kept > 0 && (static_cast<uint8_t>(dateText[kept]) & 0xC0) == 0x80) --kept;
  }
  for (int i = 0; i < kDateStampLength; ++i) {
    DataBuffer[address + i] = size_t(i) < kept ? static_cast<uint8_t>(dateText[size_t(i)]) : 0;
  }
  NoteBufferFilled(uint32_t(address), uint32_t(address + kDateStampLength));
  NoteWritten("日期", "The date", address, kDateStampLength);
  CoverStamp(address, kDateStampLength);
  Redraw();
}

}  // namespace

int ParseNumber(const std::string &text, int base) { return ScanNumber(text, base == 0 ? 16 : 10); }

namespace {
// Set during static initialisation by the JEDEC window's module.
std::function<bool()> &HeldFuseMap() {
  static std::function<bool()> check;
  return check;
}
}  // namespace

void SetStampFuseMapCheck(std::function<bool()> heldFuseMap) { HeldFuseMap() = std::move(heldFuseMap); }

// The stamps are bytes: with a fuse map in the buffer (the PLD forms' JEDEC
// window) nothing is stamped and the serial number stays.  (Stamped as first
// written, the date at 0FE0h turned fuses 4064-4079 of a 22V10 map after the
// first good chip, and the next chip was programmed with them.)
void StampBuffer(StampFields &f, const std::string &dateText) {
  {
    std::lock_guard lock(g_extentsMutex);
    g_extents.clear();
    g_written.clear();
  }
  if (HeldFuseMap() && HeldFuseMap()()) return;
  if (f.serialOn && !StampSerial(f)) return;
  if (f.dateOn) StampDate(f, dateText);
}

// The stamps are put when the settings close and after each good chip; a
// file loaded in between put its own bytes (or the fill) where they were,
// and the next chip, the first of a mass-production run, was written
// without its stamp.  Each pass of a run puts them back first.
void ReapplyStamps() {
  if (HeldFuseMap() && HeldFuseMap()()) return;
  std::vector<WrittenStamp> written;
  {
    std::lock_guard lock(g_extentsMutex);
    written = g_written;
  }
  for (const WrittenStamp &w : written) {
    const auto length = static_cast<int64_t>(w.bytes.size());
    if (!InsideBuffer(w.address, length)) continue;
    std::copy(w.bytes.begin(), w.bytes.end(), DataBuffer + w.address);
    NoteBufferFilled(w.address, uint32_t(w.address + length));
    CoverStamp(w.address, length);
  }
}

namespace {

std::string StampHex(int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%s%llX", v < 0 ? "-" : "", static_cast<unsigned long long>(v < 0 ? -v : v));
  return std::string(text);
}

std::string RangeText(int64_t first, int64_t last) { return StampHex(first) + ".." + StampHex(last); }

// The first stamp that `refused` (its first and last byte) refuses, told
// with where it lies, how it is refused (chinese / english) and the range
// text that follows; empty when none is.
std::string FirstRefused(const std::function<bool(int64_t, int64_t)> &refused, const std::string &range,
                         const std::string &chinese, const std::string &english) {
  std::lock_guard lock(g_extentsMutex);
  for (const StampExtent &e : g_extents) {
    if (!refused(e.first, e.last)) continue;
    const std::string where = RangeText(e.first, e.last);
    if (IsEnglish()) return std::string(e.english) + " at " + where + english + " (" + range;
    return std::string(e.chinese) + "地址 " + where + chinese + " (" + range;
  }
  return {};
}

// The first stamp not wholly within the ranges `covered` (ascending, each
// first .. last), told with the ranges it leaves ("the device" or "what the
// write covers").
std::string StampOutside(const std::vector<std::pair<int64_t, int64_t>> &covered, bool device) {
  std::string range;
  for (const auto &[first, last] : covered) range += (range.empty() ? "" : ", ") + RangeText(first, last);
  // Ranges that touch make one: a stamp may run from one into the next.
  std::vector<std::pair<int64_t, int64_t>> merged;
  for (const auto &r : covered) {
    if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
    else merged.push_back(r);
  }
  const auto outside = [&](int64_t a, int64_t b) {
    for (const auto &[first, last] : merged)
      if (a >= first && b <= last) return false;
    return true;
  };
  const std::string why = FirstRefused(outside, range, device ? " 超出器件范围" : " 超出烧写范围",
                                       device ? " lies past the device" : " lies outside what the write covers");
  return why.empty() ? why : why + ")!";
}

std::string StampOutside(int64_t first, int64_t last, bool device) {
  return StampOutside({{first, last}}, device);
}

}  // namespace

// A stamp past the device's last byte lies where no chip has a byte: the
// run would count every chip good with no stamp in it.  Refused with the
// stamp's place and the device's end.
std::string StampRefusal(uint32_t deviceLast) { return StampOutside(0, deviceLast, true); }

// A form that writes and verifies only the bytes its range boxes give leaves
// a stamp outside them unwritten, and counted every chip good.
std::string StampOutsideWrite(uint32_t first, uint32_t last) { return StampOutside(first, last, false); }

// A calibration the form keeps from each chip took the stamp's place in the
// buffer, or the write left the stamp's bytes out: every chip was counted
// good without it.
std::string StampOnKeptBytes(uint32_t first, uint32_t last, const char *chinese, const char *english) {
  const std::string why =
      FirstRefused([&](int64_t a, int64_t b) { return b >= int64_t(first) && a <= int64_t(last); },
                   RangeText(first, last), " 落在不由缓冲区写入芯片的字节上", " lies on bytes no chip takes from the buffer");
  return why.empty() ? why : why + ": " + T(chinese, english) + ")!";
}

// A form whose write takes its areas of the buffer (code, data EEPROM) and
// nothing between them left a stamp there unwritten: a configuration space
// laid out between them in the buffer is written from the form's boxes, not
// from the buffer.
std::string StampOutsideAreas(const std::vector<StampArea> &areas) {
  std::vector<std::pair<int64_t, int64_t>> covered;
  for (const StampArea &a : areas)
    if (a.end > a.begin) covered.emplace_back(a.begin, int64_t(a.end) - 1);
  std::sort(covered.begin(), covered.end());
  return StampOutside(covered, false);
}

// A cell narrower than its bytes (a 12- or 14-bit program word) keeps the
// bits it has: the write masks the rest away and the verify compares the
// rest of nothing, so a stamp byte with other bits set was counted good in
// a chip that holds another number.
std::string StampBeyondCells(const std::vector<StampArea> &areas) {
  std::lock_guard lock(g_extentsMutex);
  for (const WrittenStamp &w : g_written) {
    for (size_t i = 0; i < w.bytes.size(); ++i) {
      const uint32_t at = w.address + uint32_t(i);
      for (const StampArea &a : areas) {
        if (at < a.begin || at >= a.end || a.wordBits % 8 == 0) continue;
        const uint32_t per = (a.wordBits + 7) / 8;
        uint32_t k = (at - a.begin) % per;
        if (a.highFirst) k = per - 1 - k;
        const uint32_t word = a.wordBits >= 32 ? 0xFFFFFFFFu : (1u << a.wordBits) - 1u;
        const auto keeps = uint8_t((word >> (8 * k)) & 0xFF);
        if ((w.bytes[i] & ~keeps) == 0) continue;
        char text[160];
        const std::string where = RangeText(w.address, int64_t(w.address) + int64_t(w.bytes.size()) - 1);
        if (IsEnglish())
          std::snprintf(text, sizeof text, "%s at %s has %02X at %X: its cell keeps the bits %02X only!", w.english,
                        where.c_str(), unsigned(w.bytes[i]), unsigned(at), unsigned(keeps));
        else
          std::snprintf(text, sizeof text, "%s地址 %s 的字节 %X=%02X 超出单元的位 (%02X)!", w.chinese, where.c_str(),
                        unsigned(at), unsigned(w.bytes[i]), unsigned(keeps));
        return text;
      }
    }
  }
  return {};
}

}  // namespace kiv
