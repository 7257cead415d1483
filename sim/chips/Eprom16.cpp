#include "sim/chips/Eprom16.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint64_t kUs = 1000;
}

const std::vector<Eprom16Spec> &Eprom16Parts() {
  static const std::vector<Eprom16Spec> parts = {
      {"M27C4002", 0x40000, 12500, 13000, 6000, 6500, 95 * kUs, 25 * 105 * kUs},
  };
  return parts;
}

const Eprom16Spec *FindEprom16Part(const std::string &name) {
  for (const auto &p : Eprom16Parts())
    if (name == p.name) return &p;
  return nullptr;
}

const WidePinout &Dip40Eprom16Pinout() {
  static const WidePinout pins = [] {
    WidePinout p;
    p.address = {21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    p.data = {19, 18, 17, 16, 15, 14, 13, 12, 10, 9, 8, 7, 6, 5, 4, 3};
    p.ce = 2;
    p.oe = 20;
    p.we = 0;
    p.vpp = 1;
    p.supply = {{40}, {11, 30}};
    return p;
  }();
  return pins;
}

Eprom16::Eprom16(const Eprom16Spec &spec, Placement at)
    : WideBusChip(spec.name, std::move(at), Dip40Eprom16Pinout(), 4500, spec.vccProgramMaxMv), spec_(spec),
      mem_(spec.words, 0xFFFF) {}

std::vector<uint8_t> Eprom16::Contents() const {
  std::vector<uint8_t> out(mem_.size() * 2);
  for (size_t i = 0; i < mem_.size(); ++i) {
    out[2 * i] = uint8_t(mem_[i]);
    out[2 * i + 1] = uint8_t(mem_[i] >> 8);
  }
  return out;
}

void Eprom16::SetContents(const std::vector<uint8_t> &bytes) {
  for (size_t i = 0; i < mem_.size(); ++i) {
    const uint8_t lo = 2 * i < bytes.size() ? bytes[2 * i] : 0xFF;
    const uint8_t hi = 2 * i + 1 < bytes.size() ? bytes[2 * i + 1] : 0xFF;
    mem_[i] = uint16_t(lo | hi << 8);
  }
}

void Eprom16::PowerChanged(bool) { pulsing_ = false; }

bool Eprom16::Programming(const SocketState &s) const {
  const int vpp = LeadMv(s, Pins().vpp);
  const int vcc = Pins().supply.VccMv(At(), s);
  return vpp >= spec_.vppMinMv && vpp <= spec_.vppMaxMv && vcc >= spec_.vccProgramMinMv &&
         vcc <= spec_.vccProgramMaxMv && LeadHigh(s, Pins().oe);
}

void Eprom16::Tick(const SocketState &s) {
  const bool ceLow = !LeadHigh(s, Pins().ce);
  if (!pulsing_) {
    if (ceLow && Programming(s)) {
      pulsing_ = true;
      pulseStart_ = s.nowNs;
      pulseAddress_ = AddressIn(s) % spec_.words;
      pulseData_ = DataIn(s);
    }
    return;
  }
  if (!Programming(s)) {
    // The supplies or G# left during the pulse: nothing programmed.
    pulsing_ = false;
    ++refused_;
    return;
  }
  if (ceLow) return;
  pulsing_ = false;
  const uint64_t length = s.nowNs - pulseStart_;
  if (length < spec_.pulseMinNs || length > spec_.pulseMaxNs) {
    ++refused_;
    return;
  }
  mem_[pulseAddress_] &= pulseData_;
  ++pulses_;
}

}  // namespace sim
