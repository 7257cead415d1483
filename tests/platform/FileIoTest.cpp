// The one reader and the one writer of the user's files: what is not a
// regular file is refused without blocking, a file that changes while read is
// refused, and a write that fails keeps the old file whole and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Edition.h"
#include "platform/FileIo.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Fault = IoStatus::Fault;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(testing::TempDir()) /
          ("kivdex-fileio-" + std::to_string(::getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
    SetEdition(Edition::Chinese);
  }
  static void Put(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string Slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  // Everything in the folder but the names given: no temporary file left.
  std::vector<std::string> Others(std::initializer_list<std::string> known) const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    }
    return out;
  }
  fs::path dir;
};

TEST_F(FileIoTest, OnlyRegularFilesAreReadAndNothingBlocks) {
  Put(dir / "a.bin", "abc");
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
  std::string text;
  EXPECT_TRUE(ReadRegularFile((dir / "a.bin").string(), text, 100).Ok());
  EXPECT_EQ(text, "abc");
  const struct {
    std::string path;
    Fault fault;
  } refused[] = {
      {(dir / "folder").string(), Fault::NotRegular},
      {(dir / "fifo").string(), Fault::NotRegular},
      {"/dev/zero", Fault::NotRegular},  // would never end
      {(dir / "missing").string(), Fault::System},
  };
  for (const auto &c : refused) {
    text = "x";
    InputFile f;
    EXPECT_EQ(f.Open(c.path).fault, c.fault) << c.path;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(ReadRegularFile(c.path, text, 100).fault, c.fault) << c.path;
    EXPECT_EQ(ReadFileHead(c.path, text, 100).fault, c.fault) << c.path;
    EXPECT_TRUE(text.empty());
  }
  // Larger than the reader takes: refused whole; the head reader takes the head.
  EXPECT_EQ(ReadRegularFile((dir / "a.bin").string(), text, 2).fault, Fault::TooBig);
  EXPECT_TRUE(ReadFileHead((dir / "a.bin").string(), text, 2).Ok());
  EXPECT_EQ(text, "ab");
}

TEST_F(FileIoTest, FileThatChangesWhileReadIsRefused) {
  const fs::path p = dir / "a.hex";
  Put(p, "0123456789");
  InputFile f;
  ASSERT_TRUE(f.Open(p.string()).Ok());
  char buf[4];
  size_t got = 0;
  ASSERT_TRUE(f.Read(buf, sizeof buf, got).Ok());
  std::ofstream(p, std::ios::binary | std::ios::app) << "more";  // the toolchain writes on
  EXPECT_EQ(f.CheckWhole(10).fault, Fault::Changed);
  // Cut short to the size it had: the count read no longer matches.
  InputFile g;
  ASSERT_TRUE(g.Open(p.string()).Ok());
  EXPECT_TRUE(g.CheckWhole(14).Ok());
  EXPECT_EQ(g.CheckWhole(10).fault, Fault::Changed);
}

