// Side files: where they go, what they hold, and a form that keeps its
// configuration in one from creation to close.
#include "devices/common/SideFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "devices/common/DeviceForm.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

namespace kiv {
namespace {

class NamedShell : public ShellServices {
 public:
  NamedShell() { SetShellServices(this); }
  ~NamedShell() override { SetShellServices(nullptr); }
  void FileNew() override {}
  bool HexWindowExists() const override { return true; }
  void SetEndAddress(uint32_t) override {}
  uint32_t EndAddress() const override { return 0xFFFF; }
  void UpdateView() override {}
  void CountGoodChip() override {}
  std::string BufferFileName() const override { return fileName; }
  std::string fileName = "noname.bin";
};

class SideFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kiv_side_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir);
  }
  static std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static void Put(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  fs::path dir;
  NamedShell shell;
};

TEST_F(SideFileTest, NameIsTheDataFileWithItsExtensionReplaced) {
  const std::string data = (dir / "data" / "prog.hex").string();
  EXPECT_EQ(SideFilePath(data, ".CON"), dir / "data" / "prog.CON");
  EXPECT_EQ(SideFilePath((dir / "data" / "noext").string(), ".c48"), dir / "data" / "noext.c48");
  EXPECT_EQ(SideFilePath((dir / "data" / "a.b.bin").string(), ".fee"), dir / "data" / "a.b.fee");
  // A new buffer's bare name: the settings folder, never the current directory.
  EXPECT_EQ(SideFilePath("noname.bin", ".EMC"), dir / "config" / "kivdex" / "noname.EMC");
  EXPECT_EQ(SideFilePath("", ".EMC"), dir / "config" / "kivdex" / "noname.EMC");
  // Refused: names that could leave the data file's folder.
  for (const char *bad : {"../x", ".C/N", "CON", ".", ".C N", ".CON;rm", ".ABCDEFGHIJ"})
    EXPECT_FALSE(SideFilePath(data, bad)) << bad;
  for (const std::string &bad : {(dir / "data" / ".." / "x.bin").string(), std::string("../x.bin"),
                                (dir / "data" / "").string(), std::string("a/..")})
    EXPECT_FALSE(SideFilePath(bad, ".CON")) << bad;
}

TEST_F(SideFileTest, TextIsWrittenWithCrLfAndReadWithEither) {
  const fs::path p = dir / "data" / "x.c48";
  ASSERT_TRUE(WriteSideFile(p, NamedBlockText("P17c4x", {1, 0, 10, 1}), SideFileMode::Text).Ok());
  EXPECT_EQ(Slurp(p), std::string("P17c4x\r\n\x01\x00\r\n\x01", 13));
  EXPECT_EQ(ParseNamedBlock(*ReadSideFile(p, SideFileMode::Text), "P17c4x", 4),
            (std::vector<uint8_t>{1, 0, 10, 1}));
  Put(p, std::string("P17c4x\n\x01\x00\x01\x01", 11));  // written by a tool with bare line feeds
  EXPECT_EQ(ParseNamedBlock(*ReadSideFile(p, SideFileMode::Text), "P17c4x", 4),
            (std::vector<uint8_t>{1, 0, 1, 1}));
  ASSERT_TRUE(WriteSideFile(p, std::string("\n\x0D", 2), SideFileMode::Binary).Ok());
  EXPECT_EQ(Slurp(p), std::string("\n\x0D", 2));
  // Only the renamed file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "data"), fs::directory_iterator()), 1);
  EXPECT_FALSE(ReadSideFile(dir / "data" / "missing.c48", SideFileMode::Text));
  EXPECT_FALSE(WriteSideFile(dir / "nofolder" / "x.c48", "x", SideFileMode::Text).Ok());
  Put(p, std::string(70000, '1'));
  EXPECT_FALSE(ReadSideFile(p, SideFileMode::Text));  // not a side file
  // A raw two-byte word through the text stream: every value comes back.
  for (uint16_t word : {0x3F1A, 0x1A1A, 0x0A1A, 0x0D0A, 0x0A0D}) {
    ASSERT_TRUE(WriteSideFile(p, Word16Text(word), SideFileMode::Text).Ok());
    EXPECT_EQ(StreamWord16(*ReadSideFile(p, SideFileMode::Text)), word) << std::hex << word;
  }
}

