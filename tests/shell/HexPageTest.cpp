#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <cstring>

#include "platform/Edition.h"
#include "shell/Fill.h"
#include "shell/Globals.h"
#include "shell/HexPage.h"
#include "shell/PowerCheck.h"

using namespace kiv;

namespace {

struct BufferFixture : ::testing::Test {
  void SetUp() override {
    SetEdition(Edition::Chinese);
    std::memset(DataBuffer, 0, sizeof DataBuffer);
  }
  void TearDown() override { SetEdition(Edition::Chinese); }
  // Position of a column of a line in the page text.
  static int Pos(int line, int column) { return line * kHexLineStride + column; }
};

}  // namespace

TEST(HexLine, Format) {
  struct Case {
    uint8_t bytes[16];
    uint32_t addr;
    const char *line;
  } cases[] = {
      {{0}, 0, "     0:  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................"},
      {{0x7f, 0x20, 0x80, 0x21, 0x41, 0xff, 0x1f, 0x7e, 0x30, 0x39, 0x61, 0x7a, 0x2e, 0x00, 0x0a, 0xab},
       0xfffff0,
       "fffff0:  7f 20 80 21 41 ff 1f 7e 30 39 61 7a 2e 00 0a ab \x7f..!A..~09az...."},  // 0x7F as itself
      {{0x3c}, 0x1230, "  1230:  3c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 <..............."},
  };
  for (const Case &c : cases) {
    const std::string line = FormatHexLine(c.bytes, c.addr);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.size(), size_t(kHexLineLength));
  }
}

TEST(HexLine, ColumnToByteOffset) {
  const std::pair<int, int> cases[] = {{0, 0},  {8, 0},   {9, 0},   {10, 0},  {11, 0},  {12, 1},
                                       {14, 1}, {54, 15}, {55, 15}, {56, 15}, {57, 0},  {58, 1},
                                       {72, 15}, {73, 0}, {-1, 0}};
  for (auto [column, offset] : cases) EXPECT_EQ(ColumnOffset(column), offset) << "column " << column;
}

TEST(HexLine, HexPrefix) {
  uint32_t v = 7;
  EXPECT_TRUE(ParseHexPrefix("ff", v));
  EXPECT_EQ(v, 0xFFu);
  EXPECT_TRUE(ParseHexPrefix("  12AbZ9", v));
  EXPECT_EQ(v, 0x12ABu);
  EXPECT_TRUE(ParseHexPrefix("123456789abc", v));
  EXPECT_EQ(v, 0xFFFFFFFFu);
  v = 7;
  EXPECT_FALSE(ParseHexPrefix("", v));
  EXPECT_FALSE(ParseHexPrefix("g1", v));
  EXPECT_FALSE(ParseHexPrefix("-1", v));
  EXPECT_EQ(v, 7u);
}

TEST_F(BufferFixture, FreshViewShowsZerosAndChecksum) {
  HexPage page;
  page.UpdateView();
  EXPECT_EQ(page.Text().size(), size_t(16 * kHexLineStride - 1));
  EXPECT_EQ(page.Text().substr(0, kHexLineLength), FormatHexLine(DataBuffer, 0));
  EXPECT_EQ(page.Text().substr(Pos(15, 0), 6), "    f0");
  EXPECT_EQ(page.ChecksumText(), "       0");
  EXPECT_EQ(page.CaretPos(), kHexFirstDigit);
  EXPECT_EQ(page.CaretText(), "0 ");
  EXPECT_EQ(page.PageLast, 255);
}

TEST_F(BufferFixture, ChecksumCoversBytesUpToEndAddressAndWraps) {
  DataBuffer[0x7F] = 1;
  DataBuffer[0x80] = 2;
  HexPage page;
  page.EndAddress = 0x7F;
  page.UpdateView();
  EXPECT_EQ(page.Checksum, 1u);
  page.EndAddress = 0xFFFF;
  page.TrackCaret(20);
  EXPECT_EQ(page.ChecksumText(), "       3");
  // The whole buffer.
  std::memset(DataBuffer, 0xFF, kDataBufferCapacity);
  page.EndAddress = 0x1000001;
  page.UpdateView();
  EXPECT_EQ(page.Checksum, uint32_t(0x1000002ull * 0xFF));
}

