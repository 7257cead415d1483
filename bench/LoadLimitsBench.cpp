// The worst shapes of every buffer file at the load command's size limits,
// each loaded by the load command (LoadByTag, as when the dialog closes) in a
// process of its own on one core: the load's time and the process's peak
// memory.  Every load must end, loaded or refused, within 5 s and 1 GB.
//
//   bench_loadlimits [DIR]   (DIR: where the files go, default a temporary
//                             folder; run with QT_QPA_PLATFORM=offscreen)
//   bench_loadlimits --one TAG FILE   (the child: one load, prints its time)
#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/PinCore.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "shell/FileCommands.h"
#include "shell/Jedec.h"
#include "shell/Main.h"
#include "shell/SvfText.h"

extern char **environ;

using namespace kiv;

namespace {

// Writes a file of `count` copies of `unit` between head and tail, in large
// pieces (the files reach 64 MB and more).
bool WriteRepeated(const std::string &path, const std::string &head, const std::string &unit, uint64_t count,
                   const std::string &tail) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
  std::string piece;
  const uint64_t per = std::max<uint64_t>(1, (1u << 20) / std::max<size_t>(unit.size(), 1));
  for (uint64_t i = 0; i < per; ++i) piece += unit;
  for (uint64_t done = 0; ok && done < count; done += per) {
    const size_t n = static_cast<size_t>(std::min(per, count - done) * unit.size());
    ok = ::write(fd, piece.data(), n) == static_cast<ssize_t>(n);
  }
  ok = ok && ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size());
  return ::close(fd) == 0 && ok;
}

// A file of its head followed by `hole` bytes that take no disk.
bool WriteSparse(const std::string &path, const std::string &head, uint64_t hole) {
  if (!WriteRepeated(path, head, "", 0, "")) return false;
  return ::truncate(path.c_str(), static_cast<off_t>(head.size() + hole)) == 0;
}

struct Case {
  const char *name;
  const char *tag;
  std::string file;
};

int RunOne(int argc, char **argv) {
  QApplication app(argc, argv);
  ScriptedMessages messages;
  SetEdition(Edition::Chinese);
  TMainForm form;
  InstallFileCommands(form);
  form.FileNew();
  form.FileName = argv[3];
  form.show();
  QApplication::processEvents();
  const auto start = std::chrono::steady_clock::now();
  const bool loaded = LoadByTag(argv[2]);
  QApplication::processEvents();  // the window shows what was loaded
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s %.3f %s\n", loaded ? "loaded" : "refused", s,
              loaded ? "" : messages.LastMessage().substr(0, messages.LastMessage().find('\n')).c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return RunOne(argc, argv);
  QCoreApplication app(argc, argv);
  QTemporaryDir tmp;
  const std::string dir = argc > 1 ? argv[1] : tmp.path().toStdString();

  // One core for the whole run: the one the program started on.
  PinToCurrentCore();

  const uint64_t text = uint64_t{64} << 20;  // the JEDEC limit
  const uint64_t svf = uint64_t{16} << 20;   // the SVF limit
  const std::string hexRecord = ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\r\n";
  const std::string hexEnd = ":00000001FF\r\n";
  std::vector<Case> cases = {
      {"HEX one record repeated, 1 GB", ".HEX", dir + "/repeat.hex"},
      {"HEX, then 40 GB (sparse)", ".HEX", dir + "/tail.hex"},
      {"HEX of comments, 1 GB, no end", ".HEX", dir + "/comments.hex"},
      {"BIN at the lane limit, 64 MB", ".BIN", dir + "/big.bin"},
      {"JEDEC of short L fields, 64 MB", ".JED", dir + "/short.jed"},
      {"JEDEC declaring QF16777218", ".JED", dir + "/qf.jed"},
      {"JEDEC listing the most fuses", ".JED", dir + "/most.jed"},
      {"SVF of empty lines, 16 MB", ".SVF", dir + "/empty.svf"},
      {"SVF at the line limit", ".SVF", dir + "/lines.svf"},
      {"SVF of the longest lines, 16 MB", ".SVF", dir + "/long.svf"},
      {"SVF of one line too long, 16 MB", ".SVF", dir + "/toolong.svf"},
  };
  const uint64_t gb = uint64_t{1} << 30;
  std::string longestSvfLine(kMaxSvfLineLength + 1, 'x');  // a comment line and its line end
  longestSvfLine.front() = '!';
  longestSvfLine.back() = '\n';
  bool ok = WriteRepeated(cases[0].file, "", hexRecord, (gb - hexEnd.size()) / hexRecord.size(), hexEnd) &&
            WriteSparse(cases[1].file, hexRecord + hexEnd, uint64_t{40} << 30) &&
            WriteRepeated(cases[2].file, "", "; a comment line of a HEX file\r\n", gb / 32, "") &&
            WriteRepeated(cases[3].file, "", std::string(1 << 20, 'x'), 64, "") &&
            WriteRepeated(cases[4].file, "GAL16V8*\r\n", "L0 1*", text / 5 - 4, "") &&
            WriteRepeated(cases[5].file, "GAL16V8*\r\nQF16777218*\r\nL0 1*\r\n", "", 0, "C0000*\r\n") &&
            WriteRepeated(cases[6].file, "GAL16V8*\r\nL0 ", "1", kMaxJedecFuses, "*\r\n") &&
            WriteRepeated(cases[7].file, "TRST OFF;", "\n", svf - 9, "") &&
            WriteRepeated(cases[8].file, "", "TRST OFF;\n", kMaxSvfLines, "") &&
            WriteRepeated(cases[9].file, "TRST OFF;\n", longestSvfLine, (svf - 10) / longestSvfLine.size(), "") &&
            WriteRepeated(cases[10].file, "! ", "x", svf - 20, "\nTRST OFF;\n");
  if (!ok) {
    std::fprintf(stderr, "cannot write the files in %s\n", dir.c_str());
    return 1;
  }
  ::sync();  // the disk is quiet again before the first load

  std::printf("%-34s %-8s %8s %8s  %s\n", "file", "result", "s", "peak MB", "");
  bool good = true;
  for (const Case &c : cases) {
    int out[2];
    if (::pipe(out) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{"/proc/self/exe", "--one", c.tag, c.file};
    std::vector<char *> argv2;
    for (auto &a : args) argv2.push_back(a.data());
    argv2.push_back(nullptr);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv2.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (r != 0) return 1;
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    char result[16] = "crashed";
    double s = 0;
    char why[256] = "";
    std::sscanf(said.c_str(), "%15s %lf %255[^\n]", result, &s, why);
    const double mb = usage.ru_maxrss / 1024.0;
    const bool within = WIFEXITED(status) && WEXITSTATUS(status) == 0 && s < 5.0 && mb < 1024.0;
    good = good && within;
    std::printf("%-34s %-8s %8.3f %8.0f  %s%s\n", c.name, result, s, mb, within ? "" : "OVER THE LIMIT ", why);
    std::remove(c.file.c_str());
  }
  std::printf("\n%s\n", good ? "every load within 5 s and 1 GB" : "SOME LOAD OVER 5 s OR 1 GB");
  return good ? 0 : 1;
}
