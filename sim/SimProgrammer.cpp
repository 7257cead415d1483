#include "sim/SimProgrammer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "link/Commands.h"
#include "link/Ep3.h"
#include "sim/EngineRegistry.h"
#include "sim/Package.h"
#include "sim/Units.h"

namespace sim {
namespace {

using namespace kiv;

SimProgrammer *g_instance = nullptr;

struct ModelName {
  int model;
  const char *text;
};
constexpr ModelName kModelTexts[] = {
    {310, "kiv310"},   {4140, "kiv4140"}, {4150, "kiv4150"}, {4160, "kiv4160"},
    {4170, "kiv4170"}, {4580, "kiv4580"}, {4590, "kiv4590"},
};

// The model a text stands for, in the order the program tries its table.
int ModelOfText(const std::string &text) {
  static const ModelName order[] = {{310, "kiv310"},   {4160, "kiv4150+"}, {4160, "kiv4160"},
                                    {4170, "kiv4170"}, {4590, "kiv4590"},  {4140, "kiv4140"},
                                    {4150, "kiv4150"}, {4580, "kiv4580"}};
  for (const ModelName &m : order) {
    if (text.compare(0, std::strlen(m.text), m.text) == 0) return m.model;
  }
  return 0;
}

std::string TextOfModel(int model) {
  for (const ModelName &m : kModelTexts) {
    if (m.model == model) return m.text;
  }
  return "kiv9999";  // a programmer of no known model
}

std::string PinList(PinMask m) {
  std::string s;
  for (int pin = 1; pin <= 48; ++pin) {
    if (m & Bit(pin)) s += (s.empty() ? "" : ",") + std::to_string(pin);
  }
  return s;
}

// The per-change checks (AfterSocketChange, CheckHazards, CheckRatings) run
// at every edge a design drives; in the sanitizer build a function's stack
// frame is poisoned and unpoisoned at every call, so what only a rare path
// needs (a changed copy of the socket, a hazard's text) is built out of line.
[[gnu::noinline]] void UpdateThroughFaults(ChipModel &chip, const SocketState &socket, PinMask badContact,
                                           bool sense) {
  SocketState seen = socket;
  if (sense && socket.vppMv > 5000) {
    // The older models' sense circuit drives the selected pins at a logic
    // level: no programming voltage reaches the chip meanwhile.
    seen.vppMv = 5000;
    seen.driven &= ~badContact;
    seen.high &= ~badContact;
    seen.vppPins &= ~badContact;
  } else {
    // The chip sees nothing of the socket through a lead without contact.
    seen.driven &= ~badContact;
    seen.high &= ~badContact;
    seen.vppPins &= ~badContact;
    if (seen.VccPins() & badContact && seen.vccPin < 100) seen.vccPin = 0;
    if (Bit(seen.gndPin) & badContact) seen.gndPin = 0;
    if (Bit(seen.hvPin) & badContact) seen.hvPin = 0;
    if (Bit(24) & badContact) seen.auxGround24 = false;
  }
  chip.Update(seen);
}

[[gnu::noinline]] std::string ConflictText(int pin, bool high) {
  return "pin " + std::to_string(pin) + ": the programmer drives it " + (high ? "high" : "low") +
         " against the chip's output";
}

[[gnu::noinline]] std::string WrongPinText(int mv, int pin) {
  return Volts(mv) + " on pin " + std::to_string(pin) + ", which takes no programming voltage";
}

[[gnu::noinline]] std::string VppWithoutVccText(int mv, PinMask pins) {
  return "VPP " + Volts(mv) + " on pin " + PinList(pins) + " without VCC";
}

}  // namespace

SimProgrammer *Instance() { return g_instance; }
void SetInstance(SimProgrammer *sim) { g_instance = sim; }

SimProgrammer::SimProgrammer(int model) : model_(model), modelText_(TextOfModel(model)) {
  if (ModelOfText(modelText_) == 0) model_ = 0;
  InitModel();
}

SimProgrammer::SimProgrammer(const std::string &modelText)
    : model_(ModelOfText(modelText)), modelText_(modelText) {
  InitModel();
}

void SimProgrammer::InitModel() {
  socketPins_ = SocketPinCount(model_);
  senseModel_ = model_ == 4140 || model_ == 4150 || model_ == 4580;
  if (model_ != 310) return;
  // Model 310 has no FPGA: its fixed input ports act as the design; its VPP
  // switches are fed from the VCC supply too; its pin drivers pull high
  // through a resistor (open collector), so a chip output pulling low wins.
  engine_ = CreateEngine("model310");
  EngineChanged();
  socket_.vppFedFromVcc = true;
  weakHigh_ = true;
}

SimProgrammer::~SimProgrammer() {
  if (g_instance == this) g_instance = nullptr;
}

bool SimProgrammer::Open(int timeoutSeconds) {
  if (!plugged_) {
    Advance(static_cast<uint64_t>(timeoutSeconds) * 1'000'000'000ull);
    return false;
  }
  return true;
}

void SimProgrammer::PlugSecondProgrammer() {
  std::fputs(
      "DeviceAttach: received another attach - control is rejected because only one device control "
      "is supported\n",
      stdout);
}

// ---------------------------------------------------------------------------
// Transfers and the stream parser.

int SimProgrammer::FullLength(const uint8_t *p, size_t avail) const {
  const uint8_t op = p[0];
  if (op == CmdBufferLoad) return 3 + 32;
  if (op == CmdSystem) {
    if (avail < 2) return -1;  // the sub-command decides
    return p[1] == SysFpgaData ? 4 + 60 : 4;
  }
  int len = extraLengths_[op] ? extraLengths_[op] : CommandLengthOf(op);
  return len ? len : 1;
}

void SimProgrammer::DefineOpcode(uint8_t opcode, int length) {
  extraLengths_[opcode] = static_cast<uint8_t>(std::clamp(length, 0, 4));
}

int SimProgrammer::BulkWrite(const uint8_t *buf, int len) {
  if (!plugged_ || len <= 0) {
    if (logging_) transfers_.push_back({true, len, 0, {}});
    return 0;
  }
  if (faults_.failedWrites > 0 && faults_.writesBeforeFailure > 0) {
    --faults_.writesBeforeFailure;
  } else if (faults_.failedWrites > 0) {
    --faults_.failedWrites;
    lostCommands_ = true;
    if (logging_) transfers_.push_back({true, len, 0, std::vector<uint8_t>(buf, buf + len)});
    return 0;
  }
  if (logging_) transfers_.push_back({true, len, len, std::vector<uint8_t>(buf, buf + len)});
  ++usbTransfers_;
  ++usbWrites_;
  usbBytesOut_ += static_cast<uint64_t>(len);
  return TakeOut(buf, len) ? len : 0;
}

double SimProgrammer::Bus(double from, size_t bytes) {
  const size_t packets = (bytes + kPacketBytes - 1) / kPacketBytes;
  usbPackets_ += packets;
  busFreeNs_ = std::max(from, busFreeNs_) + static_cast<double>(packets) * kPacketNs;
  return busFreeNs_;
}

void SimProgrammer::WaitUntil(double ns) {
  const auto t = static_cast<uint64_t>(std::ceil(ns));
  if (t > socket_.nowNs) {
    const uint64_t idle = t - socket_.nowNs;
    Advance(idle);
    busyNs_ -= idle;  // waiting for the bus is no work of the programmer's
  }
}

uint64_t SimProgrammer::ModelledNs() const {
  const double bus = std::max(hostNs_, busFreeNs_);
  return std::max(socket_.nowNs, static_cast<uint64_t>(std::ceil(bus)));
}

// The OUT transfer's packets take the bus one after the other; a command
// runs once the packet that carries it has arrived (and the programmer is
// done with the commands before it).
bool SimProgrammer::TakeOut(const uint8_t *buf, int len) {
  const double start = std::max(hostNs_, busFreeNs_);
  Bus(start, static_cast<size_t>(len));
  hostNs_ = busFreeNs_;  // the host's call returns once the packets are taken
  lastOut_ = true;
  outMadeWay_.clear();
  outTaking_ = true;
  struct Done {
    bool &taking;
    ~Done() { taking = false; }
  } done{outTaking_};
  // A packet arrives at its place on the bus, later by the reply packets
  // that took the bus before it.
  // A command in the packet of the one before it, with no reply packets
  // gone between them since, arrived with it: the clock is past that time.
  size_t lastPacket = SIZE_MAX, lastMadeWay = 0;
  auto arrived = [&](size_t offset) {
    const size_t packet = offset / kPacketBytes;
    if (packet == lastPacket && outMadeWay_.size() == lastMadeWay) return;
    lastPacket = packet;
    lastMadeWay = outMadeWay_.size();
    double at = start + static_cast<double>(packet + 1) * kPacketNs;
    for (const MadeWay &w : outMadeWay_) {
      if (w.fromNs < at) at += w.ns;
    }
    WaitUntil(at);
  };

  size_t i = 0;
  const size_t n = static_cast<size_t>(len);
  // The rest of a command cut by the end of the previous transfer.
  while (!partial_.empty() && i < n) {
    partial_.push_back(buf[i++]);
    const int full = FullLength(partial_.data(), partial_.size());
    if (full > 0 && partial_.size() >= static_cast<size_t>(full)) {
      if (packetCheck_) ProtocolError("command " + DescribeCommand(partial_.data(), full) + " split between transfers");
      std::vector<uint8_t> cmd;
      cmd.swap(partial_);
      arrived(i - 1);
      Execute(cmd.data(), full);
    }
  }
  while (i < n) {
    if (!plugged_) return false;
    const int full = FullLength(buf + i, n - i);
    if (full < 0 || i + static_cast<size_t>(full) > n) {
      partial_.assign(buf + i, buf + n);
      break;
    }
    if (faults_.detachAfterBytes >= 0) {
      if (faults_.detachAfterBytes < full) {
        faults_.detachAfterBytes = -1;
        SetPlugged(false);
        return false;
      }
      faults_.detachAfterBytes -= full;
    }
    if (packetCheck_ && full > 1) {
      // The opcode and its operands must share a packet; the data that
      // follow a buffer load may run on.
      const size_t fixed = buf[i] == CmdBufferLoad ? 3 : static_cast<size_t>(std::min(full, 64));
      if ((i % 64) + fixed > 64) {
        ProtocolError("command " + DescribeCommand(buf + i, full) + " straddles a packet at offset " +
                      std::to_string(i));
      }
    }
    arrived(i + static_cast<size_t>(full) - 1);
    if (BufferedReplyBytes() >= kReplyBufferBytes && !(inBuf_ && inGot_ < inWant_)) {
      // The reply buffer is full and nobody reads: the programmer takes no
      // more commands and the OUT transfer times out; the rest is lost.
      ++replyStalls_;
      ProtocolError("reply buffer full (" + std::to_string(BufferedReplyBytes()) +
                    " bytes) with no IN transfer pending: the OUT transfer timed out at offset " + std::to_string(i));
      Advance(kTransferTimeoutNs);
      hostNs_ = std::max(hostNs_, static_cast<double>(socket_.nowNs));
      partial_.clear();
      return false;
    }
    Execute(buf + i, full);
    i += static_cast<size_t>(full);
  }
  return plugged_;
}

// A failed OUT transfer leaves the programmer without its commands: the
// samples and blocks they would have made are missing from what follows, so
// the programmer gives the host nothing until the next IN transfer has gone
// unanswered (it times out); the replies made meanwhile are dropped.  True
// when that IN transfer is this one.
bool SimProgrammer::DropLostReplies() {
  if (!lostCommands_) return false;
  lostCommands_ = false;
  toHost_.clear();
  toHostPos_ = 0;
  return true;
}

void SimProgrammer::DrainToHost() {
  if (lostCommands_ || !inBuf_ || inGot_ >= inWant_) return;
  const size_t avail = BufferedReplyBytes();
  if (avail == 0) return;
  const size_t m = std::min(avail, inWant_ - inGot_);
  std::memcpy(inBuf_ + inGot_, toHost_.data() + toHostPos_, m);
  inGot_ += m;
  toHostPos_ += m;
  if (toHostPos_ == toHost_.size()) {
    toHost_.clear();
    toHostPos_ = 0;
  }
  // Their packets take the bus once made, the first of an IN transfer one
  // frame after OUT packets (the turnaround).  The bus serves the IN and the
  // OUT endpoint in turn: reply packets made while an OUT transfer's packets
  // still come go between them, and the OUT packets after that point follow
  // later by as much.
  double from = static_cast<double>(socket_.nowNs);
  if (lastOut_) {
    if (!inTurned_) {
      from += kFrameNs;
      ++usbTurnarounds_;
      inTurned_ = true;
    }
    lastOut_ = false;
  }
  const size_t total = inFill_ + m;
  const size_t packets = (total + kPacketBytes - 1) / kPacketBytes - (inFill_ ? 1 : 0);
  inFill_ = total % kPacketBytes;
  usbPackets_ += packets;
  const double start = std::max(from, inBusEndNs_);
  const double ns = static_cast<double>(packets) * kPacketNs;
  if (outTaking_ && busFreeNs_ > start) {
    outMadeWay_.push_back({start, ns});
    busFreeNs_ += ns;
  } else {
    busFreeNs_ = std::max(start, busFreeNs_) + ns;
  }
  const double end = start + ns;
  inBusEndNs_ = end;
  // What the bus has not carried yet still fills the reply buffer: the
  // programmer goes on only when there is room again.
  replyRuns_.push_back({end - ns, end, m});
  replyRunBytes_ += m;
  HoldForReplyBuffer();
}

void SimProgrammer::HoldForReplyBuffer() {
  // Forget what the bus has carried by now: whole runs, then the front run's
  // packets already gone.
  auto carry = [&](double until) {
    while (!replyRuns_.empty()) {
      ReplyRun &r = replyRuns_.front();
      if (r.endNs <= until) {
        replyRunBytes_ -= r.bytes;
        replyRuns_.pop_front();
        continue;
      }
      if (until > r.startNs) {
        const auto gonePackets = static_cast<size_t>((until - r.startNs) / kPacketNs);
        const size_t gone = std::min(r.bytes, gonePackets * kPacketBytes);
        r.bytes -= gone;
        replyRunBytes_ -= gone;
        r.startNs += static_cast<double>(gonePackets) * kPacketNs;
      }
      break;
    }
  };
  carry(static_cast<double>(socket_.nowNs));
  if (replyRunBytes_ <= kReplyBufferBytes) return;
  // The time the bus has carried enough for the rest to fit.
  size_t excess = replyRunBytes_ - kReplyBufferBytes;
  double until = static_cast<double>(socket_.nowNs);
  for (const ReplyRun &r : replyRuns_) {
    if (r.bytes < excess) {
      excess -= r.bytes;
      continue;
    }
    until = std::min(r.endNs, r.startNs + static_cast<double>((excess + kPacketBytes - 1) / kPacketBytes) * kPacketNs);
    break;
  }
  carry(until);
  WaitUntil(until);
}

int SimProgrammer::BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) {
  return BulkWritesRead(out, &outLen, 1, in, inLen, written);
}

int SimProgrammer::BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                                  int *written) {
  *written = 0;
  int outTotal = 0;
  for (int k = 0; k < outCount; ++k) outTotal += std::max(outLens[k], 0);
  auto writeEach = [&] {
    for (int k = 0; k < outCount; ++k) {
      if (outLens[k] > 0) *written += BulkWrite(out, outLens[k]);
      out += std::max(outLens[k], 0);
    }
  };
  if (!plugged_ || inLen <= 0 || outTotal <= 0) {
    writeEach();
    return BulkRead(in, inLen);
  }
  inBuf_ = in;
  inWant_ = static_cast<size_t>(inLen);
  inGot_ = 0;
  inFill_ = 0;
  inTurned_ = false;
  writeEach();  // replies move into the pending IN as they are made
  DrainToHost();
  size_t n = inGot_;
  inBuf_ = nullptr;
  inWant_ = inGot_ = inFill_ = 0;
  if (DropLostReplies()) n = 0;
  if (n == 0) {
    Advance(kTransferTimeoutNs);  // nothing came: the IN transfer times out after the OUT
    hostNs_ = std::max(hostNs_, static_cast<double>(socket_.nowNs));
    if (logging_) transfers_.push_back({false, inLen, 0, {}});
    return 0;
  }
  hostNs_ = std::max(hostNs_, busFreeNs_);
  ++usbTransfers_;
  usbBytesIn_ += n;
  if (faults_.emptyReads > 0) {
    --faults_.emptyReads;
    n = 0;
  } else if (faults_.shortReads > 0) {
    --faults_.shortReads;
    n = std::min(n, static_cast<size_t>(std::max(faults_.shortReadLength, 0)));
  }
  if (logging_) {
    transfers_.push_back({false, inLen, static_cast<int>(n),
                          n <= 256 ? std::vector<uint8_t>(in, in + n) : std::vector<uint8_t>()});
  }
  return static_cast<int>(n);
}

