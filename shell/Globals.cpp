#include "shell/Globals.h"

#include <algorithm>

#include "platform/Edition.h"

namespace kiv {

uint8_t DataBuffer[kDataBufferCapacity];

uint32_t DataBufferSize() { return IsEnglish() ? 0x800002u : kDataBufferCapacity; }

uint32_t BufferSum(uint32_t end) {
  const uint32_t count = std::min(end, DataBufferSize() - 1) + 1;
  // A plain loop the compiler vectorises; the total wraps at 32 bits.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += DataBuffer[i];
  return sum;
}

uint32_t ShellServices::Checksum() const { return BufferSum(EndAddress()); }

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

}  // namespace kiv
