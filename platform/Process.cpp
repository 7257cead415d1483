#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char **environ;

namespace kiv {

ProcessResult RunProgram(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options) {
  ProcessResult r;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    r.error = std::string(std::strerror(errno));
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (!options.workingDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a time-out ends whatever it started too; the
  // default signal handling, whatever the caller set.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);

  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const bool search = program.find('/') == std::string::npos;
  const int rc = search ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    r.error = std::string(std::strerror(rc)) + ": " + program;
    return r;
  }

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + options.timeout;
  auto remainingMs = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : int(std::min<long long>(left.count(), 1000000));
  };
  bool timedOut = false;
  bool open = true;
  char buf[4096];
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (open) {
      pollfd p{fds[0], POLLIN, 0};
      // Poll in short slices so a child that exits while a grandchild keeps
      // the pipe open is still noticed.
      const int n = ::poll(&p, 1, std::min(remainingMs(), 50));
      if (n > 0) {
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got > 0) {
          const size_t room = options.maxOutput > r.output.size() ? options.maxOutput - r.output.size() : 0;
          r.output.append(buf, std::min(size_t(got), room));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          open = false;
        }
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
    } else if (remainingMs() == 0) {
      timedOut = true;
      ::kill(-pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
    }
  }
  // What the child wrote before it ended (its own descendants may keep the
  // pipe open: take only what is there now).
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  for (;;) {
    const ssize_t got = ::read(fds[0], buf, sizeof buf);
    if (got <= 0) break;
    const size_t room = options.maxOutput > r.output.size() ? options.maxOutput - r.output.size() : 0;
    r.output.append(buf, std::min(size_t(got), room));
  }
  ::close(fds[0]);

  if (timedOut) {
    r.status = ProcessResult::Status::TimedOut;
  } else if (WIFEXITED(status)) {
    r.status = ProcessResult::Status::Exited;
    r.exitCode = WEXITSTATUS(status);
  } else {
    r.status = ProcessResult::Status::Signalled;
    r.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }
  return r;
}

}  // namespace kiv