TEST_F(SideFileTest, Shapes) {
  const std::string grid = "Atmega162x\n" + std::string(32, '\x01');
  EXPECT_TRUE(ParseNamedBlock(grid, "Atmega162x", 32, 1));
  EXPECT_TRUE(ParseNamedBlock(grid + "trailing", "Atmega162x", 32, 1));
  struct Bad {
    std::string content;
    const char *why;
  } bad[] = {
      {"Atmega162\n" + std::string(32, '\x01'), "another form's name"},
      {"Atmega162x\n" + std::string(31, '\x01'), "short"},
      {"Atmega162x" + std::string(32, '\x01'), "no line end"},
      {"Atmega162x\n" + std::string(31, '\x01') + "1", "a value above 1"},
      {std::string(600, 'A') + "\n", "an endless first line"},
      {"", "empty"},
  };
  for (const Bad &b : bad) EXPECT_FALSE(ParseNamedBlock(b.content, "Atmega162x", 32, 1)) << b.why;
  EXPECT_EQ(ParseWord16(Word16Text(0x3FF1)), 0x3FF1);
  EXPECT_FALSE(ParseWord16("\x3F"));
  EXPECT_FALSE(ParseWord16("abc"));
  EXPECT_TRUE(SideFlag("10", 0));
  EXPECT_FALSE(SideFlag("10", 1));
  EXPECT_TRUE(SideFlag("10", 5));  // missing counts as not '0'
  EXPECT_EQ(SideDigit("1103", 3), 3);
  EXPECT_EQ(SideDigit("110/", 3), -1);
  EXPECT_FALSE(SideDigit("110", 3));
}

// A form with a 4-bit grid kept in a ".c48" file.
class GridForm : public DeviceForm {
 public:
  GridForm() : DeviceForm("TGridForm") {
    AddSideFile({".c48", SideFileMode::Text,
                 [this](std::string_view s) {
                   if (auto b = ParseNamedBlock(s, "GridForm", 4, 1)) bits = *b;
                 },
                 [this] { return NamedBlockText("GridForm", bits); }, 0, false});
  }
  void SetupDevice() override {}
  std::vector<uint8_t> bits{1, 1, 1, 1};
};

TEST_F(SideFileTest, FormReadsAtCreationAndWritesAtClose) {
  shell.fileName = (dir / "data" / "fw.hex").string();
  {
    GridForm f;
    EXPECT_EQ(f.bits, (std::vector<uint8_t>{1, 1, 1, 1}));  // no file yet
    f.bits = {0, 1, 0, 1};
    f.OnClose();
  }
  EXPECT_EQ(Slurp(dir / "data" / "fw.c48"), std::string("GridForm\r\n\x00\x01\x00\x01", 14));
  EXPECT_EQ(GridForm().bits, (std::vector<uint8_t>{0, 1, 0, 1}));
  // A malformed file changes nothing.
  Put(dir / "data" / "fw.c48", "GridForm\r\n\x01\x07\x01\x01");
  EXPECT_EQ(GridForm().bits, (std::vector<uint8_t>{1, 1, 1, 1}));
  // A new buffer keeps its side file in the settings folder.
  shell.fileName = "noname.bin";
  {
    GridForm f;
    f.bits = {0, 0, 0, 0};
    EXPECT_TRUE(f.SaveSideFiles());
  }
  EXPECT_TRUE(fs::exists(dir / "config" / "kivdex" / "noname.c48"));
  // A refused name writes nothing anywhere.
  shell.fileName = (dir / "data" / ".." / "evil.hex").string();
  GridForm f;
  EXPECT_FALSE(f.SaveSideFiles());
  EXPECT_FALSE(fs::exists(dir / "evil.c48"));
}