int SimProgrammer::BulkRead(uint8_t *buf, int len) {
  if (!plugged_ || len <= 0) {
    if (logging_) transfers_.push_back({false, len, 0, {}});
    return 0;
  }
  const size_t avail = DropLostReplies() ? 0 : BufferedReplyBytes();
  if (avail == 0) {
    Advance(kTransferTimeoutNs);  // the transfer times out
    hostNs_ = std::max(hostNs_, static_cast<double>(socket_.nowNs));
    if (logging_) transfers_.push_back({false, len, 0, {}});
    return 0;
  }
  size_t n = std::min(static_cast<size_t>(len), avail);
  // The host asks once its last call returned; the bytes leave once made.
  double from = std::max(hostNs_, replyReadyNs_);
  if (lastOut_) {
    from = std::max(from, busFreeNs_) + kFrameNs;
    ++usbTurnarounds_;
    lastOut_ = false;
  }
  hostNs_ = Bus(from, n);
  ++usbTransfers_;
  usbBytesIn_ += n;
  const uint8_t *src = toHost_.data() + toHostPos_;
  toHostPos_ += n;
  if (faults_.emptyReads > 0) {
    --faults_.emptyReads;
    n = 0;
  } else if (faults_.shortReads > 0) {
    --faults_.shortReads;
    n = std::min(n, static_cast<size_t>(std::max(faults_.shortReadLength, 0)));
  }
  std::memcpy(buf, src, n);
  if (toHostPos_ == toHost_.size()) {
    toHost_.clear();
    toHostPos_ = 0;
  }
  if (logging_) {
    transfers_.push_back({false, len, static_cast<int>(n),
                          n <= 256 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>()});
  }
  return static_cast<int>(n);
}

