#include "sim/chips/Flash28F.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

constexpr int kAddress32[19] = {16, 15, 14, 13, 12, 11, 10, 9, 31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
constexpr int kDataPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
constexpr int kGnd = 20, kCe = 26, kOe = 28, kWe = 35, kVcc = 36, kVpp = 5, kA9 = 30;
constexpr int kHighMv = 2000;                        // VIH
constexpr int kVccMinMv = 4500, kVccMaxMv = 5500;    // 5 V +- 10 %
constexpr int kVppLMaxMv = 6500;                     // VPPL
constexpr int kVppHMinMv = 11400, kVppHMaxMv = 12600;  // VPPH, 12 V +- 5 %
constexpr int kVidMinMv = 11500, kVidMaxMv = 13000;    // A9 for the identifier
constexpr int kAbsMaxMv = 14000;                     // VPP and A9
constexpr uint64_t kProgramNs = 10'000;              // tWHWH1
constexpr uint64_t kEraseNs = 9'500'000;             // tWHWH2
constexpr uint8_t kIntel = 0x89;
constexpr uint32_t K = 1024;

}  // namespace

const std::vector<Flash28FSpec> &Flash28FParts() {
  static const std::vector<Flash28FSpec> parts = {
      {"28F010", 128 * K, 0xB4},
      {"28F020", 256 * K, 0xBD},
  };
  return parts;
}

const Flash28FSpec *FindFlash28FPart(const std::string &name) {
  for (const auto &p : Flash28FParts())
    if (name == p.name) return &p;
  return nullptr;
}

Flash28F::Flash28F(const Flash28FSpec &spec) : spec_(spec), mem_(spec.size, 0xFF) {
  for (int bit = 0; (1u << bit) < spec.size; ++bit) addressPins_.push_back(kAddress32[bit]);
  for (int p = 5; p <= 36; ++p) pins_ |= Bit(p);
}

void Flash28F::SetContents(const std::vector<uint8_t> &data) {
  std::fill(mem_.begin(), mem_.end(), 0xFF);
  std::copy_n(data.begin(), std::min(data.size(), mem_.size()), mem_.begin());
}

PinMask Flash28F::HighVoltagePins() const { return Bit(kVpp) | Bit(kA9); }

bool Flash28F::Level(const SocketState &s, int pin) const {
  const int v = s.Voltage(pin);
  if (v < 0) return s.pullUps;
  return v >= kHighMv;
}

uint32_t Flash28F::Address(const SocketState &s) const {
  uint32_t a = 0;
  for (size_t bit = 0; bit < addressPins_.size(); ++bit)
    if (Level(s, addressPins_[bit])) a |= 1u << bit;
  return a;
}

uint8_t Flash28F::DataIn(const SocketState &s) const {
  uint8_t d = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (Level(s, kDataPins[bit])) d |= uint8_t(1u << bit);
  return d;
}

void Flash28F::Refuse(const std::string &text) {
  if (std::find(refusals_.begin(), refusals_.end(), text) == refusals_.end()) refusals_.push_back(text);
}

void Flash28F::CheckVoltages(const SocketState &s) {
  const uint64_t key = s.vppPins ^ (uint64_t(s.vccPin) << 48) ^ (uint64_t(s.hvPin) << 56) ^
                       (uint64_t(s.gndPin) << 40) ^ (uint64_t(s.vppMv) << 20) ^ uint64_t(s.vccMv);
  if (key == supplyKey_ && s.driven == drivenSeen_) return;
  supplyKey_ = key;
  drivenSeen_ = s.driven;
  const int vcc = std::max(0, s.Voltage(kVcc));
  auto hazard = [this](const std::string &t) {
    if (std::find(hazards_.begin(), hazards_.end(), t) == hazards_.end()) hazards_.push_back(t);
  };
  char text[96];
  for (int p = 5; p <= 36; ++p) {
    if (p == kVcc) continue;
    const int v = s.Voltage(p);
    if (v < 7000) continue;
    if (!(HighVoltagePins() & Bit(p))) {
      std::snprintf(text, sizeof text, "%d mV on socket pin %d, which takes no high voltage", v, p);
      hazard(text);
    } else if (v > kAbsMaxMv) {
      std::snprintf(text, sizeof text, "%d mV on socket pin %d (absolute maximum 14 V)", v, p);
      hazard(text);
    } else if (vcc < kVccMinMv) {
      std::snprintf(text, sizeof text, "high voltage on socket pin %d without VCC", p);
      hazard(text);
    }
  }
  if (vcc > kVccMaxMv + 1000) hazard("VCC above the rated supply");
}

