// The lines of the shipped device lists as the selection dialog reads them,
// for the tests that walk every line (KIVDEX_TEST_APPDIR holds the lists).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/SimSocket.h"
#include "devices/common/DeviceForm.h"
#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "sim/ChipModel.h"

namespace kiv::test {

// The shipped lists' file names ("device4590.lst" and the others).
inline std::vector<std::string> ShippedListNames() {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(KIVDEX_TEST_APPDIR)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("device", 0) == 0 && entry.path().extension() == ".lst") names.push_back(file);
  }
  return names;
}

// The lines of a shipped list, in order, less those whose parameters skips
// leaves out (by default what the running edition does not offer).
inline std::vector<DeviceLine> ShippedListLines(const std::string &list,
                                                const std::function<bool(std::string_view)> &skips = EditionSkipsLine) {
  std::vector<DeviceLine> lines;
  std::ifstream in(std::filesystem::path(KIVDEX_TEST_APPDIR) / list, std::ios::binary);
  EXPECT_TRUE(in) << list;
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const auto line = ParseDeviceLine(raw);
    if (line && !skips(line->params)) lines.push_back(*line);
  }
  return lines;
}

// The lines of a shipped list that the selection offers on the programmer
// model (a list shared by several models leaves out what a form refuses on
// one of them).
inline std::vector<DeviceLine> ShippedListLines(const std::string &list, int model) {
  return ShippedListLines(list, [model](std::string_view params) { return SelectionSkipsLine(params, model); });
}

// The named lines of a programmer model's list by the form class that serves
// them.
inline std::map<std::string, std::vector<DeviceLine>> LinesByFormClass(int model) {
  std::map<std::string, std::vector<DeviceLine>> classes;
  for (const DeviceLine &l : ShippedListLines(DeviceListFileName(model), [](std::string_view) { return false; })) {
    if (!l.hasName) continue;
    if (const DispatchEntry *entry = FindDispatchEntry(ParseDeviceParams(l.params).key))
      classes[entry->formClass].push_back(l);
  }
  return classes;
}

// The lines of `lines` whose part the simulator models, each with its chip's
// bytes of contents, the smallest first (in list order among equals).  The
// seat a part takes can depend on the line's parameters: each is looked up
// with its own.
inline std::vector<std::pair<DeviceLine, size_t>> ModelledLinesBySize(const std::vector<DeviceLine> &lines) {
  std::vector<std::pair<DeviceLine, size_t>> modelled;
  const std::string params = DeviceParams;
  for (const DeviceLine &l : lines) {
    DeviceParams = l.params;
    if (const auto chip = MakeSimulatedChip(l.name)) modelled.emplace_back(l, chip->Contents().size());
  }
  DeviceParams = params;
  std::stable_sort(modelled.begin(), modelled.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
  return modelled;
}

// The line of `lines` whose part the simulator models with the fewest bytes
// of contents, with that size; nullopt when it models none of them.
inline std::optional<std::pair<DeviceLine, size_t>> SmallestSeatedLine(const std::vector<DeviceLine> &lines) {
  const auto modelled = ModelledLinesBySize(lines);
  if (modelled.empty()) return std::nullopt;
  return modelled.front();
}

// Whether a button's caption names a signature read ("ID", the maker code's
// "MFG", "厂家代码", "读厂家", "Sig").
inline bool IdCaption(const std::string &c) {
  std::string u;
  for (char ch : c)
    if (ch != ' ') u += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return (u.find("ID") != std::string::npos && u.find("IDLE") == std::string::npos) ||
         u.find("MFG") != std::string::npos || u.rfind("SIG", 0) == 0 || c.find("厂家") != std::string::npos;
}

// The button that reads the chip into the buffer, by the forms' designer
// names; "" when the form has none.  (The English page-EEPROM forms'
// "ReadButton" is an "ID" button that does nothing; their "Button2" reads.)
inline std::string ReadButtonOf(const DeviceForm &form) {
  for (const char *name : {"Read1", "ReadButton", "ReadToFile", "ReadRom", "Read", "ReadCode"})
    if (form.HasControl(name) && form.GetControl(name).kind == ControlKind::Button &&
        !IdCaption(form.GetControl(name).caption))
      return name;
  if (form.HasControl("Button2") && form.GetControl("Button2").caption == "Read") return "Button2";
  return "";
}

}  // namespace kiv::test
