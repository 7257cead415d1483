#include "sim/chips/Gal.h"

#include <algorithm>

namespace sim {

struct GalChip::Layout {
  const char *name;
  int leads;
  int vccLead, gndLead;
  int columns;              // array columns = edit-mode array rows
  int sdin, sclk, stb, sdout, pv;
  int ra[6];                // RA0..RA5
  uint64_t programPulseNs;  // shortest STB low that programs a row
  bool logic;               // normal operation modelled
};

namespace {

// Edit-mode leads as the programmer's sequences place them (see Gal.h).
const GalChip::Layout kGal16V8 = {"GAL16V8", 20, 20, 10, 32, 9, 8, 11, 12, 19, {18, 3, 4, 5, 6, 7},
                                  40'000'000, true};
const GalChip::Layout kGal20V8 = {"GAL20V8", 24, 24, 12, 40, 11, 10, 13, 15, 22, {21, 3, 4, 5, 8, 9},
                                  20'000'000, false};

constexpr int kArchRow = 60, kSecurityRow = 61, kEraseRow = 63;
constexpr int kTerms = 64;
constexpr int kArchBits = 82;

// Architecture-row bit -> offset of its fuse after the array (-1: none).
int ArchFuse(int bit) {
  if (bit < 4) return bit;                      // XOR 0-3
  if (bit == 4) return 145;                     // AC0
  if (bit < 9) return 72 + (bit - 5);           // AC1 0-3
  if (bit < 73) return 80 + (bit - 9);          // PTD 0-63
  if (bit < 77) return 76 + (bit - 73);         // AC1 4-7
  if (bit == 77) return 144;                    // SYN
  return 4 + (bit - 78);                        // XOR 4-7
}

McuSupplies GalSupplies(const GalChip::Layout &l) {
  McuSupplies s;
  s.leads.vcc = {l.vccLead};
  s.leads.gnd = {l.gndLead};
  s.vccMinMv = 4750;
  s.vccMaxMv = 5250;
  s.vppLead = 2;
  s.vppMinMv = 11500;
  s.vppMaxMv = 16500;
  return s;
}

std::vector<MemoryArea> GalAreas(const GalChip::Layout &l) {
  const LockRef secured{AreaKind::Lock, 0, 1};
  return {
      MemoryArea(AreaKind::Code, "array", uint32_t(l.columns * kTerms), 1, 1).ReadLocked(secured, 1),
      MemoryArea(AreaKind::Id, "signature", 64, 1, 1),
      MemoryArea(AreaKind::Config, "architecture", kArchBits, 1, 1).ReadLocked(secured, 1),
      MemoryArea(AreaKind::Lock, "security", 1, 1, 1),
  };
}

}  // namespace

GalChip::GalChip(Type type)
    : McuChip(type == Type::Gal16V8 ? kGal16V8.name : kGal20V8.name,
              Placement::Dip(type == Type::Gal16V8 ? 20 : 24),
              GalSupplies(type == Type::Gal16V8 ? kGal16V8 : kGal20V8),
              GalAreas(type == Type::Gal16V8 ? kGal16V8 : kGal20V8),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      layout_(type == Type::Gal16V8 ? kGal16V8 : kGal20V8) {}

int GalChip::Columns() const { return layout_.columns; }

bool GalChip::Secured() const { return IsProtected(LockRef{AreaKind::Lock, 0, 1}); }

std::string GalChip::Fuses() const {
  auto *self = const_cast<GalChip *>(this);
  const int n = layout_.columns * kTerms;
  std::string f(n + 146, '1');
  const auto &array = self->Cells(AreaKind::Code);
  for (int i = 0; i < n; ++i) f[i] = array[i] ? '1' : '0';
  const auto &ues = self->Cells(AreaKind::Id);
  for (int k = 0; k < 64; ++k) f[n + 8 + k] = ues[k] ? '1' : '0';
  const auto &arch = self->Cells(AreaKind::Config);
  for (int b = 0; b < kArchBits; ++b) f[n + ArchFuse(b)] = arch[b] ? '1' : '0';
  return f;
}

void GalChip::SetFuses(const std::string &f) {
  const int n = layout_.columns * kTerms;
  auto bit = [&f](size_t i) { return i < f.size() && f[i] == '0' ? 0u : 1u; };
  auto &array = Cells(AreaKind::Code);
  for (int i = 0; i < n; ++i) array[i] = bit(i);
  auto &ues = Cells(AreaKind::Id);
  for (int k = 0; k < 64; ++k) ues[k] = bit(n + 8 + k);
  auto &arch = Cells(AreaKind::Config);
  for (int b = 0; b < kArchBits; ++b) arch[b] = bit(n + ArchFuse(b));
}

std::string GalChip::ReadRow(int row) const {
  std::string bits;
  if (row < layout_.columns) {
    for (int k = 0; k < kTerms; ++k) bits += ReadWord(AreaKind::Code, row + k * layout_.columns) ? '1' : '0';
  } else if (row == layout_.columns) {
    for (int k = 0; k < 64; ++k) bits += ReadWord(AreaKind::Id, k) ? '1' : '0';
  } else if (row == kArchRow) {
    for (int b = 0; b < kArchBits; ++b) bits += ReadWord(AreaKind::Config, b) ? '1' : '0';
  } else {
    bits.assign(kTerms, '1');
  }
  return bits;
}

void GalChip::ProgramRow(int row) {
  const std::string bits = shifted_;
  auto each = [&bits](size_t limit, auto f) {
    for (size_t k = 0; k < std::min(limit, bits.size()); ++k) f(k, bits[k] == '1' ? 1u : 0u);
  };
  if (row == kEraseRow) {
    if (!eraseFails_) ChipErase();
  } else if (row == kSecurityRow) {
    if (bits.find('0') != std::string::npos) ProgramWord(AreaKind::Lock, 0, 0);
  } else if (row == kArchRow) {
    each(kArchBits, [this](size_t k, uint32_t v) { ProgramWord(AreaKind::Config, uint32_t(k), v); });
  } else if (row == layout_.columns) {
    each(64, [this](size_t k, uint32_t v) { ProgramWord(AreaKind::Id, uint32_t(k), v); });
  } else if (row < layout_.columns) {
    const int cols = layout_.columns;
    each(kTerms, [this, row, cols](size_t k, uint32_t v) {
      ProgramWord(AreaKind::Code, uint32_t(row + int(k) * cols), v);
    });
  }
}

void GalChip::OnPowerLoss() {
  normal_ = false;
  editSeen_ = false;
  shifted_.clear();
  reg_.clear();
  pos_ = 0;
  sclk_ = false;
  stb_ = true;
}

void GalChip::OnUpdate(const SocketState &s) {
  if (!Powered()) return;
  const bool hv = LeadMv(s, 2) >= 6500;
  if (hv) editSeen_ = true;
  if (!InProgramMode()) {
    // Edges count only in edit mode: the levels met on entering it are none.
    sclk_ = LeadHigh(s, layout_.sclk);
    stb_ = LeadHigh(s, layout_.stb);
    shifted_.clear();
    if (editSeen_) {
      ReleaseLeads();
      normal_ = false;
      return;
    }
    normal_ = layout_.logic;
    if (normal_) Evaluate(s);
    return;
  }
  normal_ = false;
  const bool program = LeadHigh(s, layout_.pv);
  const bool sclk = LeadHigh(s, layout_.sclk);
  const bool stb = LeadHigh(s, layout_.stb);
  int row = 0;
  for (int b = 0; b < 6; ++b)
    if (LeadHigh(s, layout_.ra[b])) row |= 1 << b;

  if (sclk && !sclk_) {
    if (program)
      shifted_ += LeadHigh(s, layout_.sdin) ? '1' : '0';
    else
      ++pos_;
  }
  if (!stb && stb_) {
    stbFallNs_ = s.nowNs;
    if (!program) {
      reg_ = ReadRow(row);
      pos_ = 0;
    }
  }
  if (stb && !stb_ && program) {
    if (s.nowNs - stbFallNs_ < layout_.programPulseNs)
      ++shortPulses_;
    else
      ProgramRow(row);
    shifted_.clear();
  }
  sclk_ = sclk;
  stb_ = stb;

  ReleaseLeads();
  if (!program && !reg_.empty()) DriveLead(layout_.sdout, pos_ >= reg_.size() || reg_[pos_] == '1');
}

void GalChip::Evaluate(const SocketState &s) {
  static const int kTruePins[8] = {2, 3, 4, 5, 6, 7, 8, 9};
  static const int kOtherPins[8] = {1, 18, 17, 16, 15, 14, 13, 11};
  const std::string f = Fuses();
  const int n = layout_.columns * kTerms;
  const bool syn = f[n + 144] == '1', ac0 = f[n + 145] == '1';
  ReleaseLeads();
  if (!syn) return;  // registered mode: not modelled
  bool column[32];
  for (int k = 0; k < 8; ++k) {
    const bool a = LeadHigh(s, kTruePins[k]), b = LeadHigh(s, kOtherPins[k]);
    column[4 * k] = a;
    column[4 * k + 1] = !a;
    column[4 * k + 2] = b;
    column[4 * k + 3] = !b;
  }
  auto term = [&](int t) {
    if (f[n + 80 + t] == '0') return false;
    for (int c = 0; c < 32; ++c)
      if (f[t * 32 + c] == '0' && !column[c]) return false;
    return true;
  };
  for (int j = 0; j < 8; ++j) {
    const int pin = 19 - j;
    const bool ac1 = f[n + 72 + j] == '1';
    const bool activeHigh = f[n + j] == '1';
    bool enabled, sum = false;
    if (!ac0) {
      enabled = !ac1;
      for (int t = 8 * j; t < 8 * j + 8; ++t) sum = sum || term(t);
    } else {
      enabled = term(8 * j);
      for (int t = 8 * j + 1; t < 8 * j + 8; ++t) sum = sum || term(t);
    }
    if (enabled) DriveLead(pin, activeHigh ? sum : !sum);
  }
}

}  // namespace sim
