// The programmer's USB vendor and product ids: a setting, the file
// "usb-ids.conf" of the program folder or KIVDEX_USB_IDS=vvvv:pppp.  Qt-free
// and libusb-free, so the reader can be fuzzed on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct UsbIds {
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool Placeholder() const { return vendor == 0 && product == 0; }
};

// "vvvv:pppp" in hexadecimal (one to four digits each); nothing else.
std::optional<UsbIds> ParseUsbIds(std::string_view text);
// The ids of a usb-ids.conf text: its first line that is not empty once a
// '#' comment is cut off, which must be an id line.
std::optional<UsbIds> ParseUsbIdsFile(std::string_view text);
// The first id line of a usb-ids.conf file.
std::optional<UsbIds> ReadUsbIdsFile(const std::string &path, std::string *error);
// KIVDEX_USB_IDS when set, else AppDir() + "usb-ids.conf".  On failure the
// error text says what to do.
std::optional<UsbIds> ConfiguredUsbIds(std::string *error);

}  // namespace kiv
