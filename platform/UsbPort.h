// The programmer's USB connection as the link sees it: one device, bulk OUT
// pipe 0x02 and bulk IN pipe 0x82, 5,000 ms per transfer.  Two kinds stand
// behind it: LibusbPort (platform/LibusbPort.*) for a real programmer and
// sim::SimProgrammer (sim/) for the simulated one.  Which one the program uses
// is chosen at start-up (KIVDEX_SIMULATE).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kiv {

class UsbPort {
 public:
  virtual ~UsbPort() = default;

  // Starts the port and waits at most timeoutSeconds for the programmer to
  // attach.  Returns true when one is attached and its interface selected.
  virtual bool Open(int timeoutSeconds) = 0;
  // True while a programmer is attached (cleared by a detach).
  virtual bool Attached() const = 0;
  // One bulk OUT transfer on pipe 0x02; bytes written, 0 on any failure.
  virtual int BulkWrite(const uint8_t *buf, int len) = 0;
  // One bulk IN transfer on pipe 0x82; bytes read, 0 on any failure.
  virtual int BulkRead(uint8_t *buf, int len) = 0;
  // Reading while writing: one bulk IN transfer of inLen bytes submitted
  // before one bulk OUT transfer of outLen bytes completes, so the programmer
  // can send the replies of the commands while it still takes them (its
  // reply buffer is finite: without a pending IN it stops taking commands
  // once the buffer is full).  The IN transfer's 5,000 ms count from the end
  // of the OUT transfer.  Returns the bytes read (0 on any failure);
  // *written gets the bytes written.  The default writes, then reads: only
  // for ports whose programmer never fills its reply buffer.
  virtual int BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) {
    *written = BulkWrite(out, outLen);
    return BulkRead(in, inLen);
  }
  // As BulkWriteRead with several OUT transfers, one after another (lengths
  // in outLens, their bytes back to back in out), all sent while the one IN
  // transfer is pending.  The default sends them, then reads.
  virtual int BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                             int *written) {
    *written = 0;
    for (int k = 0; k < outCount; ++k) {
      *written += BulkWrite(out, outLens[k]);
      out += outLens[k];
    }
    return BulkRead(in, inLen);
  }
  // Version text of the USB library behind the port (shown by the connection form).
  virtual std::string LibraryVersion() const = 0;
  // Number reported as DriverVersion; 0 when the USB library cannot be used.
  virtual int DriverVersionNumber() const = 0;
  // Why the last Open failed, when the user can do something about it (no
  // permission: the udev rule; ids not configured); empty otherwise.
  virtual std::string OpenFailureText() const { return {}; }
  // True when the last Open waited its whole time and no programmer came
  // (not when it could not wait at all, nor when one came and was refused).
  virtual bool WaitTimedOut() const { return false; }
  // True for the simulated programmer: it takes the simulator's stand-in
  // bitstreams, and a real programmer is never sent one.
  virtual bool Simulated() const { return false; }
};

// Called about every 100 ms while a port's Open waits for the programmer
// (milliseconds waited, milliseconds in all), so that the program keeps its
// windows painted and shows the wait; none by default.
void SetAttachWaitTick(std::function<void(int waitedMs, int totalMs)> tick);
void AttachWaitTick(int waitedMs, int totalMs);

// The port the link uses; not owned.  nullptr: every transfer fails.
void SetUsbPort(UsbPort *port);
UsbPort *CurrentUsbPort();

}  // namespace kiv
