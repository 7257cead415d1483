// The simulated programmer on its own: the stream parser, replies, the
// clock, the socket, hazards and the engine registry.
#include <gtest/gtest.h>

#include <functional>

#include "link/Commands.h"
#include "sim/EngineRegistry.h"
#include "sim/MemoryChip.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/PicMidrange.h"
#include "sim/chips/Spi25.h"
#include "sim/chips/Sram.h"

using namespace kiv;
using sim::Bit;
using Bytes = std::vector<uint8_t>;

namespace {

int Write(sim::SimProgrammer &p, const Bytes &b) { return p.BulkWrite(b.data(), static_cast<int>(b.size())); }
Bytes Read(sim::SimProgrammer &p, int n) {
  Bytes b(static_cast<size_t>(n));
  b.resize(static_cast<size_t>(std::max(p.BulkRead(b.data(), n), 0)));
  return b;
}

// A design for these tests: port 1 reads a counter, CmdReadBlock answers
// 1,024 bytes of the chip's memory, CmdReadBlocks n x 64, 0x32 two bytes.
class CounterEngine : public sim::Engine {
 public:
  std::string Design() const override { return "testcounter"; }
  void Reset(sim::SimProgrammer &) override { counter_ = 0; }
  bool Execute(const uint8_t *cmd, int len, sim::SimProgrammer &p) override {
    switch (cmd[0]) {
      case CmdReadPort1: p.AddSample(counter_++); return true;
      case CmdPicCommandRead: p.AddSample(cmd[1]); p.AddSample(0x3F); return true;
      case CmdReadBlock: Block(p, 1024); return true;
      case CmdReadBlocks: Block(p, cmd[1] * 64); return true;
      case CmdWriteRegister: lastRegister_ = cmd[1]; return true;
      default: return false;
    }
  }
  static inline int lastRegister_ = -1;

 private:
  void Block(sim::SimProgrammer &p, int n) {
    std::vector<uint8_t> m = p.Chip() ? p.Chip()->Contents() : std::vector<uint8_t>();
    Bytes b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = m.empty() ? 0 : m[(address_ + i) % m.size()];
    address_ += static_cast<size_t>(n);
    p.AppendRaw(b.data(), b.size());
  }
  uint8_t counter_ = 0;
  size_t address_ = 0;
};

const bool registered = sim::RegisterEngine("testcounter", [] { return std::make_unique<CounterEngine>(); });

TEST(SimParser, KnowsEveryOpcodeLengthIncludingTheVariableOnes) {
  EXPECT_EQ(CommandLengthOf(CmdNop), 1);
  EXPECT_EQ(CommandLengthOf(CmdPinHigh), 2);
  EXPECT_EQ(CommandLengthOf(0x15), 2);
  EXPECT_EQ(CommandLengthOf(CmdWriteRegister), 3);
  EXPECT_EQ(CommandLengthOf(CmdPicLoadData), 4);
  EXPECT_EQ(CommandLengthOf(CmdBufferLoad), 3);
  EXPECT_EQ(CommandLengthOf(0x05), 0);
  sim::SimProgrammer p;
  p.LoadDesign("testcounter");
  // A buffer load carries 32 data bytes, an FPGA block 60: neither is read
  // as commands.
  Bytes s{CmdBufferLoad, 0x01, 0x00};
  s.insert(s.end(), 32, CmdPinHigh);
  s.push_back(CmdReadPort1);
  s.push_back(CmdSendReply);
  EXPECT_EQ(Write(p, s), static_cast<int>(s.size()));
  EXPECT_EQ(Read(p, 64)[0], 0);
  EXPECT_EQ(p.Socket().driven, 0u);
  const auto texts = p.CommandTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "CmdBufferLoad 0x01 0x00 [32 bytes]");
}

TEST(SimParser, FlagsStraddlingCommandsButExecutesThem) {
  sim::SimProgrammer p;
  Bytes s(63, CmdNop);
  s.push_back(CmdPinHigh);
  s.push_back(9);
  Write(p, s);
  EXPECT_EQ(p.Socket().driven, Bit(9));
  ASSERT_EQ(p.ProtocolErrors().size(), 1u);
  EXPECT_NE(p.ProtocolErrors()[0].find("straddles"), std::string::npos);
  p.ClearLogs();
  p.SetPacketCheck(false);
  Write(p, s);
  EXPECT_TRUE(p.ProtocolErrors().empty());
  // A command cut by the end of a transfer completes with the next one.
  Write(p, {CmdPinLow});
  Write(p, {9});
  EXPECT_EQ(p.Socket().high & Bit(9), 0u);
}

TEST(SimParser, UnknownOpcodesAreLoggedAndSkipped) {
  sim::SimProgrammer p;
  Write(p, {0x05, 0x7F, CmdPinHigh, 3});
  EXPECT_EQ(p.ProtocolErrors().size(), 2u);
  EXPECT_EQ(p.Socket().driven, Bit(3));
  p.DefineOpcode(0x7F, 3);
  p.ClearLogs();
  Write(p, {0x7F, CmdPinHigh, 4, CmdPinHigh, 5});
  EXPECT_EQ(p.Socket().driven, Bit(3) | Bit(5)) << "0x7F took two operands";
}

TEST(SimClock, WaitOpcodesAdvanceVirtualTime) {
  sim::SimProgrammer p;
  Write(p, {CmdNop, CmdWaitShort, CmdWait1ms, CmdWait10ms, CmdWait100ms, CmdWaitTiny, CmdWaitPulse});
  // The packet arrives after its 1/19 ms on the bus, then the waits run.
  EXPECT_EQ(p.NowNs(), 52'632u + 10'000u + 10'000u + 1'000'000u + 10'000'000u + 100'000'000u + sim::kWaitTinyNs +
                           sim::kWaitPulseNs);
}

