#include "sim/engines/ClassicJedec.h"

#include "link/Commands.h"
#include "sim/engines/ClassicBus.h"

namespace sim {

namespace {
constexpr int kCe = 26, kWe = 35, kA14 = 33;
constexpr uint64_t kCycleNs = 1000;
}  // namespace

bool ExecuteJedecCycle(ClassicBus &bus, const uint8_t *cmd, int len, BusHost &h) {
  uint32_t address;
  if (cmd[0] == kiv::CmdUnlock5555)
    address = 0x5555;
  else if (cmd[0] == kiv::CmdUnlock2AAA)
    address = 0x2AAA;
  else
    return false;
  const uint8_t data = len > 1 ? cmd[1] : 0;
  const uint32_t saved = bus.CurrentAddress(h);
  const bool a14 = h.DrivenHigh(kA14), ce = h.DrivenHigh(kCe), we = h.DrivenHigh(kWe);
  const uint8_t port2 = bus.port2_;

  bus.DriveAddress14(address, h);
  h.Drive(kA14, (address >> 14) & 1);
  bus.port2_ = data;
  bus.DriveDataPort(h);
  h.Drive(kCe, true);
  h.Drive(kWe, true);
  h.Settle();
  h.Drive(kCe, false);
  h.Drive(kWe, false);
  h.Settle();
  h.Elapse(kCycleNs);
  h.Drive(kWe, true);
  h.Drive(kCe, true);
  h.Settle();

  bus.DriveAddress14(saved, h);
  h.Drive(kA14, a14);
  bus.port2_ = port2;
  bus.DriveDataPort(h);
  h.Drive(kCe, ce);
  h.Drive(kWe, we);
  h.Settle();
  h.Elapse(kCycleNs);
  return true;
}

}  // namespace sim
