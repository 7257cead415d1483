#include "sim/chips/Spi25.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint8_t kWip = 0x01;
constexpr uint8_t kWel = 0x02;
}  // namespace

Spi25::Spi25(Spi25Spec spec, Dip8Position pos)
    : SerialChip(pos, 4, 8, static_cast<size_t>(spec.size)), spec_(std::move(spec)) {
  nvStatus_ = spec_.statusAtPowerUp;
  if (spec_.kind != Spi25Spec::Kind::Eeprom) minVccMv = 2700;
  if (spec_.kind == Spi25Spec::Kind::Flash || spec_.kind == Spi25Spec::Kind::Sst25) {
    maxVccMv = 3600;
    // Absolute maximum ratings of the 3 V flash (SST25VF040B, Winbond
    // W25X datasheets): VDD -0.5 to 4 V, any pin to VDD + 0.5 V.  The
    // sheets are not at hand: figures from the family's typical ratings.
    ratings = {4000, 4500, 0};
  }
}

uint8_t Spi25::StatusBits() const {
  if (spec_.statusWritable) return spec_.statusWritable;
  return spec_.kind == Spi25Spec::Kind::Flash ? (spec_.topBottom ? 0xBC : 0x9C) : 0x8C;
}

// The areas: the array; the status bits WRSR writes where they are
// non-volatile (not on the SST25VF, whose BP bits come up set at every
// power-up), factory 00h (nothing protected), which no erase clears (a chip
// erase is refused while any BP bit is set); the identification codes
// (read-only) where the part has them.
std::vector<ChipArea> Spi25::AreaList() const {
  std::vector<ChipArea> areas = ChipModel::AreaList();
  if (spec_.kind != Spi25Spec::Kind::Sst25)
    areas.push_back(ChipArea{"status", AreaKind::Lock, 1, 8, 0x00, StatusBits(), false});
  if (spec_.jedecId[0]) areas.push_back(ChipArea{"JEDEC id", AreaKind::Signature, 3, 8, 0xFF, 0xFF, false, true});
  if (spec_.id90[0])
    areas.push_back(ChipArea{"manufacturer/device id", AreaKind::Signature, 2, 8, 0xFF, 0xFF, false, true});
  return areas;
}

uint8_t *Spi25::HeldByte(size_t area, uint32_t word) {
  const std::vector<ChipArea> areas = AreaList();
  if (area == 0 || area >= areas.size() || word >= areas[area].words) return nullptr;
  const std::string &name = areas[area].name;
  if (name == "status") return &nvStatus_;
  return name == "JEDEC id" ? &spec_.jedecId[word] : &spec_.id90[word];
}

uint32_t Spi25::HeldWord(size_t area, uint32_t word) const {
  if (area == 0) return ChipModel::HeldWord(area, word);
  const uint8_t *b = const_cast<Spi25 *>(this)->HeldByte(area, word);
  return b ? (b == &nvStatus_ ? *b & StatusBits() : *b) : 0;
}

void Spi25::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  if (area == 0) return ChipModel::SetHeldWord(area, word, value);
  uint8_t *b = HeldByte(area, word);
  if (!b) return;
  if (b != &nvStatus_) {
    *b = uint8_t(value);
    return;
  }
  const uint8_t bits = StatusBits();
  nvStatus_ = uint8_t((nvStatus_ & ~bits) | (value & bits));
  status_ = uint8_t((status_ & ~bits) | (value & bits));  // as a power-up would read it
}

void Spi25::PowerOnReset(const SocketState &) {
  // SST25VF: BP0/BP1 come up set (all blocks protected); elsewhere the
  // protection bits are non-volatile.
  status_ = spec_.kind == Spi25Spec::Kind::Sst25 ? static_cast<uint8_t>(0x0C | (nvStatus_ & 0x80))
                                                 : static_cast<uint8_t>(nvStatus_ & ~(kWip | kWel));
  cycle_ = Cycle::None;
  cs_ = false;
  soDriven_ = false;
  ewsr_ = false;
}

int Spi25::AddressBytes() const { return spec_.addressBytes; }

uint32_t Spi25::ProtectedFrom() const {
  uint32_t size = static_cast<uint32_t>(mem_.size());
  if (spec_.kind == Spi25Spec::Kind::Flash) {
    int bp = (status_ >> 2) & 7;
    if (bp == 0) return size;
    if (spec_.protectedBytes[7]) return size - std::min(size, spec_.protectedBytes[size_t(bp)]);
    uint32_t part = std::min<uint32_t>(size, (size / 64) << (bp - 1));
    if (bp == 7) part = size;
    return size - part;
  }
  switch ((status_ >> 2) & 3) {
    case 0: return size;
    case 1: return size - size / 4;
    case 2: return size / 2;
    default: return 0;
  }
}

