// Device-parameter strings, as a device list line or line 14 of a settings
// file brings them (any bytes but a line feed, NULs included): the split the
// dispatcher makes, the "key=number" parameters the forms read and the
// adapter label stay inside the string and within their limits.
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/DeviceParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string params(reinterpret_cast<const char *>(data), size);
  const kiv::DeviceParamsParts p = kiv::ParseDeviceParams(params);
  // The string is the C string of its first 499 characters.
  const std::string_view c = std::string_view(params).substr(0, 499).substr(
      0, std::string_view(params).substr(0, 499).find('\0'));
  if (p.hasBlank != (c.find(' ') != std::string_view::npos)) __builtin_trap();
  if (p.hasBlank && p.key != c.substr(0, c.find(' '))) __builtin_trap();
  for (const char *key : {"vcc=", "len=", "sec=", "pkg=", "we0=", "fla=", "", "="}) {
    (void)kiv::GetParamIn(params, key);
  }
  const std::string label = kiv::AdapterLabelFor(params, params);
  if (label.size() > 15) __builtin_trap();
  for (unsigned char ch : label)
    if (ch < 0x20 && params.find("adp=") != std::string::npos) __builtin_trap();
  (void)kiv::DecimalValue(params.c_str());
  return 0;
}