// ---------------------------------------------------------------------------
// Commands.

void SimProgrammer::Execute(const uint8_t *cmd, int len) {
  if (logging_) {
    commandIndex_.push_back({socket_.nowNs, static_cast<uint32_t>(commandBytes_.size()), static_cast<uint32_t>(len)});
    commandBytes_.insert(commandBytes_.end(), cmd, cmd + len);
  }
  const uint8_t op = cmd[0];
  switch (op) {
    case CmdNop: StreamWait(kNopNs); return;
    case CmdWaitTiny: StreamWait(kWaitTinyNs); return;
    case CmdWaitShort: StreamWait(kWaitShortNs); return;
    case CmdWait1ms: StreamWait(kWait1msNs); return;
    case CmdWait10ms: StreamWait(kWait10msNs); return;
    case CmdWait100ms: StreamWait(kWait100msNs); return;
    case CmdWaitPulse: StreamWait(kWaitPulseNs); return;
    case CmdSendReply: SendReply(64); return;
    case CmdSendReply256: SendReply(256); return;
    case CmdPinHigh: SetPinDrive(DesignPin(cmd[1]), true); return;
    case CmdPinLow: SetPinDrive(DesignPin(cmd[1]), false); return;
    case CmdReadPin: AddSample(Level(DesignPin(cmd[1])) ? 1 : 0); return;
    case CmdSensePins:
      if (cmd[1] >= 0x16 && cmd[1] <= 0x1B) {
        AddSample(SenseByte(cmd[1] - 0x16));
      } else {
        ProtocolError("CmdSensePins with group " + std::to_string(cmd[1]));
        AddSample(0);
      }
      return;
    case CmdSystem: ExecuteSystem(cmd, len); return;
    case CmdWriteRegister: {
      const uint8_t reg = cmd[1], v = cmd[2];
      registers_[reg] = v;
      if (reg == RegPinSenseMode) {
        socket_.pullUps = v == 0;  // 4: pull-ups off; 0x0C: contact test
        AfterSocketChange();
      } else if (reg == RegAuxLine && (v & 0x7F) == 6 && model_ == 4580) {
        // Line 6 low grounds pin 24, and a design with its own line 6 on
        // pin 24 drives the pin to the same level with it: one edge, so the
        // socket is judged once the design has moved too.
        socket_.auxGround24 = (v & 0x80) == 0;
        if (engine_) engine_->Execute(cmd, len, *this);
        AfterSocketChange();
        return;
      }
      if (engine_) engine_->Execute(cmd, len, *this);
      return;
    }
    default: break;
  }
  // The block reads answer a fixed size whatever the design does with them.
  size_t block = 0;
  if (op == CmdReadBlock || op == CmdReadBlock2) block = 1024;
  if (op == CmdReadBlocks && len >= 2) block = static_cast<size_t>(cmd[1]) * 64;
  const uint64_t before = producedBytes_;
  const bool handled = engine_ && engine_->Execute(cmd, len, *this);
  if (block) {
    const uint64_t added = producedBytes_ - before;
    if (!handled || added != block) {
      ProtocolError(DescribeCommand(cmd, len) + " answered " + std::to_string(handled ? added : 0) +
                    " bytes instead of " + std::to_string(block));
    }
    // A design without the read answers nothing (DesignLost): the host's
    // read of the block comes back short.
    if (!handled) designLost_ = true;
    return;
  }
  if (handled) return;
  // A command the configuration does not know (an FPGA without a whole
  // design knows none) gets no reply, nor does any reply request after it
  // until the next configuration: a step that talks to the wrong design
  // fails on its read instead of reading zeros.
  designLost_ = true;
  if (op >= CmdReadPort1 && op <= CmdReadPort4) {
    ProtocolError(DescribeCommand(cmd, len) + " without a design that has the port");
    return;
  }
  ProtocolError("unknown command " + DescribeCommand(cmd, len) +
                (design_.empty() ? std::string(" (FPGA not configured)") : " for design " + design_));
}

