#include "sim/chips/I2cEeprom24.h"

namespace sim {

I2cEeprom24::I2cEeprom24(I2cEeprom24Spec spec, Dip8Position pos)
    : SerialChip(pos, 4, 8, static_cast<size_t>(spec.size)),
      spec_(std::move(spec)),
      page_(static_cast<size_t>(spec_.pageSize), -1) {
  // The address leads a part does not compare are unconnected (Atmel
  // AT24C04: A0; AT24C08: A0, A1; AT24C16: A0-A2; AT24C128/256/512: A2;
  // AT24C1024: pin 1 NC), and
  // the X24C01 has neither A0-A2 nor WP (pins 1-3 and 7 NC).
  for (int i = 0; i < 3; ++i)
    if (spec_.legacy || !(spec_.pinMask & (1u << i))) occupied_ &= ~LeadBit(1 + i);
  if (spec_.legacy) occupied_ &= ~LeadBit(7);
}

void I2cEeprom24::PowerOnReset(const SocketState &) {
  state_ = State::Idle;
  bit_ = 0;
  ackPhase_ = false;
  sdaLow_ = false;
  busy_ = false;
  loaded_ = 0;
  counter_ = 0;
}

void I2cEeprom24::PowerLost() {
  busy_ = false;  // a write cycle cut short is lost
  loaded_ = 0;
  state_ = State::Idle;
  sdaLow_ = false;
}

void I2cEeprom24::Update(const SocketState &s) {
  if (!CheckPower(s)) {
    sda_ = scl_ = true;
    return;
  }
  if (busy_ && s.nowNs >= busyUntil_) FinishWrite();

  bool sda = sdaLow_ ? false : In(s, 5, true);  // bus pull-up
  bool scl = In(s, 6, true);
  if (scl_ && scl && sda != sda_) {
    if (!sda) Start();
    else Stop(s);
  } else if (!scl_ && scl) {  // rising SCL: data valid
    if (state_ == State::ReadData) {
      if (ackPhase_) masterAcked_ = !sda;
      else ++bit_;
    } else if (state_ != State::Idle && state_ != State::Ignore && !ackPhase_) {
      shift_ = static_cast<uint8_t>((shift_ << 1) | sda);
      ++bit_;
    }
  } else if (scl_ && !scl) {  // falling SCL: the chip changes SDA
    if (state_ == State::ReadData) {
      if (ackPhase_) {
        ackPhase_ = false;
        if (masterAcked_) {
          outByte_ = mem_[counter_];
          counter_ = (counter_ + 1) % mem_.size();
          bit_ = 0;
          sdaLow_ = !(outByte_ & 0x80);
        } else {
          sdaLow_ = false;
          state_ = State::Ignore;  // until STOP or START
        }
      } else if (bit_ < 8) {
        sdaLow_ = !((outByte_ >> (7 - bit_)) & 1);
      } else {
        sdaLow_ = false;  // released for the master's acknowledge
        ackPhase_ = true;
      }
    } else if (state_ != State::Idle && state_ != State::Ignore) {
      if (!ackPhase_ && bit_ == 8) {
        ackThis_ = true;
        ByteReceived(s, shift_);
        ackPhase_ = true;
        sdaLow_ = ackThis_;
        if (!ackThis_) ++nacks;
      } else if (ackPhase_) {
        ackPhase_ = false;
        bit_ = 0;
        shift_ = 0;
        sdaLow_ = false;
        if (!ackThis_) {
          state_ = State::Ignore;
        } else if (state_ == State::ReadData) {
          outByte_ = mem_[counter_];
          counter_ = (counter_ + 1) % mem_.size();
          bit_ = 0;
          sdaLow_ = !(outByte_ & 0x80);
        }
      }
    }
  }
  sda_ = sdaLow_ ? false : In(s, 5, true);
  scl_ = scl;
}

void I2cEeprom24::Start() {
  loaded_ = 0;  // a write needs STOP; a repeated START drops it
  for (int &b : page_) b = -1;
  state_ = State::DevAddr;
  bit_ = 0;
  shift_ = 0;
  ackPhase_ = false;
  sdaLow_ = false;
}

void I2cEeprom24::Stop(const SocketState &s) {
  if (state_ == State::WriteData && loaded_ > 0 && !busy_) {
    busy_ = true;
    busyUntil_ = s.nowNs + spec_.writeNs;
    commit_ = page_;
    commitBase_ = pageBase_;
    loaded_ = 0;
    ++writeCycles;
  } else {
    loaded_ = 0;
  }
  state_ = State::Idle;
  sdaLow_ = false;
  ackPhase_ = false;
}

void I2cEeprom24::ByteReceived(const SocketState &s, uint8_t b) {
  const uint32_t size = static_cast<uint32_t>(mem_.size());
  switch (state_) {
    case State::DevAddr: {
      if (busy_) {
        ackThis_ = false;
        return;
      }
      bool read = b & 1;
      if (spec_.legacy) {
        counter_ = (b >> 1) % size;
      } else {
        if ((b & 0xF0) != 0xA0) {
          ackThis_ = false;
          return;
        }
        if ((b >> 1) & spec_.FixedZeroBits()) {
          ackThis_ = false;
          return;
        }
        for (int i = 0; i < 3; ++i) {
          if (!(spec_.pinMask & (1 << i))) continue;
          bool want = (b >> (1 + i)) & 1;
          if (want != In(s, 1 + i, false)) {  // A0..A2: pulled down when open
            ackThis_ = false;
            return;
          }
        }
        uint32_t block = (b >> spec_.blockShift) & ((1u << spec_.blockBits) - 1);
        blockHigh_ = block << (8 * spec_.addressBytes);
      }
      if (read) {
        state_ = State::ReadData;
        ackPhase_ = false;
      } else if (spec_.legacy) {
        state_ = State::WriteData;
        pageBase_ = counter_ & ~static_cast<uint32_t>(spec_.pageSize - 1);
        loaded_ = 0;
        for (int &p : page_) p = -1;
      } else {
        state_ = State::WordAddr;
        wordBytes_ = 0;
        counter_ = 0;
      }
      return;
    }
    case State::WordAddr:
      counter_ = (counter_ << 8) | b;
      if (++wordBytes_ == spec_.addressBytes) {
        counter_ = (blockHigh_ | counter_) % size;
        state_ = State::WriteData;
        pageBase_ = counter_ & ~static_cast<uint32_t>(spec_.pageSize - 1);
        loaded_ = 0;
        for (int &p : page_) p = -1;
      }
      return;
    case State::WriteData:
      if (!spec_.legacy && In(s, 7, false)) {  // WP high: data not acknowledged, not written
        ackThis_ = false;
        return;
      }
      page_[counter_ - pageBase_] = b;
      counter_ = pageBase_ + ((counter_ - pageBase_ + 1) % spec_.pageSize);  // rolls over in the page
      ++loaded_;
      return;
    default:
      return;
  }
}

void I2cEeprom24::FinishWrite() {
  for (int i = 0; i < spec_.pageSize; ++i)
    if (commit_[i] >= 0) mem_[commitBase_ + i] = static_cast<uint8_t>(commit_[i]);
  busy_ = false;
}

}  // namespace sim
