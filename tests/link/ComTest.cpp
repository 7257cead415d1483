// The command queue: packet rule, room check, flushes and reply reads.
#include <algorithm>

#include "link/Commands.h"
#include "tests/link/LinkFixture.h"

using namespace kiv;

namespace {

struct FillerCase {
  int size;       // command length 1..4
  int start;      // CommandLength before the call
  int fillers;    // 0x00 bytes added first
};

class PacketRule : public LinkTest, public ::testing::WithParamInterface<FillerCase> {};

TEST_P(PacketRule, FillsThePacketWhenTheCommandWouldStraddleIt) {
  const FillerCase c = GetParam();
  for (int i = 0; i < c.start; ++i) PutCommand1(0x55);
  switch (c.size) {
    case 1: PutCommand1(0xA1); break;
    case 2: PutCommand2(0xA1, 0xA2); break;
    case 3: PutCommand3(0xA1, 0xA2, 0xA3); break;
    case 4: PutCommand4(0xA1, 0xA2, 0xA3, 0xA4); break;
  }
  ASSERT_EQ(CommandLength, static_cast<uint32_t>(c.start + c.fillers + c.size));
  for (int i = 0; i < c.fillers; ++i) EXPECT_EQ(CommandBuffer[c.start + i], 0x00);
  const int at = c.start + c.fillers;
  for (int i = 0; i < c.size; ++i) EXPECT_EQ(CommandBuffer[at + i], 0xA1 + i);
  EXPECT_EQ(at / 64, (at + c.size - 1) / 64) << "command straddles a packet";
}

INSTANTIATE_TEST_SUITE_P(Table, PacketRule,
                         ::testing::Values(FillerCase{1, 63, 0}, FillerCase{2, 62, 0}, FillerCase{2, 63, 1},
                                           FillerCase{3, 61, 0}, FillerCase{3, 62, 2}, FillerCase{3, 63, 1},
                                           FillerCase{4, 60, 0}, FillerCase{4, 61, 3}, FillerCase{4, 62, 2},
                                           FillerCase{4, 63, 1}, FillerCase{4, 127, 1}, FillerCase{2, 64, 0}));

TEST_F(LinkTest, SingleBytesFillPacketsCompletely) {
  for (int i = 0; i < 130; ++i) PutCommand1(static_cast<uint8_t>(i + 1));
  EXPECT_EQ(CommandLength, 130u);
  EXPECT_EQ(CommandBuffer[63], 64);
  EXPECT_EQ(CommandBuffer[64], 65);
}

TEST_F(LinkTest, OverflowEndsTheProgramWithUsbBufferFill) {
  for (int i = 0; i < kCommandBufferSize - 1; ++i) PutCommand1(0x19);
  // Two bytes left in the last packet would take a filler: no room for it.
  try {
    PutCommand2(0x08, 1);
    FAIL() << "no exit";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "usb buffer fill!");
  EXPECT_EQ(CommandLength, 0u) << "the queue is dropped, nothing stored";
  for (int i = 0; i < kCommandBufferSize - 1; ++i) PutCommand1(0x19);
  PutCommand1(0x19);  // the 65,536th byte fits
  EXPECT_THROW(PutCommand1(0x19), ProcessExit);
}

// A link failure that ends the program drops what was queued and held: the
// operation's last step, switching the supplies off, runs before the program
// ends (on an operation's thread), and must not send the half-built stream
// of the failed step before it.
TEST_F(LinkTest, AFatalLinkFailureDropsTheStreamItCut) {
  for (const bool overflow : {true, false}) {
    SCOPED_TRACE(overflow ? "queue overflow" : "short reply of held transfers");
    Fresh(4590);
    Connect();
    try {
      if (overflow) {
        for (;;) PutCommand2(CmdPinHigh, 5);
      } else {
        PutCommand2(CmdReadPin, 1);
        SendReply64();  // held
        PutCommand2(CmdPinHigh, 5);
        sim->InjectedFaults().shortReads = 1;
        ReadReply64(ReplyBuffer);
      }
      FAIL() << "no exit";
    } catch (const ProcessExit &e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(CommandLength, 0u);
    EXPECT_EQ(RepliesDue(), 0);
    ep3.PowerOff();
    for (const std::string &t : sim->CommandTexts()) EXPECT_NE(t, "CmdPinHigh 5") << "a command of the cut stream ran";
    const auto texts = sim->CommandTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SysSelectVccPin 0"), texts.end()) << "the supplies went off";
  }
}

TEST_F(LinkTest, AFullQueueIsSentAsOneTransfer) {
  for (int i = 0; i < kCommandBufferSize; ++i) PutCommand1(0x00);
  FlushCommands();
  ASSERT_EQ(sim->OutTransfers().size(), 1u);
  EXPECT_EQ(sim->OutTransfers()[0].size(), static_cast<size_t>(kCommandBufferSize));
  EXPECT_EQ(CommandLength, 0u);
}

TEST_F(LinkTest, FlushOfAnEmptyQueueMakesNoTransfer) {
  FlushCommands();
  EXPECT_TRUE(sim->Transfers().empty());
}

TEST_F(LinkTest, SystemCommandTravelsInATransferOfItsOwn) {
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdWait1ms);
  PutCommand1(CmdNop);
  SendSysCommand(SysSetVcc, 0x132);  // the low 8 bits of the value
  EXPECT_EQ(sim->OutTransfers(), (std::vector<Bytes>{{0x1A, 0x1A, 0x00}, {0x0E, 0x13, 0x32, 0x00}}));
  EXPECT_EQ(CommandLength, 0u);
}

// A failed OUT transfer empties the queue all the same.  Before the
// connection is made the read after it fails (the programmer answers nothing
// it did not receive); connected, the program ends at once with the message
// of the reply read it leads to.
struct FailedWriteCase {
  const char *name;
  bool connected, longReplyDue;
  const char *message;  // nullptr: none at the flush
};

class FailedWrites : public LinkTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrites, EmptyTheQueueAndFailAsTheReplyRead) {
  const FailedWriteCase c = GetParam();
  if (c.connected) Connect();
  sim->InjectedFaults().failedWrites = 1;
  PutCommand2(CmdPinHigh, 5);
  if (c.longReplyDue) QueueReply256();
  int code = -1;
  try {
    FlushCommands();
  } catch (const ProcessExit &e) {
    code = e.code;
  }
  EXPECT_EQ(CommandLength, 0u);
  EXPECT_EQ(sim->Socket().driven, 0u) << "the programmer never saw the command";
  if (!c.message) {
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_THROW(ReadReply64(ReplyBuffer), ProcessExit);
    EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
    return;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(messages.LastMessage(), c.message);
  EXPECT_EQ(RepliesDue(), 0) << "the replies due are forgotten";
}

INSTANTIATE_TEST_SUITE_P(Table, FailedWrites,
                         ::testing::Values(FailedWriteCase{"beforeTheConnection", false, false, nullptr},
                                           FailedWriteCase{"connected", true, false, "Read USB bad!"},
                                           FailedWriteCase{"connectedLongReplyDue", true, true, "Read bad"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A port whose next multi-transfer write reports one byte fewer than it was
// given, while the programmer behind it took everything and answers the
// reads: only the written count tells the link that the write was lost.  It
// counts the transfers asked of it after that, so a test sees that the link
// stopped at the loss rather than at a read that came back short.
class WriteLosingPort : public kiv::UsbPort {
 public:
  explicit WriteLosingPort(kiv::UsbPort &real) : real_(real) {}
  bool Open(int timeoutSeconds) override { return real_.Open(timeoutSeconds); }
  bool Attached() const override { return real_.Attached(); }
  int BulkWrite(const uint8_t *buf, int len) override {
    if (lost_) ++afterTheLoss;
    return real_.BulkWrite(buf, len);
  }
  int BulkRead(uint8_t *buf, int len) override {
    if (lost_) ++afterTheLoss;
    return real_.BulkRead(buf, len);
  }
  int BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) override {
    if (lost_) ++afterTheLoss;
    return real_.BulkWriteRead(out, outLen, in, inLen, written);
  }
  int BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                     int *written) override {
    if (lost_) ++afterTheLoss;
    const int n = real_.BulkWritesRead(out, outLens, outCount, in, inLen, written);
    if (loseNext && !lost_) {
      lost_ = true;
      --*written;
      if (auto *sim = dynamic_cast<sim::SimProgrammer *>(&real_)) commandsAtLoss = sim->CommandCount();
    }
    return n;
  }
  std::string LibraryVersion() const override { return real_.LibraryVersion(); }
  int DriverVersionNumber() const override { return real_.DriverVersionNumber(); }
  bool Simulated() const override { return true; }

  bool loseNext = false;
  int afterTheLoss = 0;  // transfers asked for after the lost write
  size_t commandsAtLoss = 0;

 private:
  kiv::UsbPort &real_;
  bool lost_ = false;
};

// Held transfers, connected: a failed write among them ends the program at
// once, with the message of their read, even when a reply does come back
// (the programmer may have taken part of the transfer); nothing more of the
// stream is sent, only the socket's release (every lead let go).  The held transfers go out from the next read of any kind (here
// ReadReply64) or from ReadReplies itself.
struct HeldLossCase {
  const char *name;
  bool readReplies;  // false: a ReadReply64 sends them first
};

class FailedHeldWrites : public LinkTest, public ::testing::WithParamInterface<HeldLossCase> {};

TEST_P(FailedHeldWrites, EndTheProgramAtTheLoss) {
  const HeldLossCase c = GetParam();
  Connect();
  WriteLosingPort port(*sim);
  kiv::SetUsbPort(&port);
  PutCommand2(CmdReadPin, 1);
  SendReply64();
  PutCommand2(CmdReadPin, 2);
  SendReply64();
  port.loseNext = true;
  int code = -1;
  try {
    PutCommand2(CmdReadPin, 3);
    c.readReplies ? ReadReplies(ReplyBuffer) : ReadReply64(ReplyBuffer);
  } catch (const ProcessExit &e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1) << "the lost write went unnoticed";
  EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
  for (size_t i = port.commandsAtLoss; i < sim->CommandCount(); ++i) {
    const std::string t = sim->CommandText(i);
    EXPECT_TRUE(t.rfind("Sys", 0) == 0 || t.rfind("CmdWait", 0) == 0 || t.rfind("RegAuxLine", 0) == 0 || t == "CmdNop")
        << "after the lost write: " << t;
  }
  EXPECT_EQ(sim->LivePins(), 0u);
  EXPECT_EQ(RepliesDue(), 0);
  EXPECT_EQ(CommandLength, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, FailedHeldWrites,
                         ::testing::Values(HeldLossCase{"sentByAnotherRead", false},
                                           HeldLossCase{"sentByReadReplies", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// FlushAndRead's own failed write fails its read; the programmer answers again
// after it.
TEST_F(LinkTest, FailedReadingWriteFailsItsRead) {
  Connect();
  sim->InjectedFaults().failedWrites = 1;
  PutCommand2(CmdReadPin, 1);
  PutCommand1(CmdSendReply);
  EXPECT_EQ(FlushAndRead(ReplyBuffer, 64), 0);
  PutCommand2(CmdReadPin, 1);
  EXPECT_NO_THROW(ReadReply64(ReplyBuffer)) << "the programmer answers again";
}

TEST_F(LinkTest, SamplesComeBackAtTheStartOfTheReply) {
  Connect();
  ep3.SetTestEnable(false);  // the test design's pin drivers are off in test mode
  // Six pin reads: pins 1-3 driven high, 4-6 low.
  for (uint8_t pin = 1; pin <= 3; ++pin) ep3.PinHigh(pin);
  for (uint8_t pin = 4; pin <= 6; ++pin) ep3.PinLow(pin);
  FlushCommands();
  sim->ClearLogs();
  for (uint8_t pin = 1; pin <= 6; ++pin) PutCommand2(CmdReadPin, pin);
  ReplyBuffer[6] = 0x77;
  EXPECT_EQ(ReadReply64(ReplyBuffer), 1);
  EXPECT_EQ(Bytes(ReplyBuffer, ReplyBuffer + 7), (Bytes{1, 1, 1, 0, 0, 0, 0}));
  const auto out = sim->OutTransfers();
  ASSERT_EQ(out.size(), 1u) << "the request travels behind the samples";
  EXPECT_EQ(out[0].back(), CmdSendReply);
}

TEST_F(LinkTest, QueryAnswerIsReadByTheNextReplyRequest) {
  SendSysCommand(SysGetStatus, 0);
  EXPECT_EQ(ReadReply64(ReplyBuffer), 1);
  EXPECT_EQ(ReplyBuffer[1], 1);
  sim->InjectedFaults().overCurrent = true;
  SendSysCommand(SysGetStatus, 0);
  EXPECT_EQ(ReadReply64(ReplyBuffer), 0);
}

struct BadRead {
  const char *name;
  int emptyReads, shortReads, size;
  bool english;
  const char *message;
};

class ShortReplies : public LinkTest, public ::testing::WithParamInterface<BadRead> {};

TEST_P(ShortReplies, EndTheProgramWithExitCode1) {
  const BadRead c = GetParam();
  SetEdition(c.english ? Edition::English : Edition::Chinese);
  sim->InjectedFaults().emptyReads = c.emptyReads;
  sim->InjectedFaults().shortReads = c.shortReads;
  int code = -1;
  try {
    c.size == 64 ? ReadReply64(ReplyBuffer) : ReadReply256(ReplyBuffer);
  } catch (const ProcessExit &e) {
    code = e.code;
  }
  SetEdition(Edition::Chinese);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(messages.LastMessage(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortReplies,
    ::testing::Values(BadRead{"empty64", 1, 0, 64, false, "Read USB bad!"},
                      BadRead{"short64", 0, 1, 64, true, "Read USB bad!"},
                      BadRead{"empty256", 1, 0, 256, false, "Read bad"},
                      BadRead{"short256en", 0, 1, 256, true, "Read error"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkTest, ReplyFromAnUnpluggedProgrammerEndsTheProgram) {
  Connect();
  sim->SetPlugged(false);
  try {
    ep3.ReadPin(5);
    FAIL() << "no exit";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
}

TEST_F(LinkTest, DetachInTheMiddleOfAStreamEndsTheProgramAtOnce) {
  Connect();
  sim->InjectedFaults().detachAfterBytes = 5;
  for (uint8_t pin = 1; pin <= 8; ++pin) ep3.PinHigh(pin);
  EXPECT_THROW(FlushCommands(), ProcessExit);
  EXPECT_EQ(messages.LastMessage(), "Read USB bad!");
  EXPECT_FALSE(sim->Attached());
  const auto ran = sim->Commands();
  ASSERT_EQ(ran.size(), 2u) << "the first two commands ran";
  EXPECT_EQ(ran[1].bytes, (std::vector<uint8_t>{CmdPinHigh, 2}));
  EXPECT_EQ(sim->Socket().driven, 0u) << "and their drivers dropped with the power";
}

TEST_F(LinkTest, BlockReadsAreRawAndSized) {
  // A raw block appended by an engine reaches UsbRead as it stands.
  std::vector<uint8_t> block(8192);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  sim->AppendRaw(block.data(), block.size());
  std::vector<uint8_t> got(8192);
  EXPECT_EQ(UsbRead(got.data(), 8192), 8192);
  EXPECT_EQ(got, block);
  EXPECT_EQ(UsbRead(got.data(), 64), 0) << "nothing pending: the read times out";
}

// 64 block reads of the classic bus design: 64 KB of replies for one OUT
// transfer of 64 bytes.
void Queue64KBRead() {
  for (int b = 0; b < 64; ++b) PutCommand1(CmdReadBlock);
}

TEST_F(LinkTest, WriteThenReadOfALargeBatchStallsButReadingWhileWritingPasses) {
  std::vector<uint8_t> got(65536);
  // The old way: the whole OUT transfer first.  The programmer's reply
  // buffer fills, nobody reads, the OUT transfer times out and the read
  // comes back short.
  sim->LoadDesign("kiv4130");
  Queue64KBRead();
  FlushCommands();
  EXPECT_LT(UsbRead(got.data(), 65536), 65536);
  EXPECT_EQ(sim->ReplyBufferStalls(), 1);

  // The link reads while it writes.
  Fresh(4590).LoadDesign("kiv4130");
  Queue64KBRead();
  EXPECT_EQ(FlushAndRead(got.data(), 65536), 65536);
  EXPECT_EQ(sim->ReplyBufferStalls(), 0);
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << ::testing::PrintToString(sim->ProtocolErrors());
  EXPECT_LE(sim->BufferedReplyBytes(), 0u);
}

TEST_F(LinkTest, ModelledTimeOfA64KBReadIsItsPacketsAndTurnaround) {
  sim->LoadDesign("kiv4130");
  const uint64_t t0 = sim->ModelledNs(), packets0 = sim->UsbPackets(), turns0 = sim->UsbTurnarounds();
  std::vector<uint8_t> got(65536);
  Queue64KBRead();
  ASSERT_EQ(FlushAndRead(got.data(), 65536), 65536);
  const uint64_t packets = sim->UsbPackets() - packets0, turns = sim->UsbTurnarounds() - turns0;
  EXPECT_EQ(packets, 1u + 1024u) << "one OUT packet, 1,024 IN packets";
  EXPECT_EQ(turns, 1u);
  const double usb = double(packets) * sim::kPacketNs + double(turns) * sim::kFrameNs;
  // The bus is the bottleneck: the engine reads a block (1,024 x 250 ns)
  // faster than the bus carries it, so only the first block's read shows.
  EXPECT_NEAR(double(sim->ModelledNs() - t0), usb, 1024 * 250 + 2);
  EXPECT_LE(sim->BufferedReplyBytes(), 0u);
}

TEST_F(LinkTest, SeveralRepliesComeBackInOneInTransfer) {
  // 100 replies of 64 bytes, more than the programmer's reply buffer holds.
  for (int k = 0; k < 100; ++k) {
    const uint8_t pin = static_cast<uint8_t>(1 + k % 39);
    ep3.PinHigh(pin);
    PutCommand2(CmdReadPin, pin);
    ep3.PinLow(pin);
    PutCommand2(CmdReadPin, pin);
    QueueReply64();
  }
  EXPECT_EQ(RepliesDue(), 6400);
  sim->ClearLogs();
  ReadReplies(ReplyBuffer);
  ASSERT_EQ(sim->Transfers().size(), 2u) << "one OUT and one IN transfer";
  EXPECT_FALSE(sim->Transfers()[1].out);
  EXPECT_EQ(sim->Transfers()[1].result, 6400);
  for (int k = 0; k < 100; ++k) {
    EXPECT_EQ(ReplyBuffer[64 * k], 1) << k;
    EXPECT_EQ(ReplyBuffer[64 * k + 1], 0) << k;
  }
  EXPECT_EQ(RepliesDue(), 0);
  EXPECT_EQ(sim->ReplyBufferStalls(), 0);
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << ::testing::PrintToString(sim->ProtocolErrors());

  // A 64- and a 256-byte reply: 320 bytes; a short read ends the program
  // with the 256-byte reply's text.  Nothing due: nothing is sent.
  QueueReply64();
  QueueReply256();
  EXPECT_EQ(RepliesDue(), 320);
  sim->InjectedFaults().shortReads = 1;
  try {
    ReadReplies(ReplyBuffer);
    FAIL() << "no exit";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_EQ(messages.LastMessage(), "Read bad");
  sim->ClearLogs();
  EXPECT_EQ(ReadReplies(ReplyBuffer), 0);
  EXPECT_TRUE(sim->Transfers().empty());
}

// The bus serves the IN and the OUT endpoint in turn: a reply made early in
// a long OUT transfer leaves one frame later (the turnaround), between the
// transfer's packets, and the packets still to come follow later by its one
// packet; the whole takes the same packets and the one turnaround.
TEST_F(LinkTest, AReplyTakesTheBusBetweenTheOutPacketsOfALongTransfer) {
  PutCommand2(CmdReadPin, 1);
  QueueReply64();
  while (CommandLength < 40 * 64) WriteFpgaRegister(0x10, 0);  // no time of the programmer's
  PutCommand2(CmdPinHigh, 2);
  const uint32_t queued = CommandLength;
  sim->ClearLogs();
  const uint64_t t0 = sim->ModelledNs(), packets0 = sim->UsbPackets(), turns0 = sim->UsbTurnarounds();
  ReadReplies(ReplyBuffer);
  const uint64_t outPackets = (queued + 63) / 64;
  EXPECT_EQ(sim->UsbPackets() - packets0, outPackets + 1);
  EXPECT_EQ(sim->UsbTurnarounds() - turns0, 1u);
  const std::vector<sim::LoggedCommand> cmds = sim->Commands();
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back().bytes, (Bytes{CmdPinHigh, 2}));
  // The last packet arrives after every OUT packet and the reply's.
  EXPECT_NEAR(double(cmds.back().timeNs - t0), double(outPackets + 1) * sim::kPacketNs, 1.0);
  EXPECT_NEAR(double(sim->ModelledNs() - t0), double(outPackets + 1) * sim::kPacketNs, 1.0);
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << ::testing::PrintToString(sim->ProtocolErrors());
}

// Transfers held back and sent one after another with one IN transfer
// pending for all their replies: one turnaround for the IN transfer, however
// many OUT transfers ask for replies.
TEST_F(LinkTest, HeldTransfersShareTheirInTransfersTurnaround) {
  const uint64_t turns0 = sim->UsbTurnarounds();
  for (int k = 0; k < 20; ++k) {
    PutCommand2(CmdReadPin, static_cast<uint8_t>(1 + k));
    SendReply64();
  }
  sim->ClearLogs();
  ReadReplies(ReplyBuffer);
  int ins = 0, outs = 0;
  for (const auto &t : sim->Transfers()) (t.out ? outs : ins) += 1;
  EXPECT_EQ(outs, 20);
  EXPECT_EQ(ins, 1);
  EXPECT_EQ(sim->UsbTurnarounds() - turns0, 1u);
  EXPECT_TRUE(sim->ProtocolErrors().empty()) << ::testing::PrintToString(sim->ProtocolErrors());
}

// Twice the reply buffer's worth of replies from one packet: the programmer
// pauses while its buffer is full and goes on as the bus carries the bytes,
// so the read runs at the bus's pace and never stalls.
TEST_F(LinkTest, RepliesOfTwiceTheReplyBufferRunAtTheBussPace) {
  sim->LoadDesign("kiv4130");
  const uint64_t busy0 = sim->BusyNs(), t0 = sim->ModelledNs();
  std::vector<uint8_t> got(8192);
  for (int b = 0; b < 8; ++b) PutCommand1(CmdReadBlock);  // 8 KB of replies from one packet
  ASSERT_EQ(FlushAndRead(got.data(), 8192), 8192);
  // 8 blocks of 1,024 read cycles of 250 ns: 2 ms of the programmer's work;
  // the bus 129 packets (6.8 ms) and the turnaround after the first block.
  EXPECT_EQ(sim->BusyNs() - busy0, 8u * 1024u * 250u);
  EXPECT_NEAR(double(sim->ModelledNs() - t0), 129.0 * sim::kPacketNs + sim::kFrameNs + 1024 * 250, 2.0);
  EXPECT_EQ(sim->ReplyBufferStalls(), 0);
}

}  // namespace