bool Spi25::Protected(uint32_t a) const {
  const uint32_t size = static_cast<uint32_t>(mem_.size());
  if (spec_.topBottom && (status_ & 0x20)) return a < size - ProtectedFrom();  // TB: from the bottom
  return a >= ProtectedFrom();
}

bool Spi25::AnyProtected() const { return ProtectedFrom() < mem_.size(); }

void Spi25::Update(const SocketState &s) {
  if (!CheckPower(s)) {
    cs_ = false;
    sck_ = false;
    soDriven_ = false;
    return;
  }
  if (Busy() && s.nowNs >= busyUntil_) FinishCycle();

  bool selected = !In(s, 1, true);
  bool sck = In(s, 6, false);
  bool hold = !In(s, 7, true);
  if (!cs_ && selected) {
    in_.clear();
    bits_ = 0;
    shift_ = 0;
    outActive_ = false;
    outBits_ = 0;
    ignore_ = false;
  }
  if (cs_ && !selected) Deselect(s);
  if (selected && !hold) {
    if (!sck_ && sck) Rising(s);
    if (sck_ && !sck) Falling();
  }
  cs_ = selected;
  sck_ = sck;
}

void Spi25::Rising(const SocketState &s) {
  shift_ = static_cast<uint8_t>((shift_ << 1) | In(s, 5, false));
  if (++bits_ == 8) {
    bits_ = 0;
    ByteIn(shift_);
    shift_ = 0;
  }
}

void Spi25::Falling() {
  if (!outActive_) return;
  if (outBits_ == 0) {
    out_ = NextOut();
    outBits_ = 8;
  }
  --outBits_;
  soDriven_ = true;
  soHigh_ = (out_ >> outBits_) & 1;
}

uint8_t Spi25::NextOut() {
  uint8_t op = in_[0];
  if (op == 0x05) return status_;
  if (op == 0x9F) {
    uint8_t b = idIndex_ < 3 ? spec_.jedecId[idIndex_] : 0;
    ++idIndex_;
    return b;
  }
  if (op == 0x90 || op == 0xAB || op == spec_.idOpcode) {
    uint8_t b = spec_.id90[idIndex_ & 1];
    ++idIndex_;
    return b;
  }
  uint8_t b = mem_[readAddr_];
  readAddr_ = (readAddr_ + 1) % mem_.size();
  return b;
}

void Spi25::ByteIn(uint8_t b) {
  if (in_.size() < 1024) in_.push_back(b);
  if (ignore_ || outActive_) return;
  uint8_t op = in_[0];
  if (in_.size() == 1 && Busy() && op != 0x05) {
    ignore_ = true;  // busy: only RDSR is answered
    return;
  }
  const size_t n = in_.size();
  const size_t ab = static_cast<size_t>(AddressBytes());
  uint8_t base = spec_.a8InOpcode ? static_cast<uint8_t>(op & ~0x08) : op;
  auto address = [&]() {
    uint32_t a = 0;
    for (size_t i = 1; i <= ab; ++i) a = (a << 8) | in_[i];
    if (spec_.a8InOpcode && (op & 0x08)) a |= 0x100;
    return a % static_cast<uint32_t>(mem_.size());
  };
  if (op == 0x05 && n == 1) {
    outActive_ = true;
  } else if (base == 0x03 && n == 1 + ab) {
    readAddr_ = address();
    outActive_ = true;
  } else if (op == 0x9F && n == 1 && spec_.kind == Spi25Spec::Kind::Flash && spec_.jedecId[0]) {
    idIndex_ = 0;
    outActive_ = true;
  } else if (op == spec_.idOpcode && op != 0x90 && n == 1 && spec_.kind != Spi25Spec::Kind::Eeprom) {
    idIndex_ = 0;  // the part's own identification: the codes at once
    outActive_ = true;
  } else if ((op == 0x90 || op == 0xAB) && spec_.idOpcode == 0x90 && n == 4 &&
             spec_.kind != Spi25Spec::Kind::Eeprom) {
    idIndex_ = in_[3] & 1;
    outActive_ = true;
  }
}

