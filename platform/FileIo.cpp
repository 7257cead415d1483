#include "platform/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/Edition.h"

namespace kiv {
namespace {

ssize_t ReadRetrying(int fd, void *buffer, size_t n) {
  ssize_t r;
  do r = ::read(fd, buffer, n);
  while (r < 0 && errno == EINTR);
  return r;
}

ssize_t PreadRetrying(int fd, void *buffer, size_t n, off_t at) {
  ssize_t r;
  do r = ::pread(fd, buffer, n, at);
  while (r < 0 && errno == EINTR);
  return r;
}

// The process's umask, read without changing it (/proc/self/status has it
// since Linux 4.7); setting and restoring it is the fallback, under a lock.
mode_t CurrentUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[4096];
    const ssize_t n = ReadRetrying(fd, text, sizeof text - 1);
    ::close(fd);
    if (n > 0) {
      text[n] = '\0';
      if (const char *at = std::strstr(text, "\nUmask:")) {
        char *end = nullptr;
        const long mask = std::strtol(at + 7, &end, 8);
        if (end != at + 7) return static_cast<mode_t>(mask & 0777);
      }
    }
  }
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The name a write lands on: the final target of a chain of symbolic links
// (a relative link is taken from its own folder), so that renaming over it
// keeps the links as they are.
bool FinalTarget(const std::string &path, std::string &target) {
  namespace fs = std::filesystem;
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (hops == 40) {
      errno = ELOOP;
      return false;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    const fs::path to(link);
    target = to.is_absolute() ? link : (fs::path(target).parent_path() / to).string();
  }
}

// Whether the user may write the existing file: the kernel's answer for the
// effective user; for root, which may write anything, whether any write bit
// is set, so that a file made read-only (0444) is not silently replaced.
// errno says why not.
bool MayReplace(const std::string &target, const struct stat &old) {
  if (::geteuid() == 0) {
    if (old.st_mode & 0222) return true;
    errno = EACCES;
    return false;
  }
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string IoReasonText(const IoStatus &s) {
  switch (s.fault) {
    case IoStatus::Fault::None:
      return {};
    case IoStatus::Fault::NotRegular:
      return T("不是普通文件", "Not a regular file");
    case IoStatus::Fault::Changed:
      return T("读文件时文件被改动了", "The file changed while it was read");
    case IoStatus::Fault::TooBig:
      return T("文件太大", "File too large");
    case IoStatus::Fault::System:
      break;
  }
  switch (s.sysError) {
    case ENOSPC:
    case EDQUOT:
      return T("磁盘已满", "Disk full");
    case EACCES:
    case EPERM:
    case EROFS:
      return s.writing ? T("没有写权限", "Permission denied") : T("没有读权限", "Permission denied");
    case ENOENT:
      return s.writing ? T("文件夹不存在", "No such folder") : T("文件不存在", "No such file");
    case EFBIG:
      return T("文件太大", "File too large");
    default:
      return std::strerror(s.sysError);
  }
}

InputFile::InputFile(InputFile &&other) noexcept
    : fd_(other.fd_), size_(other.size_), mtimeSec_(other.mtimeSec_), mtimeNsec_(other.mtimeNsec_) {
  other.fd_ = -1;
}

InputFile &InputFile::operator=(InputFile &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    size_ = other.size_;
    mtimeSec_ = other.mtimeSec_;
    mtimeNsec_ = other.mtimeNsec_;
    other.fd_ = -1;
  }
  return *this;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

IoStatus InputFile::Open(const std::string &path) {
  Close();
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return IoStatus::FromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    return IoStatus::FromErrno(e);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {IoStatus::Fault::NotRegular};
  }
  // A regular file never blocks: reads go on as usual without the flag.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  mtimeSec_ = st.st_mtim.tv_sec;
  mtimeNsec_ = st.st_mtim.tv_nsec;
  return {};
}

IoStatus InputFile::Snapshot() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoStatus::FromErrno(errno);
  size_ = static_cast<uint64_t>(st.st_size);
  mtimeSec_ = st.st_mtim.tv_sec;
  mtimeNsec_ = st.st_mtim.tv_nsec;
  return {};
}

IoStatus InputFile::Read(void *buffer, size_t n, size_t &got) {
  got = 0;
  if (fd_ < 0) return IoStatus::FromErrno(EBADF);
  const ssize_t r = ReadRetrying(fd_, buffer, n);
  if (r < 0) return IoStatus::FromErrno(errno);
  got = static_cast<size_t>(r);
  return {};
}

IoStatus InputFile::CheckUnchanged(uint64_t total) const {
  if (fd_ < 0) return IoStatus::FromErrno(EBADF);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoStatus::FromErrno(errno);
  if (static_cast<uint64_t>(st.st_size) != size_ || st.st_mtim.tv_sec != mtimeSec_ ||
      st.st_mtim.tv_nsec != mtimeNsec_ || total > size_) {
    return {IoStatus::Fault::Changed};
  }
  return {};
}