TEST(SimReplies, SamplesQueriesAndRawBlocks) {
  sim::SimProgrammer p(4590);
  p.LoadDesign("testcounter");
  Write(p, {CmdReadPort1, CmdReadPort1, CmdReadPort1, CmdSendReply});
  Bytes r = Read(p, 64);
  ASSERT_EQ(r.size(), 64u);
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 4), (Bytes{0, 1, 2, 0}));
  // A reply starts again at byte 0; 32 two-byte answers fill one reply.
  Bytes s;
  for (int i = 0; i < 32; ++i) s.insert(s.end(), {CmdPicCommandRead, static_cast<uint8_t>(i)});
  s.push_back(CmdSendReply);
  Write(p, s);
  r = Read(p, 64);
  EXPECT_EQ(r[62], 31);
  EXPECT_EQ(r[63], 0x3F);
  EXPECT_TRUE(p.ProtocolErrors().empty());
  Write(p, {CmdReadPort1, CmdSendReply256});
  EXPECT_EQ(Read(p, 256).size(), 256u);
  // System queries answer at the next reply request.
  Write(p, {CmdSystem, SysGetBoardId, 0, 0, CmdSendReply});
  r = Read(p, 64);
  EXPECT_EQ(r[0], 'l');
  EXPECT_EQ(r[1], 'h');
  Write(p, {CmdSystem, SysPowerSwitch, 0, 0, CmdSystem, SysGetStatus, 0, 0, CmdSendReply});
  r = Read(p, 64);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 0) << "byte 1 is 0 with the power switch off";
  // Raw blocks: 1,024 bytes, n x 64 bytes, read without a reply request.
  auto chip = std::make_unique<sim::MemoryChip>(0, 4096);
  for (size_t i = 0; i < 4096; ++i) chip->Memory()[i] = static_cast<uint8_t>(i / 16);
  p.InsertChip(std::move(chip));
  Write(p, {CmdReadBlock});
  r = Read(p, 1024);
  ASSERT_EQ(r.size(), 1024u);
  EXPECT_EQ(r[1023], 63);
  Write(p, {CmdReadBlocks, 0x80});
  EXPECT_EQ(Read(p, 8192).size(), 8192u);
  EXPECT_EQ(Read(p, 64).size(), 0u);
  EXPECT_TRUE(p.ProtocolErrors().empty());
}

