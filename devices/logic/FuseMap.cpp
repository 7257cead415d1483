#include "devices/logic/FuseMap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace kiv {

// Lines for every fuse the last JEDEC file declared or listed, past the
// (RowCount + 6) lines when there are more.  (Cut at those lines, as first
// written, a 22V10 file opened before any PLD form showed, and saved again,
// 2,240 of its 5,892 fuses.)
int FuseMapModel::FusesInUse() const {
  const int length = RowLength > 0 ? RowLength : 0;
  return std::max({LinesInUse() * length, DeviceFuses, ListedFuses, DeviceFuses > 0 ? 0 : SelectedFuses});
}

void FuseMapModel::FillPastFile(uint8_t *buffer, size_t size) {
  if (!FileDefault) return;
  const size_t end = std::min(static_cast<size_t>(std::max(FusesInUse(), 0)), size);
  if (end > static_cast<size_t>(FilledFuses)) {
    std::memset(buffer + FilledFuses, FileDefault, end - static_cast<size_t>(FilledFuses));
    FilledFuses = static_cast<int>(end);
  }
}

std::vector<std::string> FuseMapModel::BuildLines(const uint8_t *buffer, size_t size) {
  const int length = RowLength > 0 ? RowLength : 0;
  FuseCount = FusesInUse();
  const int count = length > 0 ? (FuseCount + length - 1) / length : std::max(LinesInUse(), 0);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "L%04d      ", i * length);
    std::string line(head, kFirstFuseColumn);
    for (int k = 0; k < length; ++k) {
      const size_t n = static_cast<size_t>(i) * length + k;
      line.push_back(static_cast<char>('0' + (n < size ? buffer[n] & 1 : 0)));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

uint16_t FuseMapModel::Checksum(const uint8_t *buffer, size_t size) const {
  const long array = static_cast<long>(RowCount) * RowLength;
  unsigned sum = 0;
  for (long g = 0; g < array; g += 8) {
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k) {
      const size_t n = static_cast<size_t>(g + k);
      if (n < size) byte |= (buffer[n] & 1u) << k;
    }
    sum += byte;
  }
  return static_cast<uint16_t>(sum);
}

std::string FuseMapModel::ChecksumText(uint16_t sum) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", sum);
  return text;
}

std::string FuseMapModel::SelectionChanged(int line, int column) {
  CaretLine = line;
  CaretColumn = column;
  CaretFuse = IsFuseColumn(column) ? line * RowLength + column - kFirstFuseColumn
                                   : line * RowLength;
  return std::to_string(CaretFuse) + " ";
}

bool FuseMapModel::KeyPress(char key, uint8_t *buffer, size_t size) {
  const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  if ((k != '0' && k != '1') || !IsFuseColumn(CaretColumn)) return false;
  if (CaretFuse >= 0 && static_cast<size_t>(CaretFuse) < size)
    buffer[CaretFuse] = static_cast<uint8_t>(k);
  return true;
}

}  // namespace kiv