TEST_F(BufferFixture, CaretTracking) {
  HexPage page;
  page.ViewStart = 0x100;
  page.UpdateView();
  struct Case {
    int line, column, address;
  } cases[] = {{0, 9, 0x100}, {0, 12, 0x101}, {2, 55, 0x12F}, {3, 57, 0x130},
               {3, 72, 0x13F}, {15, 3, 0x1F0}, {15, 73, 0x1F0}};
  for (const Case &c : cases) {
    page.TrackCaret(Pos(c.line, c.column));
    EXPECT_EQ(page.CaretLine, c.line);
    EXPECT_EQ(page.CaretColumn, c.column);
    EXPECT_EQ(page.CaretAddress, c.address) << c.line << "/" << c.column;
  }
}

TEST_F(BufferFixture, TypingOverADigit) {
  DataBuffer[1] = 0x3C;
  HexPage page;
  page.UpdateView();
  page.TrackCaret(Pos(0, 12));
  ASSERT_TRUE(page.TypeKey('a'));
  EXPECT_EQ(DataBuffer[1], 0xAC);
  EXPECT_EQ(page.Text()[Pos(0, 12)], 'A');
  EXPECT_TRUE(page.IsRed(Pos(0, 12)));
  EXPECT_FALSE(page.IsRed(Pos(0, 13)));
  EXPECT_EQ(page.CaretPos(), Pos(0, 13));
  EXPECT_EQ(page.Text()[Pos(0, 58)], '.');  // 0xAC shows as "."
  EXPECT_TRUE(page.IsRed(Pos(0, 58)));
  // The second digit, then the blank moves on to the next group's first digit.
  ASSERT_TRUE(page.TypeKey('1'));
  EXPECT_EQ(DataBuffer[1], 0xA1);
  ASSERT_TRUE(page.TypeKey('4'));
  ASSERT_TRUE(page.TypeKey('1'));
  EXPECT_EQ(DataBuffer[2], 0x41);
  EXPECT_EQ(page.Text()[Pos(0, 59)], 'A');
  // The checksum follows every typed digit.
  EXPECT_EQ(page.Checksum, 0xA1u + 0x41u);
  page.TrackCaret(Pos(1, 9));
  EXPECT_EQ(page.Checksum, 0xA1u + 0x41u);
  // A redraw turns red digits black.
  page.UpdateView();
  EXPECT_FALSE(page.AnyRed());
}

TEST_F(BufferFixture, TypingOutsideTheHexColumnsChangesNothing) {
  HexPage page;
  page.ViewStart = 0x40;
  page.UpdateView();
  const std::string before = page.Text();
  for (int column : {0, 5, 8, 56, 57, 60, 72}) {
    page.TrackCaret(Pos(3, column));
    EXPECT_FALSE(page.TypeKey('5')) << column;
  }
  page.TrackCaret(Pos(3, 9));
  EXPECT_FALSE(page.TypeKey('g'));
  EXPECT_FALSE(page.TypeKey(' '));
  EXPECT_EQ(page.Text(), before);
  for (uint32_t i = 0; i < 0x200; ++i) ASSERT_EQ(DataBuffer[i], 0) << i;
  // The last digit of a line (column 55) is the last place that edits.
  page.TrackCaret(Pos(3, 55));
  EXPECT_TRUE(page.TypeKey('7'));
  EXPECT_EQ(DataBuffer[0x40 + 0x30 + 15], 0x07);
}

TEST_F(BufferFixture, PagingButtonsStopAtTheEnds) {
  HexPage page;
  page.ViewStart = 0xFF00;
  page.UpdateView();
  EXPECT_FALSE(page.NextPage());  // 0xFF00 + 256 is not below 0xFFFF
  EXPECT_EQ(page.ViewStart, 0xFF00);
  EXPECT_TRUE(page.PrevPage());
  EXPECT_EQ(page.ViewStart, 0xFE00);
  page.ViewStart = 0x80;
  page.UpdateView();
  EXPECT_FALSE(page.PrevPage());  // 0x80 < 255
  EXPECT_EQ(page.ViewStart, 0x80);
  EXPECT_TRUE(page.NextPage());
  EXPECT_EQ(page.ViewStart, 0x180);
}

TEST_F(BufferFixture, KeysAndTypedStartStayInsideTheBuffer) {
  for (Edition e : {Edition::Chinese, Edition::English}) {
    SetEdition(e);
    const int last = int(DataBufferSize()) - 1;  // 0x1000001 / 0x800001
    const int top = (last - 255) / 16 * 16;      // highest page start inside the buffer
    EXPECT_EQ(HexPage::MaxViewStart(), top);
    HexPage page;
    page.EndAddress = last;
    page.End();
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, top);
    page.PageDown();
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, top);
    page.SetStartText("7fffffff");
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, top);
    EXPECT_EQ(page.Text().substr(Pos(15, 0), 6), e == Edition::Chinese ? "fffff0" : "7ffff0");
    page.ScrollTo(page.ScrollMaximum());
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, top);
    page.Home();
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, 0);
    page.PageUp();
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, 0);
    // End with a small buffer end would start before 0.
    page.EndAddress = 0x7F;
    page.End();
    page.UpdateView();
    EXPECT_EQ(page.ViewStart, 0);
  }
}

