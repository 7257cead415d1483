// The usb-ids.conf reader: any text gives ids or none, and ids read back
// from their own "vvvv:pppp" form.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/UsbIds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto ids = kiv::ParseUsbIdsFile({reinterpret_cast<const char *>(data), size});
  if (!ids) return 0;
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", ids->vendor, ids->product);
  const auto back = kiv::ParseUsbIds(text);
  if (!back || back->vendor != ids->vendor || back->product != ids->product) __builtin_trap();
  return 0;
}
