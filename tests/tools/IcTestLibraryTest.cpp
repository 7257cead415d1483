#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tools/IcLibText.h"
#include "tools/IcTestLibrary.h"

using namespace kiv::ictest;
using kiv::Edition;

namespace {

// A record: type number text, steps of 9 bytes.
std::vector<uint8_t> Record(const std::string &number, const std::vector<std::array<uint8_t, 9>> &steps) {
  std::vector<uint8_t> r(7, ' ');
  for (size_t i = 0; i < number.size(); ++i) r[i] = static_cast<uint8_t>(number[i]);
  r[5] = static_cast<uint8_t>(steps.size());
  for (const auto &s : steps) r.insert(r.end(), s.begin(), s.end());
  return r;
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(IcTestLibrary, StepsAreRecodedOnceWithoutTheGroundBit) {
  const auto file = Cat({Record("0", {{{0x00, 0x20, 0x40, 0x01, 0x00, 0x00, 0x00, 0x08, 0xFF}},
                                      {{0x80, 0, 0, 0x00, 0x08, 0x00, 0, 0, 0}},
                                      {{0x40, 0, 0, 0x55, 0x01, 0x02, 0x66, 0x77, 0x88}}}),
                         {'E'}});
  IcTestLibrary lib;
  ASSERT_TRUE(ReadIcTestLibrary(file, Edition::Chinese, lib).Ok());
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].VccPin, 27);
  const uint8_t *s0 = lib.Step(0, 0), *s1 = lib.Step(0, 1), *s2 = lib.Step(0, 2);
  EXPECT_EQ((std::vector<uint8_t>(s0 + 3, s0 + 9)), (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(s1[4], 0x00);  // socket 20's bit is gone
  EXPECT_EQ((std::vector<uint8_t>(s2, s2 + 9)),
            (std::vector<uint8_t>{0x40, 0, 0, 0x55, 0x01, 0x02, 0x66, 0x77, 0x88}));  // repeat kept
  for (uint32_t v : {0u, 0x7FFu, 0x800u, 0x1234u, 0xFFF7FFu}) EXPECT_EQ(StoredValue(RecodeValue(v)), v & ~0x800u);
}

TEST(IcTestLibrary, VccCodesOfBothEditions) {
  struct { uint8_t b1, b2, chinese, english; } cases[] = {
      {0x20, 0x40, 27, 27}, {0x20, 0x80, 28, 28}, {0x22, 0x00, 30, 30}, {0x00, 0x24, 32, 0},
      {0x01, 0x00, 0, 29},  {0x04, 0x00, 0, 32},  {0x08, 0x40, 0, 34},  {0x00, 0x00, 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(DecodeVccPin(c.b1, c.b2, Edition::Chinese), c.chinese) << int(c.b1) << "," << int(c.b2);
    EXPECT_EQ(DecodeVccPin(c.b1, c.b2, Edition::English), c.english) << int(c.b1) << "," << int(c.b2);
  }
}

TEST(IcTestLibrary, AnEntryWithoutStepsRunsTheNextOnesRecodedOnce) {
  const auto file = Cat({Record("7", {}), Record("8", {}),
                         Record("9", {{{0x00, 0x20, 0x80, 0x01, 0x00, 0x00, 0, 0, 0}}}), Record("10", {}), {'E'}});
  IcTestLibrary lib;
  ASSERT_TRUE(ReadIcTestLibrary(file, Edition::Chinese, lib).Ok());
  ASSERT_EQ(lib.entries.size(), 4u);
  for (int i : {0, 1, 2}) {
    EXPECT_EQ(lib.entries[i].Offset, 14) << i;
    EXPECT_EQ(lib.entries[i].StepCount, 1) << i;
    EXPECT_EQ(lib.entries[i].VccPin, 28) << i;
  }
  EXPECT_EQ(lib.entries[1].TypeNumber, 8);
  EXPECT_EQ(lib.entries[3].StepCount, 0);  // nothing after it
  EXPECT_EQ(lib.Step(14, 0)[4], 0x80);     // re-coded once, not three times
}

TEST(IcTestLibrary, BadFilesAreRefusedWithTheirOffsetAndTheOldLibraryKept) {
  IcTestLibrary lib;
  const auto good = Cat({Record(" 42", {{{0x80, 0, 0, 1, 2, 3, 4, 5, 6}}}), {'E'}});
  ASSERT_TRUE(ReadIcTestLibrary(good, Edition::Chinese, lib).Ok());
  ASSERT_EQ(lib.entries.at(0).TypeNumber, 42);

  std::vector<uint8_t> many;
  for (int i = 0; i < 1001; ++i) many.insert(many.end(), {'1', ' ', ' ', ' ', ' ', 0, ' '});
  many.push_back('E');
  const std::array<uint8_t, 9> plain{}, repeat{0x40, 0, 0, 0, 0, 3, 0, 0, 0};
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    LibraryError error;
    size_t offset;
  } cases[] = {
      {"too big", std::vector<uint8_t>(30001, 'E'), LibraryError::TooBig, 30000},
      {"too many", many, LibraryError::TooManyEntries, 7000},
      {"no end", Record("1", {plain}), LibraryError::NoEnd, 16},
      {"empty", {}, LibraryError::NoEnd, 0},
      {"past the end", Cat({Record("1", {plain}), {'2', ' ', ' ', ' ', ' ', 3, ' ', 0, 0}}), LibraryError::PastEnd, 16},
      {"header past the end", Cat({Record("1", {plain}), {'2', ' '}}), LibraryError::PastEnd, 16},
      {"repeat at step 0", Cat({Record("1", {repeat, plain, plain}), {'E'}}), LibraryError::RepeatTooEarly, 7},
      {"repeat at step 1", Cat({Record("1", {plain, repeat, plain}), {'E'}}), LibraryError::RepeatTooEarly, 16},
  };
  for (const Case &c : cases) {
    const LibraryStatus st = ReadIcTestLibrary(c.file, Edition::Chinese, lib);
    EXPECT_EQ(st.error, c.error) << c.name;
    EXPECT_EQ(st.offset, c.offset) << c.name;
    EXPECT_EQ(lib.entries.at(0).TypeNumber, 42) << c.name;
    EXPECT_NE(LibraryErrorMessage(st, "TTL74.LIB").find("TTL74.LIB"), std::string::npos);
  }
  // A first record 'E': a good, empty library.
  ASSERT_TRUE(ReadIcTestLibrary(std::vector<uint8_t>{'E'}, Edition::Chinese, lib).Ok());
  EXPECT_TRUE(lib.entries.empty());
}

TEST(IcTestLibrary, OurLibrariesHoldTheirTypesInOrder) {
  struct { const char *file; int series; std::vector<std::string> names; } libs[] = {
      {"TTL74.LIB", 0, {"74xx00", "74xx04", "74xx86", "74xx132", "74xx138", "74xx161"}},
      {"CMOS40.LIB", 1, {"4011", "4093"}},
      {"CMOS45.LIB", 2, {"4520"}},
  };
  for (const auto &l : libs) {
    const auto bytes = ReadFile(std::string(KIVDEX_TEST_APPDIR) + "/" + l.file);
    IcTestLibrary lib;
    ASSERT_TRUE(ReadIcTestLibrary(bytes, Edition::Chinese, lib).Ok()) << l.file;
    std::vector<std::string> names;
    for (const auto &e : lib.entries) {
      names.push_back(TypeName(l.series, e.TypeNumber));
      EXPECT_EQ(e.VccPin, names.back().find("138") != std::string::npos ||
                                  names.back().find("161") != std::string::npos || l.series == 2
                              ? 28
                              : 27)
          << names.back();
    }
    EXPECT_EQ(names, l.names);
  }
}

TEST(IcTestLibrary, TruthTableTextsBecomeSteps) {
  const TextResult r = RecordFromText(
      "type 4\npins 14\nvcc 14\ngnd 7\ngate 1 : 2\ntable\nH : L\nL : X\nH : L\nrepeat 3\n");
  ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
  IcTestLibrary lib;
  ASSERT_TRUE(ReadIcTestLibrary(LibraryFile({r.record}), Edition::Chinese, lib).Ok());
  ASSERT_EQ(lib.entries[0].StepCount, 5);  // the power-up step and four rows
  EXPECT_EQ(lib.Step(0, 0)[0], kDriveOnly);
  EXPECT_EQ(lib.Step(0, 2)[0], kDriveOnly);  // X: not compared
  EXPECT_EQ(lib.Step(0, 4)[0], kRepeat);
  EXPECT_EQ(lib.Step(0, 4)[5], 3);
  // Socket 14 is DIP pin 1, socket 15 pin 2: driven low on the input only.
  const uint8_t *s = lib.Step(0, 1);
  const uint32_t drive = uint32_t(s[3]) << 16 | s[4] << 8 | s[5];
  const uint32_t expect = uint32_t(s[6]) << 16 | s[7] << 8 | s[8];
  EXPECT_EQ(StoredValue(drive) & 0xFFF7FF, 0xFFF7FFu);
  EXPECT_EQ(StoredValue(expect) & ((1u << (14 - 9)) | (1u << (15 - 9))), 1u << (14 - 9));

  EXPECT_FALSE(RecordFromText("type 1\npins 14\nvcc 14\ngnd 7\ngate 1 : 2\ntable\nH H : L\n").ok);
  EXPECT_FALSE(RecordFromText("type 1\npins 14\nvcc 14\ngnd 7\ngate 1 : 2\ntable\nQ : L\n").ok);
  EXPECT_FALSE(RecordFromText("type 1\npins 14\nvcc 14\ngnd 7\ngate 1 : 2\ntable\nrepeat 2\n").ok);
}
