// The analyser's synthesis, checked through the printed text: an evaluator
// of our own reads the equation lines back and must agree with the table on
// every vector.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "tests/tools/PrintedEquation.h"
#include "tools/LogicSynth.h"

using namespace kiv::logic;

namespace {

std::vector<uint8_t> Table(int inputs, const std::function<bool(uint32_t)> &f, uint8_t bit = 0x01) {
  std::vector<uint8_t> t(size_t(1) << inputs, 0);
  for (uint32_t v = 0; v < t.size(); ++v) t[v] = f(v) ? bit : 0;
  return t;
}

std::vector<std::string> Print(const std::vector<uint8_t> &table, int inputs, bool negative,
                               SynthStatus want = SynthStatus::Ok) {
  const Synthesis s = Synthesise(table, inputs, 0x01, negative ? 0xFF : 0x00);
  EXPECT_EQ(s.status, want);
  return EquationLines(s.terms, 39, negative, inputs);
}

// The printed text equals the table everywhere; the cover is irredundant and
// made of primes.
void CheckExact(const std::vector<uint8_t> &table, int inputs, bool negative, const std::string &what) {
  const Synthesis s = Synthesise(table, inputs, 0x01, negative ? 0xFF : 0x00);
  ASSERT_EQ(s.status, SynthStatus::Ok) << what;
  const PrintedEquation eq(EquationLines(s.terms, 39, negative, inputs));
  for (uint32_t v = 0; v < table.size(); ++v) {
    const bool active = ((table[v] & 1) != 0) != negative;
    ASSERT_EQ(eq.Active(v), active) << what << " at vector " << v;
  }
  for (size_t i = 0; i < s.terms.size(); ++i) {
    auto others = s.terms;
    others.erase(others.begin() + static_cast<long>(i));
    EXPECT_FALSE(Evaluate(others, s.terms[i].Value)) << what << ": term " << i << " is redundant";
    for (int k = 0; k < inputs; ++k) {
      if (!((s.terms[i].Mask >> k) & 1)) continue;
      ProductTerm wider = s.terms[i];
      wider.Mask &= ~(1u << k);
      bool implicant = true;
      for (uint32_t v = 0; v < table.size() && implicant; ++v)
        if (Evaluate({wider}, v)) implicant = (((table[v] & 1) != 0) != negative);
      EXPECT_FALSE(implicant) << what << ": term " << i << " is not prime";
    }
    if (i) {
      EXPECT_LT(s.terms[i - 1].Value, s.terms[i].Value) << what;
    }
  }
}

bool Bit(uint32_t v, int k) { return (v >> k) & 1; }

}  // namespace