// A command the configuration does not know gets no valid reply: nothing
// comes for it or for any reply request after it (the host's read comes back
// short) until the next configuration starts.  So it goes for a design
// without the command, for an FPGA with no design, and for one that received
// only part of a design, whose engine never started; reads of blocks
// included.
TEST(SimFpga, ACommandTheDesignDoesNotKnowGetsNoReply) {
  const Bytes part = [] {
    const Bytes data = sim::BitstreamData("testcounter", 150);
    Bytes block{CmdSystem, SysFpgaData, 0, 0};
    block.insert(block.end(), data.begin(), data.begin() + 60);
    return block;
  }();
  const struct {
    const char *name;
    std::function<void(sim::SimProgrammer &)> configure;
    Bytes command;
  } cases[] = {
      {"unknown to the design", [](sim::SimProgrammer &p) { p.LoadDesign("testcounter"); }, {CmdSerialOut, 3}},
      {"no design", [](sim::SimProgrammer &) {}, {CmdReadPort1}},
      {"part of a design",
       [&part](sim::SimProgrammer &p) {
         Write(p, {CmdSystem, SysFpgaStart, 0, 0, CmdSendReply});
         Read(p, 64);
         Write(p, part);
       },
       {CmdReadPort1}},
      {"a block read without a design", [](sim::SimProgrammer &) {}, {CmdReadBlock2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimProgrammer p(4590);
    c.configure(p);
    if (!p.LoadedDesign().empty()) {
      Write(p, {CmdReadPort1, CmdSendReply});
      EXPECT_EQ(Read(p, 64).size(), 64u) << "a known command answers";
    }
    EXPECT_FALSE(p.DesignLost());
    Bytes unknown = c.command;
    unknown.push_back(CmdSendReply);
    Write(p, unknown);
    EXPECT_EQ(Read(p, 1024 + 64).size(), 0u);
    EXPECT_TRUE(p.DesignLost());
    EXPECT_FALSE(p.ProtocolErrors().empty());
    Write(p, {CmdSystem, SysGetBoardId, 0, 0, CmdSendReply});
    EXPECT_EQ(Read(p, 64).size(), 0u) << "nor any reply after it";
    // A new configuration answers again.
    Write(p, {CmdSystem, SysFpgaStart, 0, 0, CmdSendReply});
    EXPECT_EQ(Read(p, 64), [] {
      Bytes r(64, 0);
      r[0] = 1;
      return r;
    }());
    EXPECT_FALSE(p.DesignLost());
  }
}

TEST(SimReplies, ModelTextsBoardIdsAndAnUnknownModel) {
  for (int model : {310, 4140, 4150, 4160, 4170, 4580, 4590, 1234}) {
    sim::SimProgrammer p(model);
    Write(p, {CmdSystem, SysGetModel, 0, 0, CmdSendReply, CmdSystem, SysGetBoardId, 0, 0, CmdSendReply});
    Bytes r = Read(p, 128);
    ASSERT_EQ(r.size(), 128u);
    const std::string text(reinterpret_cast<const char *>(r.data()));
    EXPECT_EQ(text, model == 1234 ? "kiv9999" : "kiv" + std::to_string(model));
    EXPECT_EQ(p.Model(), model == 1234 ? 0 : model);
    EXPECT_EQ(r[64], 'l');
    EXPECT_EQ(r[65], model == 4590 ? 'h' : 0);
  }
  EXPECT_EQ(sim::SimProgrammer("kiv4150+").Model(), 4160);
}

TEST(SimReplies, InjectedReadFaults) {
  sim::SimProgrammer p;
  p.InjectedFaults().shortReads = 1;
  p.InjectedFaults().shortReadLength = 7;
  p.InjectedFaults().wrongFirstByte = 1;
  Write(p, {CmdSystem, SysGetModel, 0, 0, CmdSendReply});
  EXPECT_EQ(Read(p, 64).size(), 7u);
  Write(p, {CmdSystem, SysGetModel, 0, 0, CmdSendReply});
  EXPECT_EQ(Read(p, 64)[0], 'k') << "the rest of the short reply was lost, not delayed";
  p.InjectedFaults().failedWrites = 1;
  EXPECT_EQ(Write(p, {CmdPinHigh, 1}), 0);
  EXPECT_EQ(p.Socket().driven, 0u);
  // The reply after a lost transfer would answer commands never received:
  // none comes (the read times out), and the programmer answers again after.
  Write(p, {CmdSystem, SysGetModel, 0, 0, CmdSendReply});
  EXPECT_TRUE(Read(p, 64).empty());
  EXPECT_EQ(p.BufferedReplyBytes(), 0u);
  Write(p, {CmdSystem, SysGetModel, 0, 0, CmdSendReply});
  EXPECT_EQ(Read(p, 64)[0], 'k');
  // The same with the IN transfer pending while the writes go out: the
  // query lost, its reply request taken.
  p.InjectedFaults().failedWrites = 1;
  const uint8_t two[] = {CmdSystem, SysGetModel, 0, 0, CmdSendReply};
  const int lens[] = {4, 1};
  uint8_t in[64] = {};
  int written = -1;
  EXPECT_EQ(p.BulkWritesRead(two, lens, 2, in, 64, &written), 0);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(in[0], 0) << "nothing reached the host's buffer";
  p.SetPlugged(false);
  EXPECT_EQ(Write(p, {CmdPinHigh, 1}), 0);
  EXPECT_FALSE(p.Open(10));
}

TEST(SimFpga, DesignComesFromTheBytesNotTheName) {
  sim::SimProgrammer p(4590);
  const Bytes data = sim::BitstreamData("testcounter", 150);
  Write(p, {CmdSystem, SysFpgaStart, 0, 0, CmdSendReply});
  EXPECT_EQ(Read(p, 64)[0], 1);
  for (size_t at = 0; at < 180; at += 60) {
    Bytes block{CmdSystem, SysFpgaData, 0, 0};
    for (size_t i = at; i < at + 60; ++i) block.push_back(i < data.size() ? data[i] : 0);
    EXPECT_EQ(p.LoadedDesign(), "") << "not before the last byte";
    Write(p, block);
  }
  EXPECT_EQ(p.LoadedDesign(), "testcounter");
  ASSERT_NE(p.CurrentEngine(), nullptr);
  Write(p, {CmdSystem, SysFpgaDone, 0, 0, CmdSendReply});
  EXPECT_EQ(Read(p, 64)[0], 1);
  // A new start clears the FPGA; foreign data configure nothing.
  Write(p, {CmdSystem, SysFpgaStart, 0, 0});
  Bytes block{CmdSystem, SysFpgaData, 0, 0};
  block.resize(64, 0xFF);
  Write(p, block);
  Write(p, {CmdSystem, SysFpgaDone, 0, 0, CmdSendReply});
  EXPECT_EQ(Read(p, 64)[0], 0);
  EXPECT_EQ(p.CurrentEngine(), nullptr);
}

// A new design starts from released pins: the drivers, pin attributes and
// I/O mode of the last one go, the programmer's supplies, supply switches and
// pull-ups stay.  Without this a chip meets the pins the last family left
// driven.
TEST(SimFpga, ANewDesignStartsFromReleasedPins) {
  sim::SimProgrammer p(4590);
  p.LoadDesign("testcounter");
  Write(p, {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSetVpp, 120, 0, CmdSystem, SysSelectVccPin, 40, 0,
            CmdSystem, SysSelectVppPin, 1, 0, CmdSystem, SysSelectGndPin, 20, 0, CmdSystem, SysSelectHvPin, 31, 0,
            CmdSystem, SysSetPullUps, 0, 0, CmdPinHigh, 18, CmdPinLow, 19, CmdSystem, SysSetIoMode, 0x0C, 0,
            CmdSystem, SysPinAttrOn, 5, 0});
  ASSERT_TRUE(p.Socket().driven & Bit(18));
  Write(p, {CmdSystem, SysFpgaStart, 0, 0});
  EXPECT_EQ(p.Socket().driven, 0u);
  EXPECT_EQ(p.RequestedPins(), 0u);
  EXPECT_EQ(p.PinAttributes(), 0u);
  EXPECT_EQ(p.IoMode(), 0x0F);
  EXPECT_EQ(p.Socket().Voltage(18), -1) << "released, not driven low";
  EXPECT_EQ(p.Socket().vccMv, 5000);
  EXPECT_EQ(p.Socket().vppMv, 12000);
  EXPECT_EQ(p.Socket().vccPin, 40);
  EXPECT_EQ(p.Socket().vppPins, Bit(1));
  EXPECT_EQ(p.Socket().gndPin, 20);
  EXPECT_EQ(p.Socket().hvPin, 31);
  EXPECT_FALSE(p.Socket().pullUps);
  EXPECT_FALSE(p.Level(19)) << "pull-ups stay off";
}

// Unplugged, the programmer loses its power: every supply and pin driver
// drops and the FPGA its design (model 310's fixed ports stay); plugged in
// again it answers its model and takes a new design.
TEST(SimFpga, AnUnplugDropsTheDriversAndTheDesign) {
  for (int model : {4590, 4150, 310}) {
    SCOPED_TRACE(model);
    sim::SimProgrammer p(model);
    if (model != 310) p.LoadDesign("testcounter");
    Write(p, {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 40, 0, CmdSystem, SysSelectGndPin, 20, 0,
              CmdPinHigh, 18, CmdPinLow, 19});
    ASSERT_TRUE(p.Socket().driven & Bit(18));
    p.SetPlugged(false);
    EXPECT_EQ(p.Socket().driven, 0u);
    EXPECT_EQ(p.Socket().high, 0u);
    EXPECT_EQ(p.Socket().Voltage(18), -1);
    EXPECT_EQ(p.Socket().vccPin, 0);
    EXPECT_EQ(p.Socket().gndPin, 0);
    EXPECT_EQ(p.LoadedDesign(), "");
    EXPECT_EQ(p.CurrentEngine() != nullptr, model == 310);
    p.SetPlugged(true);
    Write(p, {CmdSystem, SysGetModel, 0, 0, CmdSendReply});
    EXPECT_EQ(Read(p, 64)[0], 'k');
    if (model != 310) {
      p.LoadDesign("testcounter");
      EXPECT_EQ(p.LoadedDesign(), "testcounter");
    }
  }
}

// The FPGA's registers are the design's: a reload reads them 0, so a pin
// sense mode left on by the last form (pull-ups off, the contact test's
// sensing) is gone and the pull-ups it switched off come back.
TEST(SimFpga, ANewDesignStartsWithItsRegistersAtZero) {
  sim::SimProgrammer p(4150);
  p.LoadDesign("testcounter");
  Write(p, {CmdWriteRegister, RegPinSenseMode, 0x0C, CmdWriteRegister, RegTestEnable, 1});
  ASSERT_FALSE(p.Socket().pullUps);
  Write(p, {CmdSystem, SysFpgaStart, 0, 0});
  EXPECT_EQ(p.Register(RegPinSenseMode), 0);
  EXPECT_EQ(p.Register(RegTestEnable), 0);
  EXPECT_TRUE(p.Socket().pullUps);
  EXPECT_TRUE(p.Level(19));
}

TEST(SimSocket, LevelsResolveSuppliesDriversChipAndPullUps) {
  sim::SimProgrammer p;
  p.SetLeadChecks(true);
  auto owned = std::make_unique<sim::MemoryChip>(Bit(1) | Bit(2) | Bit(3));
  sim::MemoryChip *chip = owned.get();
  p.InsertChip(std::move(owned));
  chip->DriveOutputs(Bit(2) | Bit(3), Bit(2));
  EXPECT_TRUE(p.Level(1)) << "pull-ups on by default";
  EXPECT_TRUE(p.Level(2));
  EXPECT_FALSE(p.Level(3)) << "the chip's output over the pull-up";
  Write(p, {CmdSystem, SysSetPullUps, 0, 0});
  EXPECT_FALSE(p.Level(1));
  Write(p, {CmdPinLow, 1, CmdSystem, SysSelectGndPin, 1, 0, CmdPinHigh, 1});
  EXPECT_FALSE(p.Level(1)) << "ground over the driver";
  EXPECT_GT(chip->Updates(), 2);
  EXPECT_EQ(chip->LastSeen().gndPin, 1);
  EXPECT_EQ(p.HazardTexts(), (std::vector<std::string>{"pin 1: the programmer drives it high against its ground switch"}));
  p.ClearLogs();
  Write(p, {CmdPinHigh, 3});
  ASSERT_EQ(p.Hazards().size(), 1u);
  EXPECT_EQ(p.Hazards()[0].text, "pin 3: the programmer drives it high against the chip's output");
  p.SetBadContact(Bit(3));
  EXPECT_EQ(chip->LastSeen().driven & Bit(3), 0u) << "the chip sees nothing through a bad lead";
}

// On the 4580 aux line 6 low grounds pin 24, and the EM78 designs put their
// own line 6 on pin 24: one register write moves both, so neither meets the
// other.
TEST(SimSocket, TheAuxGroundAndADesignLineOnPin24MoveAsOne) {
  sim::SimProgrammer p(4580);
  p.SetLeadChecks(true);
  p.LoadDesign("em78p447");
  p.InsertChip(std::make_unique<sim::MemoryChip>(Bit(24) | Bit(20)));
  for (int k = 0; k < 2; ++k) Write(p, {CmdWriteRegister, RegAuxLine, 0x86, CmdWriteRegister, RegAuxLine, 0x06});
  EXPECT_TRUE(p.Socket().auxGround24);
  EXPECT_TRUE(p.Socket().driven & Bit(24));
  EXPECT_FALSE(p.Socket().high & Bit(24));
  EXPECT_TRUE(p.HazardTexts().empty()) << p.HazardTexts().front();
}

TEST(SimSocket, ContactSensingSeesEveryLeadWithContact) {
  sim::SimProgrammer p(4590);
  const sim::PinMask leads = Bit(1) | Bit(10) | Bit(20) | Bit(33);
  p.InsertChip(std::make_unique<sim::MemoryChip>(leads));
  p.SetBadContact(Bit(10));
  Write(p, {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 20, 0});
  Bytes s;
  for (uint8_t g = 0x16; g <= 0x1B; ++g) s.insert(s.end(), {CmdSensePins, g});
  s.push_back(CmdSendReply);
  Write(p, s);
  const Bytes r = Read(p, 64);
  uint64_t map = 0;
  for (int i = 0; i < 6; ++i) map |= static_cast<uint64_t>(r[static_cast<size_t>(i)]) << (8 * i);
  EXPECT_EQ(map, Bit(1) | Bit(20) | Bit(33));
}

TEST(SimHazards, WhatARealChipWouldSuffer) {
  sim::SimProgrammer p(4150);
  p.InsertChip(std::make_unique<sim::MemoryChip>((sim::PinMask{1} << 28) - 1, 0, Bit(1)));
  // VPP before VCC.
  Write(p, {CmdSystem, SysSetVpp, 125, 0, CmdSystem, SysSelectVppPin, 1, 0});
  ASSERT_EQ(p.HazardTexts(), (std::vector<std::string>{"VPP 12.5 V on pin 1 without VCC"}));
  Write(p, {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 28, 0});
  // 12 V on a pin that takes none.
  Write(p, {CmdSystem, SysSelectVppPin, 22, 0});
  ASSERT_EQ(p.Hazards().size(), 2u);
  EXPECT_EQ(p.Hazards()[1].text, "12.5 V on pin 22, which takes no programming voltage");
  Write(p, {CmdSystem, SysReleasePin, 22, 0});
  p.CheckSuppliesOff();
  EXPECT_EQ(p.Hazards().size(), 4u) << "VCC and VPP left on";
  p.ClearLogs();
  Write(p, {CmdSystem, SysSetVpp, 0, 0, CmdSystem, SysSelectVppPin, 0, 0, CmdSystem, SysSetVcc, 0, 0,
            CmdSystem, SysSelectVccPin, 0, 0});
  p.CheckSuppliesOff();
  EXPECT_TRUE(p.Hazards().empty());
}

// VCC left on a RAM at its working level after an operation is how a RAM is
// used; at the end of the session, or with VPP, or beside any other chip, it
// is a hazard.
TEST(SimHazards, VccKeptOnARamOnlyBetweenOperations) {
  sim::SimProgrammer p(4150);
  p.InsertChip(std::make_unique<sim::Sram>("62256"));  // 28 pins: VCC on 34, GND on 20
  Write(p, {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectGndPin, 20, 0, CmdSystem, SysSelectVccPin, 34, 0});
  p.CheckSuppliesOff();
  EXPECT_TRUE(p.HazardTexts().empty()) << p.HazardTexts().front();
  p.CheckSessionEnd();
  EXPECT_EQ(p.HazardTexts(), (std::vector<std::string>{"supply left on: VCC 5.0 V on pin 34"}));
  p.ClearLogs();
  Write(p, {CmdSystem, SysSetVcc, 65, 0});  // above its rating
  p.CheckSuppliesOff();
  EXPECT_EQ(p.Hazards().size(), 1u);
  p.ClearLogs();
  p.RemoveChip();
  p.InsertChip(std::make_unique<sim::MemoryChip>((sim::PinMask{1} << 28) - 1, 0, Bit(1)));
  Write(p, {CmdSystem, SysSetVcc, 50, 0});
  p.CheckSuppliesOff();
  EXPECT_EQ(p.Hazards().size(), 1u);
}

// Each lead against the chip's absolute maximum ratings, the supply leads and
// the pin drivers (high at the VCC level) alike: a supply in the maker's
// guaranteed band or between it and the rating is none; the chip's own
// notes reach the log too.
TEST(SimHazards, EveryLeadAgainstTheChipsAbsoluteMaximumRatings) {
  struct Case {
    const char *what;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    uint8_t vcc;                   // 0.1 V
    std::vector<std::string> got;  // texts that begin so, in this order
  };
  const auto pic = [] { return std::make_unique<sim::PicMidrange>(sim::PicMidrangeSpec::F877A()); };
  const auto at25 = [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25010()); };
  const auto flash = [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::W25X40()); };
  const std::vector<Case> cases = {
      {"PIC16F877A at 5 V", pic, 50, {}},
      {"PIC16F877A at 7.5 V, past its 5.5 V band but at its rating", pic, 75, {}},
      {"PIC16F877A at 25.5 V", pic, 255,
       {"25.5 V on pin 32, past the 7.5 V", "25.5 V on pin 2, past the 7.8 V", "VCC 25.5 V above"}},
      {"AT25010 at 6 V, above its band", at25, 60, {}},
      {"AT25010 at 9 V", at25, 90, {"9.0 V on pin 24, past the 6.2 V", "9.0 V on pin 17, past the 7.0 V"}},
      {"W25X40 at 5 V", flash, 50, {"5.0 V on pin 24, past the 4.0 V", "5.0 V on pin 17, past the 4.5 V"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimProgrammer p(4590);
    std::unique_ptr<sim::ChipModel> chip = c.chip();
    const sim::LeadRatings r = chip->Ratings();
    int vccPin = 1;
    while (!(r.vccPins & Bit(vccPin))) ++vccPin;
    // A lead beside the supply, driven high.
    int lead = 1;
    while (!(chip->OccupiedPins() & Bit(lead)) || lead == vccPin || lead == chip->GroundPin() ||
           (chip->HighVoltagePins() & Bit(lead)))
      ++lead;
    p.InsertChip(std::move(chip));
    Write(p, {CmdSystem, SysSelectGndPin, uint8_t(p.Chip()->GroundPin()), 0, CmdSystem, SysSetVcc, c.vcc, 0,
              CmdSystem, SysSelectVccPin, uint8_t(vccPin), 0, CmdPinHigh, uint8_t(lead)});
    const std::vector<std::string> texts = p.HazardTexts();
    ASSERT_EQ(texts.size(), c.got.size()) << (texts.empty() ? "" : texts.front());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].rfind(c.got[i], 0), 0u) << texts[i];
    // Once while it lasts.
    Write(p, {CmdSystem, SysSetVpp, 50, 0, CmdNop});
    EXPECT_EQ(p.HazardTexts().size(), texts.size());
  }
}

