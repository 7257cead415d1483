// A byte channel between an engine and a chip model: the transfers that a
// design makes at the level of whole bytes or registers instead of pin edges
// - a UART to a boot loader, the register transfers of an in-circuit
// programming interface.
//
// How a family uses it: the chip model implements the channel and answers
// ChipModel::ChannelOn(pins) for the socket pins its interface leads sit on
// (through its Placement, so a chip placed wrongly answers nothing); the
// engine asks the programmer for the channel on the pins its design uses,
//
//   if (ByteChannel *c = p.ChipChannel(Bit(rxdPin) | Bit(txdPin))) c->Send(b, p.NowNs());
//
// and advances the clock by the time the transfer takes on the wire (ten bit
// times a UART byte).  The programmer gives no channel while any of the pins
// lacks contact or no chip sits there; the chip itself decides whether it
// listens (powered, in the right mode) and keeps its own time from nowNs.
#pragma once

#include <cstdint>

namespace sim {

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // A stream (UART): a byte to the chip, and the next byte the chip has sent
  // (false when none waits).
  virtual void Send(uint8_t byte, uint64_t nowNs) {}
  virtual bool Receive(uint8_t &byte, uint64_t nowNs) { return false; }
  // Register transfers: write register reg, read it (false: no answer, the
  // engine samples the pins' idle level).
  virtual void WriteRegister(int reg, uint8_t value, uint64_t nowNs) {}
  virtual bool ReadRegister(int reg, uint8_t &value, uint64_t nowNs) { return false; }
};

}  // namespace sim