void SimProgrammer::ExecuteSystem(const uint8_t *cmd, int len) {
  const uint8_t sub = cmd[1], v = cmd[2];
  const bool selectsPin = sub == SysSelectVppPin || sub == SysSelectVccPin || sub == SysSelectGndPin ||
                          sub == SysSelectClockPin || sub == SysSelectHvPin || sub == SysReleasePin;
  if (selectsPin && v > socketPins_ && v <= 48) {  // (above 48 no pin at all: the contact codes 100, 101)
    ProtocolError(DescribeCommand(cmd, len) + ": pin beyond the " + std::to_string(socketPins_) + "-pin socket");
    return;
  }
  switch (sub) {
    case SysGetModel: {
      uint8_t text[64] = {};
      std::memcpy(text, modelText_.data(), std::min<size_t>(modelText_.size(), 64));
      std::memcpy(pending_, text, 64);
      std::memset(pending_ + 64, 0, sizeof pending_ - 64);
      pendingLen_ = 64;
      return;
    }
    case SysSetVpp: socket_.vppMv = v * 100; break;
    case SysSetVcc: socket_.vccMv = v * 100; break;
    case SysSelectVppPin:
      if (v == 0) {
        socket_.vppPins = stuckVpp_;
      } else if (!(faults_.hardware.deadVpp & Bit(v))) {
        socket_.vppPins |= Bit(v);  // a second pin adds to the first
        stuckVpp_ |= faults_.hardware.stickyVpp & Bit(v);
      }
      break;
    case SysSelectVccPin: socket_.vccPin = (faults_.hardware.deadVcc & Bit(v)) ? 0 : v; break;
    case SysSelectGndPin: socket_.gndPin = (faults_.hardware.deadGnd & Bit(v)) ? 0 : v; break;
    case SysSelectClockPin: socket_.clockPin = v; break;
    case SysReleasePin: {
      // The pin goes free: no supply switched to it, no driver on it.
      socket_.vppPins &= ~Bit(v) | stuckVpp_;
      if (v != 0 && socket_.vccPin == v) socket_.vccPin = 0;
      if (v != 0 && socket_.gndPin == v) socket_.gndPin = 0;
      if (v != 0) ReleaseDrive(DesignPin(v));
      break;
    }
    case SysSetIoMode:
      ioMode_ = v;
      if (engine_) engine_->IoModeChanged(*this);
      return;
    case SysPinAttrOn: {
      const int pin = DesignPin(v);
      pinAttr_ |= Bit(pin);
      if (engine_ && engine_->PinAttributeMakesInput()) {
        socket_.driven &= ~Bit(pin);  // an input now: the driver lets go
        break;
      }
      return;
    }
    case SysPinAttrOff: {
      const int pin = DesignPin(v);
      pinAttr_ &= ~Bit(pin);
      if (engine_ && engine_->PinAttributeMakesInput() && (requested_ & Bit(pin))) {
        socket_.driven |= Bit(pin);  // driven again at the level last asked for
        break;
      }
      return;
    }
    case SysWaitReady: WaitReady(v); return;
    case SysGetStatus: {
      uint8_t status[2] = {1, 1};
      if (faults_.overCurrent) status[0] = status[1] = 0;
      if (!powerSwitch_ && !faults_.hardware.powerSwitchStuck) status[1] = 0;
      if (faults_.statusHook) faults_.statusHook(*this, status);
      SetReplyAnswer({status[0], status[1]});
      return;
    }
    case SysSelectHvPin: socket_.hvPin = faults_.hardware.deadHv ? 0 : v; break;
    case SysFpgaStart:
      engine_.reset();
      EngineChanged();
      ReleaseDesignPins();
      design_.clear();
      testPinDesign_ = false;
      designLost_ = false;
      fpgaData_.clear();
      fpgaReceiving_ = !faults_.noFpga;
      SetReplyAnswer({static_cast<uint8_t>(faults_.noFpga ? 0 : 1)});
      AfterSocketChange();
      return;
    case SysFpgaData:
      if (!fpgaReceiving_) {
        ProtocolError("SysFpgaData without SysFpgaStart");
        return;
      }
      if (len >= 64) fpgaData_.insert(fpgaData_.end(), cmd + 4, cmd + 64);
      ConfigureFromData();
      return;
    case SysFpgaDone:
      fpgaReceiving_ = false;
      SetReplyAnswer({static_cast<uint8_t>(!design_.empty() && !faults_.fpgaDoneFails ? 1 : 0)});
      return;
    case SysPowerSwitch: powerSwitch_ = v != 0; return;
    case SysGetBoardId:
      SetReplyAnswer({static_cast<uint8_t>(faults_.hardware.wrongBoardId ? '?' : 'l'),
                      static_cast<uint8_t>(model_ == 4590 ? 'h' : 0)});
      return;
    case SysLoadSwitch: loadSwitch_ = v != 0; return;
    case SysSetPullUps: socket_.pullUps = v != 0; break;
    default:
      ProtocolError("unknown system command " + DescribeCommand(cmd, len));
      return;
  }
  AfterSocketChange();
}

