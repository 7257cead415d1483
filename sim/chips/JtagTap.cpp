#include "sim/chips/JtagTap.h"

#include <algorithm>

namespace sim {
namespace {

// IEEE 1149.1 TAP controller states.
enum Tap : int {
  kReset, kIdle, kDrSelect, kDrCapture, kDrShift, kDrExit1, kDrPause, kDrExit2, kDrUpdate,
  kIrSelect, kIrCapture, kIrShift, kIrExit1, kIrPause, kIrExit2, kIrUpdate,
};

int Next(int s, bool tms) {
  static const int kNext[16][2] = {
      {kIdle, kReset},       {kIdle, kDrSelect},    {kDrCapture, kIrSelect}, {kDrShift, kDrExit1},
      {kDrShift, kDrExit1},  {kDrPause, kDrUpdate}, {kDrPause, kDrExit2},    {kDrShift, kDrUpdate},
      {kIdle, kDrSelect},    {kIrCapture, kReset},  {kIrShift, kIrExit1},    {kIrShift, kIrExit1},
      {kIrPause, kIrUpdate}, {kIrPause, kIrExit2},  {kIrShift, kIrUpdate},   {kIdle, kDrSelect},
  };
  return kNext[s][tms ? 1 : 0];
}

enum : uint8_t {
  kExtest = 0x00, kSample = 0x01, kIntest = 0x02, kFblank = 0xE5, kIspen = 0xE8, kIspenc = 0xE9,
  kFpgm = 0xEA, kFpgmi = 0xEB, kFerase = 0xEC, kFbulk = 0xED, kFvfy = 0xEE, kFvfyi = 0xEF,
  kIspex = 0xF0, kUsercode = 0xFD, kIdcodeOp = 0xFE,
};

void Load(std::vector<bool> &reg, uint64_t value, int bits) {
  reg.assign(bits, false);
  for (int i = 0; i < bits && i < 64; ++i) reg[i] = (value >> i) & 1;
}

uint64_t Value(const std::vector<bool> &reg) {
  uint64_t v = 0;
  for (size_t i = 0; i < reg.size() && i < 64; ++i)
    if (reg[i]) v |= uint64_t{1} << i;
  return v;
}

}  // namespace

Xc9572xlTap::Xc9572xlTap(uint32_t idcode, uint64_t eraseNs)
    : array(1024, 0xFF), pinLevels(72, false), idcode_(idcode), eraseNs_(eraseNs),
      state_(kReset), boundaryUpdate_(kBoundaryBits, false) {}

bool Xc9572xlTap::Blank() const {
  return std::all_of(array.begin(), array.end(), [](uint8_t b) { return b == 0xFF; });
}

void Xc9572xlTap::TestLogicReset() {
  if (state_ == kIdle) LeaveIdle(idleSinceNs_);  // cut short
  state_ = kReset;
  ir_ = kIdcodeOp;
  isp_ = false;
}

bool Xc9572xlTap::Shifting() const { return state_ == kDrShift || state_ == kIrShift; }

bool Xc9572xlTap::Tdo() const {
  if (state_ == kIrShift) return irShift_ & 1;
  if (state_ == kDrShift) return !dr_.empty() && dr_[0];
  return true;
}

int Xc9572xlTap::DrLength() const {
  switch (ir_) {
    case kExtest: case kSample: case kIntest: return kBoundaryBits;
    case kIdcodeOp: case kUsercode: return 32;
    case kIspen: case kIspenc: return 6;
    case kFerase: case kFbulk: case kFblank: return 18;
    case kFpgmi: case kFvfyi: return 34;
    case kFpgm: case kFvfy: return 50;
    default: return 1;  // BYPASS, HIGHZ, CLAMP, ISPEX and the codes the BSDL does not name
  }
}

void Xc9572xlTap::CaptureDr() {
  switch (ir_) {
    case kIdcodeOp: Load(dr_, idcode_, 32); return;
    case kUsercode: Load(dr_, 0xFFFFFFFFu, 32); return;
    case kExtest: case kSample: case kIntest:
      dr_.assign(kBoundaryBits, false);
      for (int mc = 0; mc < kBoundaryBits / 3; ++mc) {
        // Cells per macrocell: 3mc output enable, 3mc+1 output, 3mc+2 input.
        const bool driven = ir_ == kExtest && boundaryUpdate_[3 * mc];
        dr_[3 * mc + 2] = driven ? boundaryUpdate_[3 * mc + 1] : pinLevels[mc];
      }
      return;
    case kFerase: case kFbulk: case kFblank: {
      // Bit 0 reads 1, bit 1 the failure of the last check, then the address.
      const bool fail = ir_ == kFblank ? blankFail_ : false;
      Load(dr_, 1u | (fail ? 2u : 0u) | ((isAddress_ >> 2) << 2), 18);
      return;
    }
    default: dr_.assign(DrLength(), false); return;
  }
}

void Xc9572xlTap::UpdateDr() {
  if (static_cast<int>(dr_.size()) != DrLength()) return;
  switch (ir_) {
    case kExtest: case kSample: case kIntest: boundaryUpdate_ = dr_; return;
    case kFerase: case kFbulk:
      isAddress_ = static_cast<uint32_t>(Value(dr_));
      if (isp_) pendingOp_ = ir_;
      return;
    case kFblank:
      isAddress_ = static_cast<uint32_t>(Value(dr_));
      if (isp_) blankFail_ = !Blank();
      return;
    default: return;
  }
}

void Xc9572xlTap::EnterIdle(uint64_t nowNs) { idleSinceNs_ = nowNs; }

void Xc9572xlTap::LeaveIdle(uint64_t nowNs) {
  if (!pendingOp_) return;
  if (nowNs - idleSinceNs_ >= eraseNs_) {
    std::fill(array.begin(), array.end(), 0xFF);
    ++completedErases;
  } else {
    ++cutErases;  // the cells are left as they were
  }
  pendingOp_ = 0;
}

void Xc9572xlTap::Clock(bool tms, bool tdi, uint64_t nowNs) {
  switch (state_) {
    case kDrCapture: CaptureDr(); break;
    case kIrCapture: irShift_ = static_cast<uint8_t>(0x01 | (isp_ ? 0x10 : 0x00)); break;
    case kDrShift:
      if (!dr_.empty()) {
        dr_.erase(dr_.begin());
        dr_.push_back(tdi);
      }
      break;
    case kIrShift: irShift_ = static_cast<uint8_t>((irShift_ >> 1) | (tdi ? 0x80 : 0)); break;
    default: break;
  }
  const int prev = state_;
  const int next = Next(state_, tms);
  if (state_ == kIdle && next != kIdle) LeaveIdle(nowNs);
  if (next == kReset && state_ != kReset) {
    TestLogicReset();
    return;
  }
  state_ = next;
  if (state_ == kDrUpdate) UpdateDr();
  if (state_ == kIrUpdate) {
    ir_ = irShift_;
    if (ir_ == kIspen || ir_ == kIspenc) isp_ = true;
    if (ir_ == kIspex) isp_ = false;
  }
  if (state_ == kIdle && prev != kIdle) EnterIdle(nowNs);
}

// ---- The chain on the cable --------------------------------------------

JtagChain::JtagChain(std::vector<std::unique_ptr<JtagDevice>> devices) : devices_(std::move(devices)) {}

std::string JtagChain::Name() const {
  std::string n = "JTAG chain:";
  for (const auto &d : devices_) n += " " + d->Name();
  return n;
}

PinMask JtagChain::OccupiedPins() const {
  return Bit(kJtagTckPin) | Bit(kJtagTmsPin) | Bit(kJtagTdiPin) | Bit(kJtagTdoPin);
}

void JtagChain::Update(const SocketState &s) {
  auto level = [&](int pin) {
    const int mv = s.Voltage(pin);
    return mv < 0 ? true : mv >= 1000;  // the board pulls TCK, TMS and TDI up
  };
  const bool tck = level(kJtagTckPin);
  if (tck && !lastTck_) {
    const bool tms = level(kJtagTmsPin);
    bool tdi = level(kJtagTdiPin);
    for (auto &d : devices_) {
      const bool out = d->Tdo();
      d->Clock(tms, tdi, s.nowNs);
      tdi = out;
    }
    ++clocks_;
  } else if (!tck && lastTck_) {
    // TDO changes on the falling edge.
    tdo_ = devices_.back()->Tdo();
    tdoDriven_ = devices_.back()->Shifting();
  }
  lastTck_ = tck;
}

PinMask JtagChain::OutputEnable() const { return tdoDriven_ ? Bit(kJtagTdoPin) : 0; }
PinMask JtagChain::OutputLevels() const { return tdo_ ? Bit(kJtagTdoPin) : 0; }

std::vector<uint8_t> JtagChain::Contents() const {
  if (auto *x = dynamic_cast<Xc9572xlTap *>(devices_.front().get())) return x->array;
  return {};
}

void JtagChain::SetContents(const std::vector<uint8_t> &data) {
  if (auto *x = dynamic_cast<Xc9572xlTap *>(devices_.front().get()))
    for (size_t i = 0; i < x->array.size(); ++i) x->array[i] = i < data.size() ? data[i] : 0xFF;
}

std::unique_ptr<JtagChain> MakeXc9572xlChain(std::vector<uint32_t> idcodes) {
  std::vector<std::unique_ptr<JtagDevice>> devices;
  for (uint32_t id : idcodes) devices.push_back(std::make_unique<Xc9572xlTap>(id));
  return std::make_unique<JtagChain>(std::move(devices));
}

}  // namespace sim
