// The parallel-mode 8051 chip model against its datasheet, driven through a
// bare socket state (no programmer): modes, the write pulse and what it
// refuses, erase, lock bits and the signature.
#include <gtest/gtest.h>

#include "sim/chips/Parallel8051.h"

namespace {

using sim::Bit;
using sim::Parallel8051;
using sim::SocketState;

constexpr uint64_t kUs = 1000, kMs = 1000 * kUs;

class Rig {
 public:
  explicit Rig(const char *type) : chip(type) {
    s.vccPin = 40;
    s.vccMv = 5000;
    s.gndPin = 20;
    s.clockPin = 19;
    Drive(9, true);
    Drive(29, false);
    Drive(30, true);
    Drive(31, true);
    Mode(false, false, true, true);  // read code
  }
  void Drive(int pin, bool high) {
    s.driven |= Bit(pin);
    if (high)
      s.high |= Bit(pin);
    else
      s.high &= ~Bit(pin);
  }
  void Release(int pin) { s.driven &= ~Bit(pin); }
  // P2.6, P2.7, P3.6, P3.7.
  void Mode(bool p26, bool p27, bool p36, bool p37) {
    Drive(27, p26);
    Drive(28, p27);
    Drive(16, p36);
    Drive(17, p37);
  }
  void Address(uint32_t a) {
    for (int k = 0; k < 8; ++k) Drive(Parallel8051::kP1Pins[k], (a >> k) & 1);
    const auto &pins = chip.Type().highAddressPins;
    for (size_t k = 0; k < pins.size(); ++k) Drive(pins[k], (a >> (8 + k)) & 1);
  }
  void Data(uint8_t d) {
    for (int k = 0; k < 8; ++k) Drive(Parallel8051::kP0Pins[k], (d >> k) & 1);
  }
  void ReleaseData() {
    for (int pin : Parallel8051::kP0Pins) Release(pin);
  }
  void Vpp(int mv) {
    s.vppMv = mv;
    s.vppPins = mv ? Bit(31) : 0;
  }
  void Step(uint64_t ns = 0) {
    s.nowNs += ns;
    chip.Update(s);
  }
  // The reference form's write: PROG low for `width`, P2.7 raised and
  // dropped at its end, PROG high.
  // The datasheet's write: P2.7 high throughout, PROG low for `width`.
  void WriteHigh(uint32_t a, uint8_t d, uint64_t width) {
    Address(a);
    Data(d);
    Drive(28, true);
    Step();
    Drive(30, false);
    Step();
    Step(width);
    Drive(30, true);
    Step();
    Drive(28, false);
    Step(1 * kUs);
  }
  void Write(uint32_t a, uint8_t d, uint64_t width = 2 * kMs, bool strobe = true) {
    Address(a);
    Data(d);
    Step();
    Drive(30, false);
    Step(width);
    if (strobe) {
      Drive(28, true);
      Step(1 * kUs);
      Drive(28, false);
      Step(1 * kUs);
    }
    Drive(30, true);
    Step(1 * kUs);
  }
  void Pulse(uint64_t width) {
    Drive(30, false);
    Step();
    Drive(30, true);
    Step(width);
  }
  // The byte the chip shows in a read mode (pull-ups on P0).
  uint8_t Read(uint32_t a) {
    ReleaseData();
    Address(a);
    Step();
    EXPECT_EQ(chip.OutputEnable(), 0u);  // not before the access time
    Step(10 * kUs);
    uint8_t d = 0xFF;
    for (int k = 0; k < 8; ++k)
      if (chip.OutputEnable() & Bit(Parallel8051::kP0Pins[k])) d &= uint8_t(~(1u << k));
    return d;
  }

