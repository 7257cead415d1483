#include "tools/LogicSynth.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kiv::logic {
namespace {

// A cube over the compressed variables 0 .. m-1: fixed where mask has a 1.
struct Cube {
  uint32_t mask = 0;
  uint32_t value = 0;
};

// Past this many prime implicants the function is not one a cover of at most
// kMaxTerms terms can describe in practice; the search stops.
constexpr size_t kMaxPrimes = 1u << 20;

constexpr uint64_t kVarPattern[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull,
                                     0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull,
                                     0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

inline uint64_t LowMask(int k) { return k >= 6 ? ~0ull : ((1ull << (1u << k)) - 1); }

using Words = std::vector<uint64_t>;

inline bool GetBit(const Words &w, uint32_t i) { return (w[i >> 6] >> (i & 63)) & 1; }

// Calls fn(wordIndex, bitsInWord) for the points of cube c over m variables.
template <typename Fn>
void ForEachWord(const Cube &c, int m, Fn &&fn) {
  uint64_t in = LowMask(std::min(m, 6));
  for (int j = 0; j < std::min(m, 6); ++j) {
    if (!((c.mask >> j) & 1)) continue;
    in &= ((c.value >> j) & 1) ? kVarPattern[j] : ~kVarPattern[j];
  }
  if (m <= 6) {
    fn(0u, in);
    return;
  }
  const uint32_t high = (1u << (m - 6)) - 1;
  const uint32_t fixed = (c.mask >> 6) & high;
  const uint32_t base = (c.value >> 6) & fixed;
  const uint32_t free = high & ~fixed;
  uint32_t s = 0;
  do {
    fn(base | s, in);
    s = (s - free) & free;
  } while (s != 0);
}

// ---- Prime implicants, recursively on the top variable ---------------------

bool Contains(const Cube &big, const Cube &small) {
  return (big.mask & ~small.mask) == 0 && ((big.value ^ small.value) & big.mask) == 0;
}

struct PrimeFinder {
  bool overflow = false;

  // Merges the primes of f0 and f1 (below variable `var`) with those of f0&f1.
  std::vector<Cube> Merge(std::vector<Cube> p0, std::vector<Cube> p1, std::vector<Cube> pg,
                          int var) {
    std::vector<Cube> out = std::move(pg);
    const size_t shared = out.size();
    for (int side = 0; side < 2; ++side) {
      for (Cube c : side ? p1 : p0) {
        bool inside = false;
        for (size_t i = 0; i < shared && !inside; ++i) inside = Contains(out[i], c);
        if (inside) continue;
        c.mask |= 1u << var;
        if (side) c.value |= 1u << var;
        out.push_back(c);
      }
    }
    if (out.size() > kMaxPrimes) overflow = true;
    return out;
  }

  // f: the 2^k points of one word (k <= 6).
  std::vector<Cube> Small(uint64_t f, int k) {
    f &= LowMask(k);
    if (f == 0) return {};
    if (f == LowMask(k)) return {Cube{}};
    const int half = 1 << (k - 1);
    const uint64_t f0 = f & LowMask(k - 1), f1 = f >> half;
    return Merge(Small(f0, k - 1), Small(f1, k - 1), Small(f0 & f1, k - 1), k - 1);
  }

  // f: 2^k points, k > 6, in 2^(k-6) words.
  std::vector<Cube> Large(const uint64_t *f, int k) {
    if (overflow) return {};
    const size_t n = size_t(1) << (k - 6);
    bool zero = true, ones = true;
    for (size_t i = 0; i < n; ++i) {
      zero = zero && f[i] == 0;
      ones = ones && f[i] == ~0ull;
    }
    if (zero) return {};
    if (ones) return {Cube{}};
    const uint64_t *f0 = f, *f1 = f + n / 2;
    Words g(n / 2);
    for (size_t i = 0; i < n / 2; ++i) g[i] = f0[i] & f1[i];
    auto sub = [&](const uint64_t *w) { return k - 1 > 6 ? Large(w, k - 1) : Small(*w, 6); };
    std::vector<Cube> p0 = sub(f0), p1 = sub(f1), pg = sub(g.data());
    if (overflow) return {};
    return Merge(std::move(p0), std::move(p1), std::move(pg), k - 1);
  }
};

}  // namespace

Synthesis Synthesise(std::span<const uint8_t> table, int inputCount, uint8_t outputMask,
                     uint8_t polarity) {
  Synthesis out;
  if (inputCount < 1 || inputCount > 24 || table.size() < (size_t(1) << inputCount)) return out;
  const int n = inputCount;
  const uint32_t vectors = 1u << n;

  // The active points, as a bitset over every recorded vector.
  Words active((vectors + 63) / 64, 0);
  for (uint32_t v = 0; v < vectors; ++v)
    if ((table[v] ^ polarity) & outputMask) active[v >> 6] |= 1ull << (v & 63);

  // The inputs whose single change alters the output somewhere.
  std::vector<int> support;
  for (int k = 0; k < n; ++k) {
    bool depends = false;
    if (k < 6) {
      const uint64_t keep = ~kVarPattern[k] & LowMask(std::min(n, 6));
      for (size_t i = 0; i < active.size() && !depends; ++i)
        depends = ((active[i] ^ (active[i] >> (1u << k))) & keep) != 0;
    } else {
      const size_t stride = size_t(1) << (k - 6);
      for (size_t i = 0; i < active.size() && !depends; ++i)
        depends = !(i & stride) && active[i] != active[i | stride];
    }
    if (depends) support.push_back(k);
  }
  if (support.empty()) return out;  // Constant
  const int m = static_cast<int>(support.size());
  const uint32_t points = 1u << m;

  // Compression of a full vector to the support variables, by bytes.
  uint32_t squeeze[3][256] = {};
  for (int b = 0; b < 3; ++b)
    for (uint32_t x = 0; x < 256; ++x)
      for (int j = 0; j < m; ++j)
        if (support[j] >= 8 * b && support[j] < 8 * b + 8 && ((x >> (support[j] - 8 * b)) & 1))
          squeeze[b][x] |= 1u << j;
  auto expand = [&](uint32_t u) {
    uint32_t v = 0;
    for (int j = 0; j < m; ++j)
      if ((u >> j) & 1) v |= 1u << support[j];
    return v;
  };

  Words f((points + 63) / 64, 0);
  for (uint32_t u = 0; u < points; ++u)
    if (GetBit(active, expand(u))) f[u >> 6] |= 1ull << (u & 63);

  // A cube of dimension d holds 2^d points, each with at least d active
  // neighbours; so each term covers at most 1 of the sum of 2^-degree over
  // the active points, which bounds the cover from below.
  {
    double bound = 0;
    for (uint32_t u = 0; u < points; ++u) {
      if (!GetBit(f, u)) continue;
      int degree = 0;
      for (int j = 0; j < m; ++j) degree += GetBit(f, u ^ (1u << j));
      bound += std::ldexp(1.0, -degree);
    }
    if (bound > kMaxTerms + 1e-9) {
      out.status = SynthStatus::TooManyTerms;
      return out;
    }
  }

  PrimeFinder finder;
  std::vector<Cube> primes = m > 6 ? finder.Large(f.data(), m) : finder.Small(f[0], m);
  if (finder.overflow) {
    out.status = SynthStatus::TooManyTerms;
    return out;
  }
  out.primeCount = static_cast<int>(primes.size());

  // How many primes cover each point (saturating at 2).
  std::vector<uint8_t> count(points, 0);
  auto forEachPoint = [&](const Cube &c, auto &&fn) {
    ForEachWord(c, m, [&](uint32_t w, uint64_t bits) {
      while (bits) {
        const int b = std::countr_zero(bits);
        bits &= bits - 1;
        fn((w << 6) | uint32_t(b));
      }
    });
  };
  for (const Cube &c : primes)
    forEachPoint(c, [&](uint32_t u) { count[u] = uint8_t(std::min(2, count[u] + 1)); });

  std::vector<size_t> chosen;
  std::vector<bool> taken(primes.size(), false);
  Words uncovered = f;
  auto take = [&](size_t i) {
    chosen.push_back(i);
    taken[i] = true;
    ForEachWord(primes[i], m, [&](uint32_t w, uint64_t bits) { uncovered[w] &= ~bits; });
  };
  for (size_t i = 0; i < primes.size(); ++i) {
    bool essential = false;
    forEachPoint(primes[i], [&](uint32_t u) { essential = essential || count[u] == 1; });
    if (essential) take(i);
  }
  const size_t essentials = chosen.size();
  for (;;) {
    size_t best = primes.size();
    int bestGain = 0;
    for (size_t i = 0; i < primes.size(); ++i) {
      if (taken[i]) continue;
      int gain = 0;
      ForEachWord(primes[i], m,
                  [&](uint32_t w, uint64_t bits) { gain += std::popcount(uncovered[w] & bits); });
      if (gain > bestGain) {
        bestGain = gain;
        best = i;
      }
    }
    if (best == primes.size()) break;
    take(best);
    if (chosen.size() > size_t(4) * kMaxTerms) {
      out.status = SynthStatus::TooManyTerms;
      return out;
    }
  }

  // Irredundant: drop, latest first, each chosen term that the others cover.
  std::vector<uint16_t> cover(points, 0);
  for (size_t i : chosen) forEachPoint(primes[i], [&](uint32_t u) { ++cover[u]; });
  for (size_t k = chosen.size(); k-- > essentials;) {
    bool needed = false;
    forEachPoint(primes[chosen[k]], [&](uint32_t u) { needed = needed || cover[u] == 1; });
    if (needed) continue;
    forEachPoint(primes[chosen[k]], [&](uint32_t u) { --cover[u]; });
    chosen.erase(chosen.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (chosen.size() > size_t(kMaxTerms)) {
    out.status = SynthStatus::TooManyTerms;
    return out;
  }

  // Each term with the smallest point it alone covers.
  std::vector<ProductTerm> terms;
  for (size_t i : chosen) {
    uint32_t alone = points;
    forEachPoint(primes[i], [&](uint32_t u) {
      if (cover[u] == 1) alone = std::min(alone, u);
    });
    terms.push_back({expand(primes[i].mask), expand(alone)});
  }
  std::sort(terms.begin(), terms.end(),
            [](const ProductTerm &a, const ProductTerm &b) { return a.Value < b.Value; });

  // The check on every recorded vector.
  for (uint32_t v = 0; v < vectors; ++v) {
    const uint32_t u = squeeze[0][v & 0xFF] | squeeze[1][(v >> 8) & 0xFF] | squeeze[2][(v >> 16) & 0xFF];
    if ((cover[u] != 0) != GetBit(active, v)) return Synthesis{};  // never given out wrong
  }
  out.status = SynthStatus::Ok;
  out.terms = std::move(terms);
  return out;
}

std::vector<std::string> EquationLines(const std::vector<ProductTerm> &terms, int outputPin,
                                       bool negative, int inputCount) {
  std::vector<std::string> lines;
  lines.push_back((negative ? "!P" : "P") + std::to_string(outputPin) + " = ");
  for (size_t i = 0; i < terms.size(); ++i) {
    std::string line = i == 0 ? "    " : "  + ";
    bool first = true;
    for (int k = 0; k < inputCount; ++k) {
      if (!((terms[i].Mask >> k) & 1)) continue;
      if (!first) line += " * ";
      first = false;
      if (!((terms[i].Value >> k) & 1)) line += "!";
      line += "P" + std::to_string(k + 1);
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kiv::logic
