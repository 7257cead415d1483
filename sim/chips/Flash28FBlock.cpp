#include "sim/chips/Flash28FBlock.h"

#include <algorithm>

#include "sim/chips/Dip32Pins.h"

namespace sim {

namespace {

using namespace dip32;

constexpr int kFlash28FBlockVccMinMv = 4500, kFlash28FBlockVccMaxMv = 5500;      // 5 V +- 10 %
constexpr int kVppHMinMv = 11400, kVppHMaxMv = 12600;  // VPPH, 12 V +- 5 %
constexpr int kVhhMinMv = 11400, kVhhMaxMv = 12600;    // VHH on OE, VID on A9
constexpr int kFlash28FBlockAbsMaxMv = 14000;
constexpr uint64_t kFlash28FBlockProgramNs = 10'000;                // byte program
constexpr uint64_t kSmallEraseNs = 1'000'000'000;      // boot and parameter blocks
constexpr uint64_t kMainEraseNs = 2'400'000'000;       // main blocks
constexpr uint8_t kFlash28FBlockIntel = 0x89;
constexpr uint8_t kFlash28FBlockReady = 0x80, kFlash28FBlockEraseError = 0x20;
constexpr uint8_t kFlash28FBlockProgramError = 0x10, kFlash28FBlockVppLow = 0x08;

}  // namespace

const std::vector<Flash28FBlockSpec> &Flash28FBlockParts() {
  static const std::vector<Flash28FBlockSpec> parts = {
      {"28F001BX-T", 128 * 1024, 0x94, {112, 4, 4, 8}, 3},
      {"28F001BX-B", 128 * 1024, 0x95, {8, 4, 4, 112}, 0},
      {"28F002BC-T", 256 * 1024, 0x7C, {128, 96, 8, 8, 16}, -1},
      {"28F002BC-B", 256 * 1024, 0x7D, {16, 8, 8, 96, 128}, -1},
  };
  return parts;
}

const Flash28FBlockSpec *FindFlash28FBlockPart(const std::string &name) {
  for (const auto &p : Flash28FBlockParts())
    if (name == p.name) return &p;
  return nullptr;
}

Flash28FBlock::Flash28FBlock(const Flash28FBlockSpec &spec)
    : spec_(spec), codes_{{kFlash28FBlockIntel, spec.deviceCode}}, pins_(Footprint()), addressPins_(AddressPins(spec.size)), mem_(spec.size, 0xFF) {
  supplies_ = {pins_, kVcc, HighVoltagePins(), kFlash28FBlockVccMinMv, kFlash28FBlockVccMaxMv, kFlash28FBlockAbsMaxMv};
  uint32_t a = 0;
  for (uint32_t kb : spec_.blockKb) {
    blockStart_.push_back(a);
    a += kb * 1024;
  }
  addressBus_ = PinBits(addressPins_);
  // The data lines count only when a write cycle ends.
  readdressPins_ = (addressBus_.Mask() | DataMask()) & ~(Bit(kCe) | Bit(kOe) | Bit(kWe) | Bit(kVpp) | Bit(kVcc) | Bit(kGnd));
}

// An operation that has started runs to its end with the socket as it is
// (it started only with VPPH, and VHH for the boot block).
uint64_t Flash28FBlock::QuietUntilNs() const { return op_ != Op::None ? opEnd_ : kQuietForever; }

void Flash28FBlock::SetContents(const std::vector<uint8_t> &data) {
  std::fill(mem_.begin(), mem_.end(), 0xFF);
  std::copy_n(data.begin(), std::min(data.size(), mem_.size()), mem_.begin());
}

// Absolute maximum ratings (Intel 28F001BX datasheet: VCC and any pin -2 to 7 V, VPP and RP# 14 V).  The
// 28F001BX and 28F002BC ratings are not at hand: figures from the family's typical ratings.
LeadRatings Flash28FBlock::Ratings() const {
  static constexpr RatingsRow kRow{7000, 7000, kFlash28FBlockAbsMaxMv};
  return Rated(kRow, Bit(kVcc));
}

PinMask Flash28FBlock::HighVoltagePins() const { return Bit(kVpp) | Bit(kOe) | Bit(kA9); }

void Flash28FBlock::Refuse(const std::string &text) {
  if (std::find(refusals_.begin(), refusals_.end(), text) == refusals_.end()) refusals_.push_back(text);
}

int Flash28FBlock::BlockOf(uint32_t addr) const {
  int b = 0;
  for (size_t i = 0; i < blockStart_.size(); ++i)
    if (addr >= blockStart_[i]) b = int(i);
  return b;
}

// The WSM ends its operation at opEnd_, or earlier when VPP (or, for the boot
// block, VHH on OE) goes away.
void Flash28FBlock::Finish(uint64_t now, const SocketState &s) {
  if (op_ == Op::None) return;
  const int vpp = s.Voltage(kVpp);
  const bool vppOk = vpp >= kVppHMinMv && vpp <= kVppHMaxMv;
  const int oe = s.Voltage(kOe);
  const bool vhh = oe >= kVhhMinMv && oe <= kVhhMaxMv;
  const uint8_t opError = op_ == Op::Program ? kFlash28FBlockProgramError : kFlash28FBlockEraseError;
  if (!opFailed_ && !vppOk) {
    Refuse("VPP left VPPH while the write state machine ran");
    status_ |= kFlash28FBlockVppLow | opError;
    opFailed_ = true;
  }
  if (!opFailed_ && opBoot_ && !vhh) {
    Refuse("VHH left OE during a boot block operation");
    status_ |= opError;
    opFailed_ = true;
  }
  if (now < opEnd_ && !opFailed_) return;
  if (!opFailed_) {
    if (op_ == Op::Program) {
      mem_[opAddr_] &= opData_;
    } else {
      const int b = BlockOf(opAddr_);
      const uint32_t start = blockStart_[size_t(b)];
      std::fill_n(mem_.begin() + start, spec_.blockKb[size_t(b)] * 1024, 0xFF);
      erased_.push_back(start);
    }
  }
  op_ = Op::None;
  status_ |= kFlash28FBlockReady;
}

void Flash28FBlock::Command(uint32_t addr, uint8_t data, const SocketState &s) {
  if (op_ != Op::None) {
    if (data == 0x70) read_ = Read::Status;
    else Refuse("write cycle while the write state machine is busy");
    return;
  }
  const int vpp = s.Voltage(kVpp);
  const bool vppOk = vpp >= kVppHMinMv && vpp <= kVppHMaxMv;
  const int oe = s.Voltage(kOe);
  const bool vhh = oe >= kVhhMinMv && oe <= kVhhMaxMv;
  auto start = [&](Op op, uint64_t ns) {
    const uint8_t opError = op == Op::Program ? kFlash28FBlockProgramError : kFlash28FBlockEraseError;
    read_ = Read::Status;
    const bool boot = spec_.bootBlock >= 0 && BlockOf(addr) == spec_.bootBlock;
    if (!vppOk) {
      Refuse(op == Op::Program ? "program without 12 V on VPP" : "erase without 12 V on VPP");
      status_ |= kFlash28FBlockVppLow | opError;
      return;
    }
    if (boot && !vhh) {
      Refuse(op == Op::Program ? "program of the locked boot block (no 12 V on OE)"
                               : "erase of the locked boot block (no 12 V on OE)");
      status_ |= opError;
      return;
    }
    op_ = op;
    opAddr_ = addr;
    opData_ = data;
    opBoot_ = boot;
    opFailed_ = false;
    opEnd_ = s.nowNs + ns;
    status_ &= uint8_t(~kFlash28FBlockReady);
  };
  if (programSetup_) {
    programSetup_ = false;
    start(Op::Program, kFlash28FBlockProgramNs);
    return;
  }
  if (eraseSetup_) {
    eraseSetup_ = false;
    if (data == 0xD0) {
      const uint32_t kb = spec_.blockKb[size_t(BlockOf(addr))];
      start(Op::Erase, kb >= 96 ? kMainEraseNs : kSmallEraseNs);
    } else {
      Refuse("erase setup not followed by the erase confirm");
      status_ |= kFlash28FBlockEraseError | kFlash28FBlockProgramError;
      read_ = Read::Status;
    }
    return;
  }
  switch (data) {
    case 0xFF: read_ = Read::Array; break;
    case 0x90: read_ = Read::Identifier; break;
    case 0x70: read_ = Read::Status; break;
    case 0x50: status_ = kFlash28FBlockReady; break;
    case 0x20: eraseSetup_ = true; break;
    case 0x40:
    case 0x10: programSetup_ = true; break;
    default: Refuse("unknown command"); read_ = Read::Array;
  }
}

void Flash28FBlock::Update(const SocketState &s) {
  supplies_.Check(s, hazards_);
  const int vcc = std::max(0, s.Voltage(kVcc));
  const bool powered = s.Voltage(kGnd) == 0 && vcc >= kFlash28FBlockVccMinMv;
  if (!powered) {
    if (op_ != Op::None) Refuse("VCC removed while the write state machine ran");
    op_ = Op::None;
    read_ = Read::Array;
    eraseSetup_ = programSetup_ = false;
    status_ = kFlash28FBlockReady;
    outputOn_ = false;
    writing_ = false;
    return;
  }
  Finish(s.nowNs, s);
  const bool ce = Level(s, kCe), oe = Level(s, kOe), we = Level(s, kWe);
  const uint32_t addr = addressBus_.Gather(Levels(s));
  const bool writeNow = !ce && !we && oe;
  if (writeNow && !writing_) latched_ = addr;
  if (!writeNow && writing_) Command(latched_, DataIn(s), s);
  writing_ = writeNow;

  outputOn_ = !ce && !oe && we;
  if (outputOn_) Output(addr, s);
}

// Of everything Update looks at, only the address moved.
void Flash28FBlock::Readdress(const SocketState &s) {
  supplies_.Check(s, hazards_);  // (it looks again when the drivers change)
  if (outputOn_) Output(addressBus_.Gather(Levels(s)), s);
}

// VID on A9 reads the identifier codes whatever the last command chose.
void Flash28FBlock::Output(uint32_t addr, const SocketState &s) {
  const int a9 = s.Voltage(kA9);
  const bool vid = a9 >= kVhhMinMv && a9 <= kVhhMaxMv;
  if (vid || read_ == Read::Identifier) out_ = codes_[addr & 1];
  else if (read_ == Read::Status) out_ = status_;
  else out_ = mem_[addr];
}

PinMask Flash28FBlock::OutputEnable() const { return outputOn_ ? DataMask() : 0; }

PinMask Flash28FBlock::OutputLevels() const { return DataLevels(out_); }

}  // namespace sim
