// The load and save commands against the main window: readers and writers on
// real files, the buffer windows each load leaves, and bad files that must
// leave the buffer and the windows as they were.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextBlock>
#include <QTextDocument>
#include "shell/Fill.h"
#include "shell/HexPage.h"
#include <algorithm>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include "devices/logic/PldFile.h"
#include "devices/logic/SvfFile.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "shell/FFormat.h"
#include "shell/FileCommands.h"
#include "shell/FileW.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/InputDlg.h"
#include "shell/Main.h"

using namespace kiv;

namespace {

class FileCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEdition(Edition::Chinese);
    form = std::make_unique<TMainForm>();
    InstallFileCommands(*form);
    form->FileNew();
    std::memset(DataBuffer, 0xCC, kDataBufferCapacity);
  }
  void TearDown() override {
    form.reset();
    delete FileFormat;
    delete PldFileW;
    delete SvfFileW;
    SetEdition(Edition::Chinese);
  }
  std::string Write(const std::string &name, const std::string &bytes) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // Loads a file the way the load command does once the dialog is closed.
  bool Load(const std::string &path, const std::string &tag, int start = 0) {
    form->FileName = path;
    form->FileStart = start;
    return LoadByTag(tag);
  }
  std::string Windows() {
    std::string w;
    w += FileWin ? "H" : "-";
    w += PldFileW ? "J" : "-";
    w += SvfFileW ? "S" : "-";
    return w;
  }

  std::unique_ptr<TMainForm> form;
  ScriptedMessages messages;
  QTemporaryDir dir;
};

const std::string kHex = ":040000001122334452\n:00000001FF\n";
const std::string kJed = "*L0000 0101*\nC000A*\n";
const std::string kSvf = "SIR 8 TDI (fe);\nSDR 32 TDI (00000000) TDO (f9604093);\n";

TEST_F(FileCommandsTest, EachLoadFreesTheWindowsOfTheOtherKinds) {
  const auto hex = Write("a.hex", kHex), bin = Write("a.bin", "\x01\x02\x03"),
             cds = Write("a.cds", "\xA0\xA1\xB0\xB1\xB2"), jed = Write("a.jed", kJed),
             svf = Write("a.svf", kSvf);
  struct Step {
    std::string path, tag, windows;
  };
  const std::vector<Step> steps = {
      {jed, ".JED", "-J-"},  // the hex window goes
      {svf, ".SVF", "--S"},  // the fuse-map window goes
      {jed, ".JED", "-JS"},  // an SVF window stays
      {hex, ".HEX", "H--"},  // both go
      {svf, ".SVF", "--S"},
      {bin, ".BIN", "H--"},
      {jed, ".JED", "-J-"},
      {cds, ".CDS", "H--"},
      {svf, ".SVF", "--S"},
      {svf, ".SVF", "--S"},  // the same window takes the new text
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.tag);
    ASSERT_TRUE(Load(s.path, s.tag));
    EXPECT_EQ(Windows(), s.windows);
  }
  EXPECT_EQ(SvfFileW->windowTitle().toStdString(), svf);
  EXPECT_EQ(SvfFileW->LineCount(), 2);
  EXPECT_EQ(SvfFileW->Line(1), "SDR 32 TDI (00000000) TDO (f9604093);");
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(FileCommandsTest, LoadsStoreWhereTheDialogSays) {
  ASSERT_TRUE(Load(Write("a.hex", kHex), ".HEX", 0x10));
  EXPECT_EQ(DataBuffer[0x10], 0x11);
  EXPECT_EQ(DataBuffer[0x13], 0x44);
  EXPECT_EQ(form->LoadedEnd, 0x13);
  EXPECT_EQ(FileWin->EndAddress, 0x13);

  FileFormat->SetLaneIndex(3);  // second byte of 16-bit words
  ASSERT_TRUE(Load(Write("b.bin", "\x11\x22\x33\x44"), ".BIN", 0x100));
  EXPECT_EQ(DataBuffer[0x100], 0x22);
  EXPECT_EQ(DataBuffer[0x101], 0x44);
  EXPECT_EQ(form->LoadedEnd, 0x101);
  EXPECT_EQ(FileWin->EndAddress, 0x101);  // moved up to the binary's last byte
  FileFormat->SetLaneIndex(0);
  ASSERT_TRUE(Load(Write("d.bin", "\x55"), ".BIN", 0x20));
  EXPECT_EQ(FileWin->EndAddress, 0x101);  // a binary inside the end address keeps it
  ASSERT_TRUE(Load(Write("a.hex", kHex), ".HEX", 0x10));
  EXPECT_EQ(FileWin->EndAddress, 0x101);  // nor does a HEX load hide the binary's bytes
  ASSERT_TRUE(Load(Write("e.hex", ":0201F000AABBA8\n:00000001FF\n"), ".HEX"));
  EXPECT_EQ(FileWin->EndAddress, 0x1F1);
  ASSERT_TRUE(Load(Write("a.hex", kHex), ".HEX", 0x10));
  EXPECT_EQ(FileWin->EndAddress, 0x101);  // a HEX file's end replaces the earlier one's

  ASSERT_TRUE(Load(Write("c.cds", "\xA0\xA1\xB0\xB1\xB2"), ".CDS"));
  EXPECT_EQ(DataBuffer[0], 0xB0);
  EXPECT_EQ(DataBuffer[1], 0xB1);
  EXPECT_EQ(DataBuffer[2], 0xB2);

  FileFormat->SetFill(PreFill::Ones);
  ASSERT_TRUE(Load(Write("a.hex", kHex), ".HEX"));
  EXPECT_EQ(FileWin->EndAddress, 0x3);  // the pre-fill cleared the earlier loads
  EXPECT_EQ(DataBuffer[4], 0xFF);
  EXPECT_EQ(DataBuffer[kDataBufferCapacity - 1], 0xFF);
  FileFormat->SetFill(PreFill::Keep);
}

