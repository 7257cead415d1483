// The AVR high-voltage parallel designs: numbered control lines set through
// FPGA register RegControlLine, the data bus on output port 0 and input port
// 1, and input port 2 for the placement test.  One engine, one table row per
// design; docs/programmer.md, "AVR high-voltage parallel", describes them.
#include <array>
#include <memory>
#include <string>

#include "link/Commands.h"
#include "sim/Engine.h"
#include "sim/EngineRegistry.h"
#include "sim/SimProgrammer.h"

namespace sim {

namespace {

constexpr uint64_t kAvrParallelBusLineNs = 100;  // one line change of the design

struct AvrBusDesign {
  const char *name;
  // Socket pin of control line n (index n, 1..10); 0: no pin.  Line 1 is the
  // design's own bus direction and has no pin.
  std::array<int, 11> line;
  std::array<int, 8> data;  // port 0 / input port 1 bit k
  int port2Bit0;            // input port 2 bit 0 (the chip's XTAL2)
  int port2Bit1;            // input port 2 bit 1 (RDY/BSY)
};

// DIP40 AT90S4414/8515 (and ATmega161/162) straight in the socket: OE 12,
// WR 13, BS1 14, XA0 15, XA1 16, XTAL1 19, line 9 PAGEL on PD7 (17), line
// 10 BS2 on PA0 (39); DATA PB0..7 on 1..8.  Line 8 is the design's own
// entry enable and reaches no pin.
const AvrBusDesign kAvrParallelBusDesigns[] = {
    {"at90s8515dip40", {0, 0, 12, 13, 14, 15, 16, 19, 0, 17, 39}, {1, 2, 3, 4, 5, 6, 7, 8}, 18, 11},
    // The same chip in its PLCC44 on the 44-pin adapter (PLCC lead k on
    // socket pin k - 2, leads 1 and 2 on 47 and 48): DIP40 signal n is lead
    // n + 1 (1..10), n + 2 (11..20), n + 3 (21..30) or n + 4 (31..40), so
    // PB0 is on 48, PB1..7 on 1..7, OE..XTAL1 keep their pins and BS2 (PA0)
    // is on 41.
    {"at90s8515plcc44", {0, 0, 12, 13, 14, 15, 16, 19, 0, 17, 41}, {48, 1, 2, 3, 4, 5, 6, 7}, 18, 11},
    // DIP40 AT90S4434/8535 (and ATmega16/32) turned by 180 degrees over rows
    // 1..20, lead k on socket pin k + 20: OE PD2 36, WR 37, BS1 38, XA0 39,
    // XA1 40, XTAL1 33; line 9 PAGEL on PD7 (1), line 10 BS2 on PA0 (20);
    // DATA PB0..7 on 21..28; port 2 reads XTAL2 (32) and RDY/BSY PD1 (35).
    // Line 8 is the design's own entry enable and reaches no pin.
    {"at90s8535dip40", {0, 0, 36, 37, 38, 39, 40, 33, 0, 1, 20}, {21, 22, 23, 24, 25, 26, 27, 28}, 32, 35},
    // DIP28 (AT90S2333/4433, ATmega8 and their pin-compatible parts) with
    // lead 1 on socket pin 7: OE PD2 10, WR 11, BS1 12, XA0 17, XA1 18,
    // XTAL1 15, line 9 PAGEL on PD7 (19), line 10 BS2 on PC2 (31); DATA bits
    // 0..5 on PB0..5 (20..25) and bits 6..7 on PC0..1 (29, 30); port 2 reads
    // XTAL2 (16) and RDY/BSY PD1 (9).
    {"atmega8dip28", {0, 0, 10, 11, 12, 17, 18, 15, 0, 19, 31}, {20, 21, 22, 23, 24, 25, 29, 30}, 16, 9},
    // DIP20 ATtiny2313 with lead k on socket pin k + 10: OE PD2 16, WR 17,
    // BS1/PAGEL PD4 18, XA0 19, XA1/BS2 PD6 21, XTAL1 15; DATA PB0..7 on
    // 22..29; port 2 reads XTAL2 (14) and RDY/BSY PD1 (13).  The part shares
    // PAGEL with BS1 (line 4) and BS2 with XA1 (line 6): lines 8-10 reach no
    // pin.
    {"Atiny2313dip20", {0, 0, 16, 17, 18, 19, 21, 15, 0, 0, 0}, {22, 23, 24, 25, 26, 27, 28, 29}, 14, 13},
    // DIP20 ATtiny26 with lead 1 on socket pin 10 (leads 1-10 on 10-19,
    // 11-20 on 22-31), in the simulator's ASSUMED signal mapping (no
    // document gives the part's): OE PB0 10, WR PB1 11, BS1/PAGEL PB2 12,
    // XA0 PB3 13, XA1/BS2 PB5 17, XTAL1 16; DATA PA0..7 on 31, 30, 29, 28,
    // 25, 24, 23, 22; port 2 reads RDY/BSY PB6 (18) on bit 1 and nothing on
    // bit 0 (the form has no placement test).
    {"atiny26dip20", {0, 0, 10, 11, 12, 13, 17, 16, 0, 0, 0}, {31, 30, 29, 28, 25, 24, 23, 22}, 0, 18},
};

class AvrParallelBusEngine : public Engine {
 public:
  explicit AvrParallelBusEngine(const AvrBusDesign &d) : d_(d) {}
  std::string Design() const override { return d_.name; }

