#include "sim/chips/Microwire93.h"

namespace sim {

Microwire93::Microwire93(Microwire93Spec spec, Dip8Position pos)
    : SerialChip(pos, 5, 8, static_cast<size_t>(spec.bits / 8)), spec_(std::move(spec)) {}

void Microwire93::PowerOnReset(const SocketState &) {
  ewen_ = false;  // power-up state: erase/write disabled
  state_ = State::WaitStart;
  pending_ = Op::None;
  cycleOp_ = Op::None;
  busy_ = false;
  cycleStarted_ = false;
  doDriven_ = false;
}

void Microwire93::PowerLost() {
  busy_ = false;  // the cycle in progress is lost
  pending_ = Op::None;
  cycleOp_ = Op::None;
  doDriven_ = false;
}

uint32_t Microwire93::Cell(int a) const {
  if (x16_) return mem_[2 * a] | (mem_[2 * a + 1] << 8);
  return mem_[a];
}

void Microwire93::SetCell(int a, uint32_t v) {
  if (x16_) {
    mem_[2 * a] = v & 0xFF;
    mem_[2 * a + 1] = (v >> 8) & 0xFF;
  } else {
    mem_[a] = v & 0xFF;
  }
}

bool Microwire93::Protected(int a) const {
  if (!spec_.st93s || (protectRegister & 1)) return false;
  return a >= (protectRegister >> 8);
}

void Microwire93::Update(const SocketState &s) {
  if (!CheckPower(s)) {
    cs_ = sk_ = false;
    return;
  }
  if (busy_ && s.nowNs >= busyUntil_) FinishCycle();

  bool cs = In(s, 1, false);
  bool sk = In(s, 2, false);
  if (spec_.st93s || spec_.x16Only) {
    x16_ = true;
  } else if (!cs_ && cs) {
    x16_ = In(s, 6, true);  // ORG: internal pull-up, open = 16 bits
  }
  if (cs_ && !cs) CsFalling(s);
  if (!cs_ && cs) {
    state_ = State::WaitStart;
    count_ = 0;
    // Ready/busy shows on DO while CS is high after a programming cycle began.
    doDriven_ = cycleStarted_;
    doHigh_ = !busy_;
  }
  if (cs && !sk_ && sk) Rising(s);
  if (cs && state_ == State::WaitStart && cycleStarted_) {
    doDriven_ = true;
    doHigh_ = !busy_;
  }
  cs_ = cs;
  sk_ = sk;
}

void Microwire93::Rising(const SocketState &s) {
  bool di = In(s, 3, false);
  switch (state_) {
    case State::WaitStart:
      if (!di) return;  // leading zeros
      if (busy_) {
        ++ignoredInstructions;
        state_ = State::Done;
        return;
      }
      cycleStarted_ = false;
      doDriven_ = false;  // DO floats once a start bit is in
      state_ = State::Opcode;
      count_ = 0;
      opcode_ = 0;
      return;
    case State::Opcode:
      opcode_ = (opcode_ << 1) | di;
      if (++count_ == 2) {
        state_ = State::Address;
        count_ = 0;
        address_ = 0;
        addrBits_ = x16_ ? spec_.addrBitsX16 : spec_.addrBitsX8;
        readProtect_ = spec_.st93s && In(s, 7, false);
      }
      return;
    case State::Address: {
      address_ = (address_ << 1) | di;
      if (++count_ < addrBits_) return;
      count_ = 0;
      data_ = 0;
      uint32_t top = address_ >> (addrBits_ - 2);
      if (opcode_ == 2) {  // READ: dummy 0, then data
        state_ = State::ReadOut;
        outWord_ = readProtect_ ? protectRegister : Cell(address_ % Cells());
        address_ %= Cells();
        outBit_ = x16_ ? 16 : 8;
        doDriven_ = true;
        doHigh_ = false;
      } else if (opcode_ == 1 || (opcode_ == 0 && top == 1)) {
        state_ = State::Data;  // WRITE or WRAL: data bits follow
      } else if (opcode_ == 3) {
        pending_ = Op::Erase;
        pendAddr_ = address_ % Cells();
        pendPe_ = In(s, 6, false);
        state_ = State::Done;
      } else if (top == 3) {
        ewen_ = true;
        state_ = State::Done;
      } else if (top == 0) {
        ewen_ = false;
        state_ = State::Done;
      } else {
        pending_ = Op::EraseAll;
        pendPe_ = In(s, 6, false);
        state_ = State::Done;
      }
      return;
    }
    case State::Data:
      data_ = (data_ << 1) | di;
      if (++count_ == (x16_ ? 16 : 8)) {
        pending_ = opcode_ == 1 ? Op::Write : Op::WriteAll;
        pendAddr_ = address_ % Cells();
        pendData_ = data_;
        pendPe_ = In(s, 6, false);
        state_ = State::Done;
      }
      return;
    case State::ReadOut:
      if (outBit_ == 0) {  // sequential read: next cell
        address_ = (address_ + 1) % Cells();
        outWord_ = Cell(address_);
        outBit_ = x16_ ? 16 : 8;
      }
      --outBit_;
      doHigh_ = (outWord_ >> outBit_) & 1;
      return;
    case State::Done:
      return;
  }
}

void Microwire93::CsFalling(const SocketState &s) {
  doDriven_ = false;
  Op op = pending_;
  pending_ = Op::None;
  state_ = State::WaitStart;
  if (op == Op::None) return;
  // 93S: PE high while the instruction was clocked in, or as CS falls.
  bool enabled = ewen_ && (!spec_.st93s || pendPe_ || In(s, 6, false));
  if (!enabled || busy_) {
    // Refused; while busy the cycle in progress goes on (it has its own op).
    ++ignoredInstructions;
    return;
  }
  cycleOp_ = op;
  cycleAddr_ = pendAddr_;
  cycleData_ = pendData_;
  cycleX16_ = x16_;
  busy_ = true;
  cycleStarted_ = true;
  busyUntil_ = s.nowNs + (op == Op::EraseAll || op == Op::WriteAll ? spec_.eraseAllNs : spec_.writeNs);
}

void Microwire93::FinishCycle() {
  bool keep = x16_;
  x16_ = cycleX16_;
  switch (cycleOp_) {
    case Op::Write:
      if (!Protected(cycleAddr_)) SetCell(cycleAddr_, cycleData_);
      break;
    case Op::Erase:
      if (!Protected(cycleAddr_)) SetCell(cycleAddr_, 0xFFFF);
      break;
    case Op::EraseAll:
    case Op::WriteAll:
      for (int a = 0; a < Cells(); ++a)
        if (!Protected(a)) SetCell(a, cycleOp_ == Op::EraseAll ? 0xFFFF : cycleData_);
      break;
    case Op::None:
      break;
  }
  x16_ = keep;
  cycleOp_ = Op::None;
  busy_ = false;
}

}  // namespace sim