TEST_F(FileCommandsTest, BadFilesLeaveBufferAndWindowsAsTheyWere) {
  ASSERT_TRUE(Load(Write("good.hex", kHex), ".HEX"));
  struct Case {
    std::string name, tag, bytes, message;
  };
  const std::string big(0x1000001, '\x5A');
  const std::vector<Case> cases = {
      {"bad.hex", ".HEX", ":0100000055AA\n:0400000600000000F6\n:00000001FF\n", "2行错误格式！"},
      {"sum.hex", ".HEX", ":0100000055AB\n:00000001FF\n", "1行校验和错误！"},
      {"cut.hex", ".HEX", ":0100000055AA\n", "1行: 文件不完整!"},
      {"far.hex", ".HEX", ":020000040800F2\n:0100000055AA\n:00000001FF\n",
       "2行: 文件太大!\n地址 8000000h 的数据超出缓冲区 (1000002h 字节, 16 MB)。"},
      {"elf.hex", ".HEX", std::string("\x7f" "ELF\x02\x01\x01\x00", 8), "1行: 不是Intel HEX文件!"},
      {"bad.jed", ".JED", "*L 0101*", "1行错误格式！"},
      {"cut.jed", ".JED", "*L0000 0101", "1行: 文件不完整!"},
      {"far.jed", ".JED", "*L65535 1*", "1行错误格式！"},
      // Anything but fuses and blanks in a fuse list: skipped, it moved every
      // later fuse down by one.
      {"x.jed", ".JED", "x*\nL0000 0101\n\t0\f1 X1\r\n1*\nC0000*", "3行错误格式！"},
      {"elf.jed", ".JED", std::string("\x7f" "ELF\x02\x01\x01\x00", 8), "1行: 不是JEDEC文件!"},
      {"cut.cds", ".CDS", "\xA0\xA1", "文件不完整!"},
      {"big.cds", ".CDS", big + "\x01\x02", "文件太大!"},
      {"big.bin", ".BIN", big + big, "文件太大!"},
      {"cut.svf", ".SVF", "SIR 8 TDI (fe);\nSDR 8 TDI (ff)\n", "2行: 文件不完整!"},
      {"bad.svf", ".SVF", "SIR 8 TDI (fe);\nXYZ 8;\n", "2行错误格式！"},
      {"elf.svf", ".SVF", std::string("\x7f" "ELF\x02\x01\x01\x00", 8), "1行: 不是SVF文件!"},
  };
  std::vector<uint8_t> before(DataBuffer, DataBuffer + kDataBufferCapacity);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    messages.Clear();
    const std::string path = Write(c.name, c.bytes);
    EXPECT_FALSE(Load(path, c.tag));
    // The error, its line where it has one, and the file.
    EXPECT_EQ(messages.LastMessage(), c.message + "\n" + path);
    EXPECT_EQ(Windows(), "H--");
    EXPECT_EQ(0, std::memcmp(before.data(), DataBuffer, before.size()));
  }
  messages.Clear();
  EXPECT_FALSE(Load(dir.filePath("missing.hex").toStdString(), ".HEX"));
  EXPECT_EQ(messages.LastMessage(), "不能打开文件:\n" + dir.filePath("missing.hex").toStdString());
  EXPECT_FALSE(Load(dir.filePath("missing.bin").toStdString(), ".BIN"));
  EXPECT_EQ(messages.LastMessage(), "不能打开二进制文件:\n" + dir.filePath("missing.bin").toStdString());
  EXPECT_FALSE(Load(dir.filePath("missing.jed").toStdString(), ".JED"));
  EXPECT_EQ(Windows(), "H--");

  // A FIFO (no writer: opening it to read would block) or a folder of the
  // name is refused at once in every format.
  const std::string fifo = dir.filePath("pipe").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  for (const std::string &name : {fifo, dir.filePath("folder").toStdString()}) {
    for (const char *tag : {".HEX", ".BIN", ".CDS", ".JED", ".SVF"}) {
      SCOPED_TRACE(name + tag);
      messages.Clear();
      EXPECT_FALSE(Load(name, tag));
      const bool binary = tag == std::string(".BIN") || tag == std::string(".CDS");
      EXPECT_EQ(messages.LastMessage(),
                std::string(binary ? "不能打开二进制文件:\n" : "不能打开文件:\n") + name + "\n不是普通文件");
      EXPECT_EQ(0, std::memcmp(before.data(), DataBuffer, before.size()));
    }
  }
  EXPECT_EQ(Windows(), "H--");
}

