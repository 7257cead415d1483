// The window of a line key taken from the parts of the line's row: what
// their datasheets allow for the quantity the form reads the key as (a
// supply, a size the package reaches, a wait up to the part's maximum).  The
// chip models carry the datasheets' figures; these tables say, per form
// class and key, which figure a key stands for.  The line sweep judges a
// value these windows take as one the form may take, and a value outside
// them as one the form must refuse before anything is powered.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/DeviceList.h"

namespace kiv::test {

struct PartsWindow {
  std::string formClass;
  std::string key;  // without its "="
  // Whether every part the line's row serves takes the value.
  std::function<bool(const DeviceLine &line, long value)> takes;
};

// The parallel memory forms' keys, the serial memories', the 8051 forms' and
// the other microcontrollers' (PIC, AVR, Holtek, EM78).
std::vector<PartsWindow> MemoryPartsWindows();
std::vector<PartsWindow> SerialMemoryPartsWindows();
std::vector<PartsWindow> McuPartsWindows();
std::vector<PartsWindow> OtherMcuPartsWindows();

// No value: the parts give no window for this key (the line's own value is
// the window).
inline std::optional<bool> PartsTake(const std::string &formClass, const DeviceLine &line, const std::string &key,
                                     long value) {
  static const std::vector<PartsWindow> windows = [] {
    std::vector<PartsWindow> all = MemoryPartsWindows();
    for (PartsWindow &w : SerialMemoryPartsWindows()) all.push_back(std::move(w));
    for (PartsWindow &w : McuPartsWindows()) all.push_back(std::move(w));
    for (PartsWindow &w : OtherMcuPartsWindows()) all.push_back(std::move(w));
    return all;
  }();
  for (const PartsWindow &w : windows)
    if (w.formClass == formClass && w.key == key) return w.takes(line, value);
  return std::nullopt;
}

}  // namespace kiv::test
