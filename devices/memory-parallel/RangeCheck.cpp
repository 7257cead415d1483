#include "devices/memory-parallel/RangeCheck.h"

#include <algorithm>
#include <vector>

#include "platform/Edition.h"

namespace kiv {

uint64_t RangeBytesOnChip(const RangeAsk &ask, uint64_t chipSize) {
  if (ask.bytes <= 0 || ask.device >= chipSize) return 0;
  return std::min<uint64_t>(ask.device + uint64_t(ask.bytes), chipSize) - ask.device;
}

// The frame's one range check (a blank check, which takes no buffer byte,
// is measured from buffer index 0: only the chip bounds it).
bool RangeAccepted(DeviceForm &form, const RangeAsk &ask, uint64_t chipSize) {
  return form.ChipRangeOk(ask.usesBuffer ? ask.buffer : 0, ask.device, ask.bytes, chipSize);
}

void CheckRangeBeforeEachPass(DeviceForm &form, AutoSequence &a, std::function<bool()> check,
                              std::initializer_list<const char *> operations) {
  std::vector<std::string> boxes;
  for (const AutoSequence::Step &s : a.steps)
    for (const char *op : operations)
      if (s.operation == op) boxes.push_back(s.checkBox);
  std::function<void()> before = std::move(a.beforePass);
  a.beforePass = [&form, boxes, check = std::move(check), before] {
    const bool ranged =
        std::any_of(boxes.begin(), boxes.end(), [&form](const std::string &b) { return b.empty() || form.Checked(b); });
    if (ranged && !check()) return;
    if (before) before();
  };
}

}  // namespace kiv
