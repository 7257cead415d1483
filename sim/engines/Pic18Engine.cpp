// The PIC18 engine of the "pic18..." bitstreams (pic18dip18, pic18dip28,
// pic18dip40, pic18f2331dip28, pic18plcc44, pic18qfp44, pic18tqfp44): the
// 4-bit command interface of the PIC18 parts, one engine with the clock
// (PGC) and data (PGD) pins of each design.  The pic18plcc44 and pic18qfp44
// designs also understand the 14-bit ICSP commands (Pic44Engine below).
//
//   output port 0       the 4-bit command (low four bits)
//   output ports 1, 3   the 16-bit operand, bits 0-7 and 8-15
//   control line 1      strobe: its rising edge shifts one command out
//   control line 3      recorded only (the forms raise it around core
//                       instructions); it moves no pin
//   control line 4      programming hold: a strobe while it is high shifts
//                       three command bits, raises PGC for the fourth and
//                       keeps it high; line 4 going low ends the hold (PGC
//                       low), waits 5 us (P10) and shifts the 16 operand bits
//   CmdReadPort3        the byte the last read command shifted in
//
// A strobe shifts the command LSB first, then: for the read commands (0x2
// shift out TABLAT, 0x8-0xB table reads) eight clocks with the operand's low
// byte on PGD, PGD released and eight clocks whose bits, sampled before each
// falling edge, LSB first, become the byte CmdReadPort3 answers; for every
// other command the 16 operand bits, LSB first.  Between the command and
// its operand 1 us passes (P5).  After its first command the engine keeps
// PGC and PGD driven low whenever no command is shifting.
//
// A bit is 0.4 us: PGD set as PGC rises, PGC high for 200 ns and low for
// 200 ns (P2 100 ns, P3/P4 set-up and hold 15 ns round the falling edge,
// P14 data out valid 10 ns after the rising one); the simulator lets the
// time of each bit pass after its falling edge.
#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/SimProgrammer.h"
#include "sim/engines/PicIcsp.h"

namespace sim {
namespace {

using namespace kiv;

constexpr uint64_t kPic18HalfBitNs = 200;
constexpr uint64_t kPic18CommandGapNs = 1000;
constexpr uint64_t kHoldReleaseNs = 5000;

bool IsReadCommand(int c) { return c == 0x2 || (c >= 0x8 && c <= 0xB); }

class Pic18Engine : public Engine {
 public:
  Pic18Engine(std::string design, int clock, int data) : design_(std::move(design)), clk_(clock), dat_(data) {}
  std::string Design() const override { return design_; }

  void Reset(SimProgrammer &p) override {
    for (int &v : port_) v = 0;
    line4_ = holding_ = false;
    line3_ = false;
    inByte_ = 0;
  }

  bool Execute(const uint8_t *cmd, int, SimProgrammer &p) override {
    const uint8_t op = cmd[0];
    if (op >= CmdWritePort && op <= CmdWritePort + 5) {
      port_[op - CmdWritePort] = cmd[1];
      return true;
    }
    if (op == CmdReadPort3) {
      p.AddSample(inByte_);
      return true;
    }
    if (op == CmdReadPort1 || op == CmdReadPort2 || op == CmdReadPort4) {
      p.AddSample(0);
      return true;
    }
    if (op != CmdWriteRegister) return false;
    if (cmd[1] != RegControlLine) return true;
    const int line = cmd[2] & 0x7F;
    const bool high = (cmd[2] & 0x80) != 0;
    if (line == 1) {
      if (high && !strobe_) Strobe(p);
      strobe_ = high;
    } else if (line == 3) {
      line3_ = high;
    } else if (line == 4) {
      if (!high && line4_ && holding_) EndHold(p);
      line4_ = high;
    }
    return true;
  }

 private:
  void Idle(SimProgrammer &p) {
    p.SetPinDrive(clk_, false);
    p.SetPinDrive(dat_, false);
  }
  // One bit: PGD set as PGC rises, PGC falls 200 ns later (the chip takes
  // PGD on the falling edge), 200 ns low.
  void Shift(SimProgrammer &p, bool b) {
    p.DrivePins(sim::Bit(dat_) | sim::Bit(clk_), (b ? sim::Bit(dat_) : 0) | sim::Bit(clk_));
    p.SetPinDrive(clk_, false);
    p.Advance(2 * kPic18HalfBitNs);
  }
  int Operand() const { return (port_[1] & 0xFF) | (port_[3] & 0xFF) << 8; }