TEST(LogicSynth, TheClassicExamplesPrintInTheirOrder) {
  struct Case {
    const char *name;
    std::function<bool(uint32_t)> f;
    bool negative;
    std::vector<std::string> lines;
  } cases[] = {
      {"wire", [](uint32_t v) { return Bit(v, 0); }, false, {"P39 = ", "    P1"}},
      {"and", [](uint32_t v) { return Bit(v, 0) && Bit(v, 1); }, false, {"P39 = ", "    P1 * P2"}},
      {"or", [](uint32_t v) { return Bit(v, 0) || Bit(v, 1); }, false, {"P39 = ", "    P1", "  + P2"}},
      {"xor", [](uint32_t v) { return Bit(v, 0) != Bit(v, 1); }, false,
       {"P39 = ", "    P1 * !P2", "  + !P1 * P2"}},
      {"nand as negative and", [](uint32_t v) { return Bit(v, 0) && Bit(v, 1); }, true,
       {"!P39 = ", "    !P2", "  + !P1"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Print(Table(20, c.f), 20, c.negative), c.lines) << c.name;
}

TEST(LogicSynth, ConstantOutputsGiveNoEquation) {
  for (bool one : {false, true}) {
    const auto t = Table(8, [&](uint32_t) { return one; });
    EXPECT_EQ(Synthesise(t, 8, 0x01, 0).status, SynthStatus::Constant);
    EXPECT_EQ(Synthesise(t, 8, 0x01, 0xFF).status, SynthStatus::Constant);
  }
  // Another output's bits do not count.
  EXPECT_EQ(Synthesise(Table(4, [](uint32_t v) { return Bit(v, 2); }, 0x80), 4, 0x01, 0).status,
            SynthStatus::Constant);
}

TEST(LogicSynth, TheMuxIsCoveredWithItsConsensusLeftOut) {
  // P1 ? P2 : P3 (a 74HC157 slice with select on P1).
  const auto t = Table(3, [](uint32_t v) { return Bit(v, 0) ? Bit(v, 1) : Bit(v, 2); });
  EXPECT_EQ(Print(t, 3, false), (std::vector<std::string>{"P39 = ", "    P1 * P2", "  + !P1 * P3"}));
  CheckExact(t, 3, false, "mux");
  CheckExact(t, 3, true, "mux negative");
}

TEST(LogicSynth, InputsBeyondTheRecordingNeverAppear) {
  // Recorded with 20 inputs: bits 20..23 of a vector do not exist.
  const auto t = Table(20, [](uint32_t v) { return Bit(v, 19) && !Bit(v, 3); });
  EXPECT_EQ(Print(t, 20, false), (std::vector<std::string>{"P39 = ", "    !P4 * P20"}));
}

TEST(LogicSynth, StructuredAndRandomFunctionsPrintExactly) {
  std::mt19937 rng(2026);
  // Structured ones up to 12 inputs.
  CheckExact(Table(12, [](uint32_t v) { return std::popcount(v & 0x1F) >= 3; }), 12, false, "majority of 5");
  CheckExact(Table(11, [](uint32_t v) { return Bit(v, 3 + (v & 7)); }), 11, false, "8:1 mux");
  CheckExact(Table(11, [](uint32_t v) { return Bit(v, 3 + (v & 7)); }), 11, true, "8:1 mux negative");
  CheckExact(Table(8, [](uint32_t v) { return ((v & 0xF) + (v >> 4)) & 0x10; }), 8, false, "adder carry");
  CheckExact(Table(6, [](uint32_t v) { return std::popcount(v) & 1; }), 6, false, "parity of 6");
  CheckExact(Table(12, [](uint32_t v) { return (v & 0xFFF) == 0xA5C; }), 12, false, "12-input match");
  CheckExact(Table(12, [](uint32_t v) { return (v & 0xFFF) != 0xA5C; }), 12, false, "12-input mismatch");
  // Random sparse and dense ones, small enough for 64 terms.
  for (int round = 0; round < 40; ++round) {
    const int inputs = 2 + round % 11;
    std::vector<uint8_t> t(size_t(1) << inputs);
    std::bernoulli_distribution on(round % 2 ? 0.04 : 0.5);
    for (auto &b : t) b = on(rng) ? 1 : 0;
    const Synthesis s = Synthesise(t, inputs, 0x01, 0);
    if (s.status == SynthStatus::TooManyTerms) continue;
    if (s.status == SynthStatus::Constant) continue;
    CheckExact(t, inputs, false, "random " + std::to_string(round));
  }
}

TEST(LogicSynth, MoreThan64TermsIsRefused) {
  // Parity of 7 inputs needs 64 terms, of 8 inputs 128.
  CheckExact(Table(7, [](uint32_t v) { return std::popcount(v) & 1; }), 7, false, "parity of 7");
  EXPECT_EQ(Synthesise(Table(8, [](uint32_t v) { return std::popcount(v) & 1; }), 8, 0x01, 0).status,
            SynthStatus::TooManyTerms);
  EXPECT_EQ(Synthesise(Table(20, [](uint32_t v) { return std::popcount(v & 0xFFFF) & 1; }), 20, 0x01, 0).status,
            SynthStatus::TooManyTerms);
}