void SimProgrammer::SetReplyAnswer(std::initializer_list<uint8_t> bytes) {
  std::memset(pending_, 0, sizeof pending_);
  std::copy(bytes.begin(), bytes.end(), pending_);
  pendingLen_ = static_cast<int>(bytes.size());
}

void SimProgrammer::SendReply(int size) {
  if (designLost_) {  // the FPGA answers nothing
    std::memset(pending_, 0, sizeof pending_);
    pendingLen_ = 0;
    return;
  }
  if (pendingLen_ == 0 && engine_) engine_->AnswerEmptyReply(size, *this);  // auto-read
  if (pendingLen_ > size) {
    ProtocolError(std::to_string(pendingLen_) + " samples pending for a reply of " + std::to_string(size));
  }
  const size_t at = toHost_.size();
  toHost_.insert(toHost_.end(), pending_, pending_ + size);
  if (faults_.wrongFirstByte > 0) {
    --faults_.wrongFirstByte;
    toHost_[at] = '?';
  }
  std::memset(pending_, 0, sizeof pending_);
  pendingLen_ = 0;
  producedBytes_ += static_cast<uint64_t>(size);
  Produced();
}

void SimProgrammer::AddSample(uint8_t b) {
  if (pendingLen_ >= static_cast<int>(sizeof pending_)) {
    ProtocolError("more than 256 samples pending");
    return;
  }
  pending_[pendingLen_++] = b;
}

void SimProgrammer::AppendRaw(const uint8_t *data, size_t len) {
  toHost_.insert(toHost_.end(), data, data + len);
  producedBytes_ += len;
  Produced();
}

void SimProgrammer::Produced() {
  replyReadyNs_ = static_cast<double>(socket_.nowNs);
  DrainToHost();
}

// The design is known once the data named in the bitstream's own header have
// all arrived; the padding after them changes nothing.
void SimProgrammer::ConfigureFromData() {
  if (!design_.empty()) return;
  const size_t magic = sizeof kiv::kStandInBitstreamMark - 1;
  if (fpgaData_.size() < magic) return;
  if (std::memcmp(fpgaData_.data(), kiv::kStandInBitstreamMark, magic) != 0) return;
  const auto nul = std::find(fpgaData_.begin() + static_cast<long>(magic), fpgaData_.end(), 0);
  if (nul == fpgaData_.end() || fpgaData_.end() - nul < 5) return;
  uint32_t length = 0;
  for (int k = 0; k < 4; ++k) length |= static_cast<uint32_t>(nul[1 + k]) << (8 * k);
  if (fpgaData_.size() < length) return;
  design_.assign(fpgaData_.begin() + static_cast<long>(magic), nul);
  testPinDesign_ = design_ == "testpin";
  engine_ = CreateEngine(design_);
  EngineChanged();
  if (engine_) engine_->Reset(*this);
}

// The FPGA reconfigures its I/O: every pin driver lets go, every pin
// attribute is off, the I/O mode is the reset one and its registers read 0
// (the pin sense mode among them: pull-ups it had switched off come back).
// The supply levels, the pins the supply switches feed and the pull-ups the
// programmer set itself (SysSetPullUps) are its own and stay as they were.
void SimProgrammer::ReleaseDesignPins() {
  if (registers_[kiv::RegPinSenseMode] != 0) socket_.pullUps = true;
  std::fill(std::begin(registers_), std::end(registers_), uint8_t{0});
  socket_.driven = 0;
  socket_.high = 0;
  socket_.designClockPin = 0;
  socket_.designClockHz = 0;
  requested_ = 0;
  weakPins_ = 0;
  pinAttr_ = 0;
  ioMode_ = 0x0F;
}

void SimProgrammer::LoadDesign(const std::string &design) {
  fpgaData_ = BitstreamData(design, 0);
  design_.clear();
  testPinDesign_ = false;
  designLost_ = false;
  ConfigureFromData();
}

void SimProgrammer::WaitReady(int pin) {
  constexpr uint64_t kSteps = 1'000'000'000ull / kWaitShortNs;  // 1 s of 10 us steps
  for (uint64_t step = 0; step < kSteps;) {
    if (Level(pin)) return;
    // While the chip is quiet the pin keeps its level: the steps that end
    // before its next change pass at once, the first one at or after it
    // brings the change.
    uint64_t n = 1;
    if (chip_ && ChipQuiet()) {
      const uint64_t until = chip_->QuietUntilNs();
      if (until - socket_.nowNs > kWaitShortNs) n = (until - socket_.nowNs - 1) / kWaitShortNs;
    }
    n = std::min(n, kSteps - step);
    StreamWait(n * kWaitShortNs);
    step += n;
  }
  ProtocolError("SysWaitReady: pin " + std::to_string(pin) + " not ready within 1 s");
}

// ---------------------------------------------------------------------------
// The socket.

bool SimProgrammer::InsertChip(std::unique_ptr<ChipModel> chip) {
  if (chip && (chip->OccupiedPins() >> socketPins_) != 0) return false;  // leads beyond the socket
  chip_ = std::move(chip);
  seenValid_ = false;
  lastConflict_ = lastHighVoltage_ = lastOverRating_ = lastAgainst_ = 0;
  lastProgramVccLow_ = false;
  ratingsKnown_ = false;
  hazardsKnown_ = false;
  chipRatings_ = chip_ ? chip_->Ratings() : LeadRatings{};
  chipPins_ = chip_ ? chip_->OccupiedPins() : 0;
  chipHighVoltage_ = chip_ ? chip_->HighVoltagePins() : 0;
  chipGround_ = chip_ ? chip_->GroundPin() : 0;
  leadRatingMv_ = chipRatings_.leadMaxMv;
  lastVppWithoutVcc_ = lastNoGround_ = false;
  AfterSocketChange();
  return true;
}

