// The 8051 forms' keys: the windows their rows' parts give, from the chip
// models (each written from its maker's sheet, named in its header).
#include <algorithm>
#include <set>

#include "app/SimSocket.h"
#include "shell/DeviceParams.h"
#include "sim/McuChip.h"
#include "sim/chips/P89lpc9xx.h"
#include "sim/chips/Parallel8051.h"
#include "sim/chips/W79e82x.h"
#include "tests/app/PartsWindows.h"
#include "tests/app/ShippedListLines.h"

namespace kiv::test {

namespace {

// The code bytes of a line's part, as its chip model holds them (0: no model).
uint32_t CodeBytesOf(const std::string &deviceName) {
  const auto chip = MakeSimulatedChip(deviceName);
  const auto *mcu = dynamic_cast<const sim::McuChip *>(chip.get());
  if (!mcu) return 0;
  for (const sim::ChipArea &a : mcu->AreaList())
    if (a.kind == sim::AreaKind::Code) return a.words * uint32_t((a.wordBits + 7) / 8);
  return 0;
}

// The parts the shipped lists put on the line's row: the names of the
// lines of the same key and variant.
std::set<std::string> RowParts(const std::string &formClass, const DeviceLine &line) {
  const DeviceParamsParts row = ParseDeviceParams(line.params);
  std::set<std::string> parts;
  for (const int model : {4590, 4580, 4170, 4160, 4150}) {
    const auto classes = LinesByFormClass(model);
    const auto lines = classes.find(formClass);
    if (lines == classes.end()) continue;
    for (const DeviceLine &l : lines->second) {
      const DeviceParamsParts p = ParseDeviceParams(l.params);
      if (p.key == row.key && p.variant == row.variant) parts.insert(l.name);
    }
  }
  return parts;
}

// "len=" on the P89LPC9xx forms (both designs): a code size of a part of
// the family with the line's part's lead count (the row is the package).
bool P89lpcLenTaken(const DeviceLine &line, long value) {
  std::string part = line.name;
  if (part.size() > 4 && part.compare(part.size() - 4, 4, "-SPI") == 0) part.resize(part.size() - 4);
  const sim::P89lpc9xxType *type = sim::FindP89lpc9xxType(part);
  if (!type) return false;
  const std::vector<uint32_t> sizes = sim::P89lpc9xxFamilyCodeBytes(type->leads);
  return std::find(sizes.begin(), sizes.end(), uint32_t(value)) != sizes.end();
}

}  // namespace

std::vector<PartsWindow> McuPartsWindows() {
  return {
      {"TP89lpc932", "len", P89lpcLenTaken},
      {"TP89lpc9xxSPI", "len", P89lpcLenTaken},
      // The boot loader's "len=": the code size of a part of the row (the
      // P89C51RB2, RC2 and RD2 share it).
      {"TSPI51phi1", "len",
       [](const DeviceLine &line, long value) {
         for (const std::string &part : RowParts("TSPI51phi1", line))
           if (long(CodeBytesOf(part)) == value) return true;
         return false;
       }},
      // The W79E82x DIP20 row: the flash of the W79E825, W79E824 or W79E823.
      {"TW79e82x1", "len",
       [](const DeviceLine &, long value) {
         for (const uint32_t bytes : sim::W79e82x::kFamilyFlashBytes)
           if (value == long(bytes)) return true;
         return false;
       }},
      // "clk=": 12 on every 87C5x part (the X2 parts run 12 clocks a cycle
      // while their 6-clock bit is erased); 6 on a row with a part that has
      // that bit (the line names that part).
      {"TPhi875x", "clk",
       [](const DeviceLine &line, long value) {
         if (value == 12) return true;
         if (value != 6) return false;
         for (const std::string &part : RowParts("TPhi875x", line))
           if (const sim::Mcu8051Type *type = sim::FindMcu8051Type(part); type && type->clockByte) return true;
         return false;
       }},
      // "cfg=" names the row of captions the option boxes show: the option
      // bytes the chip gets are the boxes' ticks whatever row names them, so
      // every STC89C5xRC part takes every row.
      {"TStc89x", "cfg", [](const DeviceLine &, long value) { return value >= 0; }},
  };
}

}  // namespace kiv::test
