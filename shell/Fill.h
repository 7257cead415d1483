// Fill and resize of the data buffer (the fill dialog's arithmetic, without
// widgets).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// TInputHexDlg's results.
struct FillRequest {
  uint32_t FillStart = 0;
  uint32_t FillEnd = 0xFFFF;
  uint8_t FillValue = 0xFF;
};

// OK of the fill dialog: the boxes read as hexadecimal numbers (blanks around
// them allowed).  Start and end are lowered to the last buffer index
// (0x1000001; 0x800001 in the English edition); numbers of 80000000 and more
// are large, not negative, so they are lowered too.  The value is the low
// byte of what was typed.  With startAndValue false only the end box is read
// (the resize command).  False, and r unchanged, when a box read is not a
// hexadecimal number.
bool ReadFillBoxes(FillRequest &r, const std::string &start, const std::string &end,
                   const std::string &value, bool startAndValue = true);
// A text that is one hexadecimal number of at most 8 digits, blanks around it
// allowed.
bool IsHexNumber(const std::string &text);

// DataBuffer[start..end] := value; nothing when start > end.
void FillBuffer(const FillRequest &r);

}  // namespace kiv