TEST_F(BufferFixture, TypedStart) {
  HexPage page;
  page.ViewStart = 0x300;
  page.UpdateView();
  page.SetStartText("zz");
  page.UpdateView();
  EXPECT_EQ(page.ViewStart, 0x300);
  page.SetStartText("12345g7");
  page.UpdateView();
  EXPECT_EQ(page.ViewStart, 0x12340);
  EXPECT_EQ(page.StartText(), "12340");
  page.ScrollTo(3);
  EXPECT_EQ(page.ViewStart, 0x300);
  EXPECT_EQ(page.ScrollMaximum(), 0xFF);
}

TEST_F(BufferFixture, ReplaceTwoDigitsUnderTheCaret) {
  DataBuffer[0x21] = 0x3C;
  DataBuffer[0x10] = 0x3C;
  HexPage page;
  page.UpdateView();
  page.TrackCaret(Pos(2, 12));  // the found "3c" of byte 0x21
  EXPECT_EQ(page.Replace("3c", "A", 0), HexPage::ReplaceResult::WrongLength);
  EXPECT_EQ(page.Replace("3c", "A5C", 0), HexPage::ReplaceResult::WrongLength);
  EXPECT_EQ(page.Replace("3c", "zz", 0), HexPage::ReplaceResult::NotHex);
  EXPECT_EQ(DataBuffer[0x21], 0x3C);
  EXPECT_EQ(page.Replace("3c", "A5", 0), HexPage::ReplaceResult::Done);
  EXPECT_EQ(DataBuffer[0x21], 0xA5);
  EXPECT_EQ(page.Text().substr(Pos(2, 12), 2), "A5");
  // The first byte of a line can be replaced too.
  page.TrackCaret(Pos(1, 9));
  EXPECT_EQ(page.Replace("3c", "5a", 0), HexPage::ReplaceResult::Done);
  EXPECT_EQ(DataBuffer[0x10], 0x5A);
  // In the address or ASCII column nothing changes.
  for (int column : {2, 60}) {
    page.TrackCaret(Pos(4, column));
    EXPECT_EQ(page.Replace("00", "11", 0), HexPage::ReplaceResult::WrongPlace);
  }
  EXPECT_EQ(DataBuffer[0x40], 0);
}

// A replace writes only a byte the find text matches: with the caret on a byte
// that does not match (byte 0 before any find) it replaces the next match, and
// with none on the page it changes nothing.
TEST_F(BufferFixture, ReplaceChangesOnlyAMatchingByte) {
  struct Case {
    const char *what;
    int caret;
    const char *find;
    int from;
    HexPage::ReplaceResult result;
    int changed;  // address that now holds A5h, -1 for none
  } cases[] = {
      {"caret on byte 0, no find", Pos(0, 9), "3c", 0, HexPage::ReplaceResult::Done, 0x21},
      {"caret on the match", Pos(2, 12), "3c", 0, HexPage::ReplaceResult::Done, 0x21},
      {"caret on another 3c", Pos(4, 9 + 3 * 7), "3c", 0, HexPage::ReplaceResult::Done, 0x47},
      {"search from after the first", Pos(0, 9), "3c", Pos(2, 14), HexPage::ReplaceResult::Done, 0x47},
      {"two bytes found: the first", Pos(0, 9), "3c 4d", 0, HexPage::ReplaceResult::Done, 0x47},
      // "c" on the second digit and "10" in line 1's address are no byte.
      {"part of a byte", Pos(0, 9), "c", 0, HexPage::ReplaceResult::NotFound, -1},
      {"line address", Pos(0, 9), "10", 0, HexPage::ReplaceResult::NotFound, -1},
      {"nothing on the page", Pos(0, 9), "77", 0, HexPage::ReplaceResult::NotFound, -1},
      {"no find text", Pos(0, 9), "", 0, HexPage::ReplaceResult::NotFound, -1},
  };
  for (const Case &c : cases) {
    std::fill(DataBuffer, DataBuffer + 0x100, 0);
    DataBuffer[0] = 0x12;
    DataBuffer[0x21] = 0x3C;
    DataBuffer[0x47] = 0x3C;
    DataBuffer[0x48] = 0x4D;
    HexPage page;
    page.UpdateView();
    page.TrackCaret(c.caret);
    EXPECT_EQ(page.Replace(c.find, "A5", c.from), c.result) << c.what;
    for (int a : {0, 0x21, 0x47}) {
      const uint8_t before = a == 0 ? 0x12 : 0x3C;
      EXPECT_EQ(DataBuffer[a], a == c.changed ? 0xA5 : before) << c.what << " at " << a;
    }
    if (c.changed >= 0) {
      EXPECT_EQ(page.Text().substr(Pos(c.changed / 16, 9 + 3 * (c.changed % 16)), 2), "A5") << c.what;
    }
  }
}

