#include "sim/engines/FirmwareHubEngine.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/PinBits.h"
#include "sim/SimProgrammer.h"

namespace sim {

const int FirmwareHubEngine::kAddressPins[11] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 34};
const int FirmwareHubEngine::kDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};

namespace {
constexpr size_t kWriteLog = 4096;  // bus writes kept (the command cycles of an operation)
}

void FirmwareHubEngine::Reset(SimProgrammer &p) {
  address_ = 0;
  port0_ = 0xFF;
  for (bool &l : line_) l = false;
  rc_ = false;
  writes_.clear();
  ReleaseData(p);
}

void FirmwareHubEngine::DriveAddressLeads(uint32_t v, SimProgrammer &p) {
  PinMask pins = 0, highs = 0;
  for (int k = 0; k < 11; ++k) {
    pins |= Bit(kAddressPins[k]);
    if ((v >> k) & 1) highs |= Bit(kAddressPins[k]);
  }
  shown_ = v & 0x7FF;
  p.DrivePins(pins, highs);
}

void FirmwareHubEngine::DriveData(uint8_t v, SimProgrammer &p) {
  PinMask pins = 0, highs = 0;
  for (int k = 0; k < 8; ++k) {
    pins |= Bit(kDataPins[k]);
    if ((v >> k) & 1) highs |= Bit(kDataPins[k]);
  }
  p.DrivePins(pins, highs);
}

void FirmwareHubEngine::ReleaseData(SimProgrammer &p) {
  SocketState &s = p.Socket();
  for (int pin : kDataPins) {
    s.driven &= ~Bit(pin);
    s.high &= ~Bit(pin);
  }
  p.Settle();
}

uint8_t FirmwareHubEngine::SampleData(SimProgrammer &p) const {
  static const PinBits data(std::vector<int>(std::begin(kDataPins), std::end(kDataPins)));
  return uint8_t(data.Gather(p.Levels(data.Mask())));  // every lead at once
}

// OE# goes high before the data leads are driven and low only after they
// are released: the design never drives against the chip's outputs.
void FirmwareHubEngine::ApplyBus(SimProgrammer &p) {
  const bool read = line_[1] && !line_[3];
  if (read) {
    ReleaseData(p);
    p.SetPinDrive(kOe, false);
  } else {
    p.SetPinDrive(kOe, true);
    if (line_[3])
      DriveData(port0_, p);
    else
      ReleaseData(p);
  }
}

void FirmwareHubEngine::SetRc(bool high, SimProgrammer &p) {
  if (high && !rc_) column_ = shown_;
  if (!high && rc_) row_ = shown_;
  rc_ = high;
  p.SetPinDrive(kRc, high);
}

PinMask FirmwareHubEngine::AddressBits(uint32_t v) {
  static const PinBits bus(std::vector<int>(std::begin(kAddressPins), std::end(kAddressPins)));
  return bus.Scatter(v & 0x7FF);
}

PinMask FirmwareHubEngine::DataBits(uint8_t v) {
  PinMask highs = 0;
  for (int k = 0; k < 8; ++k)
    if ((v >> k) & 1) highs |= Bit(kDataPins[k]);
  return highs;
}

// The row with R/C# falling, then the column with R/C# rising (each edge
// comes with its half of the address on the leads).
void FirmwareHubEngine::LatchAddress(uint32_t address, PinMask extra, PinMask extraHighs, SimProgrammer &p) {
  if (!rc_) SetRc(true, p);
  const PinMask addressMask = AddressBits(0x7FF);
  p.DrivePins(addressMask | Bit(kRc) | extra, AddressBits(address) | (extraHighs & extra));
  shown_ = address & 0x7FF;
  row_ = shown_;
  p.DrivePins(addressMask | Bit(kRc), AddressBits(address >> 11) | Bit(kRc));
  shown_ = (address >> 11) & 0x7FF;
  column_ = shown_;
  rc_ = true;
}

void FirmwareHubEngine::WriteCycle(uint32_t address, uint8_t data, SimProgrammer &p) {
  const SocketState &s = p.Socket();
  if (!(s.driven & s.high & Bit(kOe))) p.SetPinDrive(kOe, true);
  const PinMask dataMask = DataBits(0xFF);
  LatchAddress(address, dataMask | Bit(kWe), DataBits(data) | Bit(kWe), p);
  p.SetPinDrive(kWe, false);
  p.Advance(kCycleNs);
  p.SetPinDrive(kWe, true);
  p.Advance(kCycleNs);
}

