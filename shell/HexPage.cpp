#include "shell/HexPage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "shell/Globals.h"

namespace kiv {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// A byte of 0x20 or less, or of 0x80 or more, shows as "."; every other
// (0x7F too) as itself.
char AsciiOf(uint8_t b) { return (b > 0x20 && b < 0x80) ? char(b) : '.'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(const char *format, uint32_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

std::string FormatHexLine(const uint8_t *data, uint32_t addr) {
  std::string line = Hex("%6x:  ", addr);
  line.reserve(kHexLineLength);
  for (int k = 0; k < 16; ++k) {
    line += kDigits[data[k] >> 4];
    line += kDigits[data[k] & 15];
    line += ' ';
  }
  for (int k = 0; k < 16; ++k) line += AsciiOf(data[k]);
  return line;
}

int ColumnOffset(int column) {
  if (column >= 10 && column <= 56) return (column - kHexFirstDigit) / 3;
  if (column >= kHexAsciiColumn && column <= 72) return column - kHexAsciiColumn;
  return 0;
}

bool ParseHexPrefix(const std::string &text, uint32_t &value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i >= text.size() || HexDigitValue(text[i]) < 0) return false;
  uint64_t v = 0;
  for (; i < text.size() && HexDigitValue(text[i]) >= 0; ++i) {
    v = std::min<uint64_t>(v * 16 + HexDigitValue(text[i]), 0xFFFFFFFFu);
  }
  value = uint32_t(v);
  return true;
}

int HexPage::MaxViewStart() { return int((DataBufferSize() - 256) & ~15u); }

void HexPage::UpdateView() {
  ViewStart = ViewStart / 16 * 16;
  ViewStart = std::clamp(ViewStart, 0, MaxViewStart());
  PageLast = 255;
  Checksum = EndAddress < 0 ? 0 : BufferSum(uint32_t(EndAddress));
  text_.clear();
  text_.reserve(kHexPageLines * kHexLineStride);
  for (int i = 0; i < kHexPageLines; ++i) {
    const uint32_t addr = uint32_t(ViewStart + 16 * i);
    if (i) text_ += '\n';
    text_ += FormatHexLine(DataBuffer + addr, addr);
  }
  red_.fill(false);
  anyRed_ = false;
  PlaceCaret(kHexFirstDigit);
}

bool HexPage::NextPage() {
  if (ViewStart + PageLast + 1 >= EndAddress) return false;
  ViewStart += PageLast + 1;
  return true;
}

bool HexPage::PrevPage() {
  if (ViewStart < PageLast) return false;
  ViewStart -= PageLast + 1;
  return true;
}

void HexPage::Home() { ViewStart = 0; }
void HexPage::End() { ViewStart = EndAddress - PageLast; }
void HexPage::PageDown() { ViewStart = std::min(ViewStart + PageLast + 1, MaxViewStart()); }
void HexPage::PageUp() {
  if (ViewStart >= PageLast) ViewStart -= PageLast + 1;
}

void HexPage::SetStartText(const std::string &text) {
  uint32_t v;
  if (!ParseHexPrefix(text, v)) return;
  ViewStart = int(std::min<uint32_t>(v, uint32_t(MaxViewStart()))) / 16 * 16;
}

void HexPage::ScrollLines(int lines) {
  const int last = std::clamp(EndAddress - PageLast, 0, MaxViewStart()) / 16 * 16;
  ViewStart = std::clamp(ViewStart + 16 * lines, 0, std::max(last, 0));
}

void HexPage::ScrollTo(int position) { ViewStart = std::max(position, 0) * (PageLast + 1); }

void HexPage::PlaceCaret(int pos) {
  caret_ = std::clamp(pos, 0, int(text_.size()));
  CaretLine = std::min(caret_ / kHexLineStride, kHexPageLines - 1);
  CaretColumn = caret_ - CaretLine * kHexLineStride;
  CaretAddress = ViewStart + 16 * CaretLine + ColumnOffset(CaretColumn);
}

void HexPage::TrackCaret(int pos) {
  PlaceCaret(pos);
  Checksum = EndAddress < 0 ? 0 : BufferSum(uint32_t(EndAddress));
}

bool HexPage::TypeKey(char key) {
  const char c = char(std::toupper(static_cast<unsigned char>(key)));
  if (HexDigitValue(c) < 0 || CaretColumn < kHexFirstDigit || CaretColumn > 55 || text_.empty()) {
    return false;
  }
  int pos = caret_;
  if (text_[pos] == ' ') PlaceCaret(++pos);  // the blank between groups: next group
  text_[pos] = c;
  red_[pos] = anyRed_ = true;
  const int lineStart = CaretLine * kHexLineStride;
  const int group = lineStart + kHexFirstDigit + (CaretColumn - kHexFirstDigit) / 3 * 3;
  const uint8_t value = uint8_t(HexDigitValue(text_[group]) * 16 + HexDigitValue(text_[group + 1]));
  if (CaretAddress >= 0 && uint32_t(CaretAddress) < DataBufferSize()) {
    // The sum follows the edit.
    if (CaretAddress <= EndAddress) Checksum += uint32_t(value) - DataBuffer[CaretAddress];
    DataBuffer[CaretAddress] = value;
    NoteBufferFilled(uint32_t(CaretAddress), uint32_t(CaretAddress) + 1);
  }
  const int ascii = lineStart + kHexAsciiColumn + CaretAddress % 16;
  text_[ascii] = AsciiOf(value);
  red_[ascii] = true;
  PlaceCaret(pos + 1);
  return true;
}

int HexPage::FindByte(const std::string &find, int from) const {
  if (find.empty()) return -1;
  for (size_t pos = text_.find(find, size_t(std::max(from, 0))); pos != std::string::npos;
       pos = text_.find(find, pos + 1)) {
    const int column = int(pos) % kHexLineStride;
    if (column >= kHexFirstDigit && column < kHexAsciiColumn && (column - kHexFirstDigit) % 3 == 0) {
      return int(pos);
    }
  }
  return -1;
}

HexPage::ReplaceResult HexPage::Replace(const std::string &find, const std::string &text, int from) {
  if (text.size() != 2) return ReplaceResult::WrongLength;
  // Two characters that are not both hex digits would store a value nobody
  // typed: refused with a message, nothing changes.
  const int hi = HexDigitValue(text[0]), lo = HexDigitValue(text[1]);
  if (hi < 0 || lo < 0) return ReplaceResult::NotHex;
  // The caret stands on the found text; it must be in the hex columns.  They
  // begin at column 9, the first byte of a line: a bound of 10 refused every
  // line's first byte, though typing and the caret address both take it.
  if (CaretColumn < kHexFirstDigit || CaretColumn > 56 || caret_ + 2 > int(text_.size())) {
    return ReplaceResult::WrongPlace;
  }
  // Only a byte the find text matches is replaced: the caret's place by
  // default (byte 0, before any find) would otherwise be overwritten whatever
  // it holds.  Without a match at the caret the replace finds the next one.
  if (FindByte(find, caret_) != caret_) {
    const int next = FindByte(find, from);
    if (next < 0) return ReplaceResult::NotFound;
    PlaceCaret(next);
  }
  if (CaretAddress >= 0 && uint32_t(CaretAddress) < DataBufferSize()) {
    DataBuffer[CaretAddress] = uint8_t(hi * 16 + lo);
    NoteBufferFilled(uint32_t(CaretAddress), uint32_t(CaretAddress) + 1);
  }
  text_.replace(caret_, 2, text);
  red_.fill(false);
  anyRed_ = false;
  PlaceCaret(caret_ + 2);
  return ReplaceResult::Done;
}

std::string HexPage::CaretText() const { return Hex("%x ", uint32_t(CaretAddress)); }
std::string HexPage::ChecksumText() const { return Hex("%8x", Checksum); }
std::string HexPage::StartText() const { return Hex("%x", uint32_t(ViewStart)); }

}  // namespace kiv
