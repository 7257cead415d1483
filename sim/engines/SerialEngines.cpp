// The designs of the serial memories: "p93cxxx" (Microwire, pins driven by
// pin commands, DO read through input port 1), "i2c24c" (I2C engine),
// "at25spi" (SPI engine), and "model310", the fixed input ports of the
// programmer model 310, which has no FPGA.
//
// The engines move the socket pins edge by edge, so the chip models see the
// clock, data and chip-select edges a real bus carries.  The serial engines
// run their clock at 1 MHz: a bit takes 1 us (the simulation moves the clock
// edges and the data change of a bit at one instant and lets the microsecond
// pass after them; the chip models act on edges, not on set-up times).
#include "sim/EngineRegistry.h"
#include "sim/SimProgrammer.h"
#include "link/Commands.h"

namespace sim {
namespace {

using namespace kiv;  // opcodes

constexpr uint64_t kQuarterBitNs = 250;

// Input port 1 bit 0 = the Microwire chip's DO on socket pin 20.
class MicrowireEngine : public Engine {
 public:
  std::string Design() const override { return "p93cxxx"; }
  bool PinAttributeMakesInput() const override { return true; }
  bool Execute(const uint8_t *cmd, int, SimProgrammer &p) override {
    if (cmd[0] == CmdReadPort1) {
      p.AddSample(p.Level(20) ? 1 : 0);
      return true;
    }
    return cmd[0] == CmdWriteRegister;  // no register of its own
  }
};

// Model 310: input port 3 reads socket pins 17, 18, 19, 21, 22, 23, 24, 25
// as bits 0..7 (the data bus of the byte-wide parts).  Output port 0 drives
// socket pins 1..8 (bit k on pin 1 + k) in I/O mode 0 and lets go of them in
// mode 1; input port 1 reads them (the AVR data bus of its AT90S form).
class Model310Ports : public Engine {
 public:
  std::string Design() const override { return "model310"; }
  bool PinAttributeMakesInput() const override { return true; }
  void Reset(SimProgrammer &) override { port0Written_ = false; }
  void IoModeChanged(SimProgrammer &p) override { DrivePort0(p); }
  bool Execute(const uint8_t *cmd, int len, SimProgrammer &p) override {
    if (cmd[0] == CmdWritePort) {
      port0_ = len > 1 ? cmd[1] : 0;
      port0Written_ = true;
      DrivePort0(p);
      return true;
    }
    if (cmd[0] == CmdReadPort1) {
      p.AddSample(Sample(kPort0Pins, p));
      return true;
    }
    if (cmd[0] != CmdReadPort3) return cmd[0] == CmdWriteRegister;
    static const int kPins[8] = {17, 18, 19, 21, 22, 23, 24, 25};
    p.AddSample(Sample(kPins, p));
    return true;
  }

 private:
  static constexpr int kPort0Pins[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  static uint8_t Sample(const int *pins, SimProgrammer &p) {
    uint8_t v = 0;
    for (int k = 0; k < 8; ++k)
      if (p.Level(pins[k])) v |= static_cast<uint8_t>(1 << k);
    return v;
  }
  // Mode 0 drives port 0 (once written), mode 1 lets go of its pins.
  void DrivePort0(SimProgrammer &p) {
    if (!port0Written_) return;
    const bool out = (p.IoMode() & 1) == 0;
    for (int k = 0; k < 8; ++k) {
      if (out) {
        p.SetPinDrive(kPort0Pins[k], (port0_ >> k) & 1);
      } else {
        p.Socket().driven &= ~Bit(kPort0Pins[k]);
      }
    }
    p.Settle();
  }
  uint8_t port0_ = 0xFF;
  bool port0Written_ = false;
};

// The clocked serial engines share set-up and the bit timing.
class SerialEngineBase : public Engine {
 protected:
  bool SetupCommand(const uint8_t *cmd) {
    if (cmd[0] == CmdSerialSetupA) setupA_ = cmd[1];
    else if (cmd[0] == CmdSerialSetupB) setupB_ = cmd[1];
    else return false;
    return true;
  }
  static void Wait(SimProgrammer &p, int quarters) { p.Advance(kQuarterBitNs * quarters); }
  // One clock pulse on `clk`; returns the data pin `in` as sampled while the
  // clock is high.
  static bool Clock(SimProgrammer &p, int clk, int in) {
    p.SetPinDrive(clk, true);
    const bool level = p.Level(in);
    p.SetPinDrive(clk, false);
    Wait(p, 4);
    return level;
  }
  // Eight clocks, MSB first; the byte joins the reply.
  static void ShiftIn(SimProgrammer &p, int clk, int in) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) v = static_cast<uint8_t>((v << 1) | Clock(p, clk, in));
    p.AddSample(v);
  }
  int setupA_ = 8, setupB_ = 8;  // a freshly loaded engine needs no set-up
};

// I2C: SDA socket pin 21 (open drain: driven low or released), SCL pin 22;
// control line 1 = SDA, line 2 = SCL (RegControlLine: line | 0x80 high).
class I2cEngine : public SerialEngineBase {
 public:
  std::string Design() const override { return "i2c24c"; }
  void Reset(SimProgrammer &p) override {
    Sda(p, true);
    p.SetPinDrive(kScl, true);
  }
  bool Execute(const uint8_t *cmd, int, SimProgrammer &p) override {
    switch (cmd[0]) {
      case CmdWriteRegister:
        if (cmd[1] == RegControlLine) {
          const int line = cmd[2] & 0x7F;
          const bool high = cmd[2] & 0x80;
          if (line == 1) Sda(p, high);
          if (line == 2) p.SetPinDrive(kScl, high);
          Wait(p, 2);
        }
        return true;
      case CmdI2cStart:  // SDA high, SCL high, SDA low, SCL low
        Sda(p, true);
        Wait(p, 1);
        p.SetPinDrive(kScl, true);
        Wait(p, 2);
        Sda(p, false);
        Wait(p, 2);
        p.SetPinDrive(kScl, false);
        Wait(p, 1);
        return true;
      case CmdI2cAck:  // one clock with SDA released
        Sda(p, true);
        Clock(p);
        return true;
      case CmdSerialOut:
        for (int i = 7; i >= 0; --i) {
          Sda(p, (cmd[1] >> i) & 1);
          Clock(p);
        }
        return true;
      case CmdSerialIn:
        Sda(p, true);
        ShiftIn(p, kScl, kSda);
        return true;
      default:
        return SetupCommand(cmd);
    }
  }