void Spi25::Deselect(const SocketState &s) {
  outActive_ = false;
  soDriven_ = false;
  if (in_.empty() || ignore_ || bits_ != 0) return;  // a partial byte cancels a write
  const uint8_t op = in_[0];
  const size_t ab = static_cast<size_t>(AddressBytes());
  const bool sst = spec_.kind == Spi25Spec::Kind::Sst25;
  const bool flash = spec_.kind != Spi25Spec::Kind::Eeprom;
  const bool wel = status_ & kWel;
  uint8_t base = spec_.a8InOpcode ? static_cast<uint8_t>(op & ~0x08) : op;
  auto start = [&](Cycle c, uint64_t ns) {
    cycle_ = c;
    status_ |= kWip;
    busyUntil_ = s.nowNs + ns;
  };
  if (op == 0x06 && in_.size() == 1) {
    status_ |= kWel;
  } else if (op == 0x04 && in_.size() == 1) {
    status_ &= ~kWel;
  } else if (op == 0x50 && sst && in_.size() == 1) {
    ewsr_ = true;
  } else if (op == 0x01 && in_.size() == 2) {
    bool locked = (status_ & 0x80) && !In(s, 3, true);  // WPEN / SRWD / BPL with WP# low
    if (spec_.wpLow == Spi25Spec::WpLow::BlocksWrites && !In(s, 3, true)) locked = true;
    bool enabled = wel || (sst && ewsr_);
    ewsr_ = false;
    if (!enabled || locked) {
      ++refused;
      return;
    }
    const uint8_t writable = StatusBits();
    newStatus_ = static_cast<uint8_t>((status_ & ~writable) | (in_[1] & writable));
    if (sst) {
      status_ = static_cast<uint8_t>(newStatus_ & ~kWel);
      nvStatus_ = status_;
    } else {
      start(Cycle::Status, flash ? 10'000'000 : spec_.writeNs);
    }
  } else if (base == 0x02 && in_.size() > 1 + ab) {
    uint32_t a = 0;
    for (size_t i = 1; i <= ab; ++i) a = (a << 8) | in_[i];
    if (spec_.a8InOpcode && (op & 0x08)) a |= 0x100;
    a %= static_cast<uint32_t>(mem_.size());
    const bool wpBlocks = spec_.wpLow == Spi25Spec::WpLow::BlocksWrites && !In(s, 3, true);
    if (!wel || Protected(a) || wpBlocks) {
      ++refused;
      return;
    }
    const uint32_t page = static_cast<uint32_t>(spec_.pageSize);
    cycleAddr_ = a & ~(page - 1);
    pageData_.assign(page, -1);
    size_t count = sst ? 1 : in_.size() - 1 - ab;
    uint32_t off = a - cycleAddr_;
    for (size_t i = 0; i < count; ++i) {
      pageData_[off] = in_[1 + ab + i];
      off = (off + 1) % page;  // rolls over inside the page
    }
    start(Cycle::Program, spec_.writeNs);
  } else if (op == spec_.sectorEraseOpcode && flash && in_.size() == 1 + ab) {
    uint32_t a = 0;
    for (size_t i = 1; i <= ab; ++i) a = (a << 8) | in_[i];
    a %= static_cast<uint32_t>(mem_.size());
    if (!wel || Protected(a)) {
      ++refused;
      return;
    }
    cycleAddr_ = a & ~(spec_.sectorSize - 1);
    start(Cycle::SectorErase, spec_.sectorEraseNs);
  } else if (flash && in_.size() == 1 &&
             std::find(spec_.chipEraseOpcodes.begin(), spec_.chipEraseOpcodes.end(), op) !=
                 spec_.chipEraseOpcodes.end()) {
    if (!wel || AnyProtected()) {
      ++refused;
      return;
    }
    start(Cycle::ChipErase, spec_.chipEraseNs);
  }
}

void Spi25::FinishCycle() {
  const bool flash = spec_.kind != Spi25Spec::Kind::Eeprom;
  switch (cycle_) {
    case Cycle::Program:
      for (size_t i = 0; i < pageData_.size(); ++i) {
        if (pageData_[i] < 0) continue;
        uint8_t &m = mem_[cycleAddr_ + i];
        m = flash ? static_cast<uint8_t>(m & pageData_[i]) : static_cast<uint8_t>(pageData_[i]);
      }
      break;
    case Cycle::Status:
      status_ = newStatus_;
      nvStatus_ = newStatus_;
      break;
    case Cycle::SectorErase:
      std::fill(mem_.begin() + cycleAddr_, mem_.begin() + std::min<size_t>(mem_.size(), cycleAddr_ + spec_.sectorSize),
                0xFF);
      break;
    case Cycle::ChipErase:
      std::fill(mem_.begin(), mem_.end(), 0xFF);
      break;
    case Cycle::None:
      break;
  }
  cycle_ = Cycle::None;
  status_ &= ~(kWip | kWel);
}

}  // namespace sim
