#include "sim/engines/ClassicBus.h"

#include <memory>
#include <string>

#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/engines/ClassicJedec.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/ClassicJedec.h"

namespace sim {

const int ClassicBusEngine::kDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
const int ClassicBusEngine::kCounterPins[6] = {31, 30, 27, 29, 8, 32};

namespace {
const bool registered = RegisterEngine("kiv4130", [] { return std::make_unique<ClassicBusEngine>(); });

void SetDrive(SocketState &s, int pin, bool high) {
  const PinMask b = Bit(pin);
  s.driven |= b;
  if (high)
    s.high |= b;
  else
    s.high &= ~b;
}
}  // namespace

void ClassicBusEngine::Reset(SimProgrammer &) {
  port0_ = 0;
  dataOut_ = 0xFF;
  p0Driven_ = false;
  port2_ = 0xFF;
  wrapped_ = false;
  wraps_ = 0;
}

uint32_t ClassicBusEngine::CurrentAddress(const SimProgrammer &p) const {
  const SocketState &s = p.Socket();
  auto high = [&s](int pin) { return (s.driven & s.high & Bit(pin)) != 0; };
  uint32_t a = 0;
  // Port 1 bit k is pin 9 + k and holds address bit 7 - k.
  for (int k = 0; k < 8; ++k)
    if (high(kPort1Pin0 + k)) a |= 1u << (7 - k);
  for (int k = 0; k < 6; ++k)
    if (high(kCounterPins[k])) a |= 1u << (8 + k);
  return a;
}

void ClassicBusEngine::DriveAddress14(uint32_t a, SimProgrammer &p) {
  SocketState &s = p.Socket();
  for (int k = 0; k < 8; ++k) SetDrive(s, kPort1Pin0 + k, (a >> (7 - k)) & 1);
  for (int k = 0; k < 6; ++k) SetDrive(s, kCounterPins[k], (a >> (8 + k)) & 1);
  p.Settle();
}

void ClassicBusEngine::DriveDataPort(SimProgrammer &p) {
  SocketState &s = p.Socket();
  const bool write = (p.IoMode() & 0x03) == 0x03;  // 0x0F drives, 0x0C releases
  for (int k = 0; k < 8; ++k) {
    if (write)
      SetDrive(s, kDataPins[k], (port2_ >> k) & 1);
    else
      s.driven &= ~Bit(kDataPins[k]);
  }
  p.Settle();
}

uint8_t ClassicBusEngine::ReadData(SimProgrammer &p) {
  uint8_t d = 0;
  for (int k = 0; k < 8; ++k)
    if (p.Level(kDataPins[k])) d |= uint8_t(1u << k);
  return d;
}

void ClassicBusEngine::Access(SimProgrammer &) {
  if (wrapped_) {
    wrapped_ = false;
    ++wraps_;
  }
}

void ClassicBusEngine::NextAddress(SimProgrammer &p) {
  const uint32_t now = CurrentAddress(p);
  uint32_t a = now + 1;
  if (a >> 14) {
    // A carry out of A13: only A0..A9 wrap; A10..A13 keep their levels, so
    // pins above a small chip (held high by the address mask, and perhaps its
    // WE or VPP pin) never move.
    a = now & 0x3C00;
    wrapped_ = true;
  }
  DriveAddress14(a, p);
}

void ClassicBusEngine::Strobe(int pin, SimProgrammer &p) {
  Access(p);
  DriveDataPort(p);
  p.SetPinDrive(pin, false);
  p.Advance(kStrobeNs);
  p.SetPinDrive(pin, true);
}

bool ClassicBusEngine::Execute(const uint8_t *cmd, int len, SimProgrammer &p) {
  using namespace kiv;
  if (Execute8051(cmd, len, p)) return true;
  const uint8_t op = cmd[0];
  if (op >= CmdWritePort && op <= CmdWritePort + 5) {
    const int n = op - CmdWritePort;
    const uint8_t v = len > 1 ? cmd[1] : 0;
    if (n == 1) {
      SocketState &s = p.Socket();
      for (int k = 0; k < 8; ++k) SetDrive(s, kPort1Pin0 + k, (v >> k) & 1);
      wrapped_ = false;
      p.Settle();
    } else if (n == 2) {
      Access(p);
      port2_ = v;
      DriveDataPort(p);
    }
    return true;
  }
  switch (op) {
    case CmdReadPort3:
      p.Settle();
      p.AddSample(ReadData(p));
      return true;
    case CmdReadBlock: {
      uint8_t block[1024];
      DriveDataPort(p);
      for (int i = 0; i < 1024; ++i) {
        Access(p);
        block[i] = ReadData(p);
        p.Advance(kByteCycleNs);
        NextAddress(p);
      }
      p.AppendRaw(block, sizeof block);
      return true;
    }
    case CmdNextAddress:
      NextAddress(p);
      p.Advance(kByteCycleNs);
      return true;
    case CmdWriteStrobe: Strobe(35, p); return true;
    case CmdWriteStrobe2: Strobe(33, p); return true;
    case CmdWriteStrobe3: Strobe(5, p); return true;
    case CmdErasePulse: Strobe(7, p); return true;
    case CmdUnlock5555:
    case CmdUnlock2AAA: return ExecuteJedecCycle(*this, cmd, len, p);
    default: return ExecuteJedecCycle(*this, cmd, len, p);
  }
}

}  // namespace sim