TEST_F(FileCommandsTest, LoadCommandRunsTheDialogs) {
  const auto path = Write("w.bin", "\x11\x22\x33\x44");
  AskFileName = [&](bool save) { return save ? std::string() : path; };
  RunFileFormatDialog = [] {
    EXPECT_EQ(FileFormat->FormatTag(), ".BIN");  // from the extension
    EXPECT_TRUE(FileFormat->RadioGroup2->isEnabled());
    FileFormat->SetLaneIndex(3);
    FileFormat->Edit1->setText("100");
    FileFormat->OKBtnClick();
    return FileFormat->result() == QDialog::Accepted;
  };
  form->Command("LoadFileClick")->trigger();
  EXPECT_EQ(DataBuffer[0x100], 0x22);
  EXPECT_EQ(DataBuffer[0x101], 0x44);
  EXPECT_EQ(form->FileStart, 0x100);
  EXPECT_EQ(form->FileFormatTag, ".BIN");
  EXPECT_EQ(FileWin->windowTitle().toStdString(), path);

  // Cancel: the buffer stays, the file name is the chosen one.
  const auto other = Write("x.hex", kHex);
  AskFileName = [&](bool) { return other; };
  RunFileFormatDialog = [] {
    FileFormat->CancelBtnClick();
    return false;
  };
  form->Command("LoadFileClick")->trigger();
  EXPECT_EQ(form->FileName, other);
  EXPECT_EQ(DataBuffer[0], 0xCC);
  EXPECT_EQ(form->RememberedFile, path) << "only a file that loaded is remembered";

  // A start box that is not hexadecimal is refused in the dialog.
  RunFileFormatDialog = [this] {
    FileFormat->Edit1->setText("12g");
    FileFormat->OKBtnClick();
    EXPECT_EQ(messages.LastMessage(), "请输入十六进制地址!");
    EXPECT_NE(FileFormat->result(), QDialog::Accepted);
    return false;
  };
  form->Command("LoadFileClick")->trigger();

  // A file that fails to load is named, but not remembered.
  const auto bad = Write("bad.hex", ":0100000055AB\n:00000001FF\n");
  AskFileName = [&](bool) { return bad; };
  RunFileFormatDialog = [] {
    FileFormat->Edit1->setText("0");
    FileFormat->OKBtnClick();
    return FileFormat->result() == QDialog::Accepted;
  };
  form->Command("LoadFileClick")->trigger();
  EXPECT_EQ(messages.LastMessage(), "1行校验和错误！\n" + bad);
  EXPECT_EQ(form->FileName, bad);
  EXPECT_EQ(form->RememberedFile, path);
  AskFileName = nullptr;
  RunFileFormatDialog = nullptr;
}