TEST_F(BufferFixture, FillRanges) {
  FillRequest r;
  ReadFillBoxes(r, "10", "f", "55");  // start after end: nothing
  FillBuffer(r);
  for (int i = 0; i < 0x20; ++i) ASSERT_EQ(DataBuffer[i], 0);

  ReadFillBoxes(r, "ffff00", "2000000", "1ab");
  EXPECT_EQ(r.FillEnd, 0x1000001u);
  EXPECT_EQ(r.FillValue, 0xAB);
  FillBuffer(r);
  EXPECT_EQ(DataBuffer[0xFFFEFF], 0);
  EXPECT_EQ(DataBuffer[0xFFFF00], 0xAB);
  EXPECT_EQ(DataBuffer[0x1000001], 0xAB);

  // Numbers that are negative as signed 32-bit values are just large.
  ReadFillBoxes(r, "80000000", "ffffffff", "1");
  EXPECT_EQ(r.FillStart, 0x1000001u);
  EXPECT_EQ(r.FillEnd, 0x1000001u);
  // Anything but a hexadecimal number is refused and changes nothing.
  for (auto [start, end, value] : {std::tuple{"zzzz", "ffff", "ff"}, std::tuple{"0", "", "ff"},
                                   std::tuple{"0", "ff", "5x"}, std::tuple{"0", "123456789", "1"}}) {
    EXPECT_FALSE(ReadFillBoxes(r, start, end, value)) << start << " " << end << " " << value;
    EXPECT_EQ(r.FillStart, 0x1000001u);
    EXPECT_EQ(r.FillValue, 0x01);
  }
  // The resize command reads the end box only.
  EXPECT_TRUE(ReadFillBoxes(r, "zzzz", " 7f ", "", false));
  EXPECT_EQ(r.FillEnd, 0x7Fu);
  EXPECT_EQ(r.FillStart, 0x1000001u);

  SetEdition(Edition::English);
  ReadFillBoxes(r, "7fff00", "2000000", "22");
  EXPECT_EQ(r.FillEnd, 0x800001u);
  FillBuffer(r);
  EXPECT_EQ(DataBuffer[0x800001], 0x22);
  EXPECT_EQ(DataBuffer[0x800002], 0);
}

TEST(PowerCheck, RunsUntilLevelFiveAtMostFourTimes) {
  const int levels[] = {2, 3, 5, 9, 9};
  int runs = 0;
  EXPECT_EQ(RunUsbPowerCheck([&] { return levels[runs++]; }), 5);
  EXPECT_EQ(runs, 3);
  runs = 0;
  EXPECT_EQ(RunUsbPowerCheck([&] { ++runs; return 4; }), 4);
  EXPECT_EQ(runs, 4);
  for (int model : {310, 4140, 4150, 4580}) EXPECT_FALSE(DrawsUsbPower(model));
  for (int model : {4160, 4170, 4590}) EXPECT_TRUE(DrawsUsbPower(model));
}

TEST(ShellServices, DefaultKeepsTheEndAddress) {
  SetShellServices(nullptr);
  EXPECT_TRUE(Shell().HexWindowExists());
  Shell().SetEndAddress(0x1FFF);
  EXPECT_EQ(Shell().EndAddress(), 0x1FFFu);
  std::memset(DataBuffer, 0, 0x3000);
  DataBuffer[0x1FFF] = 9;
  DataBuffer[0x2000] = 9;
  EXPECT_EQ(Shell().Checksum(), 9u);
  Shell().SetEndAddress(0xFFFF);
}

TEST_F(BufferFixture, BufferSumMatchesAPlainSum) {
  for (uint32_t i = 0; i < 0x3000; ++i) DataBuffer[i] = uint8_t(i * 37 + (i >> 5));
  for (uint32_t end : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 0x2FFFu}) {
    uint32_t plain = 0;
    for (uint32_t i = 0; i <= end; ++i) plain += DataBuffer[i];
    EXPECT_EQ(BufferSum(end), plain) << end;
  }
}
