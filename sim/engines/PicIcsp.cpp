// The ICSP engine of the PIC bitstreams ("pic16dip18", "pic16dip28",
// "pic16dip40", ... : every pic16 design but the parallel pic16c54dip18 and
// pic16c57dip28), one engine with the clock and data pins of each design.
//
// CmdEngineStep (0x34) arms the engine and pulls clock and data low (the
// chip wants both low when MCLR rises); it is needed again after every
// power-down of the socket (VCC switched off, after it was on since the
// step, disarms the engine; the step may come before VCC, as in the
// VPP-first entries).  Register 0x14 = 0x84 selects the serial mode, the
// design's mode after the load (another value leaves it).  The 12-bit
// (baseline) parts use the same engine: their commands and frames are the
// mid-range ones with 12 data bits; the aux line 4 they write is recorded
// and moves nothing.  Unarmed or in another mode, the ICSP
// opcodes move no pin (a read still answers its two bytes, 0xFF 0xFF).
//
//   0x31 c        the low 6 bits of c, LSB first (the high two bits of the
//                 byte never reach the chip)
//   0x33 c lo hi  the command, 1 us, then the 16-bit frame lo | hi << 8, LSB
//                 first
//   0x32 c        the command, 1 us, then 16 clocks with the data line
//                 released; the 16 bits read (LSB first) shifted right by
//                 one join the reply, low byte first, with bit 15 set: the
//                 14 data bits and, in bits 14-15, ones.
//
// A bit is 0.4 us: data set and clock high for 200 ns, clock low for 200 ns
// (the specifications want 100 ns of set-up and hold round the falling edge
// and a reply valid 80 ns after the rising one), with 1 us between a
// command and its data frame; the chip takes data on the falling edge and
// drives its reply after the rising edge, the engine samples before the
// falling edge.
#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/engines/PicIcsp.h"
#include "sim/SimProgrammer.h"

namespace sim {
namespace {

using namespace kiv;

constexpr uint64_t kHalfBitNs = 200;
// Between a command and its data frame (TDLY2 of the programming
// specifications: 1 us from the last falling clock to the next rising one).
constexpr uint64_t kCommandGapNs = 1000;

class PicIcspEngine : public Engine {
 public:
  PicIcspEngine(std::string design, int clock, int data) : design_(std::move(design)), clk_(clock), dat_(data) {}
  std::string Design() const override { return design_; }

  void Reset(SimProgrammer &) override { armed_ = false; }

  bool Execute(const uint8_t *cmd, int, SimProgrammer &p) override {
    // Armed by 0x34 until VCC, once on, goes off again (VCC may come on
    // after the step: the VPP-first entries).
    const bool vcc = p.Socket().vccPin != 0 && p.Socket().vccMv > 0;
    if (armed_ && vccSeen_ && !vcc) armed_ = false;
    if (vcc) vccSeen_ = true;
    switch (cmd[0]) {
      case CmdWriteRegister: return true;
      case CmdEngineStep:
        armed_ = true;
        vccSeen_ = vcc;
        p.SetPinDrive(clk_, false);
        p.SetPinDrive(dat_, false);
        p.Advance(2 * kHalfBitNs);
        return true;
      case CmdPicCommand:
        if (Ready(p)) Command(p, cmd[1]);
        return true;
      case CmdPicLoadData:
        if (Ready(p)) {
          Command(p, cmd[1]);
          p.Advance(kCommandGapNs);
          const unsigned frame = cmd[2] | cmd[3] << 8;
          for (int i = 0; i < 16; ++i) Bit(p, (frame >> i) & 1);
        }
        return true;
      case CmdPicCommandRead: {
        unsigned word = 0xFFFF;
        if (Ready(p)) {
          Command(p, cmd[1]);
          p.Advance(kCommandGapNs);
          p.ReleaseDrive(dat_);
          unsigned frame = 0;
          for (int i = 0; i < 16; ++i) {
            p.SetPinDrive(clk_, true);
            p.Advance(kHalfBitNs);
            if (p.Level(dat_)) frame |= 1u << i;
            p.SetPinDrive(clk_, false);
            p.Advance(kHalfBitNs);
          }
          p.SetPinDrive(dat_, false);
          word = (frame >> 1) | 0x8000;
        }
        p.AddSample(static_cast<uint8_t>(word & 0xFF));
        p.AddSample(static_cast<uint8_t>(word >> 8));
        return true;
      }
      default: return false;
    }
  }

 private:
  // Serial mode: register 0x14 at 0x84, or never written since the load
  // (the design starts in it; the baseline forms never select it).
  bool Ready(SimProgrammer &p) const {
    const int mode = p.Register(RegEngine14);
    return armed_ && (mode == 0x84 || mode == 0);
  }
  void Bit(SimProgrammer &p, bool b) {
    p.SetPinDrive(dat_, b);
    p.SetPinDrive(clk_, true);
    p.Advance(kHalfBitNs);
    p.SetPinDrive(clk_, false);
    p.Advance(kHalfBitNs);
  }
  void Command(SimProgrammer &p, uint8_t c) {
    for (int i = 0; i < 6; ++i) Bit(p, (c >> i) & 1);
  }

  std::string design_;
  int clk_, dat_;
  bool armed_ = false;
  bool vccSeen_ = false;
};

const bool kPicIcspRegistered = [] {
  struct Design {
    const char *name;
    int clock, data;
  };
  // Clock (PGC) and data (PGD) socket pins of the chip positions: DIP18 with
  // pin 1 in socket pin 12, DIP28 in 7, DIP40 in 1, DIP8 in 17 (PGC lead 6,
  // PGD lead 7), DIP14 turned over rows 8-14 with pin 1 in socket pin 27
  // (PGC lead 12, PGD lead 13), the baseline DIP28 of "pic16dip29" in 7
  // (RB6 lead 16, RB7 lead 17); the "c" designs of the one-time-programmable
  // parts use the same positions.  The 44-lead adapters (sim/chips/
  // PicMidrange.h) bring RB6 and RB7 to socket pins 16 and 19 (PLCC44) or 17
  // and 20 (TQFP44).
  static const Design kDesigns[] = {
      {"pic16dip18", 23, 24}, {"pic16dip18c", 23, 24}, {"pic16dip28", 33, 34}, {"pic16dip28c", 33, 34},
      {"pic16dip40", 39, 40}, {"pic16dip40c", 39, 40}, {"pic16dip8", 22, 23},   {"pic16dip08", 22, 23},
      {"pic16dip14", 12, 13}, {"pic16plcc44", 16, 19}, {"pic16qfp44", 17, 20}, {"pic16dip29", 22, 23},
  };
  for (const Design &d : kDesigns) {
    RegisterEngine(d.name, [d] { return std::make_unique<PicIcspEngine>(d.name, d.clock, d.data); });
  }
  return true;
}();

}  // namespace

std::unique_ptr<Engine> MakePicIcspEngine(const std::string &design, int clock, int data) {
  return std::make_unique<PicIcspEngine>(design, clock, data);
}
}  // namespace sim
