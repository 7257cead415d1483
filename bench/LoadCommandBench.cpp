// The load command on Intel HEX files of 64 KiB, 1 MiB and 16 MiB of random
// data, in process: the main window's LoadByTag(".HEX") as the command runs
// it once the dialog is closed (the pre-fill, the reader, the hex window's
// end address and redraw), on one pinned core, the median of 11 runs.  Then
// the whole-process comparison at each size: bench_hexload (the load
// command's reader as a process) against srec_cat converting the same file
// to binary, each the median of 3 runs, with each one's peak memory; at
// 16 MiB the load should be at least 6x faster, and the line says whether
// it is.
//
//   bench_loadcmd [DIR]   (DIR: where the files go, default a temporary
//                          folder; run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/PinCore.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "shell/FileCommands.h"
#include "shell/FileFormats.h"
#include "shell/Globals.h"
#include "shell/HexFile.h"
#include "shell/Main.h"

extern char **environ;

using namespace kiv;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double MedianSeconds(int runs, F &&f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Runs a program with its argument list (no shell), its output discarded;
// false when it cannot start or fails.
bool RunProcess(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program's peak resident memory in KB, taken by /usr/bin/time (run once
// more for it; -1 without it).  The rusage of a child this process starts
// itself counts this process's own pages from before the child's exec.
long PeakKb(const std::vector<std::string> &args, const std::string &dir) {
  if (access("/usr/bin/time", X_OK) != 0) return -1;
  const std::string file = dir + "/peak.txt";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", file};
  timed.insert(timed.end(), args.begin(), args.end());
  if (!RunProcess(timed)) return -1;
  std::string text;
  if (!ReadFileHead(file, text, 64).Ok()) return -1;
  return std::atol(text.c_str());
}

// This program's own folder (bench_hexload sits beside it).
std::string OwnFolder() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string s(path, n > 0 ? size_t(n) : 0);
  return s.substr(0, s.find_last_of('/') + 1);
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScriptedMessages messages;
  SetEdition(Edition::Chinese);
  QTemporaryDir tmp;
  const std::string dir = argc > 1 ? argv[1] : tmp.path().toStdString();

  // One core for the whole run: the one the program started on.
  PinToCurrentCore();

  TMainForm form;
  InstallFileCommands(form);
  form.FileNew();

  std::mt19937 rng(1);
  std::vector<std::string> files;
  std::printf("%-8s %10s %12s %10s\n", "image", "file MB", "median ms", "MB/s file");
  for (const uint32_t size : {0x10000u, 0x100000u, 0x1000000u}) {
    std::vector<uint8_t> image(size);
    for (auto &b : image) b = uint8_t(rng());
    const std::string hex = WriteHexRecords(image.data(), size - 1);
    const std::string path = dir + "/load" + std::to_string(size >> 10) + "k.hex";
    if (!WriteWholeFile(path, hex).Ok()) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    form.FileName = path;
    form.FileStart = 0;
    const double s = MedianSeconds(11, [] {
      if (!LoadByTag(".HEX")) std::abort();
    });
    if (std::memcmp(DataBuffer, image.data(), size) != 0) {
      std::fprintf(stderr, "the load does not give the image back\n");
      return 1;
    }
    const double mb = double(hex.size()) / (1024.0 * 1024.0);
    std::printf("%5u KiB %10.1f %12.2f %10.1f\n", size >> 10, mb, s * 1e3, mb / s);
    files.push_back(path);
  }

  // Whole processes, pinned alike (they inherit the core).
  const std::string hexload = OwnFolder() + "bench_hexload";
  const std::string out = dir + "/srec_out.bin";
  std::printf("\nwhole processes (median of 3): %-8s %14s %10s %14s %10s %7s\n", "image", "bench_hexload",
              "peak MiB", "srec_cat", "peak MiB", "ratio");
  for (size_t k = 0; k < files.size(); ++k) {
    const std::vector<std::string> load = {hexload, files[k]};
    const std::vector<std::string> srec = {"srec_cat", files[k], "-Intel", "-o", out, "-Binary"};
    const double ours = MedianSeconds(3, [&] {
      if (!RunProcess(load)) std::abort();
    });
    bool srecOk = true;
    const double theirs = MedianSeconds(3, [&] { srecOk = srecOk && RunProcess(srec); });
    if (!srecOk) {
      std::printf("srec_cat did not run (package srecord): no comparison\n");
      return 0;
    }
    const long oursKb = PeakKb(load, dir), theirsKb = PeakKb(srec, dir);
    const bool big = k + 1 == files.size();
    const double ratio = theirs / ours;
    std::printf("%31s %-8s %12.3f s %10.1f %12.3f s %10.1f %6.1fx %s\n", "", big ? "16 MiB" : k ? "1 MiB" : "64 KiB",
                ours, oursKb / 1024.0, theirs, theirsKb / 1024.0, ratio,
                !big ? "" : ratio >= 6.0 ? "(at least the 6x goal)" : "(BELOW the 6x goal)");
  }
  return 0;
}
