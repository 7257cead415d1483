// Settings file reader: any bytes give a record, and a record written from
// what was read keeps the layout (the block at offset 1000, the end line read
// back to the same value).
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const kiv::LoadedSettings s = kiv::ParseSettings(bytes);
  if (s.categoryIndex && (*s.categoryIndex < 0 || *s.categoryIndex > 6)) __builtin_trap();
  if (s.deviceParams && (s.deviceParams->size() > 499 || s.deviceParams->empty())) __builtin_trap();

  kiv::SettingsRecord r;
  r.categoryIndex = s.categoryIndex.value_or(2);
  r.deviceTitle = s.deviceTitle.value_or("");
  r.fileName = s.fileName.value_or("");
  r.maker = s.maker.value_or("");
  r.categoryCode = s.categoryCode.value_or("");
  r.selectedDeviceName = s.selectedDeviceName.value_or("");
  r.adapterLabel = s.adapterLabel.value_or("");
  r.deviceParams = s.deviceParams.value_or("");
  r.endAddress = s.endAddress.value_or(65536);
  const std::string again = kiv::FormatSettings(r);
  if (again.size() < kiv::kSettingsBlockOffset + kiv::kSettingsBlockLength) __builtin_trap();
  if (again.substr(kiv::kSettingsBlockOffset, kiv::kSettingsBlockLength) !=
      std::string(kiv::kSettingsBlockLength, '0'))
    __builtin_trap();
  const kiv::LoadedSettings back = kiv::ParseSettings(again);
  if (back.endAddress != r.endAddress) __builtin_trap();
  if (back.categoryIndex != r.categoryIndex) __builtin_trap();
  return 0;
}
