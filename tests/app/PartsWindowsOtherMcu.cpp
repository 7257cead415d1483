// The windows of the PIC, AVR, Holtek and EM78 forms' line keys, from the
// chip models of the parts each row serves.
#include "tests/app/PartsWindows.h"

#include <memory>
#include <set>

#include "sim/McuChip.h"
#include "sim/chips/AvrParallel.h"
#include "tests/app/ShippedListLines.h"

namespace kiv::test {

namespace {

// The parts a line's row serves: the shipped lines of every model's list
// that select the same row of the same form class and give the keys of
// `same` as the line does (the package keys that seat the part another
// way), each by its name and parameters.
std::vector<DeviceLine> RowParts(const std::string &formClass, const DeviceLine &line,
                                 const std::vector<const char *> &same) {
  static const std::map<std::string, std::vector<DeviceLine>> byClass = [] {
    std::map<std::string, std::vector<DeviceLine>> all;
    std::set<std::string> seen;
    for (const int m : {310, 4150, 4160, 4170, 4580, 4590})
      for (const auto &[cls, ls] : LinesByFormClass(m))
        for (const DeviceLine &l : ls)
          if (seen.insert(cls + "|" + l.name + "|" + l.params).second) all[cls].push_back(l);
    return all;
  }();
  std::vector<DeviceLine> parts;
  if (!byClass.count(formClass)) return parts;
  const int variant = ParseDeviceParams(line.params).variant;
  for (const DeviceLine &l : byClass.at(formClass)) {
    if (ParseDeviceParams(l.params).variant != variant) continue;
    bool alike = true;
    for (const char *key : same) alike = alike && GetParamIn(l.params, key) == GetParamIn(line.params, key);
    if (alike) parts.push_back(l);
  }
  return parts;
}

// The chip model a part's line seats (its parameters may choose the seat).
std::unique_ptr<sim::ChipModel> ModelOf(const DeviceLine &part) {
  const std::string params = DeviceParams;
  DeviceParams = part.params;
  auto chip = MakeSimulatedChip(part.name);
  DeviceParams = params;
  return chip;
}

// The words of a part's program memory as its model holds them (0: no
// model).
long CodeWords(const DeviceLine &part) {
  const auto chip = ModelOf(part);
  const auto *mcu = dynamic_cast<const sim::McuChip *>(chip.get());
  const sim::MemoryArea *code = mcu ? mcu->Area(sim::AreaKind::Code) : nullptr;
  return code ? long(code->words) : 0;
}

// A program size ("fla=" in the model's program words: the PIC17's 16-bit
// words, the PIC18's bytes, the Holtek parts' 14-bit words) that a part of
// the row in the line's package has.  The rows name no part themselves: the
// line's size chooses among them, so a size is in the window when one part
// of the row has it.
PartsWindow ProgramSize(const char *formClass, std::vector<const char *> same) {
  return {formClass, "fla", [formClass, same](const DeviceLine &line, long value) {
            for (const DeviceLine &part : RowParts(formClass, line, same))
              if (CodeWords(part) == value) return true;
            return false;
          }};
}

}  // namespace

std::vector<PartsWindow> OtherMcuPartsWindows() {
  return {
      // PIC17C42A/43/44 (DS30412) and PIC18C242/252/442/452 (DS39028): every
      // part on row 1, the package (pkg=) and the contact masks of its
      // leads (pm=) as the line gives them.
      ProgramSize("TP17c4x", {"pkg=", "pm="}),
      ProgramSize("TP18cxxx", {"pkg=", "pm="}),
      // The Holtek HT48R05A-1 (512 x 14) and HT48R10A-1 (1K x 14) on the
      // standard row, grounded at the 18-lead placement's pin (gnd=).
      ProgramSize("THoltekOTP1", {"gnd="}),
      // The ATtiny26's seats for serial downloading: its DIP20 (pkg=20)
      // and the SPI adapter's DIP40 board (pkg=40), for every part of the
      // row.
      {"TAtiny2x", "pkg",
       [](const DeviceLine &line, long value) {
         const std::vector<DeviceLine> parts = RowParts("TAtiny2x", line, {});
         if (parts.empty()) return false;
         for (const DeviceLine &part : parts) {
           const auto chip = ModelOf(part);
           const auto *avr = dynamic_cast<const sim::AvrParallel *>(chip.get());
           if (!avr || (value != sim::AvrPackagePins(avr->Type(), sim::AvrPackage::Dip) &&
                        value != sim::AvrPackagePins(avr->Type(), sim::AvrPackage::Spi40Adapter)))
             return false;
         }
         return true;
       }},
  };
}

}  // namespace kiv::test