// A side file never takes the name of its data file, for every extension
// the forms keep one under: refused (nothing read or written), in any
// spelling that is the same file.
TEST_F(SideFileTest, NeverTheDataFileItself) {
  for (const char *ext : {".CON", ".fee", ".c48", ".cfg", ".EMC", ".MDT"}) {
    SCOPED_TRACE(ext);
    const fs::path data = dir / "data" / (std::string("fw") + ext);
    EXPECT_FALSE(SideFilePath(data.string(), ext));
    EXPECT_TRUE(SideFileIsDataFile(data.string(), ext));
    EXPECT_FALSE(SideFilePath(std::string("bare") + ext, ext));
    // The same file under another name: a link beside the data file.
    const fs::path other = dir / "data" / "other.hex";
    Put(other, "data");
    fs::remove(dir / "data" / (std::string("other") + ext));
    fs::create_symlink(other, dir / "data" / (std::string("other") + ext));
    EXPECT_FALSE(SideFilePath(other.string(), ext));
    EXPECT_TRUE(SideFileIsDataFile(other.string(), ext));
    // Another extension is another file.
    EXPECT_FALSE(SideFileIsDataFile((dir / "data" / "fw.hex").string(), ext));
  }
  EXPECT_NE(SideFileIsDataFileText("/d/fw.c48", ".c48").second.find("fw.c48"), std::string::npos);
  // Through a form: the data file stays as it was.
  const fs::path data = dir / "data" / "fw.c48";
  Put(data, std::string("GridForm\r\n\x00\x00\x00\x00user", 18));
  shell.fileName = data.string();
  {
    GridForm f;
    EXPECT_EQ(f.bits, (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_FALSE(f.SaveSideFiles());
  }
  EXPECT_EQ(Slurp(data), std::string("GridForm\r\n\x00\x00\x00\x00user", 18));
}

// Two kinds of form keeping a word under one extension, as the forms of
// ".EMC" and ".MDT" do: each file ends with its writer's kind and is read
// back only by that kind; a file from before the tag is read as the form
// says (any size, never, or only of its own size); a form that replaces only
// its own file replaces its tagged file and leaves another kind's.
class WordForm : public DeviceForm {
 public:
  WordForm(const char *kind, long untagged, size_t replaceOnly = 0) : DeviceForm(kind) {
    AddSideFile({".EMC", SideFileMode::Binary,
                 [this](std::string_view s) {
                   if (auto w = ParseWord16(s)) word = *w;
                 },
                 [this] { return Word16Text(word); }, replaceOnly, true, untagged});
  }
  void SetupDevice() override {}
  uint16_t word = 0x1FFF;
};

TEST_F(SideFileTest, FileIsReadOnlyByTheKindThatWroteIt) {
  shell.fileName = (dir / "data" / "fw.hex").string();
  const fs::path side = dir / "data" / "fw.EMC";
  {
    WordForm a("TKindA", -1);
    a.word = 0x0123;
    a.OnClose();
  }
  EXPECT_EQ(Slurp(side), std::string("\x01\x23\x1AKIVDEX TKindA\x1A", 17));
  EXPECT_EQ(WordForm("TKindA", -1).word, 0x0123);
  EXPECT_EQ(WordForm("TKindB", -1).word, 0x1FFF);
  // Untagged (an older file): any size, never, exactly two bytes.
  Put(side, "\x04\x56");
  EXPECT_EQ(WordForm("TKindB", -1).word, 0x0456);
  EXPECT_EQ(WordForm("TKindB", 0).word, 0x1FFF);
  EXPECT_EQ(WordForm("TKindB", 2).word, 0x0456);
  EXPECT_EQ(WordForm("TKindB", 3).word, 0x1FFF);
  // A 1Ah in the data, or a tag-like text inside it, is data.
  for (uint16_t w : {uint16_t(0x1A1A), uint16_t(0x4B1A)}) {
    {
      WordForm a("TKindA", -1);
      a.word = w;
      a.OnClose();
    }
    EXPECT_EQ(WordForm("TKindA", -1).word, w);
  }
  // Replacing only its own: the own tagged file is replaced, another
  // kind's is left.
  {
    WordForm b("TKindB", -1, 2);
    b.word = 0x0777;
    EXPECT_FALSE(b.SaveSideFiles());
  }
  EXPECT_EQ(WordForm("TKindA", -1).word, 0x4B1A);
  Put(side, "\x04\x56");
  for (uint16_t w : {uint16_t(0x0777), uint16_t(0x0888)}) {
    WordForm b("TKindB", -1, 2);
    b.word = w;
    EXPECT_TRUE(b.SaveSideFiles());
    EXPECT_EQ(WordForm("TKindB", -1).word, w);
  }
}

// A side file that cannot be written is told to the user with its name and
// the reason; a FIFO in its place is not read (the form would hang).
TEST_F(SideFileTest, FailedWriteIsToldAndFifoIsNotRead) {
  ScriptedMessages messages;
  shell.fileName = (dir / "data" / "fw.hex").string();
  const fs::path side = dir / "data" / "fw.c48";
  ASSERT_EQ(::mkfifo(side.c_str(), 0600), 0);
  GridForm f;
  EXPECT_EQ(f.bits, (std::vector<uint8_t>{1, 1, 1, 1}));
  EXPECT_FALSE(f.SaveSideFiles());
  EXPECT_EQ(messages.LastMessage(), "不能保存文件:\n" + side.string() + "\n不是普通文件");
  EXPECT_TRUE(fs::is_fifo(side));
}

}  // namespace
}  // namespace kiv
