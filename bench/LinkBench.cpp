// How fast the link and the simulated programmer move data: a full 16 MB
// read in 1,024-byte blocks (CmdReadBlock) and in 8,192-byte blocks
// (CmdReadBlocks 0x80), and a 64 KB stream of pin commands.  The goal: the
// 16 MB read well under a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/Com.h"
#include "link/Commands.h"
#include "platform/MessageService.h"
#include "sim/EngineRegistry.h"
#include "sim/SimProgrammer.h"

namespace {

constexpr size_t kChip = 16u << 20;

std::vector<uint8_t> &Source() {
  static std::vector<uint8_t> s = [] {
    std::vector<uint8_t> v(kChip);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return v;
  }();
  return s;
}

// A block-read design over a 16 MB image.
class BlockEngine : public sim::Engine {
 public:
  std::string Design() const override { return "benchblocks"; }
  bool Execute(const uint8_t *cmd, int, sim::SimProgrammer &p) override {
    size_t n = 0;
    if (cmd[0] == kiv::CmdReadBlock) n = 1024;
    if (cmd[0] == kiv::CmdReadBlocks) n = static_cast<size_t>(cmd[1]) * 64;
    if (!n) return false;
    p.AppendRaw(Source().data() + address_, n);
    address_ = (address_ + n) % kChip;
    return true;
  }

 private:
  size_t address_ = 0;
};
const bool registered = sim::RegisterEngine("benchblocks", [] { return std::make_unique<BlockEngine>(); });

std::vector<uint8_t> g_target(kChip);

void ReadChip(benchmark::State &state, bool bigBlocks) {
  sim::SimProgrammer p(4590);
  p.SetLogging(false);
  p.LoadDesign("benchblocks");
  kiv::SetUsbPort(&p);
  kiv::ResetCommandQueue();
  for (auto _ : state) {
    const int block = bigBlocks ? 8192 : 1024;
    for (size_t at = 0; at < kChip; at += static_cast<size_t>(block)) {
      if (bigBlocks) {
        kiv::PutCommand2(kiv::CmdReadBlocks, 0x80);
      } else {
        kiv::PutCommand1(kiv::CmdReadBlock);
      }
      kiv::FlushCommands();
      if (kiv::UsbRead(g_target.data() + at, block) != block) state.SkipWithError("short block");
    }
    benchmark::DoNotOptimize(g_target.data());
  }
  if (g_target != Source()) state.SkipWithError("data differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kChip));
  kiv::SetUsbPort(nullptr);
}

void BM_Read16MBIn1KBlocks(benchmark::State &state) { ReadChip(state, false); }
void BM_Read16MBIn8KBlocks(benchmark::State &state) { ReadChip(state, true); }
BENCHMARK(BM_Read16MBIn1KBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read16MBIn8KBlocks)->Unit(benchmark::kMillisecond);

// A full queue of pin commands, queued by the link and executed by the
// simulator.
void BM_PinCommandStream(benchmark::State &state) {
  sim::SimProgrammer p(4590);
  p.SetLogging(false);
  kiv::SetUsbPort(&p);
  kiv::ResetCommandQueue();
  int64_t commands = 0;
  for (auto _ : state) {
    for (int i = 0; i < 32000; ++i) {
      kiv::PutCommand2(i & 1 ? kiv::CmdPinHigh : kiv::CmdPinLow, static_cast<uint8_t>(1 + i % 40));
    }
    kiv::FlushCommands();
    commands += 32000;
  }
  state.SetItemsProcessed(commands);
  kiv::SetUsbPort(nullptr);
}
BENCHMARK(BM_PinCommandStream)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  kiv::ScriptedMessages messages;  // a fatal exit ends the benchmark, not the process
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
