#include "devices/common/DeviceRow.h"

#include <algorithm>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"

namespace kiv {

void QueueWait(WaitKind wait) {
  static constexpr uint8_t kCodes[] = {CmdWaitTiny, CmdWaitShort, CmdWait1ms,
                                       CmdWait10ms, CmdWait100ms, CmdWaitPulse};
  PutCommand1(kCodes[size_t(wait)]);
}

bool RunSteps(std::span<const Step> steps, const StepContext &ctx) {
  for (const Step &s : steps) {
    switch (s.op) {
      case StepOp::PinHigh: Ep3->PinHigh(s.pin); break;
      case StepOp::PinLow: Ep3->PinLow(s.pin); break;
      case StepOp::Release: Ep3->ReleasePin(s.pin); break;
      case StepOp::SelectVpp: Ep3->SelectVppPin(s.pin); break;
      case StepOp::SelectVcc: Ep3->SelectVccPin(s.pin); break;
      case StepOp::SelectGnd: Ep3->SelectGndPin(s.pin); break;
      case StepOp::SelectHv: Ep3->SelectHvPin(s.pin); break;
      case StepOp::SetVpp: Ep3->SetVpp(s.value); break;
      case StepOp::SetVcc: Ep3->SetVcc(s.value); break;
      case StepOp::Wait:
        for (unsigned i = 0; i < s.count; ++i) QueueWait(s.wait);
        break;
      case StepOp::PulseLow:
      case StepOp::PulseHigh:
        for (unsigned i = 0; i < s.count; ++i) {
          const bool low = s.op == StepOp::PulseLow;
          low ? Ep3->PinLow(s.pin) : Ep3->PinHigh(s.pin);
          QueueWait(s.wait);
          low ? Ep3->PinHigh(s.pin) : Ep3->PinLow(s.pin);
          QueueWait(s.wait);
        }
        break;
      case StepOp::Address:
        if (ctx.setAddress) ctx.setAddress(uint32_t(s.value));
        break;
      case StepOp::CheckPower:
        if (ctx.powerOk && !ctx.powerOk()) return false;
        break;
      case StepOp::Hook:
        if (ctx.hook && !ctx.hook(s.value)) return false;
        break;
    }
  }
  return true;
}

uint32_t MemoryArea::Load(const uint8_t *buf, uint32_t w) const {
  if (w >= size) return blank;
  const uint32_t n = BytesPerWord();
  const uint8_t *p = buf + offset + size_t(w) * n;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t b = order == WordOrder::LowFirst ? p[i] : p[n - 1 - i];
    v |= b << (8 * i);
  }
  return v & WordMask();
}

void MemoryArea::Store(uint8_t *buf, uint32_t w, uint32_t value) const {
  if (w >= size) return;
  const uint32_t n = BytesPerWord();
  uint8_t *p = buf + offset + size_t(w) * n;
  value &= WordMask();
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(value >> (8 * i));
    if (order == WordOrder::LowFirst) p[i] = b; else p[n - 1 - i] = b;
  }
}

void MemoryArea::FillBlank(uint8_t *buf) const {
  for (uint32_t w = 0; w < size; ++w) Store(buf, w, blank);
}

const MemoryArea *MemoryMap::Find(AreaKind kind) const {
  for (const MemoryArea &a : areas_) {
    if (a.kind == kind) return &a;
  }
  return nullptr;
}

std::vector<std::pair<uint32_t, uint32_t>> MemoryMap::BufferRanges() const {
  std::vector<std::pair<uint32_t, uint32_t>> r;
  for (const MemoryArea &a : areas_) {
    if (a.inBuffer && a.size) r.emplace_back(a.offset, a.End());
  }
  std::sort(r.begin(), r.end());
  std::vector<std::pair<uint32_t, uint32_t>> merged;
  for (const auto &x : r) {
    if (!merged.empty() && x.first < merged.back().second) {
      merged.back().second = std::max(merged.back().second, x.second);
    } else {
      merged.push_back(x);
    }
  }
  return merged;
}

}  // namespace kiv
