// The JEDEC flash chip models on a bare socket: bus cycles as the
// datasheets draw them, without programmer or form.
#include <gtest/gtest.h>

#include "sim/chips/JedecFlash.h"

namespace {

using sim::Bit;
using sim::JedecFlash;

constexpr int kAddr[19] = {16, 15, 14, 13, 12, 11, 10, 9, 31, 30, 27, 29, 8, 32, 33, 7, 6, 34, 5};
constexpr int kData[8] = {17, 18, 19, 21, 22, 23, 24, 25};

// Drives the socket like a programmer that knows the datasheet's timing.
class Bus {
 public:
  explicit Bus(const char *part)
      : chip(*sim::FindJedecFlashPart(part)), size(sim::FindJedecFlashPart(part)->size) {
    s.gndPin = 20;
    s.vccMv = 5000;
    s.vppMv = 12000;
    s.vccPin = 36;
    Drive(26, true), Drive(28, true), Drive(35, true);
    Step();
  }
  void Drive(int pin, bool high) {
    s.driven |= Bit(pin);
    if (high) s.high |= Bit(pin); else s.high &= ~Bit(pin);
  }
  void Step(uint64_t ns = 100) {
    s.nowNs += ns;
    chip.Update(s);
  }
  void Address(uint32_t a) {
    a |= ~(size - 1);  // lines above the part's size stay high
    for (int b = 0; b < 19; ++b) Drive(kAddr[b], (a >> b) & 1);
  }
  void Write(uint32_t a, uint8_t d) {
    Drive(28, true);
    Address(a);
    for (int b = 0; b < 8; ++b) Drive(kData[b], (d >> b) & 1);
    Step();
    Drive(26, false), Drive(35, false);
    Step();
    Drive(35, true), Drive(26, true);
    Step();
  }
  uint8_t Read(uint32_t a) {
    for (int p : kData) s.driven &= ~Bit(p);
    Address(a);
    Drive(26, false), Drive(28, false);
    Step();
    uint8_t v = 0;
    for (int b = 0; b < 8; ++b)
      if ((chip.OutputEnable() & Bit(kData[b])) && (chip.OutputLevels() & Bit(kData[b]))) v |= 1 << b;
    Drive(28, true), Drive(26, true);
    Step();
    return v;
  }
  void Cmd(uint8_t c) {
    Write(0x5555, 0xAA), Write(0x2AAA, 0x55), Write(0x5555, c);
  }
  void Program(uint32_t a, uint8_t d) {
    Cmd(0xA0);
    Write(a, d);
    Step(50'000);
  }
  // Waits by toggle bit until the embedded operation ends; false on DQ5.
  bool WaitReady(uint64_t limitNs) {
    for (uint64_t t = 0; t < limitNs; t += 100'000'000) {
      uint8_t a = Read(0), b = Read(0);
      if (((a ^ b) & 0x40) == 0) return true;
      if (b & 0x20) return false;
      Step(100'000'000);
    }
    return false;
  }
  sim::SocketState s;
  JedecFlash chip;
  uint32_t size;
};

TEST(JedecFlashModel, ProgramOnlyClearsBitsAndNeedsUnlock) {
  Bus bus("Am29F040B");
  bus.Program(0x12345, 0x5A);
  EXPECT_EQ(bus.Read(0x12345), 0x5A);
  bus.Write(0x12346, 0x00);  // no unlock cycles: ignored
  EXPECT_EQ(bus.Read(0x12346), 0xFF);
  bus.Program(0x12345, 0xF0);  // 1 over 0: fails with DQ5, cell keeps the AND
  bus.Step(1'000'000);
  uint8_t st = bus.Read(0);
  EXPECT_EQ(st & 0x20, 0x20);
  bus.Write(0, 0xF0);  // reset command
  EXPECT_EQ(bus.Read(0x12345), 0x50);
}

TEST(JedecFlashModel, AutoselectByCommandAndByHighVoltage) {
  Bus bus("Am29F002BT");
  bus.Cmd(0x90);
  EXPECT_EQ(bus.Read(0), 0x01);
  EXPECT_EQ(bus.Read(1), 0xB0);
  bus.Write(0, 0xF0);
  EXPECT_EQ(bus.Read(1), 0xFF);
  bus.s.vppPins = Bit(30);  // VID on A9
  bus.Step();
  EXPECT_EQ(bus.Read(0), 0x01);
  EXPECT_EQ(bus.Read(1), 0xB0);
  EXPECT_TRUE(bus.chip.Hazards().empty());
}

TEST(JedecFlashModel, ChipEraseTakesDatasheetTimeAndPowerLossSpoilsIt) {
  Bus bus("Am29F010B");
  bus.Program(0x100, 0x00);
  bus.Cmd(0x80), bus.Write(0x5555, 0xAA), bus.Write(0x2AAA, 0x55), bus.Write(0x5555, 0x10);
  bus.Step(3'000'000'000ull);  // 3 s: not done, 8 sectors at 1 s
  EXPECT_TRUE(bus.chip.Busy());
  EXPECT_EQ(bus.Read(0x100) & 0x80, 0);  // data polling: DQ7 = 0 while erasing
  bus.s.vccPin = 0;  // supply removed mid-erase
  bus.Step();
  bus.s.vccPin = 36;
  bus.Step();
  EXPECT_EQ(bus.chip.AbortedOperations(), 1);
  EXPECT_NE(bus.Read(0x100), 0xFF);

  bus.Cmd(0x80), bus.Write(0x5555, 0xAA), bus.Write(0x2AAA, 0x55), bus.Write(0x5555, 0x10);
  EXPECT_TRUE(bus.WaitReady(20'000'000'000ull));
  for (uint32_t a : {0u, 0x100u, 0x1FFFFu}) EXPECT_EQ(bus.Read(a), 0xFF);
}

TEST(JedecFlashModel, SectorProtectionRefusesProgramAndErase) {
  Bus bus("Am29F040B");
  // Protect sector 1 (A18..A16 = 001): VID on A9 and OE#, A6 low, WE# pulse.
  bus.Address(0x10000);
  bus.Drive(26, false);
  bus.s.vppPins = Bit(30) | Bit(28);
  bus.Step();
  bus.Drive(35, false), bus.Step(100'000);
  bus.Drive(35, true), bus.Step();
  bus.s.vppPins = Bit(30);  // verify: A9 at VID, OE# low
  bus.Step();
  EXPECT_EQ(bus.Read(0x10002), 0x01);
  EXPECT_EQ(bus.Read(0x00002), 0x00);
  bus.s.vppPins = 0;
  bus.Step();
  EXPECT_TRUE(bus.chip.SectorProtected(1));

  bus.Program(0x10000, 0x00);
  bus.Program(0x00000, 0x00);
  EXPECT_EQ(bus.Read(0x10000), 0xFF);
  EXPECT_EQ(bus.Read(0x00000), 0x00);
  bus.Cmd(0x80), bus.Write(0x5555, 0xAA), bus.Write(0x2AAA, 0x55), bus.Write(0x5555, 0x10);
  EXPECT_TRUE(bus.WaitReady(20'000'000'000ull));
  EXPECT_EQ(bus.Read(0x00000), 0xFF);
  EXPECT_TRUE(bus.chip.SectorProtected(1));

  // Unprotect: VID on A9 and OE#, A6 high, a WE# pulse of 10 ms.
  bus.Address(0x40);
  bus.Drive(26, false);
  bus.s.vppPins = Bit(30) | Bit(28);
  bus.Step();
  bus.Drive(35, false), bus.Step(), bus.Step(10'000'000);
  bus.Drive(35, true), bus.Step();
  bus.s.vppPins = 0;
  bus.Drive(26, true), bus.Step();
  EXPECT_FALSE(bus.chip.SectorProtected(1));
  bus.Program(0x10000, 0x12);
  EXPECT_EQ(bus.Read(0x10000), 0x12);
}

TEST(JedecFlashModel, ResetAtVidUnprotectsTemporarily) {
  Bus bus("Am29F002BB");
  bus.chip.SetSectorProtected(0, true);
  bus.Drive(5, true);
  bus.Program(0x10, 0x00);
  EXPECT_EQ(bus.Read(0x10), 0xFF);
  bus.s.vppPins = Bit(5);  // RESET# at VID
  bus.Program(0x10, 0x00);
  bus.s.vppPins = 0;
  bus.Step();
  EXPECT_EQ(bus.Read(0x10), 0x00);
  EXPECT_TRUE(bus.chip.SectorProtected(0));
  EXPECT_TRUE(bus.chip.Hazards().empty());
}

TEST(JedecFlashModel, NoVccNoWriteAndHighVoltageHazards) {
  Bus bus("Am29F040B");
  bus.s.vccPin = 0;
  bus.Program(0x0, 0x00);
  bus.s.vccPin = 36;
  bus.Step();
  EXPECT_EQ(bus.Read(0), 0xFF);
  bus.s.vppPins = Bit(5);  // 12 V on A18 of a 512 KB part
  bus.Step();
  ASSERT_EQ(bus.chip.Hazards().size(), 1u);
  EXPECT_NE(bus.chip.Hazards()[0].find("pin 5"), std::string::npos);
}

}  // namespace