TEST_F(FileCommandsTest, SaveCommandWritesHexBinaryAndJedec) {
  for (int i = 0; i < 0x40; ++i) DataBuffer[i] = static_cast<uint8_t>(i);
  FileWin->EndAddress = 0x3F;
  const std::string hex = dir.filePath("o.hex").toStdString();
  AskFileName = [&](bool save) { return save ? hex : std::string(); };
  RunFileFormatDialog = [] {
    EXPECT_EQ(FileFormat->FormatTag(), ".HEX");
    EXPECT_EQ(FileFormat->Edit2->text(), "00003f");
    EXPECT_FALSE(FileFormat->RadioGroup2->isEnabled());
    FileFormat->OKBtnClick();
    return true;
  };
  form->Command("SaveBufClick")->trigger();
  EXPECT_EQ(Read(hex), WriteHexRecords(DataBuffer, 0x3F));

  form->FileName = dir.filePath("o.bin").toStdString();
  ASSERT_TRUE(SaveBinFile(0x10, 0x13));
  EXPECT_EQ(Read(form->FileName), std::string("\x10\x11\x12\x13"));

  // A file that cannot be created is reported.
  form->FileName = dir.filePath("no/such/folder/o.hex").toStdString();
  messages.Clear();
  EXPECT_FALSE(SaveHexFile());
  EXPECT_EQ(messages.LastMessage(), "不能创建文件:\n" + form->FileName + "\n文件夹不存在");
  EXPECT_FALSE(SaveBinFile(0, 3));
  EXPECT_FALSE(SaveByTag(".CDS"));
  EXPECT_EQ(messages.LastMessage(), "不能用这个格式存盘！");
  // Nothing to save in the format chosen is said, never passed over.
  for (const char *tag : {".JED", ".SVF"}) {  // no fuse map; SVF is never written
    messages.Clear();
    EXPECT_FALSE(SaveByTag(tag));
    EXPECT_EQ(messages.LastMessage(), "不能用这个格式存盘！") << tag;
  }

  // JEDEC: load, type a fuse, save under exactly the chosen name, reload.
  ASSERT_TRUE(Load(Write("f.jed", kJed), ".JED"));
  PldFileW->SelectionChanged(0, 7);
  PldFileW->OnKeyPress('0');  // fuse 1 back to '0'
  form->FileName = dir.filePath("fuses.txt").toStdString();
  SelectedDeviceName = "GAL16V8";  // the header names the selected device
  ASSERT_TRUE(SaveByTag(".JED"));
  SelectedDeviceName.clear();
  const std::string saved = Read(form->FileName);
  EXPECT_EQ(saved.substr(0, 17), "GAL16V8\r\nDovan*\r\n");
  EXPECT_EQ(saved.substr(saved.size() - 6), "C0008*");
  ASSERT_TRUE(Load(form->FileName, ".JED"));
  EXPECT_EQ(std::string(DataBuffer, DataBuffer + 5), "00010");

  // HEX with only the fuse-map window open saves the fuses in use.
  form->FileName = dir.filePath("fuses.hex").toStdString();
  ASSERT_TRUE(SaveHexFile());
  EXPECT_EQ(Read(form->FileName), WriteHexRecords(DataBuffer, 2239));
  AskFileName = nullptr;
  RunFileFormatDialog = nullptr;
}

