#include "shell/Globals.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Edition.h"
#include "shell/Probe.h"
#include "shell/Seltype.h"

namespace kiv {

uint8_t DataBuffer[kDataBufferCapacity];

uint32_t DataBufferSize() { return IsEnglish() ? 0x800002u : kDataBufferCapacity; }

uint32_t BufferSum(uint32_t end) {
  const uint32_t count = std::min(end, DataBufferSize() - 1) + 1;
  // Eight bytes at a time: the bytes of a word are added in four 16-bit lanes
  // (pairs of bytes), and the lanes are folded every 128 words, before they
  // can overflow.  The total wraps at 32 bits like the window's int.
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  uint64_t total = 0;
  uint32_t i = 0;
  while (count - i >= 8) {
    uint64_t lanes = 0;
    for (int k = 0; k < 128 && count - i >= 8; ++k, i += 8) {
      uint64_t w;
      std::memcpy(&w, DataBuffer + i, 8);
      lanes += (w & kLow) + ((w >> 8) & kLow);
    }
    total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
  }
  for (; i < count; ++i) total += DataBuffer[i];
  return uint32_t(total);
}

uint32_t ShellServices::Checksum() const { return BufferSum(EndAddress()); }

std::string ShellServices::SignatureProbe() {
  MFRClick();
  return Selection.ProbeText;
}

namespace {

class HeadlessShell : public ShellServices {
 public:
  void FileNew() override {}
  bool HexWindowExists() const override { return true; }
  void SetEndAddress(uint32_t end) override { end_ = end; }
  uint32_t EndAddress() const override { return end_; }
  void UpdateView() override {}
  void CountGoodChip() override {}

 private:
  uint32_t end_ = 0xFFFF;
};

HeadlessShell g_headless;
ShellServices *g_shell = nullptr;

}  // namespace

void SetShellServices(ShellServices *s) { g_shell = s; }
ShellServices &Shell() { return g_shell ? *g_shell : g_headless; }

void ShowBufferArea(uint32_t start) {
  Shell().SetViewStart(start);
  Shell().UpdateView();
}

namespace {
std::mutex g_areasMutex;
std::vector<std::pair<uint32_t, uint32_t>> g_areas;
}  // namespace

void SetFormBufferAreas(std::vector<std::pair<uint32_t, uint32_t>> areas) {
  std::lock_guard lock(g_areasMutex);
  g_areas = std::move(areas);
}

std::vector<std::pair<uint32_t, uint32_t>> FormBufferAreas() {
  std::lock_guard lock(g_areasMutex);
  return g_areas;
}

namespace {
// One bit a buffer byte.
constexpr size_t kFilledWords = (kDataBufferCapacity + 63) / 64;
std::mutex g_filledMutex;
uint64_t g_filled[kFilledWords];

// Calls f(word index, mask) for the words that hold the bits [begin, end).
template <class F>
void ForEachFilledWord(uint32_t begin, uint32_t end, F &&f) {
  end = std::min<uint32_t>(end, kDataBufferCapacity);
  if (begin >= end) return;
  const uint32_t last = end - 1;
  for (uint32_t w = begin / 64; w <= last / 64; ++w) {
    const uint32_t from = w == begin / 64 ? begin % 64 : 0, to = w == last / 64 ? last % 64 : 63;
    const uint64_t mask = (to == 63 ? ~uint64_t{0} : (uint64_t{1} << (to + 1)) - 1) & (~uint64_t{0} << from);
    if (f(w, mask)) return;
  }
}
}  // namespace

void NoteBufferFilled(uint32_t begin, uint32_t end) {
  std::lock_guard lock(g_filledMutex);
  ForEachFilledWord(begin, end, [](uint32_t w, uint64_t mask) {
    g_filled[w] |= mask;
    return false;
  });
}

void ClearBufferFilled() {
  std::lock_guard lock(g_filledMutex);
  std::memset(g_filled, 0, sizeof g_filled);
}

bool BufferFilledIn(uint32_t begin, uint32_t end) {
  std::lock_guard lock(g_filledMutex);
  bool any = false;
  ForEachFilledWord(begin, end, [&any](uint32_t w, uint64_t mask) { return any = (g_filled[w] & mask) != 0; });
  return any;
}

namespace {
EepromHexMap g_eepromMap;
}  // namespace

void SetFormEepromMap(const EepromHexMap &map) {
  std::lock_guard lock(g_areasMutex);
  g_eepromMap = map;
}

EepromHexMap FormEepromMap() {
  std::lock_guard lock(g_areasMutex);
  return g_eepromMap;
}

}  // namespace kiv
