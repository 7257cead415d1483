// Stand-in for the shell globals that the main window's unit defines, until
// that unit is part of the build.
#include "shell/Globals.h"

namespace kiv {
uint8_t DataBuffer[kDataBufferCapacity];
uint32_t DataBufferSize() { return kDataBufferCapacity; }
namespace {
class NoShell : public ShellServices {
 public:
  void FileNew() override {}
  bool HexWindowExists() const override { return false; }
  void SetEndAddress(uint32_t) override {}
  uint32_t EndAddress() const override { return 0xFFFF; }
  void UpdateView() override {}
  void CountGoodChip() override {}
};
NoShell g_none;
ShellServices *g_shell = nullptr;
}  // namespace
void SetShellServices(ShellServices *s) { g_shell = s; }
ShellServices &Shell() { return g_shell ? *g_shell : g_none; }
}  // namespace kiv
