// The one view over every chip model's areas (sim/ChipAreas.h): for every
// model the simulator can seat, each area it names is well formed, and one
// bit at its first, middle and last word, lowest and highest existing bit,
// flips through the view, reads back, leaves the other areas alone and
// comes back; a code area is the chip's own contents.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "sim/ChipModel.h"

namespace {

int LowestBit(uint32_t mask) {
  for (int b = 0; b < 32; ++b)
    if (mask >> b & 1u) return b;
  return -1;
}

int HighestBit(uint32_t mask) {
  for (int b = 31; b >= 0; --b)
    if (mask >> b & 1u) return b;
  return -1;
}

TEST(ChipAreas, EveryAreaOfEveryModelFlipsAndReadsBack) {
  std::set<std::string> seen;
  int models = 0;
  for (const std::string &name : kiv::SimulatedModelNames()) {
    auto chip = kiv::MakeSimulatedChip(name);
    if (!chip || !seen.insert(chip->Name()).second) continue;
    ++models;
    SCOPED_TRACE(chip->Name());
    const std::vector<sim::ChipArea> areas = chip->AreaList();
    if (!chip->Contents().empty()) {
      EXPECT_FALSE(areas.empty()) << "contents but no area";
    }
    for (size_t i = 0; i < areas.size(); ++i) {
      const sim::ChipArea &a = areas[i];
      SCOPED_TRACE(a.name + " (" + sim::AreaKindName(a.kind) + ")");
      EXPECT_GT(a.words, 0u);
      EXPECT_GE(a.wordBits, 1);
      EXPECT_LE(a.wordBits, 32);
      if (a.words == 0 || a.wordBits < 1 || a.wordBits > 32) continue;
      const uint32_t mask = sim::WordMaskOf(a.wordBits);
      EXPECT_EQ(a.erased & ~mask, 0u);
      EXPECT_EQ(a.existing & ~mask, 0u);
      EXPECT_NE(a.existing, 0u);
      if (a.existing == 0) continue;
      for (const uint32_t word : std::set<uint32_t>{0, a.words / 2, a.words - 1}) {
        for (const int bit : std::set<int>{LowestBit(a.existing), HighestBit(a.existing)}) {
          std::vector<uint32_t> others;
          for (size_t j = 0; j < areas.size(); ++j) others.push_back(j == i ? 0 : chip->HeldWord(j, 0));
          const std::vector<uint8_t> contents = a.kind == sim::AreaKind::Code ? chip->Contents() : std::vector<uint8_t>{};
          const uint32_t before = chip->HeldWord(i, word);
          chip->FlipBit(i, word, bit);
          EXPECT_EQ(chip->HeldWord(i, word), before ^ (1u << bit)) << "word " << word << " bit " << bit;
          for (size_t j = 0; j < areas.size(); ++j) {
            if (j != i) {
              EXPECT_EQ(chip->HeldWord(j, 0), others[j]) << "area " << areas[j].name << " changed";
            }
          }
          if (a.kind == sim::AreaKind::Code) {
            EXPECT_NE(chip->Contents(), contents) << "the code area is not the chip's";
          }
          chip->FlipBit(i, word, bit);
          EXPECT_EQ(chip->HeldWord(i, word), before);
        }
      }
    }
  }
  EXPECT_GT(models, 100);
}

}  // namespace
