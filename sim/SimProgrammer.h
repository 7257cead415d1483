// The simulated programmer: executes the command streams that the link sends
// as the programmer would, behind the same USB port as the real one.
//
// It decodes the link commands itself (waits, replies, pins, supplies,
// registers, system commands, bitstream loading) and hands every other
// command to the engine of the design that the last bitstream carried (see
// EngineRegistry.h).  A chip model sits in the socket; the programmer calls
// its Update() after every change to the socket and resolves pin levels
// (supplies and pin drivers over chip outputs over pull-ups).
//
// For tests it keeps a log of the transfers and of the decoded commands, a
// virtual clock advanced by the wait opcodes, a hazard log (what a real chip
// would suffer) and a log of protocol errors (commands straddling a packet,
// unknown opcodes, too many samples).  Faults can be injected.
//
// One thread at a time: the link's operation thread, or the test itself.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Commands.h"
#include "platform/UsbPort.h"
#include "sim/ChipModel.h"
#include "sim/Engine.h"
#include "sim/HardwareFaults.h"
#include "sim/Socket.h"
#include "sim/SupplyPins.h"

namespace sim {

// Programmer-side durations of the wait opcodes, in nanoseconds.
constexpr uint64_t kNopNs = 10'000;        // CmdNop (also every packet filler)
constexpr uint64_t kWaitTinyNs = 1'000;    // CmdWaitTiny: 1 us
constexpr uint64_t kWaitShortNs = 10'000;  // CmdWaitShort
constexpr uint64_t kWait1msNs = 1'000'000;
constexpr uint64_t kWait10msNs = 10'000'000;
constexpr uint64_t kWait100msNs = 100'000'000;
constexpr uint64_t kWaitPulseNs = 100'000;  // CmdWaitPulse: 100 us
// A voltage above this on a chip pin counts as a programming voltage.
constexpr int kHighVoltageMv = 6500;

// USB at full speed, as the clock counts it: 64-byte packets, 19 of them per
// 1 ms frame (1,216,000 bytes/s), one frame per OUT/IN turnaround.
constexpr size_t kPacketBytes = 64;
constexpr double kPacketNs = 1'000'000.0 / 19.0;
constexpr double kFrameNs = 1'000'000.0;
constexpr double kUsbBytesPerSecond = 1'216'000.0;
// The programmer's reply buffer: while it holds this many bytes and no IN
// transfer is pending, the programmer takes no more commands.
constexpr size_t kReplyBufferBytes = 4096;
// A bulk transfer gives up after this long.
constexpr uint64_t kTransferTimeoutNs = 5'000'000'000ull;

// Faults the next transfers suffer.  Counters count down as they strike.
class SimProgrammer;

struct Faults {
  int failedWrites = 0;    // OUT transfers that fail (return 0, nothing executed)
  int writesBeforeFailure = 0;  // OUT transfers that still go through before failedWrites strike
  int emptyReads = 0;      // IN transfers that return 0 bytes (the data are lost)
  int shortReads = 0;      // IN transfers that return only shortReadLength bytes
  int shortReadLength = 10;
  int wrongFirstByte = 0;  // 64/256-byte replies whose byte 0 is replaced by '?'
  long detachAfterBytes = -1;  // the programmer is unplugged after this many more OUT bytes
  bool noFpga = false;         // SysFpgaStart answers 0
  bool fpgaDoneFails = false;  // SysFpgaDone answers 0 even after a complete load
  bool overCurrent = false;    // SysGetStatus: bit 0 of bytes 0 and 1 clear
  // Last word on the two status bytes (a weak USB port under load...).
  std::function<void(SimProgrammer &, uint8_t *status)> statusHook;
  // The programmer's own switches and pins (self test).
  HardwareFaults hardware;
};

struct LoggedTransfer {
  bool out;                    // true: bulk OUT; false: bulk IN
  int requested;               // bytes asked for (IN) or sent (OUT)
  int result;                  // bytes transferred
  std::vector<uint8_t> bytes;  // what travelled (IN: replies of up to 256 bytes only, not raw blocks)
};

struct LoggedCommand {
  uint64_t timeNs;
  std::vector<uint8_t> bytes;
};

struct Hazard {
  uint64_t timeNs;
  std::string text;
};

class SimProgrammer : public kiv::UsbPort {
 public:
  // A programmer of a model (310, 4140, 4150, 4160, 4170, 4580, 4590; any
  // other number answers an unknown model text), or one answering a text.
  explicit SimProgrammer(int model = 4590);
  explicit SimProgrammer(const std::string &modelText);
  ~SimProgrammer() override;