// The lines' levels again after the design's own cycles.
void FirmwareHubEngine::Restore(SimProgrammer &p) {
  SetRc(line_[2], p);
  if (!line_[4]) p.SetPinDrive(kWe, false);
  ApplyBus(p);
}

void FirmwareHubEngine::ReadBlock(int bytes, SimProgrammer &p) {
  std::vector<uint8_t> out(size_t(bytes), 0);
  p.SetPinDrive(kWe, true);
  ReleaseData(p);
  p.SetPinDrive(kOe, false);
  for (int i = 0; i < bytes; ++i) {
    LatchAddress(address_, 0, 0, p);
    p.Advance(kCycleNs);
    out[size_t(i)] = SampleData(p);
    address_ = (address_ + 1) & 0xFFFFFF;
  }
  p.AppendRaw(out.data(), out.size());
  Restore(p);
}

// Status reads at the address latched last until (DQ & mask) == want.
bool FirmwareHubEngine::Poll(uint8_t mask, uint8_t want, SimProgrammer &p) {
  SocketState &s = p.Socket();
  s.driven &= ~DataBits(0xFF);
  s.high &= ~DataBits(0xFF);
  p.SetPinDrive(kOe, false);
  bool done = (SampleData(p) & mask) == want;
  for (uint64_t waited = 0; waited < kPollLimitNs && !done; waited += kPollNs) {
    // Until the chip may change, every status read answers as this one
    // did: the reads before then pass at once.
    if (const uint64_t n = std::min(p.QuietSteps(kPollNs), (kPollLimitNs - waited - 1) / kPollNs)) {
      p.Advance(n * kPollNs);
      waited += n * kPollNs;
    }
    p.Advance(kPollNs);
    done = (SampleData(p) & mask) == want;
  }
  p.SetPinDrive(kOe, true);
  return done;
}

bool FirmwareHubEngine::Execute(const uint8_t *cmd, int len, SimProgrammer &p) {
  using namespace kiv;
  const uint8_t op = cmd[0];
  const uint8_t v = len > 1 ? cmd[1] : 0;
  if (op == CmdWriteRegister) {
    if (cmd[1] != RegControlLine || len < 3) return true;
    const uint8_t r = cmd[2];
    if (r < 0x80 && (r & 0x0F) == 9) {
      // An address phase: (s << 4) | 9, bit 0 of s the row, bits 1-2 the source.
      const int s = r >> 4;
      const uint32_t a = (s & 6) == 2 ? 0x5555 : (s & 6) == 4 ? 0x2AAA : address_;
      DriveAddressLeads((s & 1) ? a : a >> 11, p);
      return true;
    }
    const int n = r & 0x7F;
    const bool high = (r & 0x80) != 0;
    if (n < 1 || n > 7) return true;
    const bool was = line_[n];
    line_[n] = high;
    switch (n) {
      case 1:
      case 3: ApplyBus(p); break;
      case 2: SetRc(high, p); break;
      case 4:
        p.SetPinDrive(kWe, high);
        if (high && !was && line_[3] && writes_.size() < kWriteLog)
          writes_.push_back({row_ | column_ << 11, port0_});
        break;
      case 5: p.SetPinDrive(kIc, high); break;
      case 6: p.SetPinDrive(kRst, high); break;
      default: break;
    }
    return true;
  }
  if (op == CmdWritePort) {
    port0_ = v;
    if (line_[3] && !(line_[1] && !line_[3])) DriveData(port0_, p);
    return true;
  }
  if (op >= CmdWritePort + 3 && op <= CmdWritePort + 5) {
    const int shift = 8 * (op - CmdWritePort - 3);
    address_ = (address_ & ~(0xFFu << shift)) | uint32_t(v) << shift;
    return true;
  }
  switch (op) {
    case CmdReadBlock2:
      ReadBlock(1024, p);
      return true;
    case CmdFwhWrite2:
      WriteCycle(address_, 0x40, p);
      WriteCycle(address_, v, p);
      Poll(0x80, 0x80, p);
      address_ = (address_ + 1) & 0xFFFFFF;
      Restore(p);
      return true;
    case CmdFwhWrite:
      WriteCycle(0x5555, 0xAA, p);
      WriteCycle(0x2AAA, 0x55, p);
      WriteCycle(0x5555, 0xA0, p);
      WriteCycle(address_, v, p);
      Poll(0x80, v & 0x80, p);
      address_ = (address_ + 1) & 0xFFFFFF;
      Restore(p);
      return true;
    default:
      return false;
  }
}

namespace {
const bool firmwareHubRegistered = RegisterEngine("i82802", [] { return std::make_unique<FirmwareHubEngine>(); });
}  // namespace

}  // namespace sim