 private:
  static constexpr int kSda = 21, kScl = 22;
  static void Sda(SimProgrammer &p, bool high) {
    const bool driven = p.Socket().driven & Bit(kSda);
    if (high && driven) p.ReleaseDrive(kSda);
    else if (!high && !driven) p.SetPinDrive(kSda, false);
  }
  static void Clock(SimProgrammer &p) { SerialEngineBase::Clock(p, kScl, kSda); }
};

// The SPI engine: mode 0, MSB first, a clock of 1 MHz; SerialOut shifts a
// byte out on SI, SerialIn clocks one in from SO.  Each design that carries
// it seats the chip by its own pin table:
//   "at25spi": CS# socket pin 17 on control line 4, SO 18, WP# 19 and HOLD#
//     23 held high, SI 21, SCK 22.  Control line 2 stays inside the design
//     (the forms hold it low during operations); it reaches no pin.
//   "at90s2323": the AVR serial downloading of an 8-pin part at the bottom
//     of the socket: RESET 17 on control line 3 (high: RESET high), MOSI 21,
//     MISO 22, SCK 23; control line 2 low holds SCK driven low, high lets go
//     of it.  RESET, SCK and MOSI start low.
//   "ATdip20spi": the ATtiny26 DIP20 with lead 1 on socket pin 9: MOSI 9,
//     MISO 10, SCK 11, RESET 18, and a 4 MHz clock on XTAL1 (15).
//   "ATmeg161spi": the ATmega161's SPI pins of a DIP40 (MOSI 6, MISO 7, SCK
//     8, RESET 9, XTAL1 19), which the 40-pin adapter of the ATtiny26 meets.
//   The AVR designs clock SCK at 200 kHz (2.5 us high, 2.5 us low) and hold
//   a control-line level 2.5 us: the datasheets want SCK high and low for
//   two CPU clocks at least, and the parts may run on their 1 to 1.6 MHz RC.
//   On them control line 2 is the session's: low drives SCK low and starts
//   the XTAL1 clock, high lets go of SCK and MOSI and stops the clock, so
//   that between sessions no lead of the chip is driven or clocked.
struct SpiSeat {
  const char *design;
  int si, so, sck;
  int csLine = 0, cs = 0;        // chip select, idle high
  int resetLine = 0, reset = 0;  // the AVR RESET, idle low
  int sckLine = 0;               // low: SCK driven low, high: released
  int held[2] = {0, 0};          // pins held high
  uint64_t halfBitNs = 0;        // SCK high and low this long (0: the 1 MHz clock)
  int xtal1 = 0;                 // a free-running clock on this pin
  uint64_t xtal1Hz = 0;
};

class SpiEngine : public SerialEngineBase {
 public:
  explicit SpiEngine(const SpiSeat &seat) : seat_(seat) {}
  std::string Design() const override { return seat_.design; }
  void Reset(SimProgrammer &p) override {
    if (seat_.cs) p.SetPinDrive(seat_.cs, true);
    if (seat_.reset) p.SetPinDrive(seat_.reset, false);
    p.SetPinDrive(seat_.sck, false);
    if (seat_.reset) p.SetPinDrive(seat_.si, false);
    for (int pin : seat_.held)
      if (pin) p.SetPinDrive(pin, true);
  }
  bool Execute(const uint8_t *cmd, int, SimProgrammer &p) override {
    switch (cmd[0]) {
      case CmdWriteRegister:
        if (cmd[1] == RegControlLine) {
          const int line = cmd[2] & 0x7F;
          const bool high = cmd[2] & 0x80;
          if (line == seat_.csLine && seat_.cs) p.SetPinDrive(seat_.cs, high);
          else if (line == seat_.resetLine && seat_.reset) p.SetPinDrive(seat_.reset, high);
          else if (line == seat_.sckLine && seat_.sckLine) Session(p, !high);
          else return true;
          if (seat_.halfBitNs) p.Advance(seat_.halfBitNs);
          else Wait(p, 2);
        }
        return true;
      case CmdSerialOut:
        for (int i = 7; i >= 0; --i) {
          const int si = seat_.si;
          const bool bit = (cmd[1] >> i) & 1;
          if (!(p.Socket().driven & Bit(si)) || bool(p.Socket().high & Bit(si)) != bit) p.SetPinDrive(si, bit);
          Pulse(p);
        }
        return true;
      case CmdSerialIn: {
        if (!seat_.halfBitNs) {
          ShiftIn(p, seat_.sck, seat_.so);
          return true;
        }
        uint8_t v = 0;
        for (int i = 0; i < 8; ++i) v = static_cast<uint8_t>((v << 1) | Pulse(p));
        p.AddSample(v);
        return true;
      }
      default:
        return SetupCommand(cmd);
    }
  }