  // kiv::UsbPort.
  bool Open(int timeoutSeconds) override;
  bool Attached() const override { return plugged_; }
  int BulkWrite(const uint8_t *buf, int len) override;
  int BulkRead(uint8_t *buf, int len) override;
  int BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) override;
  int BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                     int *written) override;
  std::string LibraryVersion() const override { return "simulator"; }
  int DriverVersionNumber() const override { return 1; }
  bool Simulated() const override { return true; }

  // The programmer.
  int Model() const { return model_; }
  const std::string &ModelText() const { return modelText_; }
  // Unplugged: Open times out, transfers fail, and the programmer loses its
  // power, so every supply and pin driver of the socket drops.
  void SetPlugged(bool plugged);  // unplugged: Open times out, transfers fail
  void PlugSecondProgrammer();  // refused, as the port refuses any second programmer
  Faults &InjectedFaults() { return faults_; }

  // The socket and the chip in it.
  SocketState &Socket() { return socket_; }
  const SocketState &Socket() const { return socket_; }
  // Puts a chip in the socket; refused (false, the socket stays as it was)
  // when a lead of it lands beyond this model's socket (SocketPins()).
  bool InsertChip(std::unique_ptr<ChipModel> chip);
  std::unique_ptr<ChipModel> RemoveChip();
  ChipModel *Chip() { return chip_.get(); }
  void SetBadContact(PinMask pins);  // chip leads that do not touch the socket
  // The user's hand takes a chip out of the socket or seats one ("taken out
  // of", "seated in"): a live lead then is a hazard (LivePins).
  void HandAtSocket(const std::string &what);
  // The socket pins a supply switch feeds above 0 V (VCC, VPP, the 12 V
  // switch; a pin the ground switch holds is none).
  PinMask SuppliedPins() const {
    supplies_.Follow(socket_);
    return supplies_.Supplied();
  }
  // The socket pins a driver holds high (the pin commands' or the loaded
  // design's, a weak high too), grounded pins aside.
  PinMask DrivenHighPins() const;
  // The socket pins a clock runs on: the programmer's clock switch
  // (SysSelectClockPin) and a free-running clock of the loaded design
  // (SocketState::designClockPin), grounded pins aside.  A lead that
  // toggles is driven high half the time.
  PinMask ClockPins() const;
  // All three: every lead a hand at the socket would find live.
  PinMask LivePins() const { return SuppliedPins() | DrivenHighPins() | ClockPins(); }
  // The checks of the chip's ground lead and of pin drivers against the
  // supply and ground switches (CheckGroundAndContention): on; a test that
  // feeds a chip model streams written by hand to probe its own windows may
  // switch them off.
  void SetLeadChecks(bool on) { leadChecks_ = on; }
  // 48 on the models 4580 and 4590, else 40: pins beyond it do not exist
  // (a command on one is a protocol error and does nothing).
  int SocketPins() const { return socketPins_; }
  PinMask BadContact() const { return badContact_; }

  // For engines: the socket as the loaded design drives it.  A weak drive
  // sources its high level through a resistor: a chip output pulling the pin
  // low wins over it, and that is no bus contention.  Low levels are always
  // strong.  (Model 310's pin drivers are all weak.)
  enum class Drive { Strong, Weak };
  void SetPinDrive(int pin, bool high, Drive drive = Drive::Strong);
  void ReleaseDrive(int pin);
  // Drives several pins at once (a port of the design): the pins in `pins`
  // take the levels of `highs`, and the chip sees them change together.
  void DrivePins(PinMask pins, PinMask highs, Drive drive = Drive::Strong);
  bool Level(int pin) const;     // resolved level of a socket pin
  PinMask Levels(PinMask pins) const;  // the same for several pins at once (bit set = high)
  // Whole steps of `stepNs` that can pass from now before the chip may
  // change (ChipModel::QuietUntilNs), the socket left as it is: every pin
  // keeps its level meanwhile, so an engine polling it may let them pass at
  // once.  0 when the chip may change within the first step.
  uint64_t QuietSteps(uint64_t stepNs) const;
  // A poll that an engine repeats (a toggle-bit poll) and that brings the
  // chip and the socket back where they were: mark the moment before it
  // starts (MarkPoll); a later PollRepeats(mark) gives how many more whole
  // periods (from the mark to now) may pass at once, the engine's state
  // left as it is.  That holds while the chip (ChipModel::StateNow), the
  // socket and the programmer's own state are as at the mark, no hazard or
  // protocol error came meanwhile, and each of those periods ends before
  // the chip may change on its own (ChipModel::QuietUntilNs): each would
  // repeat the one before.  0 when any of it fails.
  struct PollMark {
    bool valid = false;
    ChipModel::StateWords chip{};
    SocketState socket;
    PinMask contact = 0, weakHigh = 0, conflict = 0, highVoltage = 0;
    bool sense = false, vppWithoutVcc = false;
    size_t hazards = 0, errors = 0;
    uint64_t produced = 0;
    int pending = 0;
  };
  PollMark MarkPoll() const;
  uint64_t PollRepeats(const PollMark &mark) const;
  // The programmer's shortcuts (updates left out while the chip is quiet,
  // QuietSteps, PollRepeats) on or off; on by default.  Off, every wait and
  // poll runs in full: tests compare the two.
  void SetShortcuts(bool on) { shortcuts_ = on; }
  void AddSample(uint8_t b);     // appends to the pending reply
  void AppendRaw(const uint8_t *data, size_t len);  // raw block for the host's next reads
  void Advance(uint64_t ns);     // virtual time passes; the chip sees it
  void Settle();                 // the chip sees the socket as it is now
  // The chip's byte channel on these socket pins (sim/ByteChannel.h), or
  // nullptr: no chip, a pin without contact, or no channel there.
  ByteChannel *ChipChannel(PinMask socketPins);
  uint64_t NowNs() const { return socket_.nowNs; }
  // The time of the whole exchange as a real programmer on full-speed USB
  // would take it: the programmer's clock or the end of the last USB
  // transfer, whichever is later.  Benchmarks measure with it.
  uint64_t ModelledNs() const;
  // Bytes waiting in the reply buffer for an IN transfer.
  size_t BufferedReplyBytes() const { return toHost_.size() - toHostPos_; }
  // OUT transfers that timed out because the reply buffer was full and no IN
  // transfer was pending (the host would deadlock a real programmer).
  int ReplyBufferStalls() const { return replyStalls_; }
  // USB packets and OUT/IN turnarounds counted so far.
  uint64_t UsbPackets() const { return usbPackets_; }
  uint64_t UsbTurnarounds() const { return usbTurnarounds_; }
  // Transfers and bytes that crossed the port (also with logging off).
  uint64_t UsbTransfers() const { return usbTransfers_; }
  uint64_t UsbBytesOut() const { return usbBytesOut_; }
  uint64_t UsbWrites() const { return usbWrites_; }  // OUT transfers taken
  uint64_t UsbBytesIn() const { return usbBytesIn_; }
  // Time spent in the stream's own waits: wait opcodes, CmdNop (fillers
  // too) and SysWaitReady.
  uint64_t StreamWaitNs() const { return streamWaitNs_; }
  // The programmer's own time: engine clocks, pulses and waits, without its
  // idling for packets that have not arrived.
  uint64_t BusyNs() const { return busyNs_; }
  uint8_t Register(int reg) const { return registers_[reg & 0xFF]; }
  void SetRegister(int reg, uint8_t v) { registers_[reg & 0xFF] = v; }
  Engine *CurrentEngine() { return engine_.get(); }
  const std::string &LoadedDesign() const { return design_; }  // empty: FPGA not configured
  // Configures the FPGA with a design at once, as a complete bitstream load
  // would (engine tests that need no .bit file).
  void LoadDesign(const std::string &design);
  int IoMode() const { return ioMode_; }
  PinMask PinAttributes() const { return pinAttr_; }
  // The pins the drivers were asked to drive (their levels in Socket().high).
  PinMask RequestedPins() const { return requested_; }
  bool TestEnable() const { return registers_[0x1B] != 0; }
  bool PowerSwitch() const { return powerSwitch_; }
  bool LoadSwitch() const { return loadSwitch_; }
  // Declares the length of an opcode the fixed table does not know (a
  // design's own write opcode); 0 forgets it.
  void DefineOpcode(uint8_t opcode, int length);

  // Logs.
  void SetLogging(bool on) { logging_ = on; }  // on by default; benchmarks switch it off
  const std::vector<LoggedTransfer> &Transfers() const { return transfers_; }
  std::vector<std::vector<uint8_t>> OutTransfers() const;
  std::vector<LoggedCommand> Commands() const;
  size_t CommandCount() const { return commandIndex_.size(); }
  std::string CommandText(size_t i) const;
  std::vector<std::string> CommandTexts() const;
  void ClearLogs();
  const std::vector<Hazard> &Hazards() const { return hazards_; }
  // The hazard log's texts, then what the chip in the socket suffered itself.
  std::vector<std::string> HazardTexts() const;
  // Called by tests when an operation has ended: a supply still switched to
  // a socket pin is a hazard, except VCC that the chip in the socket keeps
  // between operations (ChipModel::KeptPowered: a static RAM at its working
  // level).  (The pin drivers a hand meets: HandAtSocket, LivePins.)
  void CheckSuppliesOff();
  // Called by tests when the session with the chip has ended (its form
  // closed, another set up, the program ending, a fatal link error): every
  // supply still switched to a socket pin and every pin driven high is a
  // hazard, whatever the chip.
  void CheckSessionEnd();
  void SetPacketCheck(bool on) { packetCheck_ = on; }  // on by default
  const std::vector<std::string> &ProtocolErrors() const { return protocolErrors_; }
  // True after a command the loaded design does not know (or one sent with no
  // design configured), until the next SysFpgaStart: the programmer answers
  // no reply meanwhile, so the host's read comes back short.
  bool DesignLost() const { return designLost_; }
  uint64_t FpgaBytesReceived() const { return fpgaData_.size(); }

 private:
  void InitModel();
  void Execute(const uint8_t *cmd, int len);
  void ExecuteSystem(const uint8_t *cmd, int len);
  void SetReplyAnswer(std::initializer_list<uint8_t> bytes);
  void SendReply(int size);
  void ConfigureFromData();
  void ReleaseDesignPins();  // SysFpgaStart: the new design starts from released pins
  void WaitReady(int pin);
  uint8_t SenseByte(int group) const;
  // The older models (4140, 4150, 4580) sense through the FPGA's sense
  // register: while it holds 0x0C a sense current, not the supplies, drives
  // the selected VPP and VCC pins.  (Asked at every socket change.)
  bool SenseMode() const { return senseModel_ && registers_[kiv::RegPinSenseMode] == 0x0C; }
  bool senseModel_ = false;  // the model senses so (InitModel)
  bool TestPinMode() const;
  // The supplies' part of the socket's levels (Levels), kept up to date there.
  mutable SupplyPins supplies_;
  void PowerLoss();
  int DesignPin(int pin);  // a pin command's pin through the design (0 when beyond the socket)
  // The pins driven high whose high gives way to a chip pulling low.
  PinMask WeakHighPins() const {
    PinMask weak = weakHigh_ || engineWeak_ ? ~PinMask{0} : weakPins_;
    if (engineOpenDrain_) weak |= pinAttr_;
    return socket_.high & weak;
  }
  void AfterSocketChange();
  // The chip has seen the socket as it is now and will not change on its
  // own before the clock's time (ChipModel::QuietUntilNs): an Update would
  // change nothing.
  // (`sameButDrivers`: socket_.SameButDrivers(seen_), which the per-change
  // path asks once for all its uses.)
  bool ChipQuiet(PinMask weakHigh, bool sameButDrivers) const;
  bool ChipQuiet() const { return ChipQuiet(WeakHighPins(), socket_.SameButDrivers(seen_)); }
  PinMask ReaddressMoved(bool sameButDrivers) const;
  // Only pins of ChipModel::ReaddressPins moved since the chip last saw the
  // socket: it is told the short way.
  void Readdressed(PinMask moved, PinMask weakHigh);
  // The chip's outputs as it left them when it last answered (Update or
  // Readdress): the hazard checks' view of them.
  void SeeOutputs() {
    seenEnable_ = chip_->OutputEnable();
    seenLevels_ = chip_->OutputLevels();
  }
  // `suppliesSame`: the supplies and pulls are as at the last run (the
  // socket as the chip last saw it, bar its drivers).
  void CheckHazards(PinMask weakHigh, bool suppliesSame);
  // What the last run of the checks (CheckHazards and the two under it)
  // read, kept after a run that found nothing new: the contacts, the sense
  // circuit and test enable, the lead checks' switch, the chip's own power
  // and (with a programming voltage on) its order of VPP and VCC, its outputs, and the pin drivers (with their weak highs) on the pins
  // whose drivers the checks looked at (hazardPins_: the chip's enabled
  // outputs, the ground and supplied pins, the ground lead, the pins the
  // ratings read).  With all of them and the supplies the same, the checks
  // would find what they found, which their last run stored in the last*
  // masks: no hazard, no change.
  bool hazardsKnown_ = false;
  bool hazardsSense_ = false, hazardsTest_ = false, hazardsLeadChecks_ = false, hazardsSelfPowered_ = false;
  bool hazardsVppFirst_ = false;
  PinMask hazardsContact_ = 0, hazardsEnable_ = 0, hazardsLevels_ = 0;
  PinMask hazardsDriven_ = 0, hazardsHigh_ = 0, hazardsWeak_ = 0, hazardPins_ = 0;
  // The chip's absolute maximum ratings against the levels on its leads
  // (ChipModel::Ratings): each lead past its rating, and a programming
  // voltage over a supply below the chip's programming minimum, is a
  // hazard once until it goes away.  Returns the leads whose pin drivers
  // it read (0: it went by the supplies alone).  Run by CheckHazards, with
  // the supplies' masks followed.
  PinMask CheckRatings();
  PinMask lastOverRating_ = 0;
  bool lastProgramVccLow_ = false;
  // What the last full CheckRatings worked with, where it can tell: the
  // supplies (SupplyPins::Generation), the contacts, the sense circuit, the
  // leads CheckHazards found with a wrong programming voltage, and the pin
  // drivers on the leads where a driver's level counts (ratingDriverPins_:
  // the leads whose rating a driver's high is past, the supply leads).
  // With all of them the same, the check gives what it gave, which its
  // last run stored as lastOverRating_ / lastProgramVccLow_: no hazard, no
  // change.
  bool ratingsKnown_ = false;
  uint64_t ratingsSupplies_ = 0;
  PinMask ratingsContact_ = 0, ratingsNoVpp_ = 0, ratingDriverPins_ = 0;
  PinMask ratingsDriven_ = 0, ratingsHigh_ = 0;
  bool ratingsSense_ = false;
  // The seated chip's rating of its logic leads (0: none), for the
  // readdress shortcut: a pin driver's high level past it is checked there
  // too.
  int leadRatingMv_ = 0;
  // The seated chip's fixed answers (its leads, the leads that take a
  // programming voltage, its ground lead, its ratings: ChipModel), asked
  // once when it is seated: the hazard checks read them at every edge.
  PinMask chipPins_ = 0, chipHighVoltage_ = 0;
  int chipGround_ = 0;
  LeadRatings chipRatings_;
  void AddHazard(const std::string &text);
  // Logs the hazard whose text `text()` makes.  Out of line: the checks
  // that run at every change then keep no string in their own stack frame,
  // which the sanitizer build poisons and clears at every call.
  template <class MakeText>
  [[gnu::noinline]] void AddHazardOf(MakeText text) {
    AddHazard(text());
  }
  void CheckSupplies(bool vccMayStay, bool drivers);
  std::vector<std::string> LiveLeads(bool vccMayStay, bool drivers) const;
  bool SensingContacts() const;
  // A supply on the chip without its ground; a pin driver against a supply
  // or the ground switch.  Run by CheckHazards, with the supplies' masks
  // followed.
  void CheckGroundAndContention(PinMask leads, PinMask weakHigh);
  void ProtocolError(const std::string &text);
  int FullLength(const uint8_t *p, size_t avail) const;
  // The OUT side of a transfer: executes the stream; false when the transfer
  // failed (unplugged, stalled on a full reply buffer).
  bool TakeOut(const uint8_t *buf, int len);
  // Moves waiting reply bytes into the pending IN transfer, their packets on
  // the bus; the programmer pauses while its buffer would overflow.
  void DrainToHost();
  void Produced();  // reply bytes were made
  // Bus time: schedules n bytes of packets from `from` on, returns their end.
  double Bus(double from, size_t bytes);
  void WaitUntil(double ns);

  int model_;
  std::string modelText_;
  bool plugged_ = true;
  Faults faults_;
  SocketState socket_;
  std::unique_ptr<ChipModel> chip_;
  PinMask badContact_ = 0;
  std::unique_ptr<Engine> engine_;
  // The engine's fixed answers (PinDriversWeak, PinAttributeMakesOpenDrain),
  // asked once a design.
  bool engineWeak_ = false, engineOpenDrain_ = false;
  void EngineChanged();
  std::string design_;
  bool testPinDesign_ = false;  // design_ is "testpin" (TestPinMode)
  // The FPGA was sent a command its configuration does not know (none, or a
  // design without it): no reply comes until the next configuration starts.
  bool designLost_ = false;
  uint8_t registers_[256] = {};
  int ioMode_ = 0x0F;
  PinMask pinAttr_ = 0;
  PinMask requested_ = 0;  // pins the drivers were asked to drive
  bool weakHigh_ = false;  // model 310: pins driven high are pulled up
  PinMask weakPins_ = 0;   // pins an engine drives weakly
  int socketPins_ = 40;
  bool powerSwitch_ = true;
  bool loadSwitch_ = false;
  uint8_t extraLengths_[256] = {};

  // Pending reply (samples or a query's answer) and the bytes for the host.
  uint8_t pending_[256] = {};
  int pendingLen_ = 0;
  std::vector<uint8_t> toHost_;
  size_t toHostPos_ = 0;

  // The pending IN transfer of BulkWriteRead.
  uint8_t *inBuf_ = nullptr;
  size_t inWant_ = 0;
  size_t inGot_ = 0;
  size_t inFill_ = 0;  // bytes in the last packet of the pending IN transfer
  bool inTurned_ = false;  // the bus has turned around for the pending IN transfer
  // Reply bytes on their way to the host: booked on the bus, not carried yet
  // (they still fill the reply buffer).
  struct ReplyRun {
    double startNs, endNs;  // their packets' time on the bus
    size_t bytes;
  };
  std::deque<ReplyRun> replyRuns_;
  double inBusEndNs_ = 0;  // the end of the last reply packets booked
  // While an OUT transfer's packets come (TakeOut): the reply packets that
  // went between them, from when and for how long.
  struct MadeWay {
    double fromNs, ns;
  };
  std::vector<MadeWay> outMadeWay_;
  bool outTaking_ = false;
  size_t replyRunBytes_ = 0;
  // The programmer pauses until the reply bytes not carried yet fit its buffer.
  void HoldForReplyBuffer();
  // USB time: when the bus is next free, when the host's last call
  // returned, whether the last packets went OUT (an IN then turns around).
  double busFreeNs_ = 0;
  double hostNs_ = 0;
  bool lastOut_ = false;
  double replyReadyNs_ = 0;  // when the newest waiting reply byte was made
  uint64_t usbPackets_ = 0;
  uint64_t usbTurnarounds_ = 0;
  int replyStalls_ = 0;
  uint64_t producedBytes_ = 0;  // every reply byte made so far
  uint64_t usbTransfers_ = 0, usbBytesOut_ = 0, usbBytesIn_ = 0, usbWrites_ = 0;
  // An OUT transfer failed since the last IN transfer: the replies made
  // meanwhile answer commands the programmer never received, and none goes
  // to the host (DropLostReplies).
  bool lostCommands_ = false;
  bool DropLostReplies();
  uint64_t busyNs_ = 0;
  uint64_t streamWaitNs_ = 0;
  void StreamWait(uint64_t ns) {
    streamWaitNs_ += ns;
    Advance(ns);
  }

  // Bitstream loading.
  bool fpgaReceiving_ = false;
  std::vector<uint8_t> fpgaData_;

  // A command cut by the end of a transfer waits here for the rest.
  std::vector<uint8_t> partial_;

  bool logging_ = true;
  bool packetCheck_ = true;
  bool shortcuts_ = true;
  std::vector<LoggedTransfer> transfers_;
  // Decoded commands, stored flat: long streams stay cheap to log.
  struct CommandEntry {
    uint64_t timeNs;
    uint32_t offset;
    uint32_t length;
  };
  std::vector<uint8_t> commandBytes_;
  std::vector<CommandEntry> commandIndex_;
  std::vector<Hazard> hazards_;
  std::vector<std::string> protocolErrors_;
  // What the chip saw at its last Update (ChipQuiet).
  bool seenValid_ = false;
  SocketState seen_;
  PinMask seenContact_ = 0, seenWeakHigh_ = 0;
  PinMask seenEnable_ = 0, seenLevels_ = 0;
  bool seenSense_ = false;
  PinMask lastConflict_ = 0;
  PinMask lastHighVoltage_ = 0;
  bool lastVppWithoutVcc_ = false;
  bool lastNoGround_ = false;
  bool leadChecks_ = true;
  PinMask lastAgainst_ = 0;
  PinMask stuckVpp_ = 0;  // sticky VPP switches that have closed
};

// Decodes one command for logs and assertions: "SysSetVpp 127",
// "CmdPinHigh 36", "RegAuxLine := 0x06", "CmdWritePort2 0xFF".
std::string DescribeCommand(const uint8_t *cmd, int len);

// The simulated programmer of the running program (KIVDEX_SIMULATE), for
// tests that drive the whole application; nullptr when none.
SimProgrammer *Instance();
void SetInstance(SimProgrammer *sim);

// The data of a generated .bit file for a design, from its first 0xFF byte:
// 0xFF "KIVSIM" design 0x00, the data length (4 bytes, low byte first) and
// filler up to dataLength bytes.
std::vector<uint8_t> BitstreamData(const std::string &design, size_t dataLength);
// The whole file: a short text header without 0xFF, then BitstreamData.
std::vector<uint8_t> BitstreamFile(const std::string &design, size_t dataLength);

}  // namespace sim
