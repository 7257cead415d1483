// Starting an external program (the converters some device forms run).
//
// The program is started directly with an argument list (posix_spawn): no
// shell sees the names, so blanks, quotes, ';' or '$' in a file name are just
// characters of that argument.  Its standard input is /dev/null, its standard
// output and error are captured together, and it gets a time-out after which
// it is killed with its whole process group.
//
//   ProcessResult r = RunProgram(AppDir() + "CP2MDT.exe", {objName, binName});
//   if (!r.Started()) ShowMessageBox(r.error);
//   else if (r.TimedOut()) ...;
//   else if (r.exitCode != 0) ...;
//
// Qt-free; safe to call from an operation thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kiv {

struct ProcessOptions {
  std::chrono::milliseconds timeout{60000};
  std::string workingDir;                  // "" = the caller's
  size_t maxOutput = 1 << 20;              // output beyond this is read and dropped
};

struct ProcessResult {
  enum class Status { NotStarted, Exited, Signalled, TimedOut };
  Status status = Status::NotStarted;
  int exitCode = -1;  // Exited: the exit status; Signalled: the signal number
  std::string output;  // standard output and error as they came
  std::string error;   // NotStarted: why ("No such file or directory: ...")

  bool Started() const { return status != Status::NotStarted; }
  bool TimedOut() const { return status == Status::TimedOut; }
  // Ran to its end with exit status 0.
  bool Ok() const { return status == Status::Exited && exitCode == 0; }
};

// Runs program (a path; a bare name is looked up in PATH) with args (not
// including the program name) and waits for its end or the time-out.
ProcessResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options = {});

}  // namespace kiv
