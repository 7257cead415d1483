// The hex window's page of DataBuffer, without widgets: the 16 lines of 73
// characters, the paging rules, caret tracking and typing over hex digits.
// TFileWin (FileW.h) draws this text and forwards keys, caret moves, the
// start-address box and the scroll bar here.
//
// Line layout (columns of one line):
//    0- 8  line address "%6x:" and two blanks
//    9-56  16 groups "%02x " (byte k starts at column 9 + 3k)
//   57-72  the 16 bytes as characters; 0x20 and below, 0x7F and above show "."
// In Text() the lines are joined by '\n', so line i starts at i * 74.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv {

constexpr int kHexLineLength = 73;
constexpr int kHexLineStride = kHexLineLength + 1;  // with the '\n'
constexpr int kHexPageLines = 16;
constexpr int kHexFirstDigit = 9;
constexpr int kHexAsciiColumn = 57;

// One view line for the 16 bytes at data[0..15] whose first address is addr.
std::string FormatHexLine(const uint8_t *data, uint32_t addr);
// Byte offset within its line of the character at a column: (col - 9) / 3 for
// columns 10..56, col - 57 for 57..72, 0 otherwise.
int ColumnOffset(int column);
// Value of leading hexadecimal digits (after leading blanks), as "%x" reads
// them; false when the text does not start with one.  Values beyond 32 bits
// saturate at 0xFFFFFFFF.
bool ParseHexPrefix(const std::string &text, uint32_t &value);

class HexPage {
 public:
  // TFileWin's members.
  int EndAddress = 0xFFFF;
  int ViewStart = 0;
  int PageLast = 255;
  uint32_t Checksum = 0;
  int CaretLine = 0;
  int CaretColumn = kHexFirstDigit;
  int CaretAddress = 0;

  // Highest first address of a page that stays inside DataBuffer.
  static int MaxViewStart();

  // TFileWin::UpdateView without the drawing: ViewStart rounded down to 16 and
  // kept inside the buffer, PageLast 255, checksum, the 16 lines, caret on
  // the first digit.  Red marks are cleared.
  void UpdateView();

  // Paging; each returns true when the view must be redrawn (UpdateView).
  bool NextPage();      // SpeedButton8Click
  bool PrevPage();      // SpeedButton10Click
  void Home();          // key Home
  void End();           // key End
  void PageDown();      // key Page Down
  void PageUp();        // key Page Up
  void SetStartText(const std::string &text);  // Edit3Exit / Enter in Edit3
  void ScrollTo(int position);                 // ScrollBar1Change (no redraw)
  // The mouse wheel: lines of 16 bytes down (negative: up), within the part
  // of the buffer in use (no redraw).
  void ScrollLines(int lines);
  int ScrollMaximum() const { return EndAddress / 256; }
  int ScrollPosition() const { return ViewStart / 256; }

  // Caret tracking (OnSelectionChange): pos is the selection start in Text().
  void TrackCaret(int pos);
  // OnKeyPress.  Returns true when the key changed a digit (and the buffer);
  // the checksum follows the change.
  bool TypeKey(char key);
  // The caret's position in Text().
  int CaretPos() const { return caret_; }

  // Replace (OnRePlace): the two hex digits of text go into a byte the find
  // text matches, and into the page there.  The caret's byte when the page
  // shows the find text at its first digit (the match the find selected),
  // else the next byte so matched from position `from` on (the caret moves
  // there); NotFound when the page has none, and nothing changes.  Red marks
  // are cleared.
  enum class ReplaceResult { Done, WrongLength, NotHex, WrongPlace, NotFound };
  ReplaceResult Replace(const std::string &find, const std::string &text, int from);
  // The first position at or after from where the page shows find starting
  // at the first digit of a byte; -1 when there is none.
  int FindByte(const std::string &find, int from) const;

  const std::string &Text() const { return text_; }
  bool IsRed(int pos) const { return pos >= 0 && pos < int(red_.size()) && red_[pos]; }
  bool AnyRed() const { return anyRed_; }

  // "%x" / "%8x" texts of the bottom boxes.
  std::string CaretText() const;
  std::string ChecksumText() const;
  std::string StartText() const;

 private:
  void PlaceCaret(int pos);  // line/column/address, without the checksum
  int caret_ = kHexFirstDigit;
  std::string text_;
  std::array<bool, kHexPageLines * kHexLineStride> red_{};
  bool anyRed_ = false;
};

}  // namespace kiv
