#include "sim/engines/ClassicJedec.h"

#include "link/Commands.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/ClassicBus.h"

namespace sim {

namespace {
constexpr int kCe = 26, kWe = 35, kA14 = 33;
constexpr uint64_t kCycleNs = 1000;

bool DrivenHigh(const SimProgrammer &p, int pin) {
  const SocketState &s = p.Socket();
  return (s.driven & s.high & Bit(pin)) != 0;
}
}  // namespace

bool ExecuteJedecCycle(ClassicBusEngine &bus, const uint8_t *cmd, int len, SimProgrammer &p) {
  uint32_t address;
  if (cmd[0] == kiv::CmdUnlock5555)
    address = 0x5555;
  else if (cmd[0] == kiv::CmdUnlock2AAA)
    address = 0x2AAA;
  else
    return false;
  const uint8_t data = len > 1 ? cmd[1] : 0;
  const uint32_t saved = bus.CurrentAddress(p);
  const bool a14 = DrivenHigh(p, kA14), ce = DrivenHigh(p, kCe), we = DrivenHigh(p, kWe);
  const uint8_t port2 = bus.Port2();

  bus.DriveAddress14(address, p);
  p.SetPinDrive(kA14, (address >> 14) & 1);
  bus.SetPort2(data, p);
  p.SetPinDrive(kCe, true);
  p.SetPinDrive(kWe, true);
  p.SetPinDrive(kCe, false);
  p.SetPinDrive(kWe, false);
  p.Advance(kCycleNs);
  p.SetPinDrive(kWe, true);
  p.SetPinDrive(kCe, true);

  bus.DriveAddress14(saved, p);
  p.SetPinDrive(kA14, a14);
  bus.SetPort2(port2, p);
  p.SetPinDrive(kCe, ce);
  p.SetPinDrive(kWe, we);
  p.Advance(kCycleNs);
  return true;
}

}  // namespace sim
