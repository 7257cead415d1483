// The 8051 side of the "kiv4130" design: port 0 on the chip's P1, the data
// port on its P0 and the auto-read.  docs/programmer.md, "Design kiv4130:
// 8051", describes it; the memory side is in ClassicBus.cpp.
#include <memory>

#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/ClassicBus.h"

namespace sim {

namespace {
const bool registered = RegisterEngine("kiv4130at51plcc44", [] {
  return std::make_unique<ClassicBusEngine>("kiv4130at51plcc44");
});
}  // namespace

int ClassicBusEngine::MapPin(int pin) const {
  if (design_ != "kiv4130at51plcc44" || pin < 1 || pin > 40) return pin;
  const int lead = pin + (pin - 1) / 10 + 1;
  return lead <= 2 ? lead + 46 : lead - 2;
}

const int ClassicBusEngine::kP1Pins[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const int ClassicBusEngine::kP0Pins[8] = {39, 38, 37, 36, 35, 34, 33, 32};

void ClassicBusEngine::DrivePort0(uint8_t v, SimProgrammer &p) {
  port0_ = v;
  SocketState &s = p.Socket();
  for (int k = 0; k < 8; ++k) {
    const PinMask b = Bit(MapPin(kP1Pins[k]));
    s.driven |= b;
    if ((v >> k) & 1)
      s.high |= b;
    else
      s.high &= ~b;
  }
  p.Settle();
}

// P0 carries the last CmdDataOut byte while the I/O mode is 0x0F and is
// released in every other mode (0x07 and 0x09: the chip's port 0 reads).
void ClassicBusEngine::DriveP0(SimProgrammer &p) {
  SocketState &s = p.Socket();
  const bool drive = p.IoMode() == 0x0F;
  if (!drive && !p0Driven_) return;
  for (int k = 0; k < 8; ++k) {
    const PinMask b = Bit(MapPin(kP0Pins[k]));
    if (!drive) {
      s.driven &= ~b;
      continue;
    }
    s.driven |= b;
    if ((dataOut_ >> k) & 1)
      s.high |= b;
    else
      s.high &= ~b;
  }
  p0Driven_ = drive;
  p.Settle();
}

bool ClassicBusEngine::Execute8051(const uint8_t *cmd, int len, SimProgrammer &p) {
  using namespace kiv;
  switch (cmd[0]) {
    case CmdWritePort:  // port 0
      DrivePort0(len > 1 ? cmd[1] : 0, p);
      return true;
    case CmdDataOut:
      dataOut_ = len > 1 ? cmd[1] : 0;
      if (p.IoMode() == 0x0F) DriveP0(p);
      return true;
    case CmdDataIn: {
      p.Settle();
      uint8_t d = 0;
      for (int k = 0; k < 8; ++k)
        if (p.Level(MapPin(kP0Pins[k]))) d |= uint8_t(1u << k);
      p.AddSample(d);
      return true;
    }
    default: return false;
  }
}

void ClassicBusEngine::IoModeChanged(SimProgrammer &p) {
  if (p.IoMode() != 0x0F) DriveP0(p);
}

// Only CmdSendReply256 reads by itself; a 64-byte reply with nothing
// pending stays empty (the memory forms on this design never ask for one).
bool ClassicBusEngine::AnswerEmptyReply(int size, SimProgrammer &p) {
  if (size != 256) return false;
  for (int i = 0; i < size; ++i) {
    p.Advance(kAutoReadCycleNs);
    uint8_t d = 0;
    for (int k = 0; k < 8; ++k)
      if (p.Level(MapPin(kP0Pins[k]))) d |= uint8_t(1u << k);
    p.AddSample(d);
    DrivePort0(uint8_t(port0_ + 1), p);
  }
  return true;
}

}  // namespace sim
