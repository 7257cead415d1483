#include "sim/chips/Parallel8051.h"

#include <stdexcept>

namespace sim {

const int Parallel8051::kP0Pins[8] = {39, 38, 37, 36, 35, 34, 33, 32};
const int Parallel8051::kP1Pins[8] = {1, 2, 3, 4, 5, 6, 7, 8};

namespace {

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;

// DIP40 pins of the mode lines.
constexpr uint8_t P26 = 27, P27 = 28, P36 = 16, P37 = 17;
constexpr bool H = true, L = false;

// The Flash Programming Modes table of the AT89C51/LV51/C52/LV52/C55 and the
// OTP AT87F51/52 (ALE/PROG pulsed, RST high, PSEN low in every mode).
std::vector<Mcu8051Mode> AtmelC5xModes() {
  return {
      {Mcu8051Op::ReadCode, {{P26, L}, {P27, L}, {P36, H}, {P37, H}}},
      {Mcu8051Op::WriteCode, {{P26, L}, {P36, H}, {P37, H}}, P27},
      {Mcu8051Op::ReadSignature, {{P26, L}, {P27, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::ChipErase, {{P26, H}, {P27, L}, {P36, L}, {P37, L}}},
      {Mcu8051Op::Lock1, {{P26, H}, {P27, H}, {P36, H}, {P37, H}}},
      {Mcu8051Op::Lock2, {{P26, H}, {P27, H}, {P36, L}, {P37, L}}},
      {Mcu8051Op::Lock3, {{P26, H}, {P27, L}, {P36, H}, {P37, L}}},
  };
}

// P2.0.. on DIP40 pins 21..; the AT89C55 adds A14 on P3.0 (pin 10).
const std::vector<uint8_t> kA8to11 = {21, 22, 23, 24};
const std::vector<uint8_t> kA8to12 = {21, 22, 23, 24, 25};
const std::vector<uint8_t> kA8to14C55 = {21, 22, 23, 24, 25, 26, 10};

Mcu8051Type AtmelC5x(const char *name, uint32_t size, uint8_t device, std::vector<uint8_t> pins, bool otp) {
  // Programming characteristics: VCC 5.0 V +-10 %, VPP 12.0 V +-0.5 V,
  // PROG width 1 to 110 us, chip erase PROG 10 ms, byte write cycle 1.5 ms.
  // Address or ENABLE to data valid: 48 clock periods (4 us at 12 MHz).
  return {name, size, {0x1E, device, 0xFF}, std::move(pins), otp, 4500, 5500, 11500, 12500,
          1 * kUs, 10 * kMs, 1500 * kUs, 4 * kUs, AtmelC5xModes()};
}

const std::vector<Mcu8051Type> &Types() {
  static const std::vector<Mcu8051Type> types = {
      AtmelC5x("AT89C51", 0x1000, 0x51, kA8to11, false),
      AtmelC5x("AT89LV51", 0x1000, 0x61, kA8to11, false),
      AtmelC5x("AT89C52", 0x2000, 0x52, kA8to12, false),
      AtmelC5x("AT89LV52", 0x2000, 0x62, kA8to12, false),
      AtmelC5x("AT89C55", 0x5000, 0x55, kA8to14C55, false),
      // The OTP parts program like the AT89C51/52 and have no erase.  Their
      // second signature byte is not confirmed against a datasheet here:
      // the device lines carry no signature for them.
      AtmelC5x("AT87F51", 0x1000, 0x51, kA8to11, true),
      AtmelC5x("AT87F52", 0x2000, 0x52, kA8to12, true),
  };
  return types;
}

bool InWindow(int mv, int lo, int hi) { return mv >= lo && mv <= hi; }

}  // namespace

const std::vector<Mcu8051Type> &Mcu8051Types() { return Types(); }

const Mcu8051Type *FindMcu8051Type(const std::string &name) {
  for (const auto &t : Types())
    if (name == t.name) return &t;
  return nullptr;
}

static const Mcu8051Type &TypeOrThrow(const std::string &name) {
  const Mcu8051Type *t = FindMcu8051Type(name);
  if (!t) throw std::invalid_argument("unknown 8051 type " + name);
  return *t;
}

Parallel8051::Parallel8051(const std::string &typeName) : Parallel8051(TypeOrThrow(typeName)) {}

Parallel8051::Parallel8051(const Mcu8051Type &type) : type_(type), mem_(type.codeSize, 0xFF) {}

PinMask Parallel8051::OccupiedPins() const {
  PinMask m = 0;
  for (int n = 1; n <= 40; ++n) m |= Bit(Socket(n));
  return m;
}

void Parallel8051::SetContents(const std::vector<uint8_t> &data) {
  for (size_t i = 0; i < mem_.size(); ++i) mem_[i] = i < data.size() ? data[i] : 0xFF;
}

void Parallel8051::Hazard(const std::string &text) {
  if (hazards_.size() < 100) hazards_.push_back(std::string(type_.name) + ": " + text);
}

bool Parallel8051::Level(const SocketState &s, int dipPin) const {
  const int v = Mv(s, dipPin);
  if (v < 0) return s.pullUps;  // an undriven input
  return v >= 2000;
}

bool Parallel8051::Powered(const SocketState &s) const {
  return s.vccPin == Socket(kVccPin) && (s.GroundPins() & Bit(Socket(kGndPin))) &&
         InWindow(s.vccMv, type_.vccMinMv, type_.vccMaxMv);
}

bool Parallel8051::InProgrammingMode(const SocketState &s) const {
  return Powered(s) && s.clockPin == Socket(kXtal1Pin) && Level(s, kRstPin) && !Level(s, kPsenPin);
}

bool Parallel8051::VppOk(const SocketState &s) const {
  return InWindow(Mv(s, kEaPin), type_.vppMinMv, type_.vppMaxMv);
}

uint32_t Parallel8051::Address(const SocketState &s) const {
  uint32_t a = 0;
  for (int k = 0; k < 8; ++k)
    if (Level(s, kP1Pins[k])) a |= 1u << k;
  for (size_t k = 0; k < type_.highAddressPins.size(); ++k)
    if (Level(s, type_.highAddressPins[k])) a |= 1u << (8 + k);
  return a;
}

uint8_t Parallel8051::Data(const SocketState &s) const {
  uint8_t d = 0;
  for (int k = 0; k < 8; ++k)
    if (Level(s, kP0Pins[k])) d |= uint8_t(1u << k);
  return d;
}

// The mode whose levels the pins show now: a read mode (pulse false) or a
// mode that a PROG pulse carries out (pulse true; a write mode's strobe pin
// is not part of its levels).
const Mcu8051Mode *Parallel8051::ModeNow(const SocketState &s, bool pulse) const {
  for (const Mcu8051Mode &m : type_.modes) {
    const bool read = m.op == Mcu8051Op::ReadCode || m.op == Mcu8051Op::ReadSignature;
    if (read == pulse) continue;
    bool match = true;
    for (const PinLevel &pl : m.levels) match = match && Level(s, pl.pin) == pl.high;
    if (match) return &m;
  }
  return nullptr;
}

// PROG rises: the operation selected at the falling edge takes effect when
// everything it needs held for the whole pulse.
void Parallel8051::EndPulse(const SocketState &s) {
  progLow_ = false;
  const uint64_t width = s.nowNs - progStart_;
  const Mcu8051Mode *m = pulseMode_;
  const bool held = pulseValid_ && m && ModeNow(s, true) == m && InProgrammingMode(s) && VppOk(s);
  if (!held || width < type_.minProgNs) {
    ++refused_;
    return;
  }
  switch (m->op) {
    case Mcu8051Op::WriteCode:
      if (m->strobe && !strobeSeen_) {
        ++refused_;
        return;
      }
      if ((lock_ & 1) || (m->strobe ? strobeAt_ : progStart_) < busyUntil_ || pulseAddr_ >= mem_.size()) {
        ++refused_;
        return;
      }
      mem_[pulseAddr_] &= pulseData_;
      busyUntil_ = s.nowNs + type_.writeCycleNs;
      ++writes_;
      return;
    case Mcu8051Op::ChipErase:
      if (type_.otp || width < type_.minEraseNs) {
        ++refused_;
        return;
      }
      std::fill(mem_.begin(), mem_.end(), 0xFF);
      lock_ = 0;
      ++erases_;
      return;
    case Mcu8051Op::Lock1: lock_ |= 1; return;
    case Mcu8051Op::Lock2: lock_ |= 2; return;
    case Mcu8051Op::Lock3: lock_ |= 4; return;
    default: ++refused_; return;
  }
}

void Parallel8051::Update(const SocketState &s) {
  // What a real part would suffer.
  if (s.vccPin == Socket(kVccPin) && s.vccMv > 6600 && !vccHazard_) {
    Hazard("VCC above the supply range");
    vccHazard_ = true;
  }
  const int ea = Mv(s, kEaPin);
  if (ea > 13000 && !vppHazard_) {
    Hazard("EA/VPP above 13 V");
    vppHazard_ = true;
  }
  const bool vcc = s.vccPin == Socket(kVccPin) && s.vccMv > 0;
  if (ea > 6500 && !vcc && !noVccHazard_) {
    Hazard("VPP on EA/VPP without VCC");
    noVccHazard_ = true;
  }

  const bool prog = Level(s, kProgPin);
  const bool mode = InProgrammingMode(s);
  if (!prog && !progLow_) {
    progLow_ = true;
    progStart_ = s.nowNs;
    pulseAddr_ = Address(s);
    pulseData_ = Data(s);
    pulseMode_ = mode ? ModeNow(s, true) : nullptr;
    strobeSeen_ = false;
    pulseValid_ = mode && VppOk(s);
  }
  if (progLow_) {
    if (!mode || !VppOk(s) || (pulseMode_ && ModeNow(s, true) != pulseMode_)) pulseValid_ = false;
    if (pulseMode_ && pulseMode_->strobe && !strobeSeen_ && Level(s, pulseMode_->strobe)) {
      // The write takes the address and byte present when P2.7 goes high.
      strobeSeen_ = true;
      strobeAt_ = s.nowNs;
      pulseAddr_ = Address(s);
      pulseData_ = Data(s);
    }
    if (prog) EndPulse(s);
  }

  // Outputs: read code or signature with PROG high (open drain: the 0 bits),
  // valid once address and mode have stood for the access time.
  outEnable_ = 0;
  const Mcu8051Mode *m = mode && prog ? ModeNow(s, false) : nullptr;
  const uint32_t a = Address(s);
  if (m != readMode_ || a != readAddr_) {
    readMode_ = m;
    readAddr_ = a;
    readSince_ = s.nowNs;
  }
  if (!m || s.nowNs - readSince_ < type_.accessNs) return;
  uint8_t byte = 0xFF;
  if (lock_ & 2) {
    byte = 0xFF;  // verify disabled
  } else if (m->op == Mcu8051Op::ReadCode) {
    byte = a < mem_.size() ? mem_[a] : 0xFF;
  } else if (a >= 0x30 && a <= 0x32) {
    byte = type_.signature[a - 0x30];
  }
  for (int k = 0; k < 8; ++k)
    if (!(byte & (1u << k))) outEnable_ |= Bit(Socket(kP0Pins[k]));
}

}  // namespace sim
