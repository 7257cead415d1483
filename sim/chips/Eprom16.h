// 16-bit UV EPROM and OTP parts behind the wide-bus designs, as the maker's
// datasheet describes them: ST "M27C4002 4 Mbit (256Kb x16) UV EPROM and
// OTP EPROM" (PRESTO II programming), in its 40-lead DIP (the JEDEC
// 27C4096 pin-out):
//  - read: VCC in range, E# and G# low -> the word at A0..A17 on Q0..Q15;
//  - program: VPP on the VPP lead within 12.75 V +-0.25 V, VCC within
//    6.25 V +-0.25 V, G# high and a low pulse on E# with the word on
//    Q0..Q15: the word is ANDed into the cell (bits only go from 1 to 0).
//    The pulse counts from E# falling to E# rising: PRESTO II gives 95 to
//    105 us a pulse and up to 25 of them, so a pulse from 95 us to 25 x
//    105 us programs; a shorter one, a longer one, or one without the
//    programming supplies programs nothing;
//  - the electronic signature needs A9 at VH (11.5-12.5 V), which the
//    adapter never applies: the part answers it to no command;
//  - UV erase is a test hook (UvErase()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/chips/WideBus.h"

namespace sim {

struct Eprom16Spec {
  const char *name;
  uint32_t words;
  int vppMinMv, vppMaxMv;
  int vccProgramMinMv, vccProgramMaxMv;
  uint64_t pulseMinNs, pulseMaxNs;
};

const std::vector<Eprom16Spec> &Eprom16Parts();
const Eprom16Spec *FindEprom16Part(const std::string &name);

// The 27C4096 40-lead DIP pin-out (datasheet numbering).
const WidePinout &Dip40Eprom16Pinout();

class Eprom16 : public WideBusChip {
 public:
  Eprom16(const Eprom16Spec &spec, Placement at);

  std::vector<uint8_t> Contents() const override;
  void SetContents(const std::vector<uint8_t> &bytes) override;
  void UvErase() { std::fill(mem_.begin(), mem_.end(), 0xFFFF); }
  int Pulses() const { return pulses_; }
  int RefusedPulses() const { return refused_; }

 protected:
  uint16_t ReadWord(uint32_t address) override { return mem_[address % spec_.words]; }
  void WriteWord(uint32_t, uint16_t, const SocketState &) override {}
  void PowerChanged(bool on) override;
  void Tick(const SocketState &s) override;

 private:
  bool Programming(const SocketState &s) const;

  Eprom16Spec spec_;
  std::vector<uint16_t> mem_;
  bool pulsing_ = false;
  uint64_t pulseStart_ = 0;
  uint32_t pulseAddress_ = 0;
  uint16_t pulseData_ = 0;
  int pulses_ = 0;
  int refused_ = 0;
};

}  // namespace sim
