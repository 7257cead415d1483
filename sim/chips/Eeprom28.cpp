#include "sim/chips/Eeprom28.h"

#include <algorithm>

#include "sim/Units.h"

namespace sim {

namespace {

using dip32::Address;
using dip32::DataIn;
using dip32::DataLevels;
using dip32::DataMask;
using dip32::kGnd;
using dip32::Level;

// Socket pins of A0..A18 for the two packages (bottom-aligned JEDEC pinouts).
constexpr int kAddress24[11] = {16, 15, 14, 13, 12, 11, 10, 9, 31, 30, 27};
constexpr int kAddress28[15] = {16, 15, 14, 13, 12, 11, 10, 9, 31, 30, 27, 29, 8, 32, 7};
constexpr int kEeprom28VccMinMv = Eeprom28::kVccMinMv, kVccMaxMv = Eeprom28::kVccMaxMv;
constexpr int kWriteLockoutMv = 3800;  // VCC sense: no write below it
constexpr int kVhMinMv = 11500, kVhMaxMv = 12500;  // OE for chip clear, A9 for the codes
constexpr int kEeprom28AbsMaxMv = 13500;      // absolute maximum on OE (and A9)
constexpr uint64_t kPowerOnDelayNs = 5 * kMs;
constexpr uint64_t kClearPulseNs = 10 * kMs;

}  // namespace

const std::vector<Eeprom28Spec> &Eeprom28Parts() {
  static const std::vector<Eeprom28Spec> parts = {
      {"AT28C256", 32 * K, 64, 28, true, 10 * kMs, 150 * kUs, true},
      {"AT28C64B", 8 * K, 64, 28, true, 10 * kMs, 150 * kUs, true},
      {"AT28C010", 128 * K, 128, 32, false, 10 * kMs, 150 * kUs, true},
      {"AT28C040", 512 * K, 256, 32, false, 10 * kMs, 150 * kUs, true},
      {"AT28C16", 2 * K, 1, 24, true, 1 * kMs, 0, false},
      {"AT28C64X", 8 * K, 1, 28, true, 1 * kMs, 0, false},
      {"AT28C64", 8 * K, 1, 28, true, 1 * kMs, 0, false, UnloadedBytes::Kept, 0, 0, 0, true},
      {"AT28C17", 2 * K, 1, 28, false, 1 * kMs, 0, false, UnloadedBytes::Kept, 0, 0, 0, true},
      // Page-write flash: a page write rewrites the whole sector.
      {"AT29C256", 32 * K, 64, 28, true, 10 * kMs, 150 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0x1F, 0xDC,
       false, true},
      // The AT29C256's 32-lead sibling on the AT29C512/AT29C010A pinout.
      {"AT29C257", 32 * K, 64, 32, false, 10 * kMs, 150 * kUs, true, UnloadedBytes::Erased, 20 * kMs},
      {"AT29C512", 64 * K, 128, 32, false, 10 * kMs, 150 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0x1F, 0x5D,
       false, true},
      {"AT29C010A", 128 * K, 128, 32, false, 10 * kMs, 150 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0x1F, 0xD5,
       false, true},
      {"AT29C020", 256 * K, 256, 32, false, 10 * kMs, 150 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0x1F, 0xDA,
       false, true},
      {"AT29C040A", 512 * K, 256, 32, false, 10 * kMs, 150 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0x1F,
       0xA4, false, true},
      {"SST29EE512", 64 * K, 128, 32, false, 10 * kMs, 100 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0xBF, 0x5D},
      {"SST29EE010", 128 * K, 128, 32, false, 10 * kMs, 100 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0xBF, 0x07},
      {"SST29EE020", 256 * K, 128, 32, false, 10 * kMs, 100 * kUs, true, UnloadedBytes::Erased, 20 * kMs, 0xBF, 0x10},
      {"W29EE512", 64 * K, 128, 32, false, 10 * kMs, 200 * kUs, true, UnloadedBytes::Erased, 50 * kMs, 0xDA, 0xC8,
       false, true},
      {"W29C011", 128 * K, 128, 32, false, 10 * kMs, 200 * kUs, true, UnloadedBytes::Erased, 50 * kMs},
      {"W29C020", 256 * K, 128, 32, false, 10 * kMs, 200 * kUs, true, UnloadedBytes::Erased, 50 * kMs, 0xDA, 0x45,
       false, true},
      {"W29C040", 512 * K, 256, 32, false, 10 * kMs, 200 * kUs, true, UnloadedBytes::Erased, 50 * kMs, 0xDA, 0x46,
       false, true},
      // Xicor EEPROMs: only the loaded bytes change.
      {"X28C256", 32 * K, 64, 28, false, 10 * kMs, 100 * kUs, true},
      {"X28C010", 128 * K, 256, 32, false, 10 * kMs, 100 * kUs, true},
      {"X28C512", 64 * K, 128, 32, false, 10 * kMs, 100 * kUs, true},
  };
  return parts;
}

const Eeprom28Spec *FindEeprom28Part(const std::string &name) {
  for (const auto &p : Eeprom28Parts())
    if (name == p.name) return &p;
  return nullptr;
}

Eeprom28::Eeprom28(const Eeprom28Spec &spec)
    : spec_(spec), codes_{{spec.maker, spec.device}}, mem_(spec.size, 0xFF) {
  const int *table = spec.pins == 24 ? kAddress24 : spec.pins == 28 ? kAddress28 : dip32::kAddressPins;
  const int tableBits = spec.pins == 24 ? 11 : spec.pins == 28 ? 15 : 19;
  for (int bit = 0; (1u << bit) < spec.size; ++bit) addressPins_.push_back(table[bit]);
  const int first = 20 - spec.pins / 2 + 1;
  for (int p = first; p < first + spec.pins; ++p) pins_ |= Bit(p);
  // The leads of the address lines past the part's top one are unconnected
  // (the pin configurations' NC: the AT28C64B's leads 1 and 26, the AT28C17's
  // 2, 23 and 26, the AT28C010's 1 and 30, the AT29C512's 1, 2 and 30).
  for (int bit = int(addressPins_.size()); bit < tableBits; ++bit) pins_ &= ~Bit(table[bit]);
  we_ = spec.pins == 24 ? 29 : spec.pins == 28 ? 33 : 35;
  vcc_ = spec.pins == 24 ? 32 : spec.pins == 28 ? 34 : 36;
  // The AT28C64X leaves chip pin 1 unconnected; the AT28C64 and AT28C17
  // have their READY/BUSY output there.
  if (spec.pins == 28 && spec.readyBusy) pins_ |= Bit(7);
  supplies_ = {pins_, vcc_, HighVoltagePins(), kEeprom28VccMinMv, kVccMaxMv, kEeprom28AbsMaxMv};
  addressBus_ = PinBits(addressPins_);
  // The data lines count only when a write cycle ends.
  readdressPins_ = (addressBus_.Mask() | DataMask()) & ~(Bit(ce_) | Bit(oe_) | Bit(we_) | Bit(vcc_) | Bit(kGnd));
}

void Eeprom28::SetContents(const std::vector<uint8_t> &data) {
  std::fill(mem_.begin(), mem_.end(), 0xFF);
  std::copy_n(data.begin(), std::min(data.size(), mem_.size()), mem_.begin());
}

// A9 is the tenth address line of the part's pin table.
// Absolute maximum ratings: Atmel "AT28C256" (0006M-PEEPR-12/09) and Microchip "28C64A" (DS11109H): VCC
// and any input -0.6 to 6.25 V, OE and A9 to 13.5 V.
LeadRatings Eeprom28::Ratings() const {
  static constexpr RatingsRow kRow{6250, 6250, kEeprom28AbsMaxMv};
  return Rated(kRow, Bit(vcc_));
}

PinMask Eeprom28::HighVoltagePins() const {
  return (spec_.chipClear ? Bit(oe_) : 0) | (spec_.a9Identification ? Bit(addressPins_[9]) : 0);
}

void Eeprom28::Refuse(const std::string &text) {
  if (std::find(refusals_.begin(), refusals_.end(), text) == refusals_.end()) refusals_.push_back(text);
}

// The page load window closed tBLC after its last byte: the write starts.
void Eeprom28::StartWrite(uint64_t now) {
  (void)now;
  const uint32_t m = (spec_.size - 1) & 0x7FFF;
  auto is = [&](size_t i, uint32_t a, uint8_t d) {
    return i < loads_.size() && (loads_[i].addr & m) == (a & m) && loads_[i].data == d;
  };
  size_t first = 0;
  bool protectAfter = protected_;
  if (spec_.softwareEraseNs && loads_.size() == 6 && is(0, 0x5555, 0xAA) && is(1, 0x2AAA, 0x55) &&
      is(2, 0x5555, 0x80) && is(3, 0x5555, 0xAA) && is(4, 0x2AAA, 0x55) && is(5, 0x5555, 0x10)) {
    // The software chip erase: with the protection on or off, left as it was.
    std::fill(mem_.begin(), mem_.end(), 0xFF);
    ++softwareErases_;
    loads_.clear();
    busy_ = true;
    busyEnd_ = lastLoad_ + spec_.tBlcNs + spec_.softwareEraseNs;
    return;
  }
  if (spec_.maker && loads_.size() == 3 && is(0, 0x5555, 0xAA) && is(1, 0x2AAA, 0x55) &&
      (is(2, 0x5555, 0x90) || is(2, 0x5555, 0xF0))) {
    // Product identification entry or exit: no write cycle.
    identifying_ = loads_[2].data == 0x90;
    loads_.clear();
    return;
  }
  if (!spec_.sdp) {
    // no protection commands: every byte is data
  } else if (is(0, 0x5555, 0xAA) && is(1, 0x2AAA, 0x55) && is(2, 0x5555, 0xA0)) {
    first = 3;
    protectAfter = true;
  } else if (is(0, 0x5555, 0xAA) && is(1, 0x2AAA, 0x55) && is(2, 0x5555, 0x80) &&
             is(3, 0x5555, 0xAA) && is(4, 0x2AAA, 0x55) && is(5, 0x5555, 0x20)) {
    first = 6;
    protectAfter = false;
  } else if (protected_) {
    Refuse("write while software data protection is on");
    first = loads_.size();
  }
  if (first < loads_.size()) {
    const uint32_t page = loads_[first].addr / spec_.page;
    if (spec_.unloaded == UnloadedBytes::Erased)
      std::fill_n(mem_.begin() + page * spec_.page, spec_.page, uint8_t{0xFF});
    for (size_t i = first; i < loads_.size(); ++i) {
      if (loads_[i].addr / spec_.page != page) {
        Refuse("byte outside the page of the load");
        continue;
      }
      mem_[loads_[i].addr] = loads_[i].data;
    }
    ++pageWrites_;
  }
  protected_ = protectAfter;
  loads_.clear();
  busy_ = true;
  busyEnd_ = lastLoad_ + spec_.tBlcNs + spec_.tWcNs;
}

void Eeprom28::Advance(uint64_t now) {
  if (!loads_.empty() && (spec_.tBlcNs == 0 || now >= lastLoad_ + spec_.tBlcNs)) StartWrite(now);
  if (busy_ && now >= busyEnd_) busy_ = false;
}

uint64_t Eeprom28::QuietUntilNs() const {
  uint64_t until = kQuietForever;
  if (!loads_.empty()) until = spec_.tBlcNs == 0 ? 0 : lastLoad_ + spec_.tBlcNs;
  if (busy_) until = std::min(until, busyEnd_);
  return until;
}

void Eeprom28::LoadByte(uint32_t addr, uint8_t data, uint64_t now) {
  if (busy_) {
    Refuse("write cycle during the write time");
    return;
  }
  if (now < poweredAt_ + kPowerOnDelayNs) {
    Refuse("write cycle within the power-on delay");
    return;
  }
  loads_.push_back({addr, data});
  lastLoad_ = now;
  lastData_ = data;
}

void Eeprom28::Update(const SocketState &s) {
  supplies_.Check(s, hazards_);
  const uint64_t now = s.nowNs;
  const int vcc = std::max(0, s.Voltage(vcc_));
  const bool powered = s.Voltage(kGnd) == 0 && vcc >= kWriteLockoutMv;
  if (!powered) {
    if (powered_ && (busy_ || !loads_.empty())) {
      // Power gone during a write: the page is left neither old nor new.
      Refuse("power removed during the write cycle");
      loads_.clear();
      busy_ = false;
    }
    powered_ = false;
    identifying_ = false;
    a9High_ = false;
    outputOn_ = false;
    writing_ = false;
    clearPulse_ = false;
    return;
  }
  if (!powered_) {
    powered_ = true;
    poweredAt_ = now;
    writing_ = false;
  }
  Advance(now);

  const bool ce = Level(s, ce_), oe = Level(s, oe_), we = Level(s, we_);
  const int oeMv = s.Voltage(oe_);
  const uint32_t addr = addressBus_.Gather(dip32::Levels(s));
  clearMode_ = spec_.chipClear && oeMv >= kVhMinMv && oeMv <= kVhMaxMv;
  if (spec_.a9Identification) {
    const int a9Mv = s.Voltage(addressPins_[9]);
    a9High_ = a9Mv >= kVhMinMv && a9Mv <= kVhMaxMv;
  }
  if (clearMode_) {
    // Chip clear: CE low and a WE low pulse of 10 ms or more.
    writing_ = false;
    outputOn_ = false;
    if (!we && !ce && !clearPulse_) {
      clearPulse_ = true;
      clearStart_ = now;
    } else if (clearPulse_ && (we || ce)) {
      clearPulse_ = false;
      if (now - clearStart_ >= kClearPulseNs && !busy_) {
        std::fill(mem_.begin(), mem_.end(), 0xFF);
        ++clears_;
      } else {
        Refuse("chip clear pulse shorter than 10 ms");
      }
    }
    addr_ = addr;
    return;
  }
  clearPulse_ = false;
  const bool writeNow = !ce && !we && oe;
  if (writeNow && !writing_) latched_ = addr;
  if (!writeNow && writing_) {
    LoadByte(latched_, DataIn(s), now);
    Advance(now);  // a byte-write part starts its write cycle at once
  }
  writing_ = writeNow;

  const bool outOn = !ce && !oe && we;
  const bool newCycle = outOn && (!outputOn_ || addr != addr_);
  outputOn_ = outOn;
  ReadAt(addr, newCycle);
}

// A new read cycle toggles DQ6; the outputs show the status, the
// identification codes or the array.
void Eeprom28::ReadAt(uint32_t addr, bool newCycle) {
  if (newCycle) toggle_ = !toggle_;
  if (outputOn_) {
    if (busy_ || !loads_.empty())
      out_ = uint8_t((~lastData_ & 0x80) | (toggle_ ? 0x40 : 0x00) | (lastData_ & 0x3F));
    else if (identifying_ || a9High_)
      out_ = codes_[addr & 1];
    else
      out_ = mem_[addr];
  }
  addr_ = addr;
}

// Of everything Update looks at, only the address moved: no supply, strobe
// or edge changed, and the time is before anything of the chip's own ends.
void Eeprom28::Readdress(const SocketState &s) {
  supplies_.Check(s, hazards_);  // (it looks again when the drivers change)
  if (!powered_) return;
  const uint32_t addr = addressBus_.Gather(dip32::Levels(s));
  if (clearMode_)
    addr_ = addr;
  else
    ReadAt(addr, outputOn_ && addr != addr_);
}

// READY/BUSY (lead 1, socket pin 7) sinks while a write cycle runs and is
// off otherwise (open drain: its level is always low).
PinMask Eeprom28::OutputEnable() const {
  return (outputOn_ ? DataMask() : 0) | (spec_.readyBusy && busy_ ? Bit(7) : 0);
}

PinMask Eeprom28::OutputLevels() const { return DataLevels(out_); }

}  // namespace sim