std::unique_ptr<ChipModel> SimProgrammer::RemoveChip() {
  seenValid_ = false;
  return std::move(chip_);
}

PinMask SimProgrammer::DrivenHighPins() const {
  return socket_.driven & socket_.high & ~socket_.GroundPins() & SocketState::kAllPins;
}

PinMask SimProgrammer::ClockPins() const {
  PinMask m = Bit(socket_.clockPin);
  if (socket_.designClockHz) m |= Bit(socket_.designClockPin);
  return m & ~socket_.GroundPins() & SocketState::kAllPins;
}

// What a hand at the socket would meet, for the hazard texts: the supplies
// switched to pins, then the pins driven high (by the pin commands or the
// loaded design) or running a clock that no supply holds.  None when the
// socket is dead.
std::vector<std::string> SimProgrammer::LiveLeads(bool vccMayStay, bool drivers) const {
  std::vector<std::string> on;
  if (socket_.vccMv > 0 && socket_.VccPins() && !vccMayStay)
    on.push_back("VCC " + Volts(socket_.vccMv) + " on pin " + PinList(socket_.VccPins()));
  const PinMask vpp = socket_.vppPins | Bit(socket_.hvPin);
  const int vppMv = socket_.vppFedFromVcc && socket_.vccMv > socket_.vppMv ? socket_.vccMv : socket_.vppMv;
  if (vppMv > 0 && vpp) on.push_back("VPP " + Volts(vppMv) + " on pin " + PinList(vpp));
  const PinMask high = vccMayStay || !drivers ? 0 : DrivenHighPins() & ~SuppliedPins();
  if (high) on.push_back("driven high: pin " + PinList(high));
  const PinMask clock = vccMayStay || !drivers ? 0 : ClockPins() & ~SuppliedPins() & ~high;
  if (clock) on.push_back("clock on pin " + PinList(clock));
  return on;
}

void SimProgrammer::HandAtSocket(const std::string &what) {
  std::string on;
  for (const std::string &lead : LiveLeads(false, true)) on += (on.empty() ? "" : ", ") + lead;
  if (!on.empty()) AddHazard("chip " + what + " a powered socket: " + on);
}

void SimProgrammer::SetBadContact(PinMask pins) {
  badContact_ = pins;
  AfterSocketChange();
}

void SimProgrammer::SetPinDrive(int pin, bool high, Drive drive) {
  const PinMask b = Bit(pin);
  if (!b) return;
  requested_ |= b;
  if (drive == Drive::Weak)
    weakPins_ |= b;
  else
    weakPins_ &= ~b;
  if (engine_ && (((pinAttr_ & b) && engine_->PinAttributeMakesInput()) || engine_->PinIsInput(pin, *this))) {
    // An input pin keeps the level for when it is an output again.
    if (high) socket_.high |= b;
    else socket_.high &= ~b;
    return;
  }
  socket_.driven |= b;
  if (high) {
    socket_.high |= b;
  } else {
    socket_.high &= ~b;
  }
  if (engine_) engine_->PinsRequested(*this);
  AfterSocketChange();
}

void SimProgrammer::DrivePins(PinMask pins, PinMask highs, Drive drive) {
  pins &= SocketState::kAllPins;
  requested_ |= pins;
  if (drive == Drive::Weak) weakPins_ |= pins;
  else weakPins_ &= ~pins;
  socket_.driven |= pins;
  socket_.high = (socket_.high & ~pins) | (highs & pins);
  if (engine_) engine_->PinsRequested(*this);
  AfterSocketChange();
}

void SimProgrammer::ReleaseDrive(int pin) {
  const PinMask b = Bit(pin);
  requested_ &= ~b;
  weakPins_ &= ~b;
  socket_.driven &= ~b;
  socket_.high &= ~b;
  AfterSocketChange();
}

void SimProgrammer::Advance(uint64_t ns) {
  socket_.nowNs += ns;
  busyNs_ += ns;
  if (chip_) Settle();
}

void SimProgrammer::Settle() { AfterSocketChange(); }

ByteChannel *SimProgrammer::ChipChannel(PinMask socketPins) {
  if (!chip_ || !socketPins || (socketPins & badContact_)) return nullptr;
  if ((socketPins & chip_->OccupiedPins()) != socketPins) return nullptr;
  return chip_->ChannelOn(socketPins);
}

int SimProgrammer::DesignPin(int pin) {
  const int socketPin = engine_ ? engine_->MapPin(pin) : pin;
  if (socketPin > socketPins_ && socketPin <= 48) {
    ProtocolError("pin " + std::to_string(socketPin) + " beyond the " + std::to_string(socketPins_) + "-pin socket");
    return 0;
  }
  return socketPin;
}

uint64_t SimProgrammer::QuietSteps(uint64_t stepNs) const {
  if (!chip_ || stepNs == 0 || !ChipQuiet()) return 0;
  const uint64_t until = chip_->QuietUntilNs();  // later than now
  return (until - socket_.nowNs - 1) / stepNs;
}

SimProgrammer::PollMark SimProgrammer::MarkPoll() const {
  PollMark m;
  if (!chip_ || !shortcuts_ || !chip_->StateNow(m.chip)) return m;
  m.valid = true;
  m.socket = socket_;
  m.contact = badContact_;
  m.weakHigh = WeakHighPins();
  m.sense = SenseMode();
  m.conflict = lastConflict_;
  m.highVoltage = lastHighVoltage_;
  m.vppWithoutVcc = lastVppWithoutVcc_;
  m.hazards = hazards_.size();
  m.errors = protocolErrors_.size();
  m.produced = producedBytes_;
  m.pending = pendingLen_;
  return m;
}

uint64_t SimProgrammer::PollRepeats(const PollMark &mark) const {
  if (!mark.valid || !chip_ || !shortcuts_ || socket_.nowNs <= mark.socket.nowNs) return 0;
  ChipModel::StateWords now{};
  if (!chip_->StateNow(now) || now != mark.chip) return 0;
  if (!socket_.SameLeads(mark.socket) || badContact_ != mark.contact || WeakHighPins() != mark.weakHigh ||
      SenseMode() != mark.sense || lastConflict_ != mark.conflict || lastHighVoltage_ != mark.highVoltage ||
      lastVppWithoutVcc_ != mark.vppWithoutVcc || hazards_.size() != mark.hazards ||
      protocolErrors_.size() != mark.errors || producedBytes_ != mark.produced || pendingLen_ != mark.pending)
    return 0;
  // The chip saw the socket as it is (ChipQuiet's first half): the period's
  // last change reached it.
  if (!seenValid_ || !socket_.SameLeads(seen_)) return 0;
  const uint64_t until = chip_->QuietUntilNs();
  if (until <= socket_.nowNs) return 0;
  const uint64_t period = socket_.nowNs - mark.socket.nowNs;
  return (until - socket_.nowNs - 1) / period;
}

