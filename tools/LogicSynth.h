// The logic analyser's synthesis: from a recorded truth table (one byte of
// outputs per input vector) to an irredundant sum of prime implicants for
// one output: exact (it equals the table at every vector), every term a
// prime and none of them redundant, but not always the fewest terms.
//
// Over the inputs the output depends on, the prime implicants of the on-set
// (the off-set for negative logic) are found on a bitset and a cover is
// chosen greedily (the essential primes, then each time the prime covering
// most of what is still uncovered, then every term that others cover is
// dropped); the cover is checked against every recorded vector before it is
// given out.  The greedy choice is no minimum: a few four-input functions in
// a hundred get more terms than the fewest, and a function whose greedy
// cover passes kMaxTerms is refused even where a cover of kMaxTerms or
// fewer exists.  No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiv::logic {

// A product term: input P(k+1) occurs when bit k of Mask is set, true when bit
// k of Value is set.  Value is the smallest input vector that this term alone
// covers (inputs outside the term 0); terms are given in increasing Value.
struct ProductTerm {
  uint32_t Mask = 0;
  uint32_t Value = 0;
  bool operator==(const ProductTerm &) const = default;
};

enum class SynthStatus {
  Ok,
  Constant,      // the output never changes with an input: no equation
  TooManyTerms,  // the cover found (or a lower bound of every cover) has more than kMaxTerms terms
};

constexpr int kMaxTerms = 64;

struct Synthesis {
  SynthStatus status = SynthStatus::Constant;
  std::vector<ProductTerm> terms;
  int primeCount = 0;  // prime implicants considered (0 when stopped before)
};

// table[v] holds the outputs for input vector v (input P(k+1) = bit k of v),
// for v = 0 .. 2^inputCount - 1; inputCount 1 .. 24.  The chosen output is
// active where (table[v] XOR polarity) AND outputMask is not 0: polarity 0 for
// positive logic, 0xFF for negative.
Synthesis Synthesise(std::span<const uint8_t> table, int inputCount, uint8_t outputMask,
                     uint8_t polarity);

// The printed equation: the header "P<pin> = " ("!P<pin> = " for negative
// logic) and one line per term ("    " before the first, "  + " before the
// others; literals "P<k+1>" or "!P<k+1>" joined by " * ").
std::vector<std::string> EquationLines(const std::vector<ProductTerm> &terms, int outputPin,
                                       bool negative, int inputCount);

// The value of a sum of products at input vector v.
inline bool Evaluate(const std::vector<ProductTerm> &terms, uint32_t v) {
  for (const ProductTerm &t : terms)
    if ((v & t.Mask) == (t.Value & t.Mask)) return true;
  return false;
}

}  // namespace kiv::logic
