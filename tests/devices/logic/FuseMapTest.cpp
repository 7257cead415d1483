// The fuse map as the JEDEC window shows and edits it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/logic/FuseMap.h"
#include "shell/Jedec.h"

namespace kiv {
namespace {

TEST(FuseMap, ViewLinesStartWithTheFirstFuseNumber) {
  std::vector<uint8_t> buf(100000, '0');
  buf[32] = '1';
  buf[63] = 0x31;
  FuseMapModel m;
  const auto lines = m.BuildLines(buf.data(), buf.size());
  ASSERT_EQ(lines.size(), 70u);
  EXPECT_EQ(m.FuseCount, 2240);
  EXPECT_EQ(lines[0], "L0000 " + std::string(32, '0'));
  EXPECT_EQ(lines[1], "L0032 1" + std::string(30, '0') + "1");
  // A five-digit first fuse fills column 5; the fuses still begin in column 6.
  m.RowLength = 44;
  m.RowCount = 300;
  const auto wide = m.BuildLines(buf.data(), buf.size());
  EXPECT_EQ(wide[230].substr(0, 7), "L101200");
  EXPECT_EQ(wide[230].size(), 6u + 44);
}

TEST(FuseMap, ChecksumOfTheFuseArrayOnly) {
  std::vector<uint8_t> buf(10000, '1');
  FuseMapModel m;
  EXPECT_EQ(FuseMapModel::ChecksumText(m.Checksum(buf.data(), buf.size())), "ff00");
  m.RowLength = 44;
  m.RowCount = 132;
  EXPECT_EQ(FuseMapModel::ChecksumText(m.Checksum(buf.data(), buf.size())), "d32a");
  std::fill(buf.begin(), buf.end(), '0');
  buf[0] = '1';
  buf[9] = '1';
  buf[44 * 132] = '1';  // past the array: not summed
  EXPECT_EQ(m.Checksum(buf.data(), buf.size()), 3);
}

TEST(FuseMap, TypingOnFuseColumnsChangesTheFuse) {
  std::vector<uint8_t> buf(2240, '0');
  FuseMapModel m;
  EXPECT_EQ(m.SelectionChanged(2, 6), "64 ");
  EXPECT_TRUE(m.KeyPress('1', buf.data(), buf.size()));
  EXPECT_EQ(buf[64], '1');
  EXPECT_EQ(m.SelectionChanged(2, 7), "65 ");  // the view moved on to the next fuse

  EXPECT_EQ(m.SelectionChanged(2, 3), "64 ");  // on the line's number
  EXPECT_FALSE(m.KeyPress('1', buf.data(), buf.size()));
  m.SelectionChanged(2, 8);
  EXPECT_FALSE(m.KeyPress('a', buf.data(), buf.size()));
  EXPECT_EQ(buf[66], '0');
  m.SelectionChanged(2, 37);  // last fuse column with RowLength 32
  EXPECT_TRUE(m.KeyPress('1', buf.data(), buf.size()));
  EXPECT_EQ(buf[95], '1');
  m.SelectionChanged(2, 38);
  EXPECT_FALSE(m.KeyPress('1', buf.data(), buf.size()));
  m.SelectionChanged(100, 6);  // past the buffer: shown, not stored
  EXPECT_TRUE(m.KeyPress('1', buf.data(), buf.size()));
}

TEST(FuseMap, LoadEditSaveReloadGivesTheSameFuses) {
  const std::string file = "\x02GAL16V8 test*\nQF2194*G0*F0*\nL0000 0101*\nL2048 11*\nC0000*\n\x03";
  JedecImage image;
  ASSERT_TRUE(ReadJedec({reinterpret_cast<const uint8_t *>(file.data()), file.size()}, 0x1000002,
                        image).Ok());
  std::vector<uint8_t> buf(4000, 0xAA);
  FuseMapModel m;
  CommitJedec(image, m.RowLength, m.RowCount, buf.data(), buf.size());
  m.BuildLines(buf.data(), buf.size());
  m.SelectionChanged(0, 6);
  m.KeyPress('1', buf.data(), buf.size());  // fuse 0
  const std::string saved = WriteJedec(buf.data(), buf.size(), m.RowLength, m.FuseCount, "GAL16V8");

  JedecImage again;
  ASSERT_TRUE(ReadJedec({reinterpret_cast<const uint8_t *>(saved.data()), saved.size()}, 0x1000002,
                        again).Ok());
  std::vector<uint8_t> back(4000, 0xAA);
  CommitJedec(again, m.RowLength, m.RowCount, back.data(), back.size());
  EXPECT_EQ(std::string(back.begin(), back.begin() + 2240), std::string(buf.begin(), buf.begin() + 2240));
  EXPECT_EQ(std::string(back.begin(), back.begin() + 4), "1101");
  EXPECT_EQ(back[2048], '1');
  EXPECT_EQ(back[2049], '1');
}

// A map loaded before a PLD device with more fuses, or longer lines, is
// selected: the fuses the view gains take the file's F state, never the
// bytes the buffer held (the map loaded before it).  A map read from the
// chip is left as it is.
TEST(FuseMap, ViewGrownPastAFileMapShowsItsFState) {
  JedecImage image;
  const std::string file = "*F1*L0000 0*";
  ASSERT_TRUE(ReadJedec({reinterpret_cast<const uint8_t *>(file.data()), file.size()}, 0x1000002, image).Ok());
  std::vector<uint8_t> buf(7000, 'x');
  FuseMapModel m;
  m.MapFromFile(image.defaultFuse, static_cast<int>(CommitJedec(image, m.RowLength, m.RowCount, buf.data(), buf.size())));
  EXPECT_EQ(m.FilledFuses, 2240);
  m.RowLength = 44;  // the 22V10 form's lines
  m.RowCount = 132;
  m.SelectedFuses = 5892;
  m.FillPastFile(buf.data(), buf.size());
  EXPECT_EQ(std::count(buf.begin(), buf.begin() + 6072, '1'), 6071);
  EXPECT_EQ(buf[6072], 'x');
  m.MapFromChip();
  m.RowCount = 140;
  m.FillPastFile(buf.data(), buf.size());
  EXPECT_EQ(buf[6072], 'x');
}

}  // namespace
}  // namespace kiv
