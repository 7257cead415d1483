#include "shell/Fill.h"

#include <algorithm>
#include <cstring>

#include "shell/Globals.h"
#include "shell/HexPage.h"

namespace kiv {

void ReadFillBoxes(FillRequest &r, const std::string &start, const std::string &end,
                   const std::string &value) {
  const uint32_t last = DataBufferSize() - 1;
  uint32_t v;
  if (ParseHexPrefix(start, v)) r.FillStart = std::min(v, last);
  if (ParseHexPrefix(end, v)) r.FillEnd = std::min(v, last);
  if (ParseHexPrefix(value, v)) r.FillValue = uint8_t(v);
  r.FillStart = std::min(r.FillStart, last);
  r.FillEnd = std::min(r.FillEnd, last);
}

void FillBuffer(const FillRequest &r) {
  const uint32_t last = DataBufferSize() - 1;
  const uint32_t end = std::min(r.FillEnd, last);
  if (r.FillStart > end) return;
  std::memset(DataBuffer + r.FillStart, r.FillValue, end - r.FillStart + 1);
}

}  // namespace kiv
