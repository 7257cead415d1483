// Readers and writers of the buffer's file formats.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Edition.h"
#include "shell/FileFormats.h"
#include "shell/HexFile.h"
#include "shell/Jedec.h"
#include "shell/SvfText.h"

namespace kiv {
namespace {

constexpr uint32_t kBuf = 0x1000002;

std::span<const uint8_t> Bytes(const std::string &s) {
  return {reinterpret_cast<const uint8_t *>(s.data()), s.size()};
}

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find("\r\n", pos);
    if (nl == std::string::npos) {
      out.push_back(text.substr(pos));
      break;
    }
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 2;
  }
  return out;
}

// ---- Intel HEX -------------------------------------------------------------

TEST(HexFile, SavedFileHasExtendedAddressRecordsAndReadsBack) {
  std::vector<uint8_t> data(0x10040);
  std::mt19937 rng(7);
  for (auto &b : data) b = static_cast<uint8_t>(rng());

  const std::string text = WriteHexRecords(data.data(), 0x1003F);
  const auto lines = Lines(text);
  // 0 .. 0xFFE0 (2048 records), the address record, 0x10000 and 0x10020, the end.
  ASSERT_EQ(lines.size(), 2048u + 1 + 2 + 1);
  EXPECT_EQ(lines[2047].substr(0, 9), ":20FFE000");
  EXPECT_EQ(lines[2048], ":020000040001F9");
  EXPECT_EQ(lines[2049].substr(0, 9), ":20000000");
  EXPECT_EQ(lines[2050].substr(0, 9), ":20002000");
  EXPECT_EQ(lines.back(), ":00000001FF");
  EXPECT_EQ(text.substr(text.size() - 13), "\r\n:00000001FF");  // no line end after the end record

  HexImage image;
  ASSERT_TRUE(ReadHex(Bytes(text), 0, kBuf, image).Ok());
  EXPECT_EQ(image.highest, 0x1003Fu);
  std::vector<uint8_t> back(kBuf, 0xCC);
  CommitHex(image, back.data(), back.size());
  EXPECT_EQ(0, std::memcmp(back.data(), data.data(), data.size()));
  EXPECT_EQ(back[0x10040], 0xCC);

  // With the end at 0x1002F the last record holds 16 bytes.
  const auto shorter = Lines(WriteHexRecords(data.data(), 0x1002F));
  EXPECT_EQ(shorter[shorter.size() - 2].substr(0, 9), ":10002000");
}

TEST(HexFile, RecordsOfEveryKindAcrossTheSixteenMegabytes) {
  std::vector<uint8_t> data(kBuf);
  std::mt19937 rng(3);
  for (auto &b : data) b = static_cast<uint8_t>(rng());
  const std::string text = WriteHexRecords(data.data(), kBuf - 1);
  EXPECT_NE(text.find(":0200000400FF"), std::string::npos);
  HexImage image;
  ASSERT_TRUE(ReadHex(Bytes(text), 0, kBuf, image).Ok());
  std::vector<uint8_t> back(kBuf);
  CommitHex(image, back.data(), back.size());
  EXPECT_EQ(back, data);
  EXPECT_EQ(image.highest, kBuf - 1);
}

struct HexCase {
  const char *name;
  std::string file;
  uint32_t start;
  FileError error;
  int line;
  std::vector<std::pair<uint32_t, uint8_t>> stored;  // index, byte
  uint32_t highest;
};