  Parallel8051 chip;
  SocketState s;
};

TEST(Parallel8051Model, WritesReadsAndShowsItsSignature) {
  Rig r("AT89C52");
  r.Vpp(12000);
  r.Write(0x1234 & 0x1FFF, 0x5A);
  r.Step(2 * kMs);
  r.Write(0x0001, 0xA5);
  r.Step(2 * kMs);
  r.WriteHigh(0x0002, 0x3C, 100 * kUs);  // the datasheet's own pulse
  EXPECT_EQ(r.chip.Writes(), 3);
  r.Vpp(0);
  EXPECT_EQ(r.Read(0x1234 & 0x1FFF), 0x5A);
  EXPECT_EQ(r.Read(0x0001), 0xA5);
  EXPECT_EQ(r.Read(0x0002), 0x3C);
  EXPECT_EQ(r.Read(0x0003), 0xFF);
  r.Mode(false, false, false, false);
  EXPECT_EQ(r.Read(0x30), 0x1E);
  EXPECT_EQ(r.Read(0x31), 0x52);
  EXPECT_EQ(r.Read(0x32), 0xFF);
  EXPECT_TRUE(r.chip.Hazards().empty());
}

TEST(Parallel8051Model, RefusesWhatTheDatasheetDoesNotAllow) {
  struct Case {
    const char *what;
    void (*spoil)(Rig &);
    uint64_t width;
    bool strobe;
  };
  const Case cases[] = {
      {"PROG under 1 us", [](Rig &) {}, 500, true},  // P2.7 high throughout (WriteHigh)
      {"no P2.7 during PROG", [](Rig &) {}, 2 * kMs, false},
      {"no clock", [](Rig &r) { r.s.clockPin = 0; }, 2 * kMs, true},
      {"no VCC", [](Rig &r) { r.s.vccPin = 0; }, 2 * kMs, true},
      {"VCC at 3.3 V", [](Rig &r) { r.s.vccMv = 3300; }, 2 * kMs, true},
      {"EA/VPP at 5 V", [](Rig &r) { r.Vpp(0); }, 2 * kMs, true},
      {"EA/VPP at 11 V", [](Rig &r) { r.Vpp(11000); }, 2 * kMs, true},
      {"EA/VPP at 13 V", [](Rig &r) { r.Vpp(13000); }, 2 * kMs, true},
      {"RST low", [](Rig &r) { r.Drive(9, false); }, 2 * kMs, true},
      {"PSEN high", [](Rig &r) { r.Drive(29, true); }, 2 * kMs, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Rig r("AT89C51");
    r.Vpp(12000);
    c.spoil(r);
    if (c.width < 1000)
      r.WriteHigh(0x10, 0x00, c.width);
    else
      r.Write(0x10, 0x00, c.width, c.strobe);
    EXPECT_EQ(r.chip.Writes(), 0);
    EXPECT_EQ(r.chip.Contents()[0x10], 0xFF);
  }
}

TEST(Parallel8051Model, WriteCycleBusyRefusesTheNextByte) {
  Rig r("AT89C51");
  r.Vpp(12000);
  r.Write(0x00, 0x11, 100 * kUs);
  r.Write(0x01, 0x22, 100 * kUs);  // within the 2.0 ms write cycle
  EXPECT_EQ(r.chip.Writes(), 1);
  EXPECT_EQ(r.chip.Contents()[1], 0xFF);
}

TEST(Parallel8051Model, EraseLockAndOtp) {
  Rig r("AT89C51");
  r.Vpp(12000);
  r.Write(0x20, 0x00);
  // Lock bit 1 (H H H H) then 2 (H H L L): no more writes, reads FF.
  r.Mode(true, true, true, true);
  r.Pulse(10 * kMs);
  r.Mode(true, true, false, false);
  r.Pulse(10 * kMs);
  EXPECT_EQ(r.chip.LockBits(), 3);
  r.Mode(false, false, true, true);
  r.Step(2 * kMs);
  r.Write(0x21, 0x00);
  EXPECT_EQ(r.chip.Contents()[0x21], 0xFF);
  r.Vpp(0);
  EXPECT_EQ(r.Read(0x20), 0xFF);
  r.Mode(false, false, false, false);
  EXPECT_EQ(r.Read(0x30), 0xFF);
  // A 5 ms erase pulse is too short; 10 ms erases code and lock bits.
  r.Vpp(12000);
  r.Mode(true, false, false, false);
  r.Drive(30, false);
  r.Step();
  r.Step(5 * kMs);
  r.Drive(30, true);
  r.Step();
  EXPECT_EQ(r.chip.Contents()[0x20], 0x00);
  r.Drive(30, false);
  r.Step();
  r.Step(10 * kMs);
  r.Drive(30, true);
  r.Step();
  EXPECT_EQ(r.chip.Erases(), 1);
  EXPECT_EQ(r.chip.Contents()[0x20], 0xFF);
  EXPECT_EQ(r.chip.LockBits(), 0);

  Rig otp("AT87F51");
  otp.Vpp(12000);
  otp.Write(0x5, 0x00);
  otp.Mode(true, false, false, false);
  otp.Drive(30, false);
  otp.Step();
  otp.Step(20 * kMs);
  otp.Drive(30, true);
  otp.Step();
  EXPECT_EQ(otp.chip.Erases(), 0);
  EXPECT_EQ(otp.chip.Contents()[5], 0x00);
}

TEST(Parallel8051Model, RecordsSupplyHazards) {
  Rig r("AT89C51");
  r.s.vccMv = 7000;
  r.Vpp(13500);
  r.Step();
  ASSERT_EQ(r.chip.Hazards().size(), 2u);
}

}  // namespace

// The AT89S51/S52 in parallel mode: five mode pins (P3.3 too), signature at
// 000H/100H/200H, every PROG pulse 0.2 to 1 us, a 50 us byte cycle, lock
// bits that read back on P0.2..P0.4.
TEST(Parallel8051Model, S5xPulsesSignatureAndLockRead) {
  Rig r("AT89S52");
  const auto mode = [&r](bool p26, bool p27, bool p33, bool p36, bool p37) {
    r.Mode(p26, p27, p36, p37);
    r.Drive(13, p33);
  };
  mode(false, false, false, false, false);  // read signature
  EXPECT_EQ(r.Read(0x000), 0x1E);
  EXPECT_EQ(r.Read(0x100), 0x52);
  EXPECT_EQ(r.Read(0x200), 0x06);
  EXPECT_EQ(r.Read(0x030), 0xFF);

  r.Vpp(12000);
  mode(false, true, true, true, true);  // write code: P2.7 high throughout
  r.WriteHigh(0x0010, 0x5A, 1 * kUs);
  r.WriteHigh(0x0011, 0x5A, 10 * kUs);   // too long
  r.WriteHigh(0x0012, 0x5A, 100);        // too short
  r.WriteHigh(0x0013, 0x5A, 1 * kUs);    // inside the 50 us cycle of 0x0010
  r.Step(60 * kUs);
  r.WriteHigh(0x1FFF, 0xA5, 200);
  EXPECT_EQ(r.chip.Writes(), 2);
  const auto &c = r.chip.Contents();
  EXPECT_EQ(c[0x10], 0x5A);
  EXPECT_EQ(c[0x11], 0xFF);
  EXPECT_EQ(c[0x12], 0xFF);
  EXPECT_EQ(c[0x13], 0xFF);
  EXPECT_EQ(c[0x1FFF], 0xA5);

  // Lock bits 1 and 2 (H H H H H, H H H L L), read back as 1s on P0.2, P0.3.
  mode(true, true, true, true, true);
  r.Pulse(1 * kUs);
  mode(true, true, true, false, false);
  r.Pulse(5 * kUs);  // too long: not programmed
  r.Pulse(1 * kUs);
  EXPECT_EQ(r.chip.LockBits(), 3);
  r.Vpp(0);
  mode(true, true, false, true, false);
  EXPECT_EQ(r.Read(0) & 0x1C, 0x0C);

  // Chip erase (H L H L L): one short pulse clears code and lock bits.
  r.Vpp(12000);
  mode(true, false, true, false, false);
  r.Pulse(20 * kUs);
  EXPECT_EQ(r.chip.Erases(), 0);
  r.Pulse(1 * kUs);
  EXPECT_EQ(r.chip.Erases(), 1);
  EXPECT_EQ(r.chip.LockBits(), 0);
  EXPECT_EQ(r.chip.Contents()[0x10], 0xFF);
  EXPECT_TRUE(r.chip.Hazards().empty());
}

// The 87C591 (RST low) takes a byte after five PROG pulses of 90 to 110 us
// at 12.75 V; five pulses of 10 us (the sequence's first pulse) or 200 us
// leave the cell erased.
TEST(Parallel8051Model, Otp591PulsesWithinTheQuickPulseWindow) {
  for (const auto &[width, takes] : {std::pair{10 * kUs, false}, std::pair{100 * kUs, true},
                                     std::pair{200 * kUs, false}}) {
    SCOPED_TRACE(width);
    Rig r("87C591");
    r.Drive(9, false);
    r.Vpp(12750);
    r.Mode(false, true, true, true);  // program code
    r.Address(0x123);
    r.Data(0x5A);
    for (int k = 0; k < 5; ++k) r.Pulse(width);
    EXPECT_EQ(r.chip.Contents()[0x123], takes ? 0x5A : 0xFF);
    EXPECT_TRUE(r.chip.Hazards().empty());
  }
}
