#include "sim/engines/ClassicJedec.h"

#include "link/Commands.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/ClassicBus.h"

namespace sim {

namespace {
constexpr int kCe = 26, kWe = 35, kA14 = 33;
constexpr uint64_t kCycleNs = 1000;

void SetDrive(SocketState &s, int pin, bool high) {
  s.driven |= Bit(pin);
  if (high)
    s.high |= Bit(pin);
  else
    s.high &= ~Bit(pin);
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
  SocketState &s = p.Socket();
  const PinMask driven = s.driven, high = s.high;

  bus.DriveAddress14(address, p);
  SetDrive(s, kA14, (address >> 14) & 1);
  if ((p.IoMode() & 0x03) == 0x03)
    for (int k = 0; k < 8; ++k) SetDrive(s, ClassicBusEngine::kDataPins[k], (data >> k) & 1);
  SetDrive(s, kCe, true);
  SetDrive(s, kWe, true);
  p.Settle();
  SetDrive(s, kCe, false);
  SetDrive(s, kWe, false);
  p.Settle();
  p.Advance(kCycleNs);
  SetDrive(s, kWe, true);
  SetDrive(s, kCe, true);
  p.Settle();

  s.driven = driven;
  s.high = high;
  p.Settle();
  p.Advance(kCycleNs);
  return true;
}

}  // namespace sim