  void Reset(SimProgrammer &p) override {
    port0_ = 0;
    busDriven_ = false;
    for (int pin : d_.line)
      if (pin) p.ReleaseDrive(pin);
    for (int pin : d_.data) p.ReleaseDrive(pin);
  }

  bool Execute(const uint8_t *cmd, int len, SimProgrammer &p) override {
    using namespace kiv;
    switch (cmd[0]) {
      case CmdWriteRegister:
        if (len >= 3 && cmd[1] == RegControlLine) SetLine(cmd[2] & 0x7F, cmd[2] & 0x80, p);
        return true;
      case CmdWritePort:
        port0_ = len > 1 ? cmd[1] : 0;
        if (busDriven_) DriveBus(p);
        return true;
      case CmdReadPort1: {
        p.Settle();
        uint8_t v = 0;
        for (int k = 0; k < 8; ++k)
          if (p.Level(d_.data[k])) v |= uint8_t(1u << k);
        p.AddSample(v);
        return true;
      }
      case CmdReadPort2: {
        p.Settle();
        uint8_t v = 0;
        if (d_.port2Bit0 && p.Level(d_.port2Bit0)) v |= 1;
        if (d_.port2Bit1 && p.Level(d_.port2Bit1)) v |= 2;
        p.AddSample(v);
        return true;
      }
      case CmdEngineStep:  // a step of the design's sequencer: no effect on the socket
        p.Advance(kAvrParallelBusLineNs);
        return true;
      case CmdWritePort + 1: case CmdWritePort + 2: case CmdWritePort + 3:
      case CmdWritePort + 4: case CmdWritePort + 5:
        return true;  // ports the design lacks
      default: return false;
    }
  }

 private:
  void SetLine(int n, bool high, SimProgrammer &p) {
    if (n == 1) {
      // High: the chip drives the bus; low: the programmer does.
      busDriven_ = !high;
      if (busDriven_)
        DriveBus(p);
      else
        for (int pin : d_.data) p.ReleaseDrive(pin);
    } else if (n >= 2 && n <= 10 && d_.line[size_t(n)]) {
      p.SetPinDrive(d_.line[size_t(n)], high);
    }
    p.Advance(kAvrParallelBusLineNs);
  }

  void DriveBus(SimProgrammer &p) {
    for (int k = 0; k < 8; ++k) p.SetPinDrive(d_.data[k], (port0_ >> k) & 1);
    p.Settle();
  }

  AvrBusDesign d_;
  uint8_t port0_ = 0;
  bool busDriven_ = false;
};

const bool avrParallelBusRegistered = [] {
  for (const auto &d : kAvrParallelBusDesigns)
    RegisterEngine(d.name, [&d] { return std::make_unique<AvrParallelBusEngine>(d); });
  return true;
}();

}  // namespace

}  // namespace sim
