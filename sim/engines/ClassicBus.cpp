#include "sim/engines/ClassicBus.h"

#include <memory>
#include <string>
#include <vector>

#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/ClassicJedec.h"

namespace sim {

const int ClassicBusEngine::kDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
const int ClassicBusEngine::kCounterPins[6] = {31, 30, 27, 29, 8, 32};

namespace {
const bool classicBusRegistered = RegisterEngine("kiv4130", [] { return std::make_unique<ClassicBusEngine>(); });
// The DS89 form's DIP40 design: the same bus, ALE/PROG driven only while
// RST is high.
const bool registeredAle =
    RegisterEngine("kiv4130ale", [] { return std::make_unique<ClassicBusEngine>("kiv4130ale"); });
const bool registeredPlcc = RegisterEngine(
    "kiv4130at51plcc44", [] { return std::make_unique<ClassicBusEngine>("kiv4130at51plcc44", true); });
// The English edition's AT89S5x designs: the same bus, DIP40 and PLCC44.
const bool registeredP51Dip =
    RegisterEngine("p51dip40", [] { return std::make_unique<ClassicBusEngine>("p51dip40"); });
const bool registeredP51Plcc =
    RegisterEngine("p51plcc44", [] { return std::make_unique<ClassicBusEngine>("p51plcc44", true); });

// The 8051 / AVR / GAL ports, in DIP40 pin numbers.
constexpr int kPort0Pins[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kPort3Pins[8] = {26, 27, 28, 29, 30, 31, 32, 33};
constexpr int kP0Pins[8] = {39, 38, 37, 36, 35, 34, 33, 32};
constexpr int kData2Pins[8] = {22, 23, 24, 25, 26, 27, 28, 29};
}  // namespace

void ClassicBusEngine::Reset(SimProgrammer &p) {
  // A design loaded (again: the English AT89S5x form reloads it before every
  // power-up) lets go of the 8051 data port, as the FPGA's I/Os float while
  // it configures; the next CmdDataOut in mode 0x0F drives it again.
  for (int pin : kP0Pins) p.Socket().driven &= ~Bit(MapPin(pin));
  p.Settle();
  port0_ = port3_ = data_ = data2_ = Port();
  port0Last_ = true;
  port2_ = 0xFF;
  port2Drove_ = false;
  wrapped_ = false;
  wraps_ = 0;
}

// The 14 address bits on their pins: port 1 bit k is pin 9 + k and holds
// address bit 7 - k; A8..A13 are the counter's pins.
const PinBits &ClassicBusEngine::Address14() {
  static const PinBits bits = [] {
    std::vector<int> pins;
    for (int bit = 0; bit < 8; ++bit) pins.push_back(kPort1Pin0 + 7 - bit);
    for (int k = 0; k < 6; ++k) pins.push_back(kCounterPins[k]);
    return PinBits(pins);
  }();
  return bits;
}

uint32_t ClassicBusEngine::CurrentAddress(const SimProgrammer &p) const {
  const SocketState &s = p.Socket();
  return Address14().Gather(s.driven & s.high);
}

void ClassicBusEngine::DriveAddress14(uint32_t a, SimProgrammer &p) {
  SocketState &s = p.Socket();
  const PinMask pins = Address14().Mask();
  s.driven |= pins;
  s.high = (s.high & ~pins) | Address14().Scatter(a);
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

// ---------------------------------------------------------------------------
// The 8051, AVR and GAL ports.

// DIP40 pin p behind the 44-pin adapter: the 8051 and AVR PLCC44 pinout puts
// DIP pins 1-10 on leads 2-11, 11-20 on 13-22, 21-30 on 24-33 and 31-40 on
// 35-44, and the adapter puts lead k on socket pin k - 2 (leads 1, 2 on 47, 48).
int ClassicBusEngine::MapPin(int pin) const {
  if (!plcc44_ || pin < 1 || pin > 40) return pin;
  if (pin == 1) return 48;
  if (pin <= 10) return pin - 1;
  if (pin <= 20) return pin;
  if (pin <= 30) return pin + 1;
  return pin + 2;
}

void ClassicBusEngine::WritePins(const int *pins, int n, uint8_t v, SimProgrammer &p) {
  SocketState &s = p.Socket();
  for (int k = 0; k < n; ++k) SetDrive(s, MapPin(pins[k]), (v >> k) & 1);
}

void ClassicBusEngine::DrivePort(const Port &port, const int *pins, int n, bool out, SimProgrammer &p) {
  if (!port.written) return;
  if (out) {
    WritePins(pins, n, port.value, p);
    return;
  }
  for (int k = 0; k < n; ++k) p.Socket().driven &= ~Bit(MapPin(pins[k]));
}

// The I/O mode gives the directions: bit 2 port 3, bits 2 and 3 the 8051
// data port, bit 1 the second data port.
bool ClassicBusEngine::Output(int port, SimProgrammer &p) const {
  const int mode = p.IoMode();
  switch (port) {
    case 0: return mode != kFlashRead;
    case 3: return mode & 0x04;
    case kData: return (mode & 0x0C) == 0x0C || mode == kFlashRead || mode == kFlashWrite;
    case kData2: return mode & 0x02;
    default: return true;
  }
}

// A mode that makes a port an input lets go of its pins at once; an output
// port drives again at its next write.
void ClassicBusEngine::ReleaseInputs(SimProgrammer &p) {
  if (!Output(3, p)) DrivePort(port3_, kPort3Pins, 8, false, p);
  if (!Output(kData2, p)) {
    DrivePort(data2_, kData2Pins, 8, false, p);
    if (!port0Last_) DrivePort(data2_, kPort0Pins, 8, false, p);
  }
  if (!Output(kData, p)) DrivePort(data_, kP0Pins, 8, false, p);
  p.Settle();
}

bool ClassicBusEngine::AleReleased(const SimProgrammer &p) const {
  if (design_ != "kiv4130ale") return false;
  return (p.RequestedPins() & p.Socket().high & Bit(kRstPin)) == 0;
}

void ClassicBusEngine::PinsRequested(SimProgrammer &p) {
  if (design_ != "kiv4130ale") return;
  SocketState &s = p.Socket();
  if (AleReleased(p)) {
    s.driven &= ~Bit(kAlePin);
  } else if (p.RequestedPins() & Bit(kAlePin)) {
    s.driven |= Bit(kAlePin);  // at the level last asked for
  }
}

bool ClassicBusEngine::PinIsInput(int pin, const SimProgrammer &p) const {
  if (pin == kAlePin && AleReleased(p)) return true;
  if (p.IoMode() != kFlashRead) return false;
  for (int q : kPort0Pins)
    if (MapPin(q) == pin) return true;
  return false;
}

void ClassicBusEngine::IoModeChanged(SimProgrammer &p) {
  if (!Output(kData, p))
    for (int pin : kP0Pins) p.Socket().driven &= ~Bit(MapPin(pin));
  if (!Output(0, p))
    for (int pin : kPort0Pins) p.Socket().driven &= ~Bit(MapPin(pin));
  // The 20-pin read mode lets go of port 2's lines at once when port 2 drove
  // them (the 97C2051 form's control bytes lie over P1.0..P1.3).
  if (p.IoMode() == 0x09 && port2Drove_) {
    for (int pin : kDataPins) p.Socket().driven &= ~Bit(pin);
    port2Drove_ = false;
  }
  ReleaseInputs(p);
}

void ClassicBusEngine::WriteOwnPort(int port, uint8_t v, SimProgrammer &p) {
  const bool out = Output(port, p);
  switch (port) {
    case 0:
      port0_ = {v, true};
      port0Last_ = true;
      DrivePort(port0_, kPort0Pins, 8, out, p);
      break;
    case 3:
      port3_ = {v, true};
      DrivePort(port3_, kPort3Pins, 8, out, p);
      break;
    case kData:
      data_ = {v, true};
      DrivePort(data_, kP0Pins, 8, out, p);
      break;
    case kData2:
      data2_ = {v, true};
      port0Last_ = false;
      DrivePort(data2_, kData2Pins, 8, out, p);
      DrivePort(data2_, kPort0Pins, 8, out, p);
      break;
  }
  p.Settle();
}

uint8_t ClassicBusEngine::Sample(const int *pins, int n, SimProgrammer &p) {
  PinMask mask = 0;
  for (int k = 0; k < n; ++k) mask |= Bit(MapPin(pins[k]));
  const PinMask levels = p.Levels(mask);  // every pin at once
  uint8_t v = 0;
  for (int k = 0; k < n; ++k)
    if (levels & Bit(MapPin(pins[k]))) v |= uint8_t(1u << k);
  return v;
}

bool ClassicBusEngine::AnswerEmptyReply(int size, SimProgrammer &p) {
  if (size != 256 && size != 64) return false;
  ReleaseInputs(p);
  // A 64-byte reply reads 64 addresses and sets the low byte back to where
  // it started (256 samples wrap to it by themselves).
  const uint8_t start = port0_.value;
  for (int i = 0; i < size; ++i) {
    p.Advance(kAutoReadCycleNs);
    p.AddSample(Sample(kP0Pins, 8, p));
    port0_.value = static_cast<uint8_t>(port0_.value + 1);
    port0_.written = true;
    port0Last_ = true;
    WritePins(kPort0Pins, 8, port0_.value, p);
    p.Settle();
  }
  if (port0_.value != start) {
    port0_.value = start;
    WritePins(kPort0Pins, 8, port0_.value, p);
  }
  p.Settle();
  return true;
}

uint8_t ClassicBusEngine::ReadData(SimProgrammer &p) {
  PinMask mask = 0;
  for (int pin : kDataPins) mask |= Bit(pin);
  const PinMask levels = p.Levels(mask);  // every pin at once
  uint8_t d = 0;
  for (int k = 0; k < 8; ++k)
    if (levels & Bit(kDataPins[k])) d |= uint8_t(1u << k);
  return d;
}

void ClassicBusEngine::Access(SimProgrammer &p) {
  // A port written while no supply reaches the socket (the state a form's
  // next operation sets again before it powers the chip) touches no byte.
  if (wrapped_ && p.Socket().vccPin != 0) {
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
  const uint8_t op = cmd[0];
  if (op >= CmdWritePort && op <= CmdWritePort + 5) {
    const int n = op - CmdWritePort;
    const uint8_t v = len > 1 ? cmd[1] : 0;
    if (n == 0 || n == 3) {
      WriteOwnPort(n, v, p);
    } else if (n == 1) {
      SocketState &s = p.Socket();
      for (int k = 0; k < 8; ++k) SetDrive(s, kPort1Pin0 + k, (v >> k) & 1);
      wrapped_ = false;
      p.Settle();
    } else if (n == 2) {
      Access(p);
      port2_ = v;
      DriveDataPort(p);
      port2Drove_ = (p.IoMode() & 0x03) == 0x03;
    }
    return true;
  }
  switch (op) {
    case CmdDataOut:
    case CmdDataOut2:
      WriteOwnPort(op == CmdDataOut ? kData : kData2, len > 1 ? cmd[1] : 0, p);
      return true;
    case CmdDataIn:
      // The sample is taken 48 clock periods after the command (the 8051's
      // access time), as in the auto-read.
      ReleaseInputs(p);
      p.Advance(kAutoReadCycleNs);
      p.AddSample(Sample(kP0Pins, 8, p));
      return true;
    case CmdDataIn2:
      ReleaseInputs(p);
      p.AddSample(Sample(kData2Pins, 8, p) & Sample(kPort0Pins, 8, p));
      return true;
    case CmdReadPort1:
      p.Settle();
      p.AddSample(Sample(kPort0Pins, 8, p));
      return true;
    case CmdReadPort2:
      p.Settle();
      p.AddSample(ReadData(p));
      return true;
    case CmdReadPort3:
      // Input port 3 is the data lines while port 3 drives (every memory and
      // GAL mode); in a mode that makes port 3 an input it reads port 3's
      // own pins (the 22CV10's line-group read).
      if (Output(3, p)) {
        p.Settle();
        p.AddSample(ReadData(p));
      } else {
        ReleaseInputs(p);
        p.AddSample(Sample(kPort3Pins, 8, p));
      }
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
    case CmdPageData: {
      // One byte of a page load: the byte on the data lines, CE (26) and WE
      // (35) low together for 1 us and back to what the form left them at,
      // then the counter advances.
      Access(p);
      port2_ = len > 1 ? cmd[1] : 0;
      DriveDataPort(p);
      SocketState &s = p.Socket();
      const PinMask both = Bit(26) | Bit(35);
      const PinMask driven = s.driven & both, high = s.high & both;
      SetDrive(s, 26, false);
      SetDrive(s, 35, false);
      p.Settle();
      p.Advance(kStrobeNs);
      s.driven = (s.driven & ~both) | driven;
      s.high = (s.high & ~both) | high;
      p.Settle();
      NextAddress(p);
      p.Advance(kByteCycleNs);
      return true;
    }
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
