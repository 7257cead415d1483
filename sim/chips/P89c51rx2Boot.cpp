// The P89C51RX2 boot loader (see the header).
#include "sim/chips/P89c51rx2Boot.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace sim {

namespace {

uint32_t CodeBytes(const std::string &name) {
  if (name == "P89C51RB2") return 0x4000;
  if (name == "P89C51RC2") return 0x8000;
  if (name == "P89C51RD2") return 0x10000;
  throw std::invalid_argument("no P89C51RX2 part " + name);
}

McuSupplies P89c51rx2BootPartSupplies() {
  McuSupplies s;
  s.leads.vcc = {P89c51rx2Boot::kVcc};
  s.leads.gnd = {P89c51rx2Boot::kGnd};
  // Absolute maximum ratings: Philips P89C51RX2 datasheet: EA/VPP 0 to 13 V, any other pin -0.5 to 6.5 V.  The
  // sheet's ratings page is not at hand: figures from the family's typical ratings.
  s.ratings = {6500, 6500, 13000};
  return s;
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex2(unsigned v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

}  // namespace

P89c51rx2Boot::P89c51rx2Boot(const std::string &typeName)
    : McuChip(typeName, Placement::Dip(40), P89c51rx2BootPartSupplies(),
              {MemoryArea(AreaKind::Code, "code", CodeBytes(typeName))}, {}) {}

ByteChannel *P89c51rx2Boot::ChannelOn(PinMask socketPins) {
  return socketPins == Placed().Pins({kRxd, kTxd}) ? this : nullptr;
}

void P89c51rx2Boot::ResetLoader() {
  boot_ = false;
  synced_ = false;
  record_.clear();
  out_.clear();
}

void P89c51rx2Boot::OnPowerLoss() {
  ResetLoader();
  rstSeen_ = false;
}

void P89c51rx2Boot::OnUpdate(const SocketState &s) {
  if (!Powered()) return;
  const bool rst = LeadHigh(s, kRst);
  if (!rstSeen_) {
    rstSeen_ = true;
    prevRst_ = rst;
    return;
  }
  if (rst && !prevRst_) ResetLoader();
  if (!rst && prevRst_) {
    // Hardware activation: PSEN low, EA high, ALE high or open at the fall of RST.
    const int psen = LeadMv(s, kPsen), ea = LeadMv(s, kEa), ale = LeadMv(s, kAle);
    boot_ = psen >= 0 && psen < 800 && ea >= 2000 && (ale < 0 || ale >= 2000);
  }
  prevRst_ = rst;
}

void P89c51rx2Boot::Answer(const std::string &text, uint64_t readyNs) {
  for (char c : text) out_.emplace_back(uint8_t(c), readyNs);
}

void P89c51rx2Boot::Send(uint8_t byte, uint64_t nowNs) {
  if (!boot_ || !Powered()) return;
  if (!synced_) {
    if (byte != 0x55) return;
    synced_ = true;
    Answer("U", nowNs);
    return;
  }
  Answer(std::string(1, char(byte)), nowNs);
  if (byte == ':') {
    record_ = ":";
    return;
  }
  if (record_.empty()) return;
  if (HexDigit(byte) < 0) {
    record_.clear();
    Answer("R", nowNs);
    return;
  }
  record_ += char(byte);
  if (record_.size() >= 3) {
    const size_t count = size_t(HexDigit(record_[1]) * 16 + HexDigit(record_[2]));
    if (record_.size() == 1 + 2 * (count + 5)) Record(nowNs);
  }
}

bool P89c51rx2Boot::Receive(uint8_t &byte, uint64_t nowNs) {
  if (out_.empty() || out_.front().second > nowNs) return false;
  byte = out_.front().first;
  out_.pop_front();
  return true;
}

void P89c51rx2Boot::Record(uint64_t nowNs) {
  std::vector<uint8_t> f;
  for (size_t k = 1; k + 1 < record_.size(); k += 2)
    f.push_back(uint8_t(HexDigit(record_[k]) * 16 + HexDigit(record_[k + 1])));
  record_.clear();
  uint8_t sum = 0;
  for (uint8_t b : f) sum = uint8_t(sum + b);
  if (sum != 0) {
    ++checksumErrors_;
    Answer("X", nowNs);
    return;
  }
  const size_t count = f[0];
  const uint32_t address = uint32_t(f[1]) << 8 | f[2];
  const uint8_t type = f[3];
  const uint8_t *d = f.data() + 4;
  const uint32_t size = Area(AreaKind::Code)->words;
  switch (type) {
    case 0x00:
      // Security bit 1 inhibits any further programming of the flash.
      if (security_ & kWriteInhibit) break;
      for (size_t k = 0; k < count; ++k)
        if (address + k < size) ProgramWord(AreaKind::Code, uint32_t(address + k), d[k]);
      Answer(".", nowNs);
      return;
    case 0x03:
      if (count >= 1 && d[0] == 0x07) {
        ChipErase();
        security_ = 0;
        Answer(".", nowNs + kEraseNs);
        return;
      }
      if (count >= 2 && d[0] == 0x05 && d[1] <= 3) {
        security_ = uint8_t(security_ | 1u << d[1]);
        Answer(".", nowNs);
        return;
      }
      if (count >= 3 && d[0] == 0x06 && d[1] <= 1) {
        (d[1] == 0 ? status_ : vector_) = d[2];
        Answer(".", nowNs);
        return;
      }
      break;
    case 0x04:
      // Security bit 2 inhibits the verify: the contents are not displayed.
      if (count >= 5 && d[4] == 0x00 && !(security_ & kVerifyInhibit)) {
        const uint32_t start = uint32_t(d[0]) << 8 | d[1], end = uint32_t(d[2]) << 8 | d[3];
        std::string text;
        for (uint32_t a = start; a <= end; a += 16) {
          text += Hex2(a >> 8) + Hex2(a) + "=";
          for (uint32_t k = a; k <= end && k < a + 16; ++k) text += Hex2(ReadWord(AreaKind::Code, k));
          text += "\r\n";
        }
        Answer(text + ".", nowNs);
        return;
      }
      break;
    case 0x05:
      if (count >= 2) {
        int v = -1;
        if (d[0] == 0x00 && d[1] == 0x00) v = 0x15;
        if (d[0] == 0x00 && d[1] == 0x01) v = 0xC2;
        if (d[0] == 0x07 && d[1] == 0x00) v = security_;
        if (d[0] == 0x07 && d[1] == 0x01) v = status_;
        if (d[0] == 0x07 && d[1] == 0x02) v = vector_;
        if (v >= 0) {
          Answer(Hex2(unsigned(v)) + ".", nowNs);
          return;
        }
      }
      break;
    default: break;
  }
  Answer("R", nowNs);
}

}  // namespace sim
