#include "sim/chips/Gal.h"

#include <algorithm>

namespace sim {

namespace {

// The logic diagrams' column pairs (see Gal.h).  The 16V8's edge OLMCs (19,
// 12) carry pins 1 and 11 in the simple and complex modes; in simple mode
// every other OLMC carries its neighbour away from the middle (15 and 16
// feed back nothing).  The 20V8 alike, with pins 23 and 14 beside its edge
// OLMCs (22, 15) and its input multiplexers giving pair 0 pin 1 or 23 and
// pair 9 pin 13 or 14.
const GalChip::LogicPins kLogic16V8 = {8,
                                       19,
                                       11,
                                       {2, 3, 4, 5, 6, 7, 8, 9},
                                       {1, 19, 18, 17, 14, 13, 12, 11},
                                       {1, 18, 17, 16, 15, 14, 13, 11},
                                       {19, 18, 17, 16, 15, 14, 13, 12}};
const GalChip::LogicPins kLogic20V8 = {10,
                                       22,
                                       13,
                                       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                                       {1, 23, 22, 21, 20, 17, 16, 15, 14, 13},
                                       {1, 23, 21, 20, 19, 18, 17, 16, 14, 13},
                                       {23, 22, 21, 20, 19, 18, 17, 16, 15, 14}};

// Edit-mode leads as the programmer's sequences place them (see Gal.h).
const GalChip::Layout kGal16V8 = {"GAL16V8", 20, 20, 10, 32, 9, 8, 11, 12, 19, {18, 3, 4, 5, 6, 7},
                                  40'000'000, &kLogic16V8, 2, 11500, 16500};
const GalChip::Layout kGal20V8 = {"GAL20V8", 24, 24, 12, 40, 11, 10, 13, 15, 22, {21, 3, 4, 5, 8, 9},
                                  20'000'000, &kLogic20V8, 2, 11500, 16500};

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
  s.vppLead = l.vppLead;
  s.vppMinMv = l.vppMinMv;
  s.vppMaxMv = l.vppMaxMv;
  // Absolute maximum ratings: Lattice "GAL16V8D" data sheet (Specifications
  // GAL16V8D/883): supply VCC -0.5 to 7 V, inputs and off-state outputs
  // -2.5 V to VCC + 1.0 V (8 V at the supply's rating); the GAL20V8 sheet is
  // not at hand and the part is taken at the same figures.  The edit voltage
  // above its window is the model's own hazard.
  s.ratings = {7000, 8000, 0};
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

GalChip::GalChip(Type type) : GalChip(type == Type::Gal16V8 ? kGal16V8 : kGal20V8) {}

GalChip::GalChip(const Layout &l)
    : McuChip(l.name, Placement::Dip(l.leads), GalSupplies(l), GalAreas(l),
              {EntryStep(EntryStep::VccOn), EntryStep(EntryStep::VppOn)}),
      layout_(l) {}

int GalChip::Columns() const { return layout_.columns; }

namespace {
// The views of GalAreas: array, signature, architecture row, security.
constexpr size_t kStoredArch = 2, kStoredSecurity = 3;
constexpr uint32_t kFirstPtdBit = 9, kArchOnlyBits = kArchBits - kTerms;
}  // namespace

// Architecture word w is row bit w (XOR 0-3, AC0, AC1 0-3) or, from word 9
// on, row bit w + 64 (AC1 4-7, SYN, XOR 4-7); disable word t is row bit 9 + t.
std::pair<size_t, uint32_t> GalChip::Stored(size_t area, uint32_t word) const {
  constexpr size_t kNone = ~size_t{0};
  switch (area) {
    case 0:
    case 1: return {area, word};
    case 2: return word < kArchOnlyBits ? std::pair{kStoredArch, word < kFirstPtdBit ? word : word + kTerms}
                                        : std::pair{kNone, word};
    case 3: return word < uint32_t(kTerms) ? std::pair{kStoredArch, kFirstPtdBit + word} : std::pair{kNone, word};
    case 4: return {kStoredSecurity, word};
    default: return {kNone, word};
  }
}

std::vector<ChipArea> GalChip::AreaList() const {
  const std::vector<ChipArea> stored = McuChip::AreaList();
  ChipArea arch = stored[kStoredArch], ptd = stored[kStoredArch], security = stored[kStoredSecurity];
  arch.words = kArchOnlyBits;
  ptd.name = "product-term disable";
  ptd.words = kTerms;
  security.noRead = true;
  return {stored[0], stored[1], arch, ptd, security};
}

uint32_t GalChip::HeldWord(size_t area, uint32_t word) const {
  const auto [a, w] = Stored(area, word);
  return McuChip::HeldWord(a, w);
}

void GalChip::SetHeldWord(size_t area, uint32_t word, uint32_t value) {
  const auto [a, w] = Stored(area, word);
  McuChip::SetHeldWord(a, w, value);
}

std::vector<int> GalChip::EditLeads() const {
  const Layout &l = layout_;
  std::vector<int> leads = {l.vccLead, l.gndLead, l.vppLead, l.sdin, l.sclk, l.stb, l.sdout, l.pv};
  for (int ra : l.ra) leads.push_back(ra);
  return leads;
}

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

void GalChip::ProgramRow(int row, const std::string &bits) {
  auto each = [&bits](size_t limit, auto f) {
    for (size_t k = 0; k < std::min(limit, bits.size()); ++k) f(k, bits[k] == '1' ? 1u : 0u);
  };
  if (row == kEraseRow) {
    if (!eraseFails_) ChipErase();
  } else if (row == kSecurityRow) {
    if (bits.find('0') != std::string::npos && !securityFails_) ProgramWord(AreaKind::Lock, 0, 0);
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
  regs_.fill(true);  // registers power up reset: Q 0, the outputs high
  enabled_.fill(false);
  output_.fill(false);
  clockSeen_ = false;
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
    normal_ = layout_.logic != nullptr;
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
      ProgramRow(row, shifted_);
    shifted_.clear();
  }
  sclk_ = sclk;
  stb_ = stb;

  ReleaseLeads();
  if (!program && !reg_.empty()) DriveLead(layout_.sdout, pos_ >= reg_.size() || reg_[pos_] == '1');
}

void GalChip::Evaluate(const SocketState &s) {
  const LogicPins &l = *layout_.logic;
  constexpr int kClockPin = 1;
  const std::string f = Fuses();
  const int columns = layout_.columns, n = columns * kTerms;
  const bool syn = f[n + 144] == '1', ac0 = f[n + 145] == '1';
  ReleaseLeads();
  if (!syn && !ac0) {  // no mode of the data sheet
    enabled_.fill(false);
    return;
  }
  const bool registered = !syn;
  const int *second = registered ? l.registered : ac0 ? l.complex : l.simple;
  auto ac1 = [&](int j) { return f[n + 72 + j] == '1'; };
  auto activeHigh = [&](int j) { return f[n + j] == '1'; };
  auto olmcOf = [&](int p) {
    const int j = l.firstOlmcPin - p;
    return j >= 0 && j < 8 ? j : -1;
  };
  // A pin the chip drives feeds back the level it drives; any other pin the
  // level the socket puts on it.
  auto pin = [&](int p) {
    const int j = olmcOf(p);
    if (j >= 0 && enabled_[size_t(j)]) return output_[size_t(j)];
    return LeadHigh(s, p);
  };
  // A registered output feeds back its register (/Q, the level it drives),
  // a combinational one its pin.
  auto input = [&](int p) {
    const int j = olmcOf(p);
    return registered && j >= 0 && !ac1(j) ? regs_[size_t(j)] : pin(p);
  };
  bool column[40];
  auto fill = [&] {
    for (int k = 0; k < l.pairs; ++k) {
      const bool a = LeadHigh(s, l.truePins[k]);
      const bool b = input(second[k]);
      column[4 * k] = a;
      column[4 * k + 1] = !a;
      column[4 * k + 2] = b;
      column[4 * k + 3] = !b;
    }
  };
  auto term = [&](int t) {
    if (f[n + 80 + t] == '0') return false;
    for (int c = 0; c < columns; ++c)
      if (f[t * columns + c] == '0' && !column[c]) return false;
    return true;
  };
  auto sumOf = [&](int j, int first) {
    bool sum = false;
    for (int t = 8 * j + first; t < 8 * j + 8; ++t) sum = sum || term(t);
    return sum;
  };
  // The clock's rising edge loads every register from its sum as the array
  // stood before the edge; the output shows /Q, the sum in the XOR's
  // polarity.  The level met at power-up is no edge.
  const bool clock = LeadHigh(s, kClockPin);
  if (!clockSeen_) clock_ = clock;
  clockSeen_ = true;
  if (registered && clock && !clock_) {
    fill();
    bool next[8];
    for (int j = 0; j < 8; ++j) next[j] = activeHigh(j) ? sumOf(j, 0) : !sumOf(j, 0);
    for (int j = 0; j < 8; ++j)
      if (!ac1(j)) regs_[size_t(j)] = next[j];
  }
  clock_ = clock;
  // Feedback through the pins settles in a few passes (a loop that
  // oscillates is left where the last pass put it).
  for (int pass = 0; pass < 8; ++pass) {
    fill();
    std::array<bool, 8> enabled{}, output{};
    for (int j = 0; j < 8; ++j) {
      if (registered && !ac1(j)) {
        enabled[size_t(j)] = !LeadHigh(s, l.oePin);
        output[size_t(j)] = regs_[size_t(j)];
        continue;
      }
      bool sum;
      if (!ac0) {
        enabled[size_t(j)] = !ac1(j);  // simple mode: AC1 1 is an input
        sum = sumOf(j, 0);
      } else {
        enabled[size_t(j)] = term(8 * j);  // complex, and registered mode's combinational outputs
        sum = sumOf(j, 1);
      }
      output[size_t(j)] = activeHigh(j) ? sum : !sum;
    }
    const bool settled = enabled == enabled_ && output == output_;
    enabled_ = enabled;
    output_ = output;
    if (settled) break;
  }
  for (int j = 0; j < 8; ++j)
    if (enabled_[size_t(j)]) DriveLead(l.firstOlmcPin - j, output_[size_t(j)]);
}

}  // namespace sim
