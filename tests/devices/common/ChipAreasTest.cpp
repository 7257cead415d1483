// The one view over every chip model's areas (sim/ChipAreas.h): for every
// model the simulator can seat, each area it names is well formed, and one
// bit at its first, middle and last word, lowest and highest existing bit,
// flips through the view, reads back, leaves the other areas alone and
// comes back; a code area is the chip's own contents.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/SimSocket.h"
#include "sim/ChipModel.h"
#include "sim/chips/Hn29v25611.h"
#include "sim/engines/WideBusEngine.h"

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

// Each area of the chip is well formed, and one bit at its first, middle
// and last word flips, reads back, leaves the other areas alone and comes back.
void CheckEveryAreaFlips(sim::ChipModel &chip) {
  SCOPED_TRACE(chip.Name());
  const std::vector<sim::ChipArea> areas = chip.AreaList();
  if (!chip.Contents().empty()) {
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
        for (size_t j = 0; j < areas.size(); ++j) others.push_back(j == i ? 0 : chip.HeldWord(j, 0));
        const std::vector<uint8_t> contents = a.kind == sim::AreaKind::Code ? chip.Contents() : std::vector<uint8_t>{};
        const uint32_t before = chip.HeldWord(i, word);
        chip.FlipBit(i, word, bit);
        EXPECT_EQ(chip.HeldWord(i, word), before ^ (1u << bit)) << "word " << word << " bit " << bit;
        for (size_t j = 0; j < areas.size(); ++j) {
          if (j != i) {
            EXPECT_EQ(chip.HeldWord(j, 0), others[j]) << "area " << areas[j].name << " changed";
          }
        }
        if (a.kind == sim::AreaKind::Code) {
          EXPECT_NE(chip.Contents(), contents) << "the code area is not the chip's";
        }
        chip.FlipBit(i, word, bit);
        EXPECT_EQ(chip.HeldWord(i, word), before);
      }
    }
  }
}

TEST(ChipAreas, EveryAreaOfEveryModelFlipsAndReadsBack) {
  std::set<std::string> seen;
  int models = 0;
  for (const std::string &name : kiv::SimulatedModelNames()) {
    auto chip = kiv::MakeSimulatedChip(name);
    if (!chip || !seen.insert(chip->Name()).second) continue;
    ++models;
    CheckEveryAreaFlips(*chip);
  }
  EXPECT_GT(models, 100);
}

// The memory models name the areas their datasheets give, not only the
// array: the identification codes, the sector and block protection, the
// protection register, the software data protection (which the part gives
// no read of); the flips above reach each of them.
TEST(ChipAreas, MemoryModelsNameTheirDatasheetAreas) {
  struct Row {
    const char *model;
    std::vector<std::string> areas;
    size_t noRead = ~size_t{0};  // the area the part gives no read of
  };
  const std::vector<Row> rows = {
      {"Am29LV160DT", {"array", "manufacturer code", "device code", "sector protection"}},
      {"Am29F002NBT", {"array", "manufacturer code", "device code", "sector protection"}},
      {"MX29F1610A", {"array", "silicon ID", "sector protection"}},
      {"28F160C3T",
       {"array", "identifier", "protection lock", "factory protection register", "user protection register"}},
      {"28F320J3A",
       {"array", "identifier", "block lock bits", "protection lock", "factory protection register",
        "user protection register"}},
      {"82802AB", {"array", "identifier"}},
      {"28F008B3T", {"array", "identifier"}},
      {"HN29V25611", {"array", "identifier"}},
      {"AT27C4096", {"array"}},
      {"AT29C010A", {"memory", "identifier", "software data protection"}, 2},
      {"AT28C256", {"memory", "software data protection"}, 1},
      {"AT28C16", {"memory"}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.model);
    // The package-coded part is seated only under its line's package code.
    std::unique_ptr<sim::ChipModel> chip =
        row.model == std::string("HN29V25611")
            ? std::make_unique<sim::Hn29v25611>(sim::FindWideBusDesign("tsop29cmd2aa")->adapter)
            : kiv::MakeSimulatedChip(row.model);
    ASSERT_TRUE(chip);
    if (row.model == std::string("HN29V25611")) CheckEveryAreaFlips(*chip);
    const std::vector<sim::ChipArea> areas = chip->AreaList();
    std::vector<std::string> names;
    for (const sim::ChipArea &a : areas) names.push_back(a.name);
    EXPECT_EQ(names, row.areas);
    for (size_t i = 0; i < areas.size(); ++i) EXPECT_EQ(areas[i].noRead, i == row.noRead) << areas[i].name;
  }
  // The S29GL064N's device code has its extended words; the x16 parts' codes
  // are words, the C3's array is of 16-bit words.
  auto s29 = kiv::MakeSimulatedChip("S29GL064N");
  ASSERT_TRUE(s29);
  EXPECT_EQ(s29->AreaList()[2].words, 3u);
  EXPECT_EQ(s29->AreaList()[2].wordBits, 16);
  EXPECT_EQ(s29->HeldWord(2, 1), 0x220Cu);
  auto c3 = kiv::MakeSimulatedChip("28F160C3T");
  ASSERT_TRUE(c3);
  EXPECT_EQ(c3->AreaList()[0].wordBits, 16);
  EXPECT_EQ(c3->HeldWord(1, 0), 0x0089u);
  EXPECT_EQ(c3->HeldWord(1, 1), 0x88C2u);
}

// A PIC's configuration words show the bits the part implements, each word
// its own (the unimplemented ones read a fixed level whatever is written,
// so a changed one is no fault a verify could see); the ID words are whole.
TEST(ChipAreas, PicConfigurationWordsShowTheBitsTheyImplement) {
  struct Row {
    const char *model;
    std::vector<uint32_t> config;  // each configuration area's existing bits
    uint32_t id;                   // the ID words' (0: the part has none)
  };
  const std::vector<Row> rows = {
      {"PIC12C508A", {0x01F}, 0xFFF},  // DS40139: bits 11-5 read 1
      {"PIC12F508", {0x01F}, 0xFFF},   // DS41227
      {"PIC16F505", {0x03F}, 0xFFF},   // DS41227: bits 11-6 read 1
      {"PIC16F54", {0x00F}, 0xFFF},    // DS41207: bits 11-4 read 1
      {"PIC16C54", {0xFFF}, 0xFFF},    // DS30190: CP in bits 11-3
      {"PIC16F84A", {0x3FFF}, 0x3FFF},
      {"PIC16F877A", {0x2FCF}, 0x3FFF},                // DS39589: bits 12, 5-4 read 1
      {"PIC12F675", {0x31FF}, 0x3FFF},                 // DS41191: bits 11-9 read 0
      {"PIC16F684", {0x0FFF}, 0x3FFF},                 // DS41204: bits 13-12 read 1
      {"PIC16F77", {0x005F}, 0x3FFF},                  // DS30324: bits 13-7, 5 read 1
      {"PIC16F777", {0x39FF, 0x0043}, 0x3FFF},         // DS30492: two words
      {"PIC17C44", {0x805F}, 0},                       // DS30412
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.model);
    std::unique_ptr<sim::ChipModel> chip = kiv::MakeSimulatedChip(row.model);
    ASSERT_TRUE(chip);
    std::vector<uint32_t> config;
    uint32_t id = 0;
    for (const sim::ChipArea &a : chip->AreaList()) {
      if (a.kind == sim::AreaKind::Config) config.push_back(a.existing);
      if (a.kind == sim::AreaKind::Id) id = a.existing;
    }
    EXPECT_EQ(config, row.config);
    EXPECT_EQ(id, row.id);
  }
}


}  // namespace