TEST(HexFile, ReaderTable) {
  const std::string end = ":00000001FF\n";
  const std::vector<HexCase> cases = {
      {"linear 0001 then data at 0", ":020000040001F9\n:0100000055AA\n" + end, 0x100,
       FileError::None, 0, {{0x10100, 0x55}}, 0x10100},
      {"linear 0800 is beyond the buffer", ":020000040800F2\n:0100000055AA\n" + end, 0,
       FileError::TooBig, 2, {}, 0},
      {"segment address", ":020000021000EC\n:0100000055AA\n" + end, 0, FileError::None, 0,
       {{0x10000, 0x55}}, 0x10000},
      {"record not at the start of a line is ignored", "x:0100000055AA\n:0100010066" "98\n" + end,
       0, FileError::None, 0, {{1, 0x66}, {0, 0xCC}}, 1},
      {"tab before the colon still starts a record", "\t:0100000055AA\n" + end, 0,
       FileError::None, 0, {{0, 0x55}}, 0},
      {"type 03 skipped", ":0400000300001234B3\n:0100000055AA\n" + end, 0, FileError::None, 0,
       {{0, 0x55}}, 0},
      {"type 05 start address skipped (objcopy)", ":0400000500000000F7\n:0100000055AA\n" + end, 0,
       FileError::None, 0, {{0, 0x55}}, 0},
      {"type 06 refused with its line", ":0100000055AA\n\n:0400000600000000F6\n" + end, 0,
       FileError::BadFormat, 3, {}, 0},
      {"blanks before the colon", "  :0100000055AA\n" + end, 0, FileError::None, 0,
       {{0, 0x55}}, 0},
      {"a later 04 replaces an 02", ":020000021000EC\n:020000040001F9\n:0100000055AA\n" + end, 0,
       FileError::None, 0, {{0x10000, 0x55}, {0x20000, 0xCC}}, 0x10000},
      {"a later 02 replaces an 04", ":020000040001F9\n:020000020100FB\n:0100000055AA\n" + end, 0,
       FileError::None, 0, {{0x1000, 0x55}, {0x11000, 0xCC}}, 0x1000},
      {"bad checksum", ":0100000055AB\n" + end, 0, FileError::BadChecksum, 1, {}, 0},
      {"not a hex digit", ":01000000G5AA\n" + end, 0, FileError::BadFormat, 1, {}, 0},
      {"count longer than the record", ":0200000055A9\n" + end, 0, FileError::BadFormat, 1, {}, 0},
      {"cut in the middle of a record", ":0100000055AA\n:10000000010203", 0, FileError::BadFormat,
       2, {}, 0},
      {"no end record", ":0100000055AA\n", 0, FileError::Truncated, 1, {}, 0},
      {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\x00\x00", 9), 0,
       FileError::NotThisFormat, 1, {}, 0},
      {"text without records", "hello\nworld\n", 0, FileError::NotThisFormat, 2, {}, 0},
      {"data byte past the buffer end", ":020000040100F9\n:02000000AABB99\n" + end, 1,
       FileError::TooBig, 2, {}, 0},
      {"last byte of the buffer", ":020000040100F9\n:01000100AA54\n" + end, 0,
       FileError::None, 0, {{0x1000001, 0xAA}}, 0x1000001},
      {"a data record of count 0 ends the file", ":0100000055AA\n:0000000000\n:0100010066" "98\n" + end,
       0, FileError::None, 0, {{0, 0x55}, {1, 0xCC}}, 0},
      {"so does any record of count 0", ":0100000055AA\n:00000004FC\n:0400000600000000F6\n", 0,
       FileError::None, 0, {{0, 0x55}}, 0},
      {"a record rewriting an address replaces its bytes",
       ":020000005566" "43\n:0100010077" "87\n:0100000088" "77\n" + end, 0, FileError::None, 0,
       {{0, 0x88}, {1, 0x77}, {2, 0xCC}}, 1},
      {"nothing after the end record is read", ":0100000055AA\n" + end + ":0100010066" "98\n", 0,
       FileError::None, 0, {{0, 0x55}, {1, 0xCC}}, 0},
      {"CR LF and lower-case digits", ":01000000aa55\r\n:00000001ff\r\n", 0, FileError::None, 0,
       {{0, 0xAA}}, 0},
      {"blanks after the checksum", ":0100000055AA  \n" + end, 0, FileError::None, 0,
       {{0, 0x55}}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HexImage image;
    const FileStatus st = ReadHex(Bytes(c.file), c.start, kBuf, image);
    EXPECT_EQ(st.error, c.error);
    // The load command's reading in pieces gives the same, wherever the
    // pieces cut the lines (each piece holds at least a whole line).
    size_t longest = 0;
    for (size_t at = 0; at <= c.file.size();) {
      const size_t nl = std::min(c.file.find('\n', at), c.file.size());
      longest = std::max(longest, nl - at + 1);
      at = nl + 1;
    }
    for (size_t piece : {longest, longest + 1, longest + 5, size_t{4096}}) {
      size_t at = 0;
      auto read = [&](uint8_t *dest, size_t n) -> long {
        n = std::min(n, c.file.size() - at);
        std::memcpy(dest, c.file.data() + at, n);
        at += n;
        return static_cast<long>(n);
      };
      HexImage pieces;
      const FileStatus ps = ReadHexPieces(read, piece, c.start, kBuf, pieces);
      EXPECT_EQ(ps.error, st.error) << piece;
      EXPECT_EQ(ps.line, st.line) << piece;
      EXPECT_EQ(pieces.bytes, image.bytes) << piece;
      EXPECT_EQ(pieces.highest, image.highest) << piece;
    }
    if (c.error != FileError::None) {
      EXPECT_EQ(st.line, c.line);
      continue;
    }
    EXPECT_EQ(image.highest, c.highest);
    std::vector<uint8_t> buf(kBuf, 0xCC);
    CommitHex(image, buf.data(), buf.size());
    for (auto [index, byte] : c.stored) EXPECT_EQ(buf[index], byte) << std::hex << index;
  }
}

// The load command reads its file once: a file rewritten after it was read
// (here while the pre-fill runs, where a second reading used to start) does
// not reach the buffer half loaded; a FIFO is refused without blocking, and
// a refused file leaves the buffer as it was.
TEST(HexFile, LoadReadsTheFileOnceAndOnlyRegularFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / ("kivdex-hexload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path hex = dir / "a.hex";
  auto put = [&](const std::string &text) { std::ofstream(hex, std::ios::binary | std::ios::trunc) << text; };
  const std::string first = WriteHexRecords(reinterpret_cast<const uint8_t *>("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), 35);
  put(first);
  std::vector<uint8_t> buf(kBuf, 0xCC);
  uint32_t highest = 0;
  const FileStatus st = LoadHexInto(
      hex.string(), 0, buf.data(), kBuf,
      [&] {
        put(":0100000055AA\n:00000001FF\n");  // the toolchain writes the next version
        std::fill(buf.begin(), buf.end(), 0xFF);
      },
      highest);
  ASSERT_TRUE(st.Ok());
  EXPECT_EQ(highest, 35u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 36), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(buf[36], 0xFF);

  std::vector<uint8_t> before = buf;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder");
  for (const fs::path &bad : {dir / "fifo", dir / "folder", dir / "missing"}) {
    bool prefilled = false;
    const FileStatus refused = LoadHexInto(bad.string(), 0, buf.data(), kBuf, [&] { prefilled = true; }, highest);
    EXPECT_EQ(refused.error, FileError::CannotOpen) << bad;
    EXPECT_FALSE(prefilled);
  }
  EXPECT_EQ(FileErrorMessage(LoadHexInto((dir / "fifo").string(), 0, buf.data(), kBuf, {}, highest), ".HEX",
                             "fifo"),
            "不能打开文件:\nfifo\n不是普通文件");
  // An error in the last record: nothing stored, no pre-fill.
  put(first.substr(0, first.size() - 2) + "FE");
  EXPECT_EQ(LoadHexInto(hex.string(), 0, buf.data(), kBuf, [&] { buf[0] = 0; }, highest).error,
            FileError::BadChecksum);
  EXPECT_EQ(buf, before);
  fs::remove_all(dir);
}

// Nothing after the end record is read: a file that goes on for 40 GB
// (sparse: no disk) after it loads at once; one that has no end record before
// such a tail is refused at once, the buffer as it was.
TEST(HexFile, LoadStopsAtTheEndRecord) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / ("kivdex-hextail-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path hex = dir / "tail.hex";
  std::vector<uint8_t> buf(kBuf, 0xCC);
  uint32_t highest = 0;
  for (const auto &[text, error] : std::vector<std::pair<std::string, FileError>>{
           {":0100000055AA\r\n:00000001FF\r\n", FileError::None},
           {":0100000055AA\r\n:0000000000\r\n", FileError::None},
           {":0100000055AA\r\n", FileError::NotThisFormat}}) {
    SCOPED_TRACE(text);
    std::ofstream(hex, std::ios::binary | std::ios::trunc) << text;
    fs::resize_file(hex, text.size() + (uint64_t{40} << 30));
    std::fill(buf.begin(), buf.end(), 0xCC);
    const auto start = std::chrono::steady_clock::now();
    const FileStatus st = LoadHexInto(hex.string(), 0, buf.data(), kBuf, {}, highest);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(st.error, error);
    EXPECT_EQ(buf[0], error == FileError::None ? 0x55 : 0xCC);
  }
  fs::remove_all(dir);
}

TEST(HexFile, EnglishBufferIsSmaller) {
  HexImage image;
  EXPECT_EQ(ReadHex(Bytes(":0200000400807A\n:0100020055A8\n:00000001FF"), 0, 0x800002, image).error,
            FileError::TooBig);
}

// One record with its checksum.
std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> r = {uint8_t(data.size()), uint8_t(address >> 8), uint8_t(address), type};
  r.insert(r.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (uint8_t b : r) sum += b;
  r.push_back(uint8_t(-sum));
  std::string text = ":";
  char hex[3];
  for (uint8_t b : r) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  return text + "\n";
}

// The selected family's EEPROM records go to the form's bytes; every other
// record keeps its address (plus the load's start).
TEST(HexFile, ToolchainEepromRecordsGoToTheFormsBytes) {
  const std::string end = ":00000001FF\n";
  const EepromHexMap pic{EepromFileLayout::PicMidrangeWords, 64, 0x4200};
  const EepromHexMap picSmall{EepromFileLayout::PicMidrangeWords, 2, 0x4200};
  const EepromHexMap pic18{EepromFileLayout::Pic18, 256, 0x8000};
  const EepromHexMap avr{EepromFileLayout::Avr, 512, 0x2000};
  const EepromHexMap picConfig{EepromFileLayout::PicMidrangeWords, 2, 0x4200, 0x4000, 0x4200};
  EepromHexMap baseline;  // 512 words: IDs from byte 0x400, the configuration word at 0x1FFE
  baseline.configBegin = 0x400;
  baseline.configEnd = 0x2000;
  struct Case {
    const char *name;
    std::string file;
    EepromHexMap map;
    uint32_t start, bufferSize;
    std::vector<std::pair<uint32_t, uint8_t>> stored;
    uint32_t highest;
  } cases[] = {
      {"gpasm's DE \"KIV\": a word per byte", ":064200004B0049005600CE\n" + end, pic, 0, kBuf,
       {{0x4200, 'K'}, {0x4201, 'I'}, {0x4202, 'V'}, {0x4203, 0xCC}}, 0x4202},
      {"no device: the words keep their addresses", ":064200004B0049005600CE\n" + end, {}, 0, kBuf,
       {{0x4200, 'K'}, {0x4201, 0}, {0x4202, 'I'}}, 0x4205},
      {"a record across both ends of a 2-byte EEPROM's window",
       Record(0, 0x41FE, {1, 2, 3, 0, 4, 0, 5, 6}) + end, picSmall, 0, kBuf,
       {{0x41FE, 1}, {0x41FF, 2}, {0x4200, 3}, {0x4201, 4}, {0x4202, 0xCC}, {0x4204, 5}, {0x4205, 6}}, 0x4205},
      {"PIC18 at 0xF00000, the program moved by the start, the EEPROM not",
       Record(0, 0, {0x11}) + Record(4, 0, {0x00, 0xF0}) + Record(0, 0, {'E', 'E'}) + end, pic18, 0x100, kBuf,
       {{0x100, 0x11}, {0x8000, 'E'}, {0x8001, 'E'}, {0xF00100, 0xCC}}, 0x8001},
      {"avr-objcopy's .eeprom at 0x810000 fits the English buffer",
       Record(4, 0, {0x00, 0x81}) + Record(0, 0x1FF, {0xA5}) + end, avr, 0, 0x800002, {{0x21FF, 0xA5}}, 0x21FF},
      {"past the EEPROM's size: the bytes keep their file addresses",
       Record(4, 0, {0x00, 0x81}) + Record(0, 0x200, {0x5A}) + end, avr, 0, kBuf, {{0x810200, 0x5A}}, 0x810200},
      {"gpasm's __CONFIG at 0x400E goes nowhere", Record(0, 0, {1, 2}) + ":02400E00F23F7F\n" + end, picConfig, 0,
       kBuf, {{0, 1}, {1, 2}, {0x400E, 0xCC}, {0x400F, 0xCC}}, 1},
      {"a record from the program memory across the configuration space into the EEPROM",
       Record(0, 0x3FFE, {1, 2}) + Record(0, 0x41FE, {3, 4, 5, 0}) + end, picConfig, 0x10, kBuf,
       {{0x400E, 1}, {0x400F, 2}, {0x420E, 0xCC}, {0x420F, 0xCC}, {0x4200, 5}, {0x4201, 0xCC}}, 0x4200},
      {"avr-objcopy's .fuse at 0x820000 and .lock at 0x830000 go nowhere",
       Record(4, 0, {0x00, 0x81}) + Record(0, 0, {0x5A}) + Record(4, 0, {0x00, 0x82}) + Record(0, 0, {0xE1, 0xD9}) +
           Record(4, 0, {0x00, 0x83}) + Record(0, 0, {0xFC}) + end,
       {EepromFileLayout::Avr, 512, 0x2000, 0x820000, 0x860000}, 0, kBuf,
       {{0x2000, 0x5A}, {0x820000, 0xCC}, {0x820001, 0xCC}, {0x830000, 0xCC}}, 0x2000},
      {"a baseline part's IDs and configuration word", Record(0, 0x3FE, {7, 8, 9, 10}) + Record(0, 0x1FFE, {0xEA, 0x0F}) + end,
       baseline, 0, kBuf, {{0x3FE, 7}, {0x3FF, 8}, {0x400, 0xCC}, {0x401, 0xCC}, {0x1FFE, 0xCC}}, 0x3FF},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    HexImage image;
    ASSERT_TRUE(ReadHex(Bytes(c.file), c.start, c.bufferSize, image, c.map).Ok());
    EXPECT_EQ(image.highest, c.highest);
    std::vector<uint8_t> buf(kBuf, 0xCC);
    CommitHex(image, buf.data(), buf.size());
    for (auto [index, byte] : c.stored) EXPECT_EQ(buf[index], byte) << std::hex << index;
  }
  HexImage image;
  EXPECT_EQ(ReadHex(Bytes(Record(4, 0, {0x00, 0x81}) + Record(0, 0, {1}) + end), 0, 0x800002, image).error,
            FileError::TooBig);
}

// The save writes the form's EEPROM bytes where the toolchain put them and
// nothing of the buffer in the toolchain's window.
TEST(HexFile, SaveWritesTheEepromInTheToolchainLayout) {
  std::vector<uint8_t> buf(0x4300, 0x11);
  std::memcpy(buf.data() + 0x4200, "KIV", 3);
  std::vector<uint8_t> scratch;
  const EepromHexMap pic{EepromFileLayout::PicMidrangeWords, 3, 0x4200};
  const std::string text = WriteHexSegments(EepromSaveSegments(pic, {{0, 0x4300}, {0x4200, 0x4203}}, buf.data(), scratch));
  HexImage image;
  ASSERT_TRUE(ReadHex(Bytes(text), 0, kBuf, image).Ok());
  std::vector<uint8_t> back(0x4300, 0xCC);
  CommitHex(image, back.data(), back.size());
  const uint8_t words[] = {'K', 0, 'I', 0, 'V', 0};
  EXPECT_EQ(std::memcmp(back.data() + 0x4200, words, 6), 0);
  EXPECT_EQ(back[0x41FF], 0x11);
  EXPECT_EQ(back[0x4206], 0x11);
  EXPECT_NE(text.find(":064200004B0049005600CE"), std::string::npos);  // gpasm's own record
  // Read back with the map, the buffer is as it was.
  ASSERT_TRUE(ReadHex(Bytes(text), 0, kBuf, image, pic).Ok());
  std::vector<uint8_t> mapped(0x4300, 0xCC);
  CommitHex(image, mapped.data(), mapped.size());
  EXPECT_EQ(std::memcmp(mapped.data() + 0x4200, "KIV", 3), 0);
  EXPECT_EQ(mapped[0x4203], 0xCC);
  EXPECT_EQ(mapped[0x4206], 0x11);
  // With the configuration space named, the save leaves it out.
  const EepromHexMap withConfig{EepromFileLayout::PicMidrangeWords, 3, 0x4200, 0x4000, 0x4200};
  const std::string saved =
      WriteHexSegments(EepromSaveSegments(withConfig, {{0, 0x4300}}, buf.data(), scratch));
  ASSERT_TRUE(ReadHex(Bytes(saved), 0, kBuf, image).Ok());
  std::vector<uint8_t> plain(0x4300, 0xCC);
  CommitHex(image, plain.data(), plain.size());
  EXPECT_EQ(plain[0x3FFF], 0x11);
  EXPECT_EQ(plain[0x4000], 0xCC);
  EXPECT_EQ(plain[0x400E], 0xCC);
  EXPECT_EQ(plain[0x41FF], 0xCC);
  EXPECT_EQ(std::memcmp(plain.data() + 0x4200, words, 6), 0);
  EXPECT_EQ(plain[0x4206], 0x11);
}

TEST(FileMessages, TextsOfBothEditions) {
  SetEdition(Edition::Chinese);
  // Load errors name the line and the file.
  EXPECT_EQ(FileErrorMessage({FileError::TooBig, 3}, ".HEX", "a.hex"), "3行: 文件太大!\na.hex");
  EXPECT_EQ(FileErrorMessage({FileError::BadFormat, 12}, ".HEX", "a.hex"), "12行错误格式！\na.hex");
  EXPECT_EQ(FileErrorMessage({FileError::TooBig, 0}, ".BIN", "a.bin"), "文件太大!\na.bin");
  EXPECT_EQ(FileErrorMessage({FileError::CannotOpen, 0}, ".BIN", "/x/a.bin"),
            "不能打开二进制文件:\n/x/a.bin");
  EXPECT_EQ(FileErrorMessage({FileError::CannotOpen, 0}, ".HEX", "a.hex"), "不能打开文件:\na.hex");
  SetEdition(Edition::English);
  EXPECT_EQ(FileErrorMessage({FileError::TooBig, 3}, ".HEX", "a.hex"), "Line 3: too big file!\na.hex");
  EXPECT_EQ(FileErrorMessage({FileError::BadFormat, 12}, ".HEX", "a.hex"), "Line 12: Bad format!\na.hex");
  EXPECT_EQ(FileErrorMessage({FileError::BadChecksum, 101}, ".HEX", "/x/a.hex"),
            "Line 101: checksum error!\n/x/a.hex");
  EXPECT_EQ(FileErrorMessage({FileError::Truncated, 2}, ".HEX", "a.hex"), "Line 2: Incomplete file!\na.hex");
  EXPECT_EQ(FileErrorMessage({FileError::CannotOpen, 0}, ".BIN", "a.bin"), "Can not open file:\na.bin");
  // A failed save says where and why (the text's writers said nothing).
  const FileStatus full(FileError::CannotCreate, 0, IoStatus::FromErrno(ENOSPC, true));
  const FileStatus denied(FileError::CannotCreate, 0, IoStatus::FromErrno(EACCES, true));
  EXPECT_EQ(FileErrorMessage(full, ".HEX", "/x/a.hex"), "Can not create file:\n/x/a.hex\nDisk full");
  EXPECT_EQ(FileErrorMessage(denied, ".JED", "a.jed"), "Can not create file:\na.jed\nPermission denied");
  SetEdition(Edition::Chinese);
  EXPECT_EQ(FileErrorMessage(full, ".BIN", "/x/a.bin"), "不能创建文件:\n/x/a.bin\n磁盘已满");
  EXPECT_EQ(FileErrorMessage(denied, ".HEX", "a.hex"), "不能创建文件:\na.hex\n没有写权限");
}

TEST(HexPairToByte, ReadsWithoutValidation) {
  EXPECT_EQ(HexPairToByte('a', 'F'), 0xAF);
  EXPECT_EQ(HexPairToByte('0', '9'), 0x09);
  EXPECT_EQ(HexPairToByte('G', '0'), 0x00);  // 'G' - 0x37 = 16, times 16 wraps to 0
}

// ---- Binary with byte lanes, .CDS ----------------------------------------------

TEST(BinaryLanes, EachModeKeepsItsBytes) {
  const std::vector<uint8_t> file = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  struct Case {
    int mask, value;
    std::vector<uint8_t> kept;
  };
  const std::vector<Case> cases = {
      {0, 0, file},
      {1, 0, {0x11, 0x33, 0x55, 0x77, 0x99}},
      {1, 1, {0x22, 0x44, 0x66, 0x88}},
      {3, 0, {0x11, 0x55, 0x99}},
      {3, 1, {0x22, 0x66}},
      {3, 2, {0x33, 0x77}},
      {3, 3, {0x44, 0x88}},
      {5, 5, {0x22, 0x44, 0x66, 0x88}},  // both taken modulo 4
      {2, 2, {0x33, 0x44, 0x77, 0x88}},
      {1, 3, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mask << "," << c.value);
    ASSERT_EQ(LaneKeptCount(file.size(), c.mask, c.value), c.kept.size());
    std::vector<uint8_t> out(c.kept.size());
    CopyLanes(file, c.mask, c.value, out.data());
    EXPECT_EQ(out, c.kept);
  }
}

TEST(CdsImage, TheTwoHeaderBytesAreDropped) {
  std::vector<uint8_t> buf(16, 0xEE);
  const uint8_t file[] = {0xA0, 0xA1, 0xB0, 0xB1, 0xB2};
  std::memcpy(buf.data(), file, sizeof file);
  DropCdsHeader(buf.data(), buf.size(), 4);
  EXPECT_EQ(buf[0], 0xB0);
  EXPECT_EQ(buf[1], 0xB1);
  EXPECT_EQ(buf[2], 0xB2);
  // At the buffer's end nothing is read past it.
  std::vector<uint8_t> tail = {1, 2, 3, 4};
  DropCdsHeader(tail.data(), tail.size(), 3);
  EXPECT_EQ(tail, (std::vector<uint8_t>{3, 4, 3, 4}));
}

// ---- JEDEC ---------------------------------------------------------------------

std::vector<uint8_t> LoadJed(const std::string &text, int rowLength = 32, int rowCount = 64,
                             FileError expect = FileError::None) {
  JedecImage image;
  const FileStatus st = ReadJedec(Bytes(text), kBuf, image);
  EXPECT_EQ(st.error, expect) << text;
  std::vector<uint8_t> buf(4000, 'x');
  if (st.Ok()) CommitJedec(image, rowLength, rowCount, buf.data(), buf.size());
  return buf;
}

std::string Fuses(const std::vector<uint8_t> &buf, size_t from, size_t n) {
  return std::string(buf.begin() + from, buf.begin() + from + n);
}

TEST(Jedec, ReaderFollowsTheFuseLists) {
  {
    const auto b = LoadJed("x*\nL0000 0101*\nC0005*\n");
    EXPECT_EQ(Fuses(b, 0, 6), "010100");
    EXPECT_EQ(std::count(b.begin(), b.begin() + 2240, '1'), 2);
    EXPECT_EQ(b[2240], 'x');  // past the (64 + 6) x 32 fuses in use
  }
  {  // lists in falling order, with gaps
    const auto b = LoadJed("*L0010 11*L0002 1*");
    EXPECT_EQ(Fuses(b, 0, 13), "0010000000110");
  }
  {  // notes, vectors and other fields hold no fuses, before or after a list
    EXPECT_EQ(Fuses(LoadJed("N 0110*L0004 1*N 01*V0001 0011*G0*"), 0, 8), "00001000");
    EXPECT_EQ(Fuses(LoadJed("*N 11*L0000 1*"), 0, 3), "100");
    EXPECT_EQ(Fuses(LoadJed("*L0000 1*\n 01 \n"), 0, 3), "100");  // after the field's '*'
  }
  {  // F gives the fuses no list names; QF widens the fuses in use
    const auto b = LoadJed("*QF2706*F1*L0002 00*", 32, 64);
    EXPECT_EQ(Fuses(b, 0, 5), "11001");
    EXPECT_EQ(b[2705], '1');
    EXPECT_EQ(b[2706], 'x');
    JedecImage image;
    ASSERT_TRUE(ReadJedec(Bytes("*QF2194*F0*L0010 1*"), kBuf, image).Ok());
    EXPECT_EQ(image.declaredFuses, 2194u);
    EXPECT_EQ(image.endIndex, 11u);
  }
  EXPECT_EQ(Fuses(LoadJed("*L0000 1*C0001*L0001 1*\x03L0002 1*"), 0, 3), "110");  // ETX ends reading, C does not
  EXPECT_EQ(Fuses(LoadJed("*L0000 10 1\r\n 1\n0*"), 0, 5), "10110");  // breaks and blanks skipped
  {
    JedecImage image;
    ASSERT_TRUE(ReadJedec(Bytes("*L65534 1*"), kBuf, image).Ok());
    ASSERT_EQ(image.fuses.size(), 65535u);
    EXPECT_EQ(image.fuses.find_first_not_of('\0'), 65534u);
    EXPECT_EQ(image.fuses.back(), '1');
  }
  EXPECT_EQ(Fuses(LoadJed("QF2194*F0*G0*"), 0, 3), "000");  // no L field: all '0'
}

// The shapes that lost fuses without a word: fields opened by '*' as well
// as closed by it, hex fuse lists, and maps without QF.
TEST(Jedec, EveryFuseListIsReadWhole) {
  // '*' after '*' is an empty field: the next field is read, not swallowed.
  EXPECT_EQ(Fuses(LoadJed("x*\n*QF2194*\n*F0*\n*L0000 0101*\n* *L0004 11*\n*C0005*\n"), 0, 7), "0101110");
  {
    JedecImage image;
    ASSERT_TRUE(ReadJedec(Bytes("x*\n*QF2194*\n*L0000 0101*\n*C000A*\n"), kBuf, image).Ok());
    EXPECT_EQ(image.declaredFuses, 2194u);
    EXPECT_TRUE(image.hasFuseChecksum);
    EXPECT_FALSE(JedecFuseChecksumDiffers(image));
  }
  // K: four fuses a hex digit, the first fuse the digit's top bit; the same
  // map as its L form, checksum included.
  const std::string l = "F0*L0 01010101* L0008 01010111* L1000 0101*C019E*";
  const std::string k = "F0*K0 55* K0008 57* K1000 5* C019E*";
  EXPECT_EQ(LoadJed("*" + l), LoadJed("*" + k));
  EXPECT_EQ(Fuses(LoadJed("*K0 5A*K0012 F*"), 0, 16), "0101101000001111");
  for (const std::string &text : {l, k}) {
    JedecImage image;
    ASSERT_TRUE(ReadJedec(Bytes("*" + text), kBuf, image).Ok());
    EXPECT_EQ(image.endIndex, 1004u);
    EXPECT_EQ(JedecFuseChecksum(image), 0x019E);
    EXPECT_FALSE(JedecFuseChecksumDiffers(image));
  }
  JedecImage image;
  EXPECT_EQ(ReadJedec(Bytes("*K0 5G*"), kBuf, image).error, FileError::BadFormat);
  EXPECT_EQ(ReadJedec(Bytes("*K0 F"), kBuf, image).error, FileError::Truncated);
  EXPECT_EQ(ReadJedec(Bytes("*K2 F*"), 5, image).error, FileError::TooBig);  // fuses 2..5 of 5
  EXPECT_TRUE(ReadJedec(Bytes("*K1 F*"), 5, image).Ok());
}

// Without QF the map runs to the selected device's last fuse, else to the
// highest listed one, the unlisted fuses in the F state over all of it and
// nothing of the map before; the checksum sums that same count.
TEST(Jedec, MapWithoutQfTakesTheFStateToItsEnd) {
  {  // a list past the lines in use: the gap takes F, not the old bytes
    const auto b = LoadJed("*F1*L0000 0*L3000 0*");
    EXPECT_EQ(std::count(b.begin(), b.begin() + 3001, 'x'), 0);
    EXPECT_EQ(Fuses(b, 2999, 3), "10x");
    EXPECT_EQ(b[0], '0');
  }
  {  // the selected device's count, past the lines in use
    JedecImage image;
    ASSERT_TRUE(ReadJedec(Bytes("*F0*L0000 1*"), kBuf, image).Ok());
    std::vector<uint8_t> buf(4000, 'x');
    EXPECT_EQ(CommitJedec(image, 32, 64, buf.data(), buf.size(), 2600), 2600u);
    EXPECT_EQ(std::count(buf.begin(), buf.begin() + 2600, '0'), 2599);
    EXPECT_EQ(buf[2600], 'x');
    // QF wins over the selected count, a list past both over QF.
    EXPECT_EQ(JedecMapFuses(image, 2600), 2600u);
    image.declaredFuses = 2194;
    EXPECT_EQ(JedecMapFuses(image, 2600), 2194u);
    image.endIndex = 3000;
    EXPECT_EQ(JedecMapFuses(image, 2600), 3000u);
  }
  // F1 and no QF: every fuse of the selected GAL16V8 (2194) counts in the
  // checksum, 2193 of them '1' (fuse 0 listed '0').
  JedecImage image;
  ASSERT_TRUE(ReadJedec(Bytes("*F1*L0000 0*"), kBuf, image).Ok());
  unsigned sum = 0;
  for (int g = 0; g < 2194; g += 8) sum += (g + 8 <= 2194 ? 0xFF : (1u << (2194 - g)) - 1) & (g == 0 ? 0xFE : 0xFF);
  EXPECT_EQ(JedecFuseChecksum(image, 2194), static_cast<uint16_t>(sum));
  EXPECT_EQ(JedecFuseChecksum(image), 0);  // without a device: fuse 0 alone
}

TEST(Jedec, BadFilesAreRefused) {
  JedecImage image;
  EXPECT_EQ(ReadJedec(Bytes("*L65535 1*"), kBuf, image).error, FileError::BadFormat);
  EXPECT_EQ(ReadJedec(Bytes("*\n\nL 1*"), kBuf, image).line, 3);
  EXPECT_EQ(ReadJedec(Bytes("*L0000 0101"), kBuf, image).error, FileError::Truncated);
  EXPECT_EQ(ReadJedec(Bytes(std::string("\x00\x01\x02*L0", 7)), kBuf, image).error,
            FileError::NotThisFormat);
  EXPECT_EQ(ReadJedec(Bytes("just text"), kBuf, image).error, FileError::NotThisFormat);
  EXPECT_EQ(ReadJedec(Bytes("*L0003 0101*"), 6, image).error, FileError::TooBig);
  EXPECT_TRUE(ReadJedec(Bytes("*L0002 0101*"), 6, image).Ok());
  // No device has millions of fuses: a QF or a list beyond kMaxJedecFuses is
  // refused at once, in a buffer that would hold them.
  EXPECT_EQ(ReadJedec(Bytes("*QF16777218*L0 1*"), 0x1000002, image).error, FileError::TooBig);
  EXPECT_TRUE(ReadJedec(Bytes("*QF" + std::to_string(kMaxJedecFuses) + "*"), 0x1000002, image).Ok());
  const std::string many = "*L65534 " + std::string(kMaxJedecFuses - 65534, '1');
  EXPECT_TRUE(ReadJedec(Bytes(many + "*"), 0x1000002, image).Ok());
  EXPECT_EQ(ReadJedec(Bytes(many + "0*"), 0x1000002, image).error, FileError::TooBig);
  // A fuse list holds fuses and blanks only; a C field is four hex digits.
  EXPECT_EQ(ReadJedec(Bytes("*L0 01\n0X1*"), kBuf, image).line, 2);
  EXPECT_EQ(ReadJedec(Bytes("*L0 01\n0X1*"), kBuf, image).error, FileError::BadFormat);
  EXPECT_EQ(ReadJedec(Bytes("*L0 01\x03" "0000"), kBuf, image).error, FileError::BadFormat);
  EXPECT_EQ(ReadJedec(Bytes("*L0 01*\nC12*"), kBuf, image).error, FileError::BadFormat);
  EXPECT_EQ(ReadJedec(Bytes("*L0 01*\nC12345*"), kBuf, image).line, 2);
  // A list naming fuses again replaces them: one character per fuse.
  ASSERT_TRUE(ReadJedec(Bytes("*L0 0000*L1 1*L2 1*L1 0*"), kBuf, image).Ok());
  EXPECT_EQ(image.fuses, "0010");
}

// The checksums a load compares: the C field against the fuses over QF (the
// F state where no list names a fuse), and the four hex digits after ETX
// against the bytes from STX (or the start) through ETX.
TEST(Jedec, ChecksumsOfTheFileAndOfItsFuses) {
  JedecImage image;
  ASSERT_TRUE(ReadJedec(Bytes("*QF12*F1*L0 0*C 0FFE *"), kBuf, image).Ok());
  EXPECT_TRUE(image.hasFuseChecksum);
  EXPECT_EQ(image.fuseChecksum, 0x0FFE);
  EXPECT_EQ(JedecFuseChecksum(image), 0xFE + 0x0F);
  EXPECT_TRUE(JedecFuseChecksumDiffers(image));
  EXPECT_FALSE(image.hasTransmissionChecksum);
  ASSERT_TRUE(ReadJedec(Bytes("*L0 1*C0BE6*"), kBuf, image).Ok());
  EXPECT_FALSE(JedecFuseChecksumDiffers(image));  // the first writer's fixed figure
  const unsigned sum = 0x02 + '*' + 'L' + '0' + ' ' + '1' + '*' + 0x03;
  char given[8];
  std::snprintf(given, sizeof given, "%04x", sum);
  ASSERT_TRUE(ReadJedec(Bytes(std::string("x\x02*L0 1*\x03") + given + "\r\n"), kBuf, image).Ok());
  EXPECT_TRUE(image.hasTransmissionChecksum);
  EXPECT_EQ(image.transmissionSum, sum);
  EXPECT_FALSE(JedecTransmissionChecksumDiffers(image));
  ASSERT_TRUE(ReadJedec(Bytes("*L0 1*\x03" "0001"), kBuf, image).Ok());  // no STX: from the start
  EXPECT_EQ(image.transmissionSum, sum - 0x02);
  EXPECT_TRUE(JedecTransmissionChecksumDiffers(image));
  ASSERT_TRUE(ReadJedec(Bytes("*L0 1*\x03" "001"), kBuf, image).Ok());  // three digits are none
  EXPECT_FALSE(image.hasTransmissionChecksum);
}

TEST(Jedec, WriterLayout) {
  std::vector<uint8_t> buf(8000, '0');
  buf[0] = '1';
  buf[33] = '1';
  const auto lines = Lines(WriteJedec(buf.data(), buf.size(), 32, 2240, "GAL16V8"));
  ASSERT_EQ(lines.size(), 4u + 70 + 1);
  EXPECT_EQ(lines[0], "GAL16V8");
  EXPECT_EQ(lines[1], "Dovan*");
  EXPECT_EQ(lines[2], "QF2240*");
  EXPECT_EQ(lines[3], "L0000 ");
  EXPECT_EQ(lines[4], "1" + std::string(31, '0'));
  EXPECT_EQ(lines[5], "01" + std::string(30, '0'));
  EXPECT_EQ(lines[73], std::string(32, '0') + "*");
  EXPECT_EQ(lines[74], "C0003*");  // computed: fuses 0 and 33 give the bytes 01 and 02

  EXPECT_EQ(Lines(WriteJedec(buf.data(), buf.size(), 32, 2240, "GAL20V8B"))[0], "GAL20V8B");
  EXPECT_EQ(Lines(WriteJedec(buf.data(), buf.size(), 32, 2240, ""))[0], "Dovan*");
  EXPECT_EQ(Lines(WriteJedec(buf.data(), buf.size(), 32, 2240, "A*B"))[0], "Dovan*");

  // A 22V10's 5,892 fuses in lines of 44: 133 full lines and one of 40.
  const auto v10 = Lines(WriteJedec(buf.data(), buf.size(), 44, 5892, "GAL22V10"));
  ASSERT_EQ(v10.size(), 4u + 134 + 1);
  EXPECT_EQ(v10[0], "GAL22V10");
  EXPECT_EQ(v10[2], "QF5892*");
  EXPECT_EQ(v10[137], std::string(40, '0') + "*");
}

TEST(Jedec, SavedFileReadsBackToTheSameFuses) {
  std::vector<uint8_t> buf(2240);
  std::mt19937 rng(11);
  for (auto &b : buf) b = static_cast<uint8_t>('0' + (rng() & 1));
  const std::string text = WriteJedec(buf.data(), buf.size(), 32, 2240, "GAL16V8");
  JedecImage image;
  ASSERT_TRUE(ReadJedec(Bytes(text), kBuf, image).Ok());
  std::vector<uint8_t> back(2240, 'x');
  CommitJedec(image, 32, 64, back.data(), back.size());
  EXPECT_EQ(back, buf);
  char c[8];
  std::snprintf(c, sizeof c, "C%04X*", JedecFuseChecksum(buf.data(), buf.size()));
  EXPECT_EQ(text.substr(text.size() - 6), c);
}

// ---- SVF -------------------------------------------------------------------------

TEST(SvfText, ReadsLinesAndChecksStatements) {
  const std::string good =
      "// XC9572XL\r\n"
      "! another comment ;(\r\n"
      "TRST OFF;\r\n"
      "ENDIR IDLE;\n"
      "SIR 8 TDI (fe) SMASK (ff) ;\n"
      "SDR 32 TDI (00000000) SMASK (ffffffff) TDO (f9604093) MASK (0fffffff) ;\n"
      "SDR 64 TDI (00000000\n"
      "            00000000) ;\n"
      "RUNTEST 20000 TCK;\n"
      "runtest 1.0E-3 SEC;";
  std::string text;
  ASSERT_TRUE(ReadSvfText(Bytes(good), text).Ok());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.substr(0, 34), "// XC9572XL\n! another comment ;(\nT");
  EXPECT_NE(text.find("\nSIR 8 TDI (fe) SMASK (ff) ;\nSDR"), std::string::npos);
  // Line ends: CR LF and LF, one empty line kept, none made after the last.
  for (const auto &[file, shown] : std::vector<std::pair<std::string, std::string>>{
           {"TRST OFF;\r\n\r\n", "TRST OFF;\n"}, {"TRST OFF;\r", "TRST OFF;"}, {"TRST OFF;\n", "TRST OFF;"}}) {
    ASSERT_TRUE(ReadSvfText(Bytes(file), text).Ok());
    EXPECT_EQ(text, shown);
  }
  // No window holds more lines than kMaxSvfLines.
  const std::string most = "TRST OFF;" + std::string(kMaxSvfLines - 1, '\n');
  EXPECT_TRUE(ReadSvfText(Bytes(most), text).Ok());
  EXPECT_EQ(ReadSvfText(Bytes(most + "\n!"), text).error, FileError::TooBig);
  EXPECT_TRUE(text.empty());
  // Nor a line longer than kMaxSvfLineLength (its line end not counted).
  const std::string longest = "TRST OFF;\r\n!" + std::string(kMaxSvfLineLength - 1, 'x');
  EXPECT_TRUE(ReadSvfText(Bytes(longest + "\r\n"), text).Ok());
  const FileStatus tooLong = ReadSvfText(Bytes(longest + "x\r\n"), text);
  EXPECT_EQ(tooLong.error, FileError::TooBig);
  EXPECT_EQ(tooLong.line, 2);

  struct Case {
    std::string text;
    FileError error;
    int line;
  };
  const std::vector<Case> bad = {
      {"SIR 8 TDI (fe);\nBOGUS 3;\n", FileError::BadFormat, 2},
      {"SIR 8 TDI (fg);\n", FileError::BadFormat, 1},
      {"SIR 8 TDI ((fe));\n", FileError::BadFormat, 1},
      {"SIR 8 TDI fe);\n", FileError::BadFormat, 1},
      {"SIR 8 TDI (fe);\nSDR 32 TDI (0000", FileError::Truncated, 2},
      {"SIR 8 TDI (fe)\n", FileError::Truncated, 1},
      {"// only a comment\n", FileError::NotThisFormat, 0},
      {std::string("SIR\x00\x01\x02", 6), FileError::NotThisFormat, 1},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.text);
    const FileStatus st = ReadSvfText(Bytes(c.text), text);
    EXPECT_EQ(st.error, c.error);
    EXPECT_EQ(st.line, c.line);
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
}  // namespace kiv
