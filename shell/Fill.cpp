#include "shell/Fill.h"

#include <algorithm>
#include <cstring>

#include "shell/Globals.h"
#include "shell/HexPage.h"

namespace kiv {

bool IsHexNumber(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  const std::string digits = text.substr(first, last - first + 1);
  return digits.size() <= 8 && digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool ReadFillBoxes(FillRequest &r, const std::string &start, const std::string &end,
                   const std::string &value, bool startAndValue) {
  if (!IsHexNumber(end) || (startAndValue && (!IsHexNumber(start) || !IsHexNumber(value))))
    return false;
  const uint32_t last = DataBufferSize() - 1;
  uint32_t v;
  if (startAndValue && ParseHexPrefix(start, v)) r.FillStart = std::min(v, last);
  if (ParseHexPrefix(end, v)) r.FillEnd = std::min(v, last);
  if (startAndValue && ParseHexPrefix(value, v)) r.FillValue = uint8_t(v);
  r.FillStart = std::min(r.FillStart, last);
  r.FillEnd = std::min(r.FillEnd, last);
  return true;
}

void FillBuffer(const FillRequest &r) {
  const uint32_t last = DataBufferSize() - 1;
  const uint32_t end = std::min(r.FillEnd, last);
  if (r.FillStart > end) return;
  std::memset(DataBuffer + r.FillStart, r.FillValue, end - r.FillStart + 1);
  NoteBufferFilled(r.FillStart, end + 1);
}

}  // namespace kiv
