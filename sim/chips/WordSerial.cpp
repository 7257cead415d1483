#include "sim/chips/WordSerial.h"

namespace sim {

WordSerialEeprom::WordSerialEeprom(WordSerialSpec spec, Dip8Position pos, WordSerialLeads leads)
    : SerialChip(pos, leads.gnd, leads.vcc, static_cast<size_t>(spec.words) * 2),
      spec_(std::move(spec)),
      leads_(leads) {
  minVccMv = spec_.frame == WordSerialSpec::Frame::Ak ? 1800 : 2700;
  // Absolute maximum ratings (AKM AK6420A, ROHM BR9016 datasheets): VCC
  // -0.3 to 7 V (6.5 V ROHM), inputs to VCC + 0.3 V.  The sheets' ratings
  // are not at hand: figures from the family's typical ratings.
  ratings = {6500, 6800, 0};
}

void WordSerialEeprom::PowerOnReset(const SocketState &) {
  enabled_ = false;  // write-disabled at power-up
  active_ = false;
  selected_ = false;
  op_ = Op::None;
  doDriven_ = false;
  busyUntil_ = 0;
  pendingWord_ = -1;
}

void WordSerialEeprom::PowerLost() {
  pendingWord_ = -1;  // a write cut by the power loss does not complete
  busyUntil_ = 0;
  doDriven_ = false;
}

int WordSerialEeprom::AddressBits() const {
  if (spec_.words > 512) return 10;
  return spec_.words > 256 ? 9 : 8;
}

void WordSerialEeprom::Update(const SocketState &s) {
  if (!CheckPower(s)) {
    selected_ = false;
    active_ = false;
    return;
  }
  if (pendingWord_ >= 0 && s.nowNs >= busyUntil_) {
    mem_[2 * pendingWord_] = static_cast<uint8_t>(pendingData_);
    mem_[2 * pendingWord_ + 1] = static_cast<uint8_t>(pendingData_ >> 8);
    pendingWord_ = -1;
  }
  const bool selected = !In(s, leads_.cs, true);
  const bool sk = In(s, leads_.sk, true);
  if (!selected_ && selected) {
    // An instruction is taken only when CS falls while SK is high, and not
    // while a write runs.
    active_ = sk && !Busy(s.nowNs);
    if (sk && Busy(s.nowNs)) ++refused;
    bits_ = 0;
    shift_ = 0;
    op_ = Op::None;
    doDriven_ = false;
  }
  if (selected_ && !selected) {
    active_ = false;
    doDriven_ = false;
  }
  if (selected && active_) {
    if (!sk_ && sk) Rising(s);
    if (sk_ && !sk) Falling();
  }
  selected_ = selected;
  sk_ = sk;
}

void WordSerialEeprom::Rising(const SocketState &s) {
  const uint32_t bit = In(s, leads_.di, false) ? 1 : 0;
  if (bits_ < 16) {
    shift_ = (shift_ << 1) | bit;
    if (++bits_ == 16) Decode();
    return;
  }
  if (op_ != Op::Write) return;
  const int k = bits_ - 16;
  if (spec_.frame == WordSerialSpec::Frame::Ak) {
    pendingData_ = static_cast<uint16_t>(pendingData_ << 1 | bit);  // D15 first
  } else {
    pendingData_ = static_cast<uint16_t>(pendingData_ | bit << k);  // D0 first
  }
  if (++bits_ < 32) return;
  op_ = Op::None;
  if (!enabled_) {
    ++refused;
    return;
  }
  pendingWord_ = word_;
  busyUntil_ = s.nowNs + spec_.writeNs;
}

void WordSerialEeprom::Decode() {
  const uint32_t head = shift_ & 0xFFFF;
  const uint32_t op6 = head >> 10;
  int word = 0;
  if (spec_.frame == WordSerialSpec::Frame::Ak) {
    word = static_cast<int>((head & 0x3FF) >> 1);  // the field counts bytes
  } else {
    const int n = AddressBits();
    for (int i = 0; i < n; ++i)  // the first address bit received is A0
      if (head & (1u << (n - 1 - i))) word |= 1 << i;
  }
  word_ = word % spec_.words;
  switch (op6) {
    case 0b101010:
      op_ = Op::Read;
      outBit_ = 0;
      break;
    case 0b101001:
      op_ = Op::Write;
      pendingData_ = 0;
      break;
    case 0b101000: {
      const uint32_t sub = (head >> 8) & 3;
      if (sub == 3) enabled_ = true;
      if (sub == 0) enabled_ = false;
      op_ = Op::None;
      break;
    }
    default:
      op_ = Op::None;
      break;
  }
}

void WordSerialEeprom::Falling() {
  if (op_ != Op::Read) return;
  if (outBit_ == 16) {
    word_ = (word_ + 1) % spec_.words;  // automatic address increment
    outBit_ = 0;
  }
  const uint16_t v = Word(word_);
  const int shift = spec_.frame == WordSerialSpec::Frame::Ak ? 15 - outBit_ : outBit_;
  doDriven_ = true;
  doHigh_ = (v >> shift) & 1;
  ++outBit_;
}

}  // namespace sim
