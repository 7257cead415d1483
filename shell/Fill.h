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

// OK of the fill dialog: the three boxes read as hexadecimal.  A box that does
// not start with a hex digit keeps the previous value.  Start and end are
// lowered to the last buffer index (0x1000001; 0x800001 in the English
// edition); numbers of 80000000 and more are large, not negative, so they are
// lowered too.  The value is the low byte of what was typed.
void ReadFillBoxes(FillRequest &r, const std::string &start, const std::string &end,
                   const std::string &value);

// DataBuffer[start..end] := value; nothing when start > end.
void FillBuffer(const FillRequest &r);

}  // namespace kiv