TEST_F(FileIoTest, WriteReplacesKeepingBitsAndLinks) {
  // An existing file keeps its permission bits.
  const fs::path p = dir / "o.hex";
  Put(p, "old");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileSafely(p.string(), std::string_view("new")).Ok());
  EXPECT_EQ(Slurp(p), "new");
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file gets 0666 less the umask (mkstemp's 0600 would hide it from the group).
  const mode_t old = ::umask(027);
  ASSERT_TRUE(WriteFileSafely((dir / "new.bin").string(), std::string_view("x")).Ok());
  ::umask(old);
  ASSERT_EQ(::stat((dir / "new.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Through a chain of links (one relative) the final target is replaced in
  // its own folder; the links stay links.
  fs::create_directories(dir / "real");
  Put(dir / "real" / "t.jed", "old");
  fs::create_symlink("real/t.jed", dir / "rel");
  fs::create_symlink(dir / "rel", dir / "abs");
  ASSERT_TRUE(WriteFileSafely((dir / "abs").string(), std::string_view("fuses")).Ok());
  EXPECT_TRUE(fs::is_symlink(dir / "abs"));
  EXPECT_TRUE(fs::is_symlink(dir / "rel"));
  EXPECT_EQ(Slurp(dir / "real" / "t.jed"), "fuses");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
  EXPECT_EQ(Others({"o.hex", "new.bin", "real", "rel", "abs"}), std::vector<std::string>{});
}

TEST_F(FileIoTest, WriteOverSomethingElseIsRefused) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "folder.bin");
  for (const char *name : {"fifo", "folder.bin"}) {
    const IoStatus st = WriteFileSafely((dir / name).string(), std::string_view("data"));
    EXPECT_EQ(st.fault, Fault::NotRegular) << name;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.bin"));
  EXPECT_EQ(Others({"fifo", "folder.bin"}), std::vector<std::string>{});
  const IoStatus st = WriteFileSafely((dir / "no" / "folder" / "x").string(), std::string_view("x"));
  EXPECT_EQ(st.sysError, ENOENT);
  EXPECT_EQ(IoReasonText(st), "文件夹不存在");
}

// A write that runs out of room (the file size limit of a child process, as a
// full disk would) leaves the old file whole and no temporary file behind.
TEST_F(FileIoTest, FailedWriteKeepsTheOldFile) {
  const fs::path p = dir / "rom.bin";
  const std::string old(3000, 'A');
  Put(p, old);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IgnoreFileSizeSignal();  // as each program does at its start
    const struct rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const IoStatus st = WriteFileSafely(p.string(), std::string(8192, 'B'));
    ::_exit(st.fault == Fault::System && st.sysError == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should fail with EFBIG";
  EXPECT_EQ(Slurp(p), old);
  EXPECT_EQ(Others({"rom.bin"}), std::vector<std::string>{});
}

TEST_F(FileIoTest, WriteInAFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere; the reason text is checked below";
  const fs::path p = dir / "ro" / "o.hex";
  fs::create_directories(p.parent_path());
  Put(p, "old");
  fs::permissions(p.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const IoStatus st = WriteFileSafely(p.string(), std::string_view("new"));
  fs::permissions(p.parent_path(), fs::perms::owner_all);
  EXPECT_EQ(IoReasonText(st), "没有写权限");
  EXPECT_EQ(Slurp(p), "old");
}

// A read-only file is refused, not replaced, also for root (which the
// kernel lets write anything): the rename would need only the folder.
TEST_F(FileIoTest, ReadOnlyFileIsNotReplaced) {
  const fs::path p = dir / "rom.bin";
  Put(p, "old");
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const IoStatus st = WriteFileSafely(p.string(), std::string_view("new"));
  EXPECT_EQ(IoReasonText(st), "没有写权限");
  EXPECT_EQ(Slurp(p), "old");
  EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Others({"rom.bin"}), std::vector<std::string>{});
  // A symbolic link to it is refused the same way; a writable file is replaced.
  fs::create_symlink("rom.bin", dir / "link.bin");
  EXPECT_EQ(IoReasonText(WriteFileSafely((dir / "link.bin").string(), std::string_view("new"))), "没有写权限");
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(WriteFileSafely((dir / "link.bin").string(), std::string_view("new")).Ok());
  EXPECT_EQ(Slurp(p), "new");
}

TEST(IoReasonText, SaysWhyInBothEditions) {
  const struct {
    IoStatus status;
    const char *chinese, *english;
  } cases[] = {
      {IoStatus::FromErrno(ENOSPC, true), "磁盘已满", "Disk full"},
      {IoStatus::FromErrno(EDQUOT, true), "磁盘已满", "Disk full"},
      {IoStatus::FromErrno(EACCES, true), "没有写权限", "Permission denied"},
      {IoStatus::FromErrno(EROFS, true), "没有写权限", "Permission denied"},
      {IoStatus::FromErrno(EACCES), "没有读权限", "Permission denied"},
      {IoStatus(Fault::NotRegular), "不是普通文件", "Not a regular file"},
      {IoStatus(Fault::Changed), "读文件时文件被改动了", "The file changed while it was read"},
      {IoStatus(), "", ""},
  };
  for (const auto &c : cases) {
    SetEdition(Edition::Chinese);
    EXPECT_EQ(IoReasonText(c.status), c.chinese);
    SetEdition(Edition::English);
    EXPECT_EQ(IoReasonText(c.status), c.english);
  }
  SetEdition(Edition::Chinese);
}

}  // namespace
}  // namespace kiv
