// Reading and writing the user's files.  Qt-free.
//
// Reading: every file that comes from outside (buffer files, side files,
// settings, device lists, IC libraries, the USB id file, bitstreams) is opened
// through InputFile: without blocking (O_NONBLOCK, so that a FIFO or a device
// node cannot hang the window), then checked on the open descriptor (fstat)
// and refused unless it is a regular file.  A file that changes while it is
// read (its size or modification time moves, or it ends early or late) is
// refused too, so a reader never works on half of one version and half of
// another.
//
// Writing: every file the program writes for the user goes through
// WriteFileSafely.  The bytes go to a temporary file made with mkstemp in the
// target's folder (the folder of the final target when the name is a symbolic
// link, so the link stays a link), which gets the old file's permission bits
// (a new file: 0666 less the umask), is flushed and fsynced, and is then
// renamed over the target.  A target the user may not write (no write
// permission; for root: no write bit at all, as 0444) is refused before
// anything is written.  Any failure removes the temporary file and leaves
// the old file whole; the status says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// What went wrong with a file operation.
struct IoStatus {
  enum class Fault : uint8_t {
    None,
    System,      // a system call failed: sysError holds its errno
    NotRegular,  // a FIFO, a device, a folder, a socket
    Changed,     // the file changed while it was read
    TooBig,      // larger than the reader takes
  };
  Fault fault = Fault::None;
  int sysError = 0;
  bool writing = false;  // set by the writer: a permission fault is then "no write permission"
  IoStatus() = default;
  IoStatus(Fault f, int e = 0, bool w = false) : fault(f), sysError(e), writing(w) {}
  bool Ok() const { return fault == Fault::None; }
  static IoStatus FromErrno(int e, bool writing = false) { return {Fault::System, e, writing}; }
};

// Why, in the running edition: "磁盘已满" / "Disk full", "没有写权限" /
// "Permission denied", "不是普通文件" / "Not a regular file", ...  Empty for
// a status that is Ok.
std::string IoReasonText(const IoStatus &status);

// An open regular file for reading.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  InputFile(InputFile &&other) noexcept;
  InputFile &operator=(InputFile &&other) noexcept;
  ~InputFile() { Close(); }

  // Opens path without blocking and refuses anything but a regular file.
  IoStatus Open(const std::string &path);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  // The size at the last Open or ReadAll.
  uint64_t Size() const { return size_; }

  // Reads on from where the file stands: got := bytes read (0 at its end).
  IoStatus Read(void *buffer, size_t n, size_t &got);
  // After reading total bytes from the start to the end: Changed unless the
  // file still is what Open found (same size, same modification time) and
  // total is that size.
  IoStatus CheckWhole(uint64_t total) const;
  // After reading total bytes from the start, not to the end (a reader that
  // stops at its format's end mark): Changed unless the file still is what
  // Open found and holds at least total bytes.  Nothing more is read.
  IoStatus CheckUnchanged(uint64_t total) const;
  // The whole file again from its start, checked as above; TooBig (nothing
  // read) when it holds more than maxSize bytes.
  IoStatus ReadAll(std::string &out, uint64_t maxSize);
  IoStatus ReadAll(std::vector<uint8_t> &out, uint64_t maxSize);

 private:
  template <class Bytes>
  IoStatus ReadAllInto(Bytes &out, uint64_t maxSize);
  IoStatus Snapshot();

  int fd_ = -1;
  uint64_t size_ = 0;
  int64_t mtimeSec_ = 0, mtimeNsec_ = 0;
};

// Open and ReadAll in one.
IoStatus ReadRegularFile(const std::string &path, std::string &out, uint64_t maxSize);
IoStatus ReadRegularFile(const std::string &path, std::vector<uint8_t> &out, uint64_t maxSize);
// The first maxBytes bytes of a regular file (all of a shorter one), for
// readers that look only at the head of a longer file.
IoStatus ReadFileHead(const std::string &path, std::string &out, size_t maxBytes);

// Replaces the file path with data as described above.  A name that stands
// for something other than a regular file (a folder, a device) is refused
// with NotRegular.
IoStatus WriteFileSafely(const std::string &path, std::span<const uint8_t> data);
IoStatus WriteFileSafely(const std::string &path, std::string_view data);

// Called once at the start of each program: a write past the process's file
// size limit then fails with EFBIG (and the safe write above keeps the old
// file) instead of ending the program with SIGXFSZ.
void IgnoreFileSizeSignal();

}  // namespace kiv