 private:
  // Control line 2: low takes SCK (driven low) and starts the XTAL1 clock;
  // high lets go of SCK and MOSI and stops the clock.
  void Session(SimProgrammer &p, bool on) {
    if (on) {
      p.SetPinDrive(seat_.sck, false);
    } else {
      p.ReleaseDrive(seat_.sck);
      p.ReleaseDrive(seat_.si);
    }
    if (!seat_.xtal1) return;
    p.Socket().designClockPin = on ? seat_.xtal1 : 0;
    p.Socket().designClockHz = on ? seat_.xtal1Hz : 0;
    p.Settle();
  }
  // One SCK pulse; returns the input as sampled while SCK is high.
  bool Pulse(SimProgrammer &p) {
    if (!seat_.halfBitNs) return Clock(p, seat_.sck, seat_.so);
    p.SetPinDrive(seat_.sck, true);
    const bool level = p.Level(seat_.so);
    p.Advance(seat_.halfBitNs);
    p.SetPinDrive(seat_.sck, false);
    p.Advance(seat_.halfBitNs);
    return level;
  }
  SpiSeat seat_;
};

// The ATtiny26 designs: lines 2 and 3 as on "at90s2323".
SpiSeat Tiny26Seat(const char *design, int mosi, int miso, int sck, int reset, int xtal1) {
  SpiSeat seat{design, mosi, miso, sck};
  seat.resetLine = 3;
  seat.reset = reset;
  seat.sckLine = 2;
  seat.halfBitNs = 2500;
  seat.xtal1 = xtal1;
  seat.xtal1Hz = 4'000'000;
  return seat;
}

const bool kSerialEnginesRegistered = [] {
  RegisterEngine("p93cxxx", [] { return std::make_unique<MicrowireEngine>(); });
  RegisterEngine("model310", [] { return std::make_unique<Model310Ports>(); });
  RegisterEngine("i2c24c", [] { return std::make_unique<I2cEngine>(); });
  RegisterEngine("at25spi", [] {
    SpiSeat seat{"at25spi", 21, 18, 22};
    seat.csLine = 4;
    seat.cs = 17;
    seat.held[0] = 19;
    seat.held[1] = 23;
    return std::make_unique<SpiEngine>(seat);
  });
  RegisterEngine("at90s2323", [] {
    SpiSeat seat{"at90s2323", 21, 22, 23};
    seat.resetLine = 3;
    seat.reset = 17;
    seat.sckLine = 2;
    seat.halfBitNs = 2500;
    return std::make_unique<SpiEngine>(seat);
  });
  RegisterEngine("ATdip20spi", [] { return std::make_unique<SpiEngine>(Tiny26Seat("ATdip20spi", 9, 10, 11, 18, 15)); });
  RegisterEngine("ATmeg161spi", [] { return std::make_unique<SpiEngine>(Tiny26Seat("ATmeg161spi", 6, 7, 8, 9, 19)); });
  return true;
}();

}  // namespace
}  // namespace sim