// A running program or erase ends (the next write cycle, or VPP leaving VPPH).
void Flash28F::EndOperation(uint64_t now) {
  const uint64_t lasted = now - opStart_;
  if (mode_ == Mode::Programming) {
    if (lasted >= kProgramNs) {
      mem_[opAddr_] &= opData_;
      ++programs_;
    } else {
      Refuse("program pulse shorter than 10 us");
    }
  } else if (mode_ == Mode::Erasing) {
    if (lasted >= kEraseNs) {
      if (std::any_of(mem_.begin(), mem_.end(), [](uint8_t b) { return b != 0x00; }))
        Refuse("erase of bytes not programmed to 00h (over-erasure)");
      std::fill(mem_.begin(), mem_.end(), 0xFF);
      ++erases_;
    } else {
      Refuse("erase pulse shorter than 9.5 ms");
    }
  }
}

void Flash28F::Command(uint32_t addr, uint8_t data, uint64_t now) {
  const Mode was = mode_;
  EndOperation(now);
  if (was == Mode::ProgramSetup) {
    mode_ = Mode::Programming;
    opAddr_ = addr;
    opData_ = data;
    opStart_ = now;
    return;
  }
  if (was == Mode::EraseSetup) {
    if (data == 0x20) {
      mode_ = Mode::Erasing;
      opStart_ = now;
    } else {
      Refuse("erase setup not followed by the erase command");
      mode_ = Mode::Read;
    }
    return;
  }
  if (was == Mode::ResetSetup && data == 0xFF) {
    mode_ = Mode::Read;
    return;
  }
  switch (data) {
    case 0x00: mode_ = Mode::Read; break;
    case 0x90: mode_ = Mode::Identifier; break;
    case 0x20: mode_ = Mode::EraseSetup; break;
    case 0xA0: mode_ = Mode::EraseVerify; opAddr_ = addr; break;
    case 0x40: mode_ = Mode::ProgramSetup; break;
    case 0xC0: mode_ = Mode::ProgramVerify; break;  // the programmed address stays
    case 0xFF: mode_ = Mode::ResetSetup; break;
    default:
      Refuse("unknown command");
      mode_ = Mode::Read;
  }
}

void Flash28F::Update(const SocketState &s) {
  CheckVoltages(s);
  const uint64_t now = s.nowNs;
  const int vcc = std::max(0, s.Voltage(kVcc));
  const bool powered = s.Voltage(kGnd) == 0 && vcc >= kVccMinMv;
  const int vpp = s.Voltage(kVpp);
  const bool vpph = powered && vpp >= kVppHMinMv && vpp <= kVppHMaxMv;
  if (vpph_ && !vpph) {
    // VPP left VPPH: a running operation ends and the register reads.
    EndOperation(now);
    mode_ = Mode::Read;
  }
  vpph_ = vpph;
  if (!powered) {
    mode_ = Mode::Read;
    outputOn_ = false;
    writing_ = false;
    return;
  }
  const bool ce = Level(s, kCe), oe = Level(s, kOe), we = Level(s, kWe);
  const uint32_t addr = Address(s);
  const bool writeNow = !ce && !we && oe;
  if (writeNow && !writing_) latched_ = addr;
  if (!writeNow && writing_) {
    if (!vpph_) {
      Refuse(vpp > kVppLMaxMv ? "write cycle with VPP outside VPPH" : "write cycle without 12 V on VPP");
    } else {
      Command(latched_, DataIn(s), now);
    }
  }
  writing_ = writeNow;

  outputOn_ = !ce && !oe && we;
  if (!outputOn_) return;
  const int a9 = s.Voltage(kA9);
  const bool vid = a9 >= kVidMinMv && a9 <= kVidMaxMv;
  if (vid || mode_ == Mode::Identifier) {
    out_ = (addr & 1) ? spec_.deviceCode : kIntel;
  } else if (mode_ == Mode::EraseVerify) {
    out_ = mem_[opAddr_];
  } else if (mode_ == Mode::ProgramVerify || mode_ == Mode::Programming) {
    out_ = mem_[opAddr_];
  } else {
    out_ = mem_[addr];
  }
}

PinMask Flash28F::OutputEnable() const {
  if (!outputOn_) return 0;
  PinMask m = 0;
  for (int p : kDataPins) m |= Bit(p);
  return m;
}

PinMask Flash28F::OutputLevels() const {
  PinMask m = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (out_ & (1u << bit)) m |= Bit(kDataPins[bit]);
  return m;
}

}  // namespace sim