  void Strobe(SimProgrammer &p) {
    const int c = port_[0] & 0xF;
    if (line4_) {
      for (int i = 0; i < 3; ++i) Shift(p, (c >> i) & 1);
      p.SetPinDrive(dat_, (c >> 3) & 1);
      p.SetPinDrive(clk_, true);
      holding_ = true;
      heldOperand_ = Operand();
      return;
    }
    for (int i = 0; i < 4; ++i) Shift(p, (c >> i) & 1);
    p.Advance(kPic18CommandGapNs);
    if (IsReadCommand(c)) {
      for (int i = 0; i < 8; ++i) Shift(p, (port_[1] >> i) & 1);
      p.ReleaseDrive(dat_);
      int b = 0;
      for (int i = 0; i < 8; ++i) {
        p.SetPinDrive(clk_, true);
        if (p.Level(dat_)) b |= 1 << i;
        p.SetPinDrive(clk_, false);
        p.Advance(2 * kPic18HalfBitNs);
      }
      inByte_ = static_cast<uint8_t>(b);
    } else {
      const int w = Operand();
      for (int i = 0; i < 16; ++i) Shift(p, (w >> i) & 1);
    }
    Idle(p);
  }

  void EndHold(SimProgrammer &p) {
    holding_ = false;
    p.SetPinDrive(clk_, false);
    p.Advance(kPic18HalfBitNs);
    p.Advance(kHoldReleaseNs);
    for (int i = 0; i < 16; ++i) Shift(p, (heldOperand_ >> i) & 1);
    Idle(p);
  }

  std::string design_;
  int clk_, dat_;
  int port_[6] = {};
  bool strobe_ = false, line3_ = false, line4_ = false, holding_ = false;
  int heldOperand_ = 0;
  uint8_t inByte_ = 0;
};

// The 44-lead adapters' designs "pic18plcc44" and "pic18qfp44" also serve the
// 14-bit one-time-programmable form, which loads the same two files: one
// engine with both command sets on the same PGC and PGD pins.  The sets
// share no opcode (the ICSP engine takes 0x31-0x34, the PIC18 engine the
// port writes and reads and the control lines), so both see every command;
// a register write reaches both and moves nothing twice.
class Pic44Engine : public Engine {
 public:
  Pic44Engine(const std::string &design, int clock, int data)
      : pic18_(design, clock, data), icsp_(MakePicIcspEngine(design, clock, data)) {}
  std::string Design() const override { return pic18_.Design(); }
  void Reset(SimProgrammer &p) override {
    pic18_.Reset(p);
    icsp_->Reset(p);
  }
  bool Execute(const uint8_t *cmd, int len, SimProgrammer &p) override {
    const bool icsp = icsp_->Execute(cmd, len, p);
    const bool pic18 = pic18_.Execute(cmd, len, p);
    return icsp || pic18;
  }

 private:
  Pic18Engine pic18_;
  std::unique_ptr<Engine> icsp_;
};

const bool kPic18Registered = [] {
  struct Design {
    const char *name;
    int clock, data;
  };
  // PGC (RB6) and PGD (RB7) socket pins: DIP40 with pin 1 in socket pin 1
  // (leads 39, 40), DIP28 in 7 (leads 27, 28), DIP18 in 12 (leads 12, 13 of
  // the 18-pin PIC18 parts); the 44-lead adapters bring RB6 and RB7 to
  // socket pins 16 and 19 (PLCC44) or 17 and 20 (TQFP44), as for the 14-bit
  // parts.
  static const Design kDesigns[] = {
      {"pic18dip40", 39, 40},  {"pic18dip28", 33, 34},  {"pic18f2331dip28", 33, 34}, {"pic18dip18", 23, 24},
      {"pic18tqfp44", 17, 20},
  };
  for (const Design &d : kDesigns)
    RegisterEngine(d.name, [d] { return std::make_unique<Pic18Engine>(d.name, d.clock, d.data); });
  static const Design kBoth[] = {{"pic18plcc44", 16, 19}, {"pic18qfp44", 17, 20}};
  for (const Design &d : kBoth)
    RegisterEngine(d.name, [d] { return std::make_unique<Pic44Engine>(d.name, d.clock, d.data); });
  return true;
}();

}  // namespace
}  // namespace sim