// A save that runs out of room (a file size limit in a child process, as a
// full disk would) keeps the old file whole and says so with the file name.
TEST_F(FileCommandsTest, FailedSaveKeepsTheOldFile) {
  const std::string old = WriteHexRecords(DataBuffer, 0xFF);
  const std::string hex = Write("keep.hex", old);
  std::memset(DataBuffer, 0x5A, 0x10000);
  FileWin->EndAddress = 0xFFFF;  // some 180 KB of records
  form->FileName = hex;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IgnoreFileSizeSignal();  // as each program does at its start
    const struct rlimit limit{16384, 16384};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    messages.Clear();
    const bool saved = SaveHexFile();
    ::_exit(!saved && messages.LastMessage() == "不能创建文件:\n" + hex + "\n" + IoReasonText(IoStatus::FromErrno(EFBIG, true)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save should fail and say so";
  EXPECT_EQ(Read(hex), old);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}

TEST_F(FileCommandsTest, HexSaveCoversTheAreasTheFormDeclares) {
  // A PIC with 64 words of code and its data EEPROM at 0x4200; the AVR-like
  // second area lies in another 64 KB page.
  FileWin->EndAddress = 0x7F;
  for (int i = 0; i < 0x80; ++i) DataBuffer[i] = uint8_t(i);
  for (int i = 0; i < 0x22; ++i) DataBuffer[0x1FFF0 + i] = uint8_t(0x30 + i);
  SetFormBufferAreas({{0, 0x80}, {0x4200, 0x4240}, {0x1FFF0, 0x20012}, {0x30000, 0x30004}});
  form->FileName = dir.filePath("pic.hex").toStdString();
  // Nothing read, loaded or typed into the areas since New: the file holds
  // 0 .. EndAddress only.
  ASSERT_TRUE(SaveHexFile());
  EXPECT_EQ(Read(form->FileName), WriteHexRecords(DataBuffer, 0x7F));
  // The EEPROM loaded as a binary, one byte of the next area typed (51 over
  // 51), the last area filled.
  std::string eeprom;
  for (int i = 0; i < 0x40; ++i) eeprom += char(0xE0 ^ i);
  ASSERT_TRUE(Load(Write("ee.bin", eeprom), ".BIN", 0x4200));
  FileWin->EndAddress = 0x7F;
  HexPage &page = FileWin->Page;
  page.ViewStart = 0x20010;
  page.UpdateView();
  page.TrackCaret(kHexFirstDigit + 3);
  ASSERT_TRUE(page.TypeKey('5') && page.TypeKey('1'));
  FillBuffer({0x30000, 0x30003, 0x77});
  form->FileName = dir.filePath("pic.hex").toStdString();
  ASSERT_TRUE(SaveHexFile());
  const std::string text = Read(form->FileName);
  EXPECT_EQ(text.substr(0, WriteHexRecords(DataBuffer, 0x7F).size() - 11),
            WriteHexRecords(DataBuffer, 0x7F).substr(0, WriteHexRecords(DataBuffer, 0x7F).size() - 11));
  EXPECT_NE(text.find(":20420000E0E1E2E3"), std::string::npos);
  EXPECT_NE(text.find(":02000004000" "1F9"), std::string::npos);  // the page of 0x1FFF0 .. 0x20011
  EXPECT_NE(text.find(":02000004000" "2F8"), std::string::npos);
  EXPECT_NE(text.find(":0400000077777777"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 11), ":00000001FF");
  std::memset(DataBuffer, 0x00, 0x30000);
  ASSERT_TRUE(Load(form->FileName, ".HEX"));
  for (int i = 0; i < 0x40; ++i) ASSERT_EQ(DataBuffer[0x4200 + i], uint8_t(0xE0 ^ i)) << i;
  for (int i = 0; i < 0x22; ++i) ASSERT_EQ(DataBuffer[0x1FFF0 + i], uint8_t(0x30 + i)) << i;
  EXPECT_EQ(DataBuffer[0x7F], 0x7F);
  SetFormBufferAreas({});

  // The other services a form calls: the file name, a binary load, the view.
  ShellServices &shell = *form;
  const std::string bin = Write("conv.BIN", "\x01\x02\x03");
  shell.SetBufferFileName(bin);
  EXPECT_EQ(shell.BufferFileName(), bin);
  ASSERT_TRUE(shell.LoadBinFile(0, 0));
  EXPECT_EQ(DataBuffer[2], 0x03);
  ShowBufferArea(0x4200);
  EXPECT_EQ(shell.ViewStart(), 0x4200u);
  shell.SetBufferFileName(dir.filePath("missing.BIN").toStdString());
  EXPECT_FALSE(shell.LoadBinFile(0, 0));
}

// A GAL22V10 map written by hand from the datasheet's fuse layout: 132 rows
// of 44 fuses (row 0 the asynchronous reset, rows 1-130 each output's enable
// row and product terms, row 131 the synchronous preset), the S0/S1 pairs of
// the ten output cells at 5808-5827 and the 64-bit user signature at
// 5828-5891; notes and test vectors as a compiler leaves them.
const std::string k22V10 =
    "\x02" "Kivdex test design for a GAL22V10\r\n"
    "*QP24*QF5892*G0*F0*\r\n"
    "N PINS 1 2 23 0101*\r\n"
    "L0044 11111111111111111111111111111111111111111111*\r\n"
    "L0088 01111111111111111111111111111111111111111111*\r\n"
    "L0132 11011111111111111111111111111111111111111111*\r\n"
    "L5808 11000000000000000000*\r\n"
    "L5828 1101001010010010011010100010001010100010000110100100110001001100*\r\n"
    "N PIN 23 = A & B 10*\r\n"
    "V0001 0010XXXXXXXNXXXXXXXXXXHN*\r\n"
    "V0002 1110XXXXXXXNXXXXXXXXXXLN*\r\n"
    "C13B2*\r\n" "\x03" "0000";

TEST_F(FileCommandsTest, JedecMapsOfRealDevicesKeepEveryFuse) {
  {
    ASSERT_TRUE(Load(Write("v10.jed", k22V10), ".JED"));
    const std::string map(DataBuffer, DataBuffer + 5892);
    EXPECT_EQ(map.substr(0, 44), std::string(44, '0'));
    EXPECT_EQ(map.substr(44, 44), std::string(44, '1'));
    EXPECT_EQ(map.substr(88, 3), "011");
    EXPECT_EQ(map.substr(5808, 4), "1100");
    EXPECT_EQ(map.substr(5828, 8), "11010010");
    EXPECT_EQ(std::count(map.begin(), map.end(), '1'), 44 + 43 + 43 + 2 + 25);
    EXPECT_EQ(DataBuffer[5892], 0xCC);  // the notes' and vectors' digits are no fuses
    EXPECT_EQ(PldFileW->FuseCount, 5892);
    EXPECT_EQ(PldFileW->RichEdit1->document()->blockCount(), (5892 + 31) / 32);
    form->FileName = dir.filePath("v10-saved.jed").toStdString();
    ASSERT_TRUE(SaveByTag(".JED"));
    const std::string saved = Read(form->FileName);
    EXPECT_NE(saved.find("QF5892*"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - 6), "C13B2*");
    std::memset(DataBuffer, 0xCC, 8000);
    ASSERT_TRUE(Load(form->FileName, ".JED"));
    EXPECT_EQ(std::string(DataBuffer, DataBuffer + 5892), map);
  }
  // GAL16V8 and GAL20V8 maps with every fuse of the device listed.
  for (int fuses : {2194, 2706}) {
    SCOPED_TRACE(fuses);
    std::string map;
    for (int i = 0; i < fuses; ++i) map += (i * 7 + i / 5) % 3 ? '1' : '0';
    std::string file = "GAL\r\n*QF" + std::to_string(fuses) + "*F0*\r\nL0000 ";
    for (int i = 0; i < fuses; i += 32) file += map.substr(i, 32) + "\r\n";
    char sum[16];
    std::snprintf(sum, sizeof sum, "C%04X*\r\n",
                  JedecFuseChecksum(reinterpret_cast<const uint8_t *>(map.data()), map.size()));
    file += std::string("*\r\n") + sum;
    ASSERT_TRUE(Load(Write("gal.jed", file), ".JED"));
    EXPECT_EQ(std::string(DataBuffer, DataBuffer + fuses), map);
    form->FileName = dir.filePath("gal-saved.jed").toStdString();
    ASSERT_TRUE(SaveByTag(".JED"));
    std::memset(DataBuffer, 0xCC, 8000);
    ASSERT_TRUE(Load(form->FileName, ".JED"));
    EXPECT_EQ(std::string(DataBuffer, DataBuffer + fuses), map);
    EXPECT_EQ(DataBuffer[std::max(fuses, (64 + 6) * 32)], 0xCC);  // the window's lines in use
  }
  EXPECT_TRUE(messages.Questions().empty());
}

// HEX files as other tools write them, through the load command's reader.
TEST_F(FileCommandsTest, HexFilesOfOtherToolsLoad) {
  // objcopy: a 32-bit entry point record before the end record.  (A record
  // of count 0 anywhere ends the file: the reader's table has it.)
  const std::string objcopy =
      ":020000040000FA\r\n:040000001122334452\r\n:02000400AABB95\r\n"
      ":0400000500000100F6\r\n:00000001FF\r\n";
  ASSERT_TRUE(Load(Write("objcopy.hex", objcopy), ".HEX"));
  EXPECT_EQ(DataBuffer[0], 0x11);
  EXPECT_EQ(DataBuffer[4], 0xAA);
  EXPECT_EQ(DataBuffer[5], 0xBB);
  EXPECT_EQ(form->LoadedEnd, 5);
  EXPECT_EQ(FileWin->EndAddress, 5);
  // A line longer than the reader's piece of file is no record and is skipped.
  const std::string longLine = std::string(3 << 20, 'x') + "\n:0100000077" "88\n:00000001FF\n";
  ASSERT_TRUE(Load(Write("long.hex", longLine), ".HEX", 0x10));
  EXPECT_EQ(DataBuffer[0x10], 0x77);
  messages.Clear();
  const std::string longRec = Write("longrec.hex", ":" + std::string(3 << 20, '0') + "\n:00000001FF\n");
  EXPECT_FALSE(Load(longRec, ".HEX"));
  EXPECT_EQ(messages.LastMessage(), "1行错误格式！\n" + longRec);
}

// Characters of the hex view shown in red.
int RedCharacters(QPlainTextEdit *view) {
  int red = 0;
  for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().foreground().color() == QColor(Qt::red))
        red += it.fragment().length();
  return red;
}

TEST_F(FileCommandsTest, TypedBytesAloneAreRedUntilALoadOrANewBuffer) {
  std::memset(DataBuffer, 0, 0x10000);
  FileWin->UpdateView();
  QTextCursor c(FileWin->RichEdit1->document());
  c.setPosition(kHexFirstDigit);
  FileWin->RichEdit1->setTextCursor(c);
  FileWin->OnKeyPress('a');
  FileWin->OnKeyPress('5');
  EXPECT_EQ(DataBuffer[0], 0xA5);
  EXPECT_EQ(RedCharacters(FileWin->RichEdit1), 3);  // two digits and the character
  EXPECT_EQ(FileWin->Edit2->text(), "      a5");      // the sum follows the edit
  // The next page, and a load, show black text only.
  FileWin->NextPage();
  EXPECT_EQ(RedCharacters(FileWin->RichEdit1), 0);
  FileWin->OnKeyPress('7');
  EXPECT_EQ(RedCharacters(FileWin->RichEdit1), 2);
  ASSERT_TRUE(Load(Write("k.hex", kHex), ".HEX"));
  EXPECT_EQ(RedCharacters(FileWin->RichEdit1), 0);
  FileWin->OnKeyPress('1');
  form->Command("B1Click")->trigger();
  EXPECT_EQ(RedCharacters(FileWin->RichEdit1), 0);
  // The wheel scrolls three lines a notch, within the buffer in use.
  FileWin->OnWheel(-120);
  EXPECT_EQ(FileWin->ViewStart, 0x30);
  FileWin->OnWheel(240);
  EXPECT_EQ(FileWin->ViewStart, 0);
  FileWin->EndAddress = 0xFF;
  FileWin->OnWheel(-120);
  EXPECT_EQ(FileWin->ViewStart, 0);
}

TEST_F(FileCommandsTest, FileDialogsStartInTheLastFilesFolder) {
  const std::string file = Write("last.hex", kHex);
  EXPECT_EQ(DialogFolder(file), dir.path().toStdString());
  EXPECT_EQ(DialogFolder("noname.bin"), QDir::homePath().toStdString());
  EXPECT_EQ(DialogFolder(""), QDir::homePath().toStdString());
}

// A file whose checksums differ from its fuses or its bytes is loaded only
// when the user says so, shown both figures; a file whose figures agree, the
// fixed 0BE6 of files this program first wrote, and a transmission checksum
// of 0000 ask nothing.  The start-up reload asks nothing either.
TEST_F(FileCommandsTest, JedecChecksumsThatDifferAreAskedAbout) {
  ASSERT_TRUE(Load(Write("good.jed", "*L0000 11*\n"), ".JED"));
  const std::vector<uint8_t> before(DataBuffer, DataBuffer + 4000);
  // STX, the fields, ETX: the bytes sum to 0x02 + ... + 0x03.
  auto framed = [](const std::string &fields, const char *given) {
    std::string t = "\x02" "*" + fields + "\x03";
    unsigned sum = 0;
    for (unsigned char c : t) sum += c;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", sum & 0xFFFF);
    return std::pair(t + (given ? given : hex), std::string(hex));
  };
  const auto [goodFrame, goodSum] = framed("L0000 0101*\r\nC000A*\r\n", nullptr);
  const auto [badFrame, badSum] = framed("L0000 0101*\r\nC000A*\r\n", "1234");
  const auto [bothFrame, bothSum] = framed("L0000 0101*\r\nC0005*\r\n", "1234");
  struct Case {
    const char *name;
    std::string file;
    std::string question;  // "": none
  };
  const std::vector<Case> cases = {
      {"fuse.jed", "*L0000 0101*\nC0005*\n", "熔丝检查和不符: 文件中为 0005, 计算得 000A\n"},
      {"late.jed", "*L0000 0101*C000A*L0002 11*", "熔丝检查和不符: 文件中为 000A, 计算得 000E\n"},
      {"trans.jed", badFrame, "传输检查和不符: 文件中为 1234, 计算得 " + badSum + "\n"},
      {"both.jed", bothFrame,
       "熔丝检查和不符: 文件中为 0005, 计算得 000A\n传输检查和不符: 文件中为 1234, 计算得 " + bothSum + "\n"},
      {"sum.jed", goodFrame, ""},
      {"none.jed", "\x02*L0000 0101*C000A*\x03" "0000", ""},
      {"old.jed", "*L0000 0101*\r\nC0BE6*", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, c.file);
    if (!c.question.empty()) {
      messages.Clear();
      messages.Queue(Answer::No);
      EXPECT_FALSE(Load(path, ".JED"));
      ASSERT_EQ(messages.Questions().size(), 1u);
      EXPECT_EQ(messages.Questions()[0], c.question + "仍要装入此文件吗?\n" + path);
      EXPECT_TRUE(messages.Messages().empty());
      EXPECT_EQ(0, std::memcmp(before.data(), DataBuffer, before.size()));
      EXPECT_EQ(PldFileW->windowTitle().toStdString(), dir.filePath("good.jed").toStdString());
    }
    messages.Clear();
    messages.Queue(Answer::Yes);
    EXPECT_TRUE(Load(path, ".JED"));
    EXPECT_EQ(messages.Questions().size(), c.question.empty() ? 0u : 1u);
    EXPECT_EQ(std::string(DataBuffer, DataBuffer + 2), "01");
    ASSERT_TRUE(Load(dir.filePath("good.jed").toStdString(), ".JED"));
    messages.Clear();
    EXPECT_TRUE(ReloadBufferFile(path));
    EXPECT_TRUE(messages.Questions().empty());
    EXPECT_EQ(std::string(DataBuffer, DataBuffer + 2), "01");
    ASSERT_TRUE(Load(dir.filePath("good.jed").toStdString(), ".JED"));
  }
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(FileCommandsTest, StartUpReloadsByExtension) {
  EXPECT_TRUE(ReloadBufferFile(Write("last.JED", kJed)));
  EXPECT_EQ(Windows(), "-J-");
  EXPECT_TRUE(ReloadBufferFile(Write("last.bin", "\x11\x22")));
  EXPECT_EQ(DataBuffer[1], 0x22);
  EXPECT_EQ(Windows(), "H--");
  EXPECT_FALSE(ReloadBufferFile(Write("last.svf", kSvf)));
  EXPECT_FALSE(ReloadBufferFile(dir.filePath("gone.hex").toStdString()));
  EXPECT_EQ(Windows(), "H--");
  EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(FileCommandsTest, EnglishEditionHasNoSvfFormat) {
  form.reset();
  delete FileFormat;
  SetEdition(Edition::English);
  form = std::make_unique<TMainForm>();
  InstallFileCommands(*form);
  FileFormat->PresetFormat("x.svf");
  EXPECT_EQ(FileFormat->FormatTag(), ".BIN");
  FileFormat->PresetFormat("X.Jed");
  EXPECT_EQ(FileFormat->FormatTag(), ".JED");
  EXPECT_FALSE(FileFormat->Edit1->isEnabled());
  EXPECT_FALSE(FileFormat->RadioGroup2->isEnabled());
  messages.Clear();
  const std::string far = Write("far.hex", ":0200000400807A\n:0100020055A8\n:00000001FF\n");
  EXPECT_FALSE(Load(far, ".HEX"));
  EXPECT_EQ(messages.LastMessage(),
            "Line 2: too big file!\nData at 800002h is past the end of the buffer (800002h bytes, 8 MB).\n" + far);
  // A PIC18's EEPROM at F00000h fits the Chinese edition's buffer, not this
  // one's: the message says where the data lies and what the buffer holds.
  const std::string eeprom =
      Write("eeprom.hex", ":0100000012ED\n:020000040000FA\n:0200000400F00A\n:0100000055AA\n:00000001FF\n");
  EXPECT_FALSE(Load(eeprom, ".HEX"));
  EXPECT_EQ(messages.LastMessage(),
            "Line 4: too big file!\nData at F00000h is past the end of the buffer (800002h bytes, 8 MB).\n" + eeprom);
  // A truncated HEX names its line and the file.
  const std::string cut = Write("cut.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n:1000100010111213");
  EXPECT_FALSE(Load(cut, ".HEX"));
  EXPECT_EQ(messages.LastMessage(), "Line 2: Bad format!\n" + cut);
}

}  // namespace