// A programming voltage over a supply below the chip's programming minimum.
TEST(SimHazards, ProgrammingVoltageOverALowSupply) {
  struct Rated : sim::MemoryChip {
    using MemoryChip::MemoryChip;
    sim::LeadRatings Ratings() const override { return {Bit(32), 7000, 7000, 14000, 4500}; }
  };
  sim::SimProgrammer p(4590);
  p.InsertChip(std::make_unique<Rated>((sim::PinMask{1} << 32) - 1, 0, Bit(1)));
  Write(p, {CmdSystem, SysSetVcc, 30, 0, CmdSystem, SysSelectVccPin, 32, 0});
  EXPECT_TRUE(p.HazardTexts().empty());
  Write(p, {CmdSystem, SysSetVpp, 120, 0, CmdSystem, SysSelectVppPin, 1, 0});
  EXPECT_EQ(p.HazardTexts(),
            (std::vector<std::string>{"VPP 12.0 V over VCC 3.0 V, below the 4.5 V the chip programs at"}));
  Write(p, {CmdSystem, SysSetVcc, 50, 0});
  Write(p, {CmdSystem, SysSetVpp, 150, 0});
  EXPECT_EQ(p.HazardTexts().back(), "15.0 V on pin 1, past the 14.0 V the chip is rated for");
  EXPECT_EQ(p.HazardTexts().size(), 2u);
}

