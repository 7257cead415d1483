// The real programmer on libusb-1.0: one programmer at a time, interface 0
// alternate setting 0, bulk OUT 0x02 and bulk IN 0x82, 5,000 ms per
// transfer.  Attach and detach arrive through libusb hotplug (an already
// attached programmer is enumerated too) on an event thread of the port's
// own; the handle is shared with the transfers under a lock.
//
// The programmer's vendor and product ids are a setting: the file
// "usb-ids.conf" of the program folder, or KIVDEX_USB_IDS=vvvv:pppp.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

#include "platform/UsbIds.h"
#include "platform/UsbPort.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

namespace kiv {

// The attach rule of the port: one programmer at a time, and none after the
// attached one has left (no reconnection).  The event thread
// reports arrivals and departures; the opening thread waits for the first
// attach.  Writes the attach and detach diagnostics to standard output.
class AttachSlot {
 public:
  // A programmer matching the ids arrived.  select() opens it and selects
  // interface 0, alternate setting 0: 0 on success, else a libusb error.
  // Returns true when the programmer is taken.
  bool Attach(uintptr_t device, UsbIds ids, const std::function<int()> &select);
  // A device left; true when it was the attached programmer.
  bool Detach(uintptr_t device);
  // Waits until an attach was decided (taken or failed) or the time ran out;
  // true when a programmer is attached.
  bool Wait(std::chrono::milliseconds timeout);
  bool Attached() const;
  bool Decided() const;  // an attach was decided (taken or failed)
  // The port stopped listening: every later attach is refused.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable signal_;
  uintptr_t device_ = 0;
  bool signalled_ = false;
  bool detached_ = false;  // the attached programmer has left: no other is taken
  bool closed_ = false;
};

class LibusbPort : public UsbPort {
 public:
  LibusbPort();
  ~LibusbPort() override;

  bool Open(int timeoutSeconds) override;
  bool Attached() const override;
  int BulkWrite(const uint8_t *buf, int len) override;
  int BulkRead(uint8_t *buf, int len) override;
  // Asynchronous transfers: the IN transfer is submitted first, then the
  // OUT transfer; the IN transfer's time-out counts from the OUT's end.
  int BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) override;
  int BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                     int *written) override;
  std::string LibraryVersion() const override;
  int DriverVersionNumber() const override;
  std::string OpenFailureText() const override;
  bool WaitTimedOut() const override { return timedOut_; }
  // Whether the event thread still takes a programmer that arrives: not
  // after a wait that failed.
  bool Listening() const { return events_.joinable(); }

 private:
  friend struct HotplugHook;
  void NoteEvent(libusb_device *dev, bool arrived);
  void EventLoop();
  void TakeArrivals();
  int SelectInterface(libusb_device *dev);
  int Transfer(unsigned char endpoint, uint8_t *buf, int len);
  // Handles libusb events on the calling thread until *done is set or the
  // deadline passes (as libusb's own synchronous transfers do).
  void WaitFor(int *done, std::chrono::steady_clock::time_point deadline);
  void SetFailure(const std::string &text);
  void CloseKit();

  libusb_context *ctx_ = nullptr;
  int hotplug_ = 0;
  bool started_ = false;
  bool closed_ = false;    // a wait failed: the kit is closed for the run
  bool timedOut_ = false;  // the last Open waited its whole time for nothing
  UsbIds ids_;
  AttachSlot slot_;
  std::thread events_;
  std::atomic<bool> stop_{false};

  // Arrivals and departures noted by the hotplug callback, handled on the
  // event thread outside the callback.
  std::mutex queueMutex_;
  std::deque<std::pair<libusb_device *, bool>> events_queue_;

  // The open programmer: transfers hold the lock shared, a detach exclusive.
  mutable std::shared_mutex handleMutex_;
  libusb_device *device_ = nullptr;
  libusb_device_handle *handle_ = nullptr;

  mutable std::mutex failureMutex_;
  std::string failure_;
};

}  // namespace kiv