bool SimProgrammer::ChipQuiet(PinMask weakHigh, bool sameButDrivers) const {
  return shortcuts_ && seenValid_ && socket_.driven == seen_.driven && socket_.high == seen_.high && sameButDrivers &&
         socket_.nowNs < chip_->QuietUntilNs() &&
         badContact_ == seenContact_ && SenseMode() == seenSense_ && weakHigh == seenWeakHigh_;
}

void SimProgrammer::EngineChanged() {
  engineWeak_ = engine_ && engine_->PinDriversWeak();
  engineOpenDrain_ = engine_ && engine_->PinAttributeMakesOpenDrain();
}

// Only the pin drivers moved, to pins ReaddressPins() names: the chip
// takes the socket through Readdress.
void SimProgrammer::Readdressed(PinMask moved, PinMask weakHigh) {
  seen_.driven = socket_.driven;
  seen_.high = socket_.high;
  seen_.nowNs = socket_.nowNs;
  seenWeakHigh_ = weakHigh;
  const PinMask enabled = seenEnable_, levels = seenLevels_;
  chip_->Readdress(socket_);
  SeeOutputs();
  // The hazard checks see what they saw last time when no programming
  // voltage is on (they then look only at the conflicts) and the chip's
  // outputs changed, since the chip last answered, only on pins the
  // programmer leaves alone, none of the moved pins among them: the
  // conflicts are on the same pins.  A pin driver raised at a level past
  // the chip's rating of its leads is the ratings' check as well.
  const PinMask outputs = enabled | seenEnable_;
  const PinMask changed = (enabled ^ seenEnable_) | (levels ^ seenLevels_);
  const bool pastRating = leadRatingMv_ > 0 && (moved & socket_.high) && socket_.vccMv > leadRatingMv_;
  if (socket_.vppMv > kHighVoltageMv || (moved & outputs) || (changed & socket_.driven) || pastRating)
    CheckHazards(weakHigh, true);
}

// The pins that moved since the chip last saw the socket, when they are
// all ReaddressPins and nothing else the chip sees changed: the chip saw
// the socket itself last time and sees it itself now (no lead without
// contact, no sense circuit in the way), the supplies as they were, before
// it may change on its own.  0 otherwise.
PinMask SimProgrammer::ReaddressMoved(bool sameButDrivers) const {
  if (!shortcuts_ || !seenValid_ || badContact_ || seenContact_) return 0;
  const PinMask moved = (socket_.high ^ seen_.high) | (socket_.driven ^ seen_.driven);
  if (!moved || (moved & ~chip_->ReaddressPins()) || socket_.nowNs >= chip_->QuietUntilNs()) return 0;
  if (SenseMode() != seenSense_ || (seenSense_ && socket_.vppMv > 5000)) return 0;
  return sameButDrivers ? moved : 0;
}

void SimProgrammer::AfterSocketChange() {
  if (!chip_) return;
  // Nothing the chip or the hazard checks look at has changed: leave the
  // Update out (a wait, a poll, a pin driven to the level it has).
  const PinMask weakHigh = WeakHighPins();
  // Everything but the drivers and the time as the chip last saw it (the
  // same answer for the three questions below: nothing between them
  // changes the socket or seen_).
  const bool sameButDrivers = socket_.SameButDrivers(seen_);
  if (ChipQuiet(weakHigh, sameButDrivers)) return;
  if (const PinMask moved = ReaddressMoved(sameButDrivers)) {
    Readdressed(moved, weakHigh);
    return;
  }
  const bool suppliesSame = seenValid_ && sameButDrivers;
  seenValid_ = true;
  if (sameButDrivers) {
    // A clock or data edge: only the drivers and the time moved (the
    // whole copy costs more than the update of a serial chip).
    seen_.driven = socket_.driven;
    seen_.high = socket_.high;
    seen_.nowNs = socket_.nowNs;
  } else {
    seen_ = socket_;
  }
  seenContact_ = badContact_;
  const bool sense = SenseMode();
  seenSense_ = sense;
  seenWeakHigh_ = weakHigh;
  if (badContact_ == 0 && !(sense && socket_.vppMv > 5000))
    chip_->Update(socket_);
  else
    UpdateThroughFaults(*chip_, socket_, badContact_, sense);
  SeeOutputs();
  CheckHazards(weakHigh, suppliesSame);
}

void SimProgrammer::CheckHazards(PinMask weakHigh, bool suppliesSame) {
  const bool sense = SenseMode();
  const bool test = TestEnable();
  const bool selfPowered = chip_->SelfPowered();
  if (hazardsKnown_ && suppliesSame && badContact_ == hazardsContact_ && sense == hazardsSense_ &&
      test == hazardsTest_ && leadChecks_ == hazardsLeadChecks_ && selfPowered == hazardsSelfPowered_ &&
      (socket_.vppMv <= kHighVoltageMv || chip_->TakesVppBeforeVcc() == hazardsVppFirst_) &&
      seenEnable_ == hazardsEnable_ && !((seenLevels_ ^ hazardsLevels_) & seenEnable_) &&
      !(((socket_.driven ^ hazardsDriven_) | (socket_.high ^ hazardsHigh_) | (weakHigh ^ hazardsWeak_)) &
        hazardPins_))
    return;
  const size_t hazardsBefore = hazards_.size();
  const PinMask leads = chipPins_ & ~badContact_;
  // The supplies' masks, brought up to date once for the checks below
  // (nothing in them changes the socket).
  supplies_.Follow(socket_);

  const PinMask facing = socket_.driven & seenEnable_ & leads & ~weakHigh;
  const PinMask conflict = facing ? facing & (socket_.high ^ seenLevels_) : 0;
  for (int pin = 1; (conflict & ~lastConflict_) && pin <= 48; ++pin) {
    if (conflict & ~lastConflict_ & Bit(pin)) {
      AddHazardOf([pin, high = (socket_.high & Bit(pin)) != 0] { return ConflictText(pin, high); });
    }
  }
  lastConflict_ = conflict;

  // In the older models' sense mode the sense circuit, not the VPP
  // generator, drives the selected pins.
  const bool programmingVoltage = socket_.vppMv > kHighVoltageMv && !SenseMode();
  const PinMask high = programmingVoltage ? (socket_.vppPins | Bit(socket_.hvPin)) & leads : 0;
  const PinMask wrong = high ? high & ~chipHighVoltage_ : 0;
  for (int pin = 1; (wrong & ~lastHighVoltage_) && pin <= 48; ++pin) {
    if (wrong & ~lastHighVoltage_ & Bit(pin)) {
      AddHazardOf([mv = socket_.vppMv, pin] { return WrongPinText(mv, pin); });
    }
  }
  lastHighVoltage_ = wrong;

  // A programming voltage without VCC (a logic-level VPP, such as the 5 V
  // of the contact test or a VPP switch used as VCC, is none).
  const bool vppWithoutVcc = high && !chip_->SelfPowered() && !(socket_.vccMv > 0 && (socket_.VccPins() & leads)) &&
                             !chip_->TakesVppBeforeVcc();
  if (vppWithoutVcc && !lastVppWithoutVcc_) {
    AddHazardOf([mv = socket_.vppMv, high] { return VppWithoutVccText(mv, high); });
  }
  lastVppWithoutVcc_ = vppWithoutVcc;
  const PinMask ratingPins = CheckRatings();
  CheckGroundAndContention(leads, weakHigh);

  // The inputs of this run, for the next (see hazardsKnown_).
  hazardsKnown_ = hazards_.size() == hazardsBefore;
  hazardsContact_ = badContact_;
  hazardsSense_ = sense;
  hazardsTest_ = test;
  hazardsLeadChecks_ = leadChecks_;
  hazardsSelfPowered_ = selfPowered;
  hazardsVppFirst_ = chip_->TakesVppBeforeVcc();
  hazardsEnable_ = seenEnable_;
  hazardsLevels_ = seenLevels_;
  hazardsDriven_ = socket_.driven;
  hazardsHigh_ = socket_.high;
  hazardsWeak_ = weakHigh;
  hazardPins_ = (seenEnable_ & leads) | supplies_.Ground() | supplies_.Supplied() | Bit(chipGround_) | ratingPins;
}

