// The device's areas in the buffer: those the set-up declares, those the
// write and the verify take, and where a read leaves the end address.
#include "devices/common/DeviceForm.h"

#include <algorithm>

#include "shell/Globals.h"

namespace kiv {

void DeviceForm::DeclareAreas(const MemoryMap &map) {
  SetFormBufferAreas(map.BufferRanges());
  declaredAreas_.clear();
  for (const MemoryArea &a : map.Areas())
    if (a.inBuffer && a.size) declaredAreas_.push_back(a);
}

void DeviceForm::DeclareWrittenAreas(const MemoryMap &map) {
  writtenAreas_.clear();
  for (const MemoryArea &a : map.Areas())
    if (a.inBuffer && a.size) writtenAreas_.push_back(a);
}

std::vector<MemoryArea> DeviceForm::WrittenAreas() const {
  if (!writtenAreas_.empty()) return writtenAreas_;
  if (!declaredAreas_.empty()) return declaredAreas_;
  return {area::Code(0, DeviceAreasLast() + 1)};
}

void DeviceForm::DeclareEepromFile(const EepromHexMap &map) { SetFormEepromMap(map); }

void DeviceForm::SetDeviceAreasLast(uint32_t last) {
  deviceAreasLast_ = last;
  deviceAreasNamed_ = true;
}

void DeviceForm::NoteRead(uint32_t lastFilled) {
  readLast_ = std::max(readLast_, int64_t(lastFilled));
  NoteBufferFilled(lastFilled, lastFilled + 1);
}

bool DeviceForm::HexWindowExists() const { return Shell().HexWindowExists(); }

void DeviceForm::ShowDeviceRead(uint32_t lastFilled, uint32_t deviceLast) {
  NoteBufferFilled(lastFilled, lastFilled + 1);
  SetEndAfterRead(lastFilled, deviceLast, std::max(lastFilled, deviceLast));
}

void DeviceForm::SetEndAfterRead(uint32_t lastFilled, uint32_t deviceLast, uint32_t newEnd) {
  const uint32_t end = Shell().EndAddress();
  if (lastFilled > end || end > deviceLast) Shell().SetEndAddress(std::min(newEnd, DataBufferSize() - 1));
  Shell().UpdateView();
}

}  // namespace kiv