IoStatus InputFile::CheckWhole(uint64_t total) const {
  if (IoStatus st = CheckUnchanged(total); !st.Ok()) return st;
  if (total != size_) return {IoStatus::Fault::Changed};
  return {};
}

template <class Bytes>
IoStatus InputFile::ReadAllInto(Bytes &out, uint64_t maxSize) {
  out.clear();
  if (fd_ < 0) return IoStatus::FromErrno(EBADF);
  if (IoStatus st = Snapshot(); !st.Ok()) return st;
  if (size_ > maxSize) return {IoStatus::Fault::TooBig};
  out.resize(static_cast<size_t>(size_));
  uint64_t total = 0;
  while (total < size_) {
    const ssize_t r = PreadRetrying(fd_, out.data() + total, static_cast<size_t>(size_ - total),
                                    static_cast<off_t>(total));
    if (r < 0) {
      const int e = errno;
      out.clear();
      return IoStatus::FromErrno(e);
    }
    if (r == 0) break;
    total += static_cast<uint64_t>(r);
  }
  // A byte past the size seen at the start means the file grew meanwhile.
  char extra;
  if (total == size_ && PreadRetrying(fd_, &extra, 1, static_cast<off_t>(total)) > 0) ++total;
  IoStatus st = CheckWhole(total);
  if (!st.Ok()) out.clear();
  return st;
}

IoStatus InputFile::ReadAll(std::string &out, uint64_t maxSize) { return ReadAllInto(out, maxSize); }
IoStatus InputFile::ReadAll(std::vector<uint8_t> &out, uint64_t maxSize) {
  return ReadAllInto(out, maxSize);
}

IoStatus ReadRegularFile(const std::string &path, std::string &out, uint64_t maxSize) {
  out.clear();
  InputFile f;
  if (IoStatus st = f.Open(path); !st.Ok()) return st;
  return f.ReadAll(out, maxSize);
}

IoStatus ReadRegularFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize) {
  out.clear();
  InputFile f;
  if (IoStatus st = f.Open(path); !st.Ok()) return st;
  return f.ReadAll(out, maxSize);
}

IoStatus ReadFileHead(const std::string &path, std::string &out, size_t maxBytes) {
  out.clear();
  InputFile f;
  if (IoStatus st = f.Open(path); !st.Ok()) return st;
  out.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes, f.Size())));
  size_t total = 0;
  while (total < out.size()) {
    size_t got = 0;
    if (IoStatus st = f.Read(out.data() + total, out.size() - total, got); !st.Ok()) {
      out.clear();
      return st;
    }
    if (got == 0) break;
    total += got;
  }
  // The head is whole when the file still has the size and time it had.
  IoStatus st = total == out.size() ? f.CheckWhole(f.Size()) : IoStatus{IoStatus::Fault::Changed};
  if (!st.Ok()) out.clear();
  return st;
}

IoStatus WriteFileSafely(const std::string &path, std::span<const uint8_t> data) {
  namespace fs = std::filesystem;
  std::string target;
  if (!FinalTarget(path, target)) return IoStatus::FromErrno(errno, true);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return IoStatus::FromErrno(errno, true);
  // Renaming over a device or a FIFO would replace the node itself.
  if (exists && !S_ISREG(old.st_mode)) return {IoStatus::Fault::NotRegular, 0, true};
  // Renaming needs only the folder's permission: a file the user may not
  // write is refused here as a plain write to it would be.
  if (exists && !MayReplace(target, old)) return IoStatus::FromErrno(errno, true);

  const fs::path targetPath(target);
  std::string folder = targetPath.parent_path().string();
  if (folder.empty()) folder = ".";
  // Hidden, beside the target, and short enough for any name the target has.
  std::string temp =
      (fs::path(folder) / ("." + targetPath.filename().string().substr(0, 200) + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return IoStatus::FromErrno(errno, true);
  auto fail = [&](int e) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return IoStatus::FromErrno(e, true);
  };

  if (exists) {
    // Keeping the owner works only for root (or the group for its members);
    // the permission bits are kept in any case.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // The file stays the writer's own.
    }
  }
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (::fchmod(fd, mode) != 0) return fail(errno);

  size_t done = 0;
  while (done < data.size()) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail(errno);
    if (w == 0) return fail(EIO);
    done += static_cast<size_t>(w);
  }
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);
  // The new name itself is on the disk once its folder is synced.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

IoStatus WriteFileSafely(const std::string &path, std::string_view data) {
  return WriteFileSafely(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(data.data()),
                                                        data.size()));
}

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace kiv