// The contact test's own reference supply (the older models' sense mode, the
// newer models' test enable with the pull-ups off) reaches the chip through
// one lead, ground switched off by design: no supply for the checks below.
bool SimProgrammer::SensingContacts() const { return SenseMode() || (TestEnable() && !socket_.pullUps); }

void SimProgrammer::CheckGroundAndContention(PinMask leads, PinMask weakHigh) {
  if (!leadChecks_) return;
  // A supply on the chip with its ground lead open: the chip finds its
  // return through whatever lead is low, and a programming pulse lands on a
  // chip whose levels mean nothing.  A strong driver low grounds it too.
  // (The ground and supplied pins as the supplies' masks keep them,
  // followed by CheckHazards.)
  const PinMask ground = supplies_.Ground();
  const PinMask supplied = supplies_.Supplied();
  const bool sensing = SensingContacts();
  bool noGround = false;
  const int gndLead = chipGround_;
  if (gndLead && !chip_->SelfPowered() && !sensing) {
    const PinMask g = Bit(gndLead);
    const bool grounded = !(badContact_ & g) && ((ground & g) || (socket_.driven & ~socket_.high & g));
    noGround = !grounded && (supplied & leads & ~g);
  }
  if (noGround && !lastNoGround_)
    AddHazardOf([pins = supplied & leads & ~Bit(gndLead), gndLead] {
      return "supply on the chip (pin " + PinList(pins) + ") with no ground on its ground lead (pin " +
             std::to_string(gndLead) + ")";
    });
  lastNoGround_ = noGround;

  // A pin driver against a supply switch on the same pin: high into the
  // ground switch, low against a supply that is on.  Supplies win in the
  // levels the chip sees, so the chip alone would never tell.
  // (The contact test's sense circuit drives its reference pin itself.)
  PinMask against = 0;
  if (!sensing) {
    against = socket_.driven & socket_.high & ~weakHigh & ground;
    against |= socket_.driven & ~socket_.high & supplied;
    against &= SocketState::kAllPins;
  }
  for (int pin = 1; (against & ~lastAgainst_) && pin <= 48; ++pin) {
    if (against & ~lastAgainst_ & Bit(pin)) {
      AddHazardOf([pin, intoGround = (ground & Bit(pin)) != 0] {
        return "pin " + std::to_string(pin) + ": the programmer drives it " + (intoGround ? "high" : "low") +
               " against its " + (intoGround ? "ground switch" : "supply switch");
      });
    }
  }
  lastAgainst_ = against;
}

void SimProgrammer::CheckSuppliesOff() { CheckSupplies(chip_ && chip_->KeptPowered(socket_), false); }

void SimProgrammer::CheckSessionEnd() { CheckSupplies(false, true); }

// A chip kept powered keeps its VCC and the levels that hold it idle.
void SimProgrammer::CheckSupplies(bool vccMayStay, bool drivers) {
  for (const std::string &lead : LiveLeads(vccMayStay, drivers)) {
    if (lead.compare(0, 7, "driven ") == 0)
      AddHazard("driver left on: pin " + lead.substr(lead.find("pin ") + 4) + " driven high");
    else if (lead.compare(0, 6, "clock ") == 0)
      AddHazard("clock left running: " + lead.substr(6));
    else
      AddHazard("supply left on: " + lead);
  }
}

void SimProgrammer::AddHazard(const std::string &text) { hazards_.push_back({socket_.nowNs, text}); }

void SimProgrammer::ProtocolError(const std::string &text) { protocolErrors_.push_back(text); }

// ---------------------------------------------------------------------------
// Logs.

std::vector<std::vector<uint8_t>> SimProgrammer::OutTransfers() const {
  std::vector<std::vector<uint8_t>> out;
  for (const LoggedTransfer &t : transfers_) {
    if (t.out) out.push_back(t.bytes);
  }
  return out;
}

std::vector<LoggedCommand> SimProgrammer::Commands() const {
  std::vector<LoggedCommand> out;
  out.reserve(commandIndex_.size());
  for (const CommandEntry &e : commandIndex_) {
    const uint8_t *p = commandBytes_.data() + e.offset;
    out.push_back({e.timeNs, std::vector<uint8_t>(p, p + e.length)});
  }
  return out;
}

std::string SimProgrammer::CommandText(size_t i) const {
  const CommandEntry &e = commandIndex_.at(i);
  return DescribeCommand(commandBytes_.data() + e.offset, static_cast<int>(e.length));
}

std::vector<std::string> SimProgrammer::CommandTexts() const {
  std::vector<std::string> texts;
  texts.reserve(commandIndex_.size());
  for (size_t i = 0; i < commandIndex_.size(); ++i) texts.push_back(CommandText(i));
  return texts;
}

std::vector<std::string> SimProgrammer::HazardTexts() const {
  std::vector<std::string> texts;
  for (const Hazard &h : hazards_) texts.push_back(h.text);
  if (chip_)
    for (const std::string &h : chip_->ChipHazards()) texts.push_back(h);
  return texts;
}

void SimProgrammer::ClearLogs() {
  transfers_.clear();
  commandBytes_.clear();
  commandIndex_.clear();
  hazards_.clear();
  protocolErrors_.clear();
}

}  // namespace sim