// What the supply switches alone would hide: a supply on a chip whose ground
// lead is open, a pin driver against a supply or the ground switch (the
// supply wins the level the chip sees), and every live lead at the hand and
// at the end of a session.
TEST(SimHazards, NoGroundDriversAgainstSwitchesAndLiveLeads) {
  struct Case {
    const char *what;
    Bytes stream;
    std::vector<std::string> hazards;
  };
  const Case cases[] = {
      {"VCC with the ground lead open", {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 34, 0},
       {"supply on the chip (pin 34) with no ground on its ground lead (pin 20)"}},
      {"VCC with its ground", {CmdSystem, SysSelectGndPin, 20, 0, CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 34, 0}, {}},
      {"a driver low grounds it too", {CmdPinLow, 20, CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 34, 0}, {}},
      {"the ground switch on another pin", {CmdSystem, SysSelectGndPin, 21, 0, CmdSystem, SysSetVpp, 50, 0, CmdSystem, SysSelectVppPin, 7, 0},
       {"supply on the chip (pin 7) with no ground on its ground lead (pin 20)"}},
      {"a data lead driven high into the ground switch", {CmdPinHigh, 20, CmdSystem, SysSelectGndPin, 20, 0},
       {"pin 20: the programmer drives it high against its ground switch"}},
      {"a lead driven low against VCC", {CmdSystem, SysSelectGndPin, 20, 0, CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 34, 0, CmdPinLow, 34},
       {"pin 34: the programmer drives it low against its supply switch"}},
  };
  for (const Case &c : cases) {
    sim::SimProgrammer p(4590);
    p.SetLeadChecks(true);
    p.InsertChip(std::make_unique<sim::Sram>("62256"));  // 28 pins: VCC on 34, GND on 20
    Write(p, c.stream);
    EXPECT_EQ(p.HazardTexts(), c.hazards) << c.what;
  }

  // The hand and the session's end see the pin drivers as well as the
  // supplies: a lead driven high, a VCC pin's own driver.
  sim::SimProgrammer p(4590);
  Write(p, {CmdPinHigh, 5, CmdPinLow, 6});
  EXPECT_EQ(p.LivePins(), Bit(5));
  p.HandAtSocket("seated in");
  p.InsertChip(std::make_unique<sim::Sram>("62256"));
  Write(p, {CmdSystem, SysSelectGndPin, 20, 0, CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 34, 0,
            CmdSystem, SysSetVcc, 0, 0});
  EXPECT_EQ(p.LivePins(), Bit(5)) << "VCC at 0 V is no supply";
  Write(p, {CmdPinHigh, 34});
  p.HandAtSocket("taken out of");
  p.CheckSessionEnd();
  EXPECT_EQ(p.HazardTexts(), (std::vector<std::string>{"chip seated in a powered socket: driven high: pin 5",
                                                       "chip taken out of a powered socket: driven high: pin 5,34",
                                                       "driver left on: pin 5,34 driven high"}));
  p.ClearLogs();
  Write(p, {CmdSystem, SysReleasePin, 5, 0, CmdSystem, SysReleasePin, 34, 0});
  EXPECT_EQ(p.LivePins(), 0u);
  p.HandAtSocket("taken out of");
  p.CheckSessionEnd();
  EXPECT_TRUE(p.HazardTexts().empty()) << p.HazardTexts().front();

  // A running clock is a live lead too: the loaded design's free-running one
  // (stopped: none) and the programmer's clock switch.
  p.Socket().designClockPin = 9;
  p.Socket().designClockHz = 0;
  EXPECT_EQ(p.LivePins(), 0u) << "a clock pin that does not run";
  p.Socket().designClockHz = 1'000'000;
  Write(p, {CmdSystem, SysSelectClockPin, 19, 0});
  EXPECT_EQ(p.LivePins(), Bit(9) | Bit(19));
  p.HandAtSocket("taken out of");
  p.CheckSessionEnd();
  EXPECT_EQ(p.HazardTexts(), (std::vector<std::string>{"chip taken out of a powered socket: clock on pin 9,19",
                                                       "clock left running: on pin 9,19"}));
  p.ClearLogs();
  p.Socket().designClockPin = 0;
  p.Socket().designClockHz = 0;
  Write(p, {CmdSystem, SysSelectClockPin, 0, 0});
  EXPECT_EQ(p.LivePins(), 0u);
}

