#include "devices/memory-parallel/RangeCheck.h"

#include <algorithm>
#include <vector>

#include "platform/Edition.h"

namespace kiv {

namespace {
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
}  // namespace

std::string RangeRefusal(const RangeAsk &ask, uint64_t chipSize) {
  if (ask.bytes < 0)
    return Format(T("器件范围 %06llx-%06llx: 结束地址低于开始地址!", "The chip range %06llx-%06llx ends below its start!"),
                  U(ask.device), U(ask.device - uint64_t(-ask.bytes) - 1));
  if (ask.bytes == 0)
    return Format(T("器件范围 %06llx 起的长度为 0!", "The chip range from %06llx has length 0!"), U(ask.device));
  if (ask.device >= chipSize)
    return Format(T("器件范围 %06llx-%06llx 超出器件 (%llx 字节)!", "The chip range %06llx-%06llx lies past the chip (%llx bytes)!"),
                  U(ask.device), U(ask.device + uint64_t(ask.bytes) - 1), U(chipSize));
  return {};
}

uint64_t RangeBytesOnChip(const RangeAsk &ask, uint64_t chipSize) {
  if (ask.bytes <= 0 || ask.device >= chipSize) return 0;
  return std::min<uint64_t>(ask.device + uint64_t(ask.bytes), chipSize) - ask.device;
}

bool RangeAccepted(DeviceForm &form, const RangeAsk &ask, uint64_t chipSize) {
  const std::string refusal = RangeRefusal(ask, chipSize);
  if (!refusal.empty()) {
    form.Fail(refusal);
    return false;
  }
  return !ask.usesBuffer || form.BufferRangeFits(ask.buffer, RangeBytesOnChip(ask, chipSize));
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