// The checks keep what they found while a clock toggles on a pin they do not
// look at; a change on a lead they watch still raises its hazard at once,
// at the moment it happens.
TEST(SimHazards, AfterEdgesElsewhereAHazardComesAtItsMoment) {
  struct Case {
    const char *what;
    std::function<std::unique_ptr<sim::ChipModel>()> chip;
    uint8_t vccPin, vcc;  // VCC's pin and level (0.1 V); ground on the chip's ground lead
    Bytes setUp, trigger;
    std::string hazard;
  };
  const auto sram = [] { return std::make_unique<sim::Sram>("62256"); };  // VCC on 34, GND on 20
  const auto at25 = [] { return std::make_unique<sim::Spi25>(sim::Spi25Spec::At25010()); };
  const Bytes none;
  const std::vector<Case> cases = {
      {"a lead driven high into the ground switch", sram, 34, 50, none, {CmdPinHigh, 20},
       "pin 20: the programmer drives it high against its ground switch"},
      {"a lead driven low against VCC", sram, 34, 50, none, {CmdPinLow, 34},
       "pin 34: the programmer drives it low against its supply switch"},
      {"the driver that grounded the chip let go", sram, 34, 50, {CmdPinLow, 20, CmdSystem, SysSelectGndPin, 0, 0},
       {CmdSystem, SysReleasePin, 20, 0}, "supply on the chip (pin 34) with no ground on its ground lead (pin 20)"},
      {"a logic lead driven high past its rating", at25, 24, 90, none, {CmdPinHigh, 17},
       "9.0 V on pin 17, past the 7.0 V the chip is rated for"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimProgrammer p(4590);
    std::unique_ptr<sim::ChipModel> chip = c.chip();
    const auto gnd = static_cast<uint8_t>(chip->GroundPin());
    uint8_t free = 1;
    while (chip->OccupiedPins() & Bit(free)) ++free;
    p.InsertChip(std::move(chip));
    Write(p, {CmdSystem, SysSelectGndPin, gnd, 0, CmdSystem, SysSetVcc, c.vcc, 0, CmdSystem, SysSelectVccPin, c.vccPin, 0});
    Write(p, c.setUp);
    for (int i = 0; i < 3; ++i) Write(p, {CmdPinHigh, free, CmdNop, CmdPinLow, free, CmdNop});
    const size_t before = p.Hazards().size();
    Write(p, c.trigger);
    ASSERT_EQ(p.Hazards().size(), before + 1);
    EXPECT_EQ(p.Hazards().back().text, c.hazard);
    EXPECT_EQ(p.Hazards().back().timeNs, p.NowNs());
  }

  // The chip turns an output on between the edges: the driver raised
  // against it afterwards is a conflict.
  sim::SimProgrammer p(4590);
  auto owned = std::make_unique<sim::MemoryChip>(Bit(1) | Bit(2) | Bit(3));
  sim::MemoryChip *chip = owned.get();
  p.InsertChip(std::move(owned));
  Write(p, {CmdPinHigh, 5, CmdNop, CmdPinLow, 5});
  chip->DriveOutputs(Bit(3), 0);
  Write(p, {CmdPinHigh, 5, CmdNop, CmdPinLow, 5, CmdNop});
  EXPECT_TRUE(p.Hazards().empty());
  Write(p, {CmdPinHigh, 3});
  ASSERT_EQ(p.HazardTexts(), (std::vector<std::string>{"pin 3: the programmer drives it high against the chip's output"}));
  EXPECT_EQ(p.Hazards().back().timeNs, p.NowNs());
}

// The ground and contention checks are on in a programmer as made: the
// program's runs never switch them on, so a supply on a chip whose ground
// lead is open and a driver against the ground switch are hazards there.
TEST(SimHazards, LeadChecksOnAsMade) {
  sim::SimProgrammer p(4590);
  p.InsertChip(std::make_unique<sim::Sram>("62256"));  // 28 pins: VCC on 34, GND on 20
  Write(p, {CmdSystem, SysSetVcc, 50, 0, CmdSystem, SysSelectVccPin, 34, 0, CmdPinHigh, 20, CmdSystem, SysSelectGndPin,
            20, 0});
  EXPECT_EQ(p.HazardTexts(), (std::vector<std::string>{"supply on the chip (pin 34) with no ground on its ground lead (pin 20)",
                                                       "pin 20: the programmer drives it high against its ground switch"}));
}

TEST(SimHazards, ModelThe4580GroundOnPin24) {
  sim::SimProgrammer p(4580);
  Write(p, {CmdWriteRegister, RegAuxLine, 0x06});
  EXPECT_TRUE(p.Socket().auxGround24);
  EXPECT_EQ(p.Socket().Voltage(24), 0);
  Write(p, {CmdWriteRegister, RegAuxLine, 0x86});
  EXPECT_FALSE(p.Socket().auxGround24);
  sim::SimProgrammer q(4590);
  Write(q, {CmdWriteRegister, RegAuxLine, 0x06});
  EXPECT_FALSE(q.Socket().auxGround24) << "only the 4580 grounds pin 24 this way";
}

TEST(SimEngines, RegistryAndRegisterForwarding) {
  EXPECT_TRUE(registered);
  EXPECT_NE(sim::CreateEngine("testcounter"), nullptr);
  EXPECT_EQ(sim::CreateEngine("no such design"), nullptr);
  sim::SimProgrammer p;
  p.LoadDesign("testcounter");
  Write(p, {CmdWriteRegister, RegAddress1, 0x12});
  EXPECT_EQ(p.Register(RegAddress1), 0x12);
  EXPECT_EQ(CounterEngine::lastRegister_, RegAddress1);
}

TEST(SimReady, WaitReadyAdvancesUntilThePinIsHigh) {
  sim::SimProgrammer p;
  auto owned = std::make_unique<sim::MemoryChip>(Bit(5));
  sim::MemoryChip *chip = owned.get();
  p.InsertChip(std::move(owned));
  chip->DriveOutputs(Bit(5), 0);
  Write(p, {CmdSystem, SysWaitReady, 5, 0x14});
  const uint64_t packet = 52'632;  // the command's packet on the bus
  EXPECT_EQ(p.NowNs(), packet + 1'000'000'000u);
  EXPECT_EQ(p.ProtocolErrors().size(), 1u);
  chip->DriveOutputs(Bit(5), Bit(5));
  Write(p, {CmdSystem, SysWaitReady, 5, 0x14});
  EXPECT_EQ(p.NowNs(), packet + 1'000'000'000u) << "the packet came while the programmer waited";
}

// A part busy until a set time: pin 5 low until then, high after; it says
// when it may change on its own and counts the updates it gets.
class BusyChip : public sim::ChipModel {
 public:
  explicit BusyChip(uint64_t readyNs) : readyNs_(readyNs) {}
  std::string Name() const override { return "busy"; }
  sim::PinMask OccupiedPins() const override { return Bit(5) | Bit(6); }
  void Update(const sim::SocketState &s) override {
    ++updates;
    ready_ = s.nowNs >= readyNs_;
  }
  sim::PinMask OutputEnable() const override { return Bit(5); }
  sim::PinMask OutputLevels() const override { return ready_ ? Bit(5) : 0; }
  uint64_t QuietUntilNs() const override { return ready_ ? kQuietForever : readyNs_; }
  long updates = 0;

 private:
  uint64_t readyNs_;
  bool ready_ = false;
};

TEST(SimReady, AQuietChipIsLeftAloneUntilItsChangeAndTheWaitEndsOnTheSameStep) {
  sim::SimProgrammer p;
  const uint64_t packet = 52'632;
  auto owned = std::make_unique<BusyChip>(packet + 123'456'789);
  BusyChip *chip = owned.get();
  p.InsertChip(std::move(owned));
  const long before = chip->updates;
  Write(p, {CmdSystem, SysWaitReady, 5, 0x14});
  // The 10 us steps from the packet's arrival: the first at or after the change.
  const uint64_t steps = (123'456'789 + 9'999) / 10'000;
  EXPECT_EQ(p.NowNs(), packet + steps * 10'000);
  EXPECT_TRUE(p.ProtocolErrors().empty());
  EXPECT_LT(chip->updates - before, 5) << "the steps before the change cost the chip nothing";
  // A change of the socket still reaches it at once.
  const long quiet = chip->updates;
  p.SetPinDrive(6, true);
  EXPECT_EQ(chip->updates, quiet + 1);
  p.SetPinDrive(6, true);  // the same level again: nothing new to see
  EXPECT_EQ(chip->updates, quiet + 1);
}

TEST(SimLevels, SeveralPinsAtOnceReadAsEachOnItsOwn) {
  struct Case {
    const char *what;
    std::function<void(sim::SimProgrammer &, sim::MemoryChip &)> set;
  };
  const Case cases[] = {
      {"drivers and pull-ups", [](sim::SimProgrammer &p, sim::MemoryChip &) {
         p.SetPinDrive(1, true);
         p.SetPinDrive(2, false);
       }},
      {"pull-ups off, chip outputs", [](sim::SimProgrammer &p, sim::MemoryChip &c) {
         Write(p, {CmdSystem, SysSetPullUps, 0, 0});
         c.DriveOutputs(Bit(3) | Bit(4), Bit(3));
       }},
      {"supplies over drivers", [](sim::SimProgrammer &p, sim::MemoryChip &) {
         p.SetPinDrive(7, false);
         Write(p, {CmdSystem, SysSetVcc, 50, 0});
         Write(p, {CmdSystem, SysSelectVccPin, 7, 0});
         Write(p, {CmdSystem, SysSelectGndPin, 8, 0});
         p.SetPinDrive(8, true);
       }},
      {"a weak high against the chip's low", [](sim::SimProgrammer &p, sim::MemoryChip &c) {
         p.SetPinDrive(3, true, sim::SimProgrammer::Drive::Weak);
         c.DriveOutputs(Bit(3), 0);
       }},
      {"no contact and stuck pins", [](sim::SimProgrammer &p, sim::MemoryChip &c) {
         c.DriveOutputs(Bit(4), Bit(4));
         p.SetBadContact(Bit(4));
         p.InjectedFaults().hardware.stuckLow = Bit(1);
         p.InjectedFaults().hardware.stuckHigh = Bit(2) | Bit(1);
         p.SetPinDrive(1, true);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimProgrammer p;
    auto owned = std::make_unique<sim::MemoryChip>(Bit(1) | Bit(2) | Bit(3) | Bit(4) | Bit(7) | Bit(8));
    sim::MemoryChip &chip = *owned;
    p.InsertChip(std::move(owned));
    c.set(p, chip);
    const sim::PinMask all = (sim::PinMask{1} << 48) - 1;
    const sim::PinMask levels = p.Levels(all);
    for (int pin = 1; pin <= 48; ++pin) EXPECT_EQ((levels & Bit(pin)) != 0, p.Level(pin)) << "pin " << pin;
  }
}

}  // namespace
