#include "platform/LibusbPort.h"

#include <algorithm>

#include <libusb.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Edition.h"

namespace kiv {
namespace {

constexpr unsigned kTimeoutMs = 5000;
constexpr unsigned char kBulkOut = 0x02;
constexpr unsigned char kBulkIn = 0x82;

}  // namespace

bool AttachSlot::Attach(uintptr_t device, UsbIds ids, const std::function<int()> &select) {
  std::unique_lock lock(mutex_);
  if (device_ != 0) {
    std::fputs(
        "DeviceAttach: received another attach - control is rejected because only one device control "
        "is supported\n",
        stdout);
    std::fflush(stdout);
    return false;
  }
  // No reconnection: a programmer replugged (or another one plugged in)
  // after the first has left is not used until the program starts again.
  // Taken, it would be driven as the model read at the connection, with its
  // FPGA unconfigured after the power loss while the loader remembers the
  // design it sent before: the forms' commands would go to no design.
  if (closed_) return false;  // the port gave up waiting: nothing is taken any more
  if (detached_) {
    std::fputs("DeviceAttach: received attach after a detach - rejected: start the program again to use the "
               "programmer\n",
               stdout);
    std::fflush(stdout);
    return false;
  }
  device_ = device;
  const int status = select();
  if (status != 0) {
    std::printf("DeviceAttach: selecting the interface failed (num. 0, alternate 0) device 0x%lx: error %d (\"%s\")\n",
                static_cast<unsigned long>(device), status, libusb_error_name(status));
    device_ = 0;
  } else {
    std::printf(
        "DeviceAttach: received and accepted attach for vendor id 0x%x, product id 0x%x, device handle 0x%lx\n",
        ids.vendor, ids.product, static_cast<unsigned long>(device));
  }
  std::fflush(stdout);
  signalled_ = true;
  signal_.notify_all();
  return status == 0;
}

bool AttachSlot::Detach(uintptr_t device) {
  std::lock_guard lock(mutex_);
  if (device == 0 || device != device_) return false;
  device_ = 0;
  detached_ = true;
  std::printf("DeviceDetach: received detach for device handle 0x%lx\n", static_cast<unsigned long>(device));
  std::fflush(stdout);
  return true;
}

void AttachSlot::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool AttachSlot::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  signal_.wait_for(lock, timeout, [this] { return signalled_; });
  return device_ != 0;
}

bool AttachSlot::Decided() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

bool AttachSlot::Attached() const {
  std::lock_guard lock(mutex_);
  return device_ != 0;
}

// ---------------------------------------------------------------------------

// Runs on the thread inside libusb_handle_events: note the event only.
struct HotplugHook {
  static int LIBUSB_CALL Callback(libusb_context *, libusb_device *dev, libusb_hotplug_event event, void *self) {
    static_cast<LibusbPort *>(self)->NoteEvent(dev, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    return 0;
  }
};

void LibusbPort::NoteEvent(libusb_device *dev, bool arrived) {
  std::lock_guard lock(queueMutex_);
  events_queue_.emplace_back(libusb_ref_device(dev), arrived);
}

LibusbPort::LibusbPort() = default;

LibusbPort::~LibusbPort() { CloseKit(); }

// Ends the event thread (no attach is taken from then on), lets go of a
// programmer taken meanwhile and ends the library.
void LibusbPort::CloseKit() {
  slot_.Close();
  stop_ = true;
  if (hotplug_) libusb_hotplug_deregister_callback(ctx_, hotplug_);  // wakes the event thread
  hotplug_ = 0;
  if (events_.joinable()) events_.join();
  {
    std::unique_lock lock(handleMutex_);
    if (handle_) {
      libusb_release_interface(handle_, 0);
      libusb_close(handle_);
    }
    if (device_) libusb_unref_device(device_);
    handle_ = nullptr;
    device_ = nullptr;
  }
  {
    std::lock_guard lock(queueMutex_);
    for (auto &[dev, arrived] : events_queue_) libusb_unref_device(dev);
    events_queue_.clear();
  }
  if (ctx_) libusb_exit(ctx_);
  ctx_ = nullptr;
}

void LibusbPort::SetFailure(const std::string &text) {
  std::lock_guard lock(failureMutex_);
  failure_ = text;
}

std::string LibusbPort::OpenFailureText() const {
  std::lock_guard lock(failureMutex_);
  return failure_;
}

bool LibusbPort::Open(int timeoutSeconds) {
  timedOut_ = false;
  if (closed_) return false;
  if (!started_) {
    std::string error;
    auto ids = ConfiguredUsbIds(&error);
    if (!ids) {
      SetFailure(error);
      return false;
    }
    if (ids->Placeholder()) {
      SetFailure(T("编程器的 USB 标识尚未设置：请在程序目录的 usb-ids.conf 中填写，或设置 KIVDEX_USB_IDS=vvvv:pppp。",
                   "The programmer's USB ids are not set: write them into usb-ids.conf in the program folder, "
                   "or set KIVDEX_USB_IDS=vvvv:pppp."));
      return false;
    }
    ids_ = *ids;
    if (libusb_init(&ctx_) != 0) {
      ctx_ = nullptr;
      SetFailure("libusb_init failed");
      return false;
    }
    started_ = true;
    const bool hotplug =
        libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
        libusb_hotplug_register_callback(
            ctx_,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, ids_.vendor, ids_.product, LIBUSB_HOTPLUG_MATCH_ANY, &HotplugHook::Callback,
            this, &hotplug_) == LIBUSB_SUCCESS;
    if (!hotplug) {
      hotplug_ = 0;
      // No hotplug: take a programmer that is attached now.
      libusb_device **list = nullptr;
      const ssize_t n = libusb_get_device_list(ctx_, &list);
      for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == ids_.vendor &&
            d.idProduct == ids_.product) {
          std::lock_guard lock(queueMutex_);
          events_queue_.emplace_back(libusb_ref_device(list[i]), true);
        }
      }
      if (list) libusb_free_device_list(list, 1);
    }
    events_ = std::thread(&LibusbPort::EventLoop, this);
  }
  // The wait in slices, so that the program can show it meanwhile.
  using namespace std::chrono;
  const milliseconds total = seconds(timeoutSeconds);
  const auto start = steady_clock::now();
  for (;;) {
    const auto waited = duration_cast<milliseconds>(steady_clock::now() - start);
    if (slot_.Wait(std::clamp(total - waited, milliseconds(0), milliseconds(100)))) break;
    if (slot_.Decided() || waited >= total) break;
    AttachWaitTick(static_cast<int>(waited.count()), static_cast<int>(total.count()));
  }
  if (Attached()) return true;
  timedOut_ = !slot_.Decided();
  // A wait that failed closes the kit: a programmer plugged in later is not
  // taken by the event thread behind the back of a program that counts
  // itself unconnected (it would show in "Programmer" and take the forms'
  // set-up commands).  It is used from the next start.
  CloseKit();
  closed_ = true;
  return false;
}

void LibusbPort::EventLoop() {
  while (!stop_) {
    TakeArrivals();
    timeval tv{0, 200'000};
    libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
  }
}

void LibusbPort::TakeArrivals() {
  for (;;) {
    std::pair<libusb_device *, bool> ev;
    {
      std::lock_guard lock(queueMutex_);
      if (events_queue_.empty()) return;
      ev = events_queue_.front();
      events_queue_.pop_front();
    }
    libusb_device *dev = ev.first;
    const auto id = reinterpret_cast<uintptr_t>(dev);
    if (ev.second) {
      if (!slot_.Attach(id, ids_, [&] { return SelectInterface(dev); })) libusb_unref_device(dev);
    } else {
      if (slot_.Detach(id)) {
        std::unique_lock lock(handleMutex_);
        if (handle_) libusb_close(handle_);
        if (device_) libusb_unref_device(device_);
        handle_ = nullptr;
        device_ = nullptr;
      }
      libusb_unref_device(dev);
    }
  }
}

int LibusbPort::SelectInterface(libusb_device *dev) {
  libusb_device_handle *h = nullptr;
  int r = libusb_open(dev, &h);
  if (r == LIBUSB_ERROR_ACCESS) {
    SetFailure(T("没有访问编程器的权限：请安装 udev 规则 60-kivdex.rules（见 README）。",
                 "No permission to open the programmer: install the udev rule 60-kivdex.rules (see the README)."));
  }
  if (r != 0) return r;
  libusb_set_auto_detach_kernel_driver(h, 1);
  r = libusb_claim_interface(h, 0);
  if (r == 0) r = libusb_set_interface_alt_setting(h, 0, 0);
  if (r != 0) {
    libusb_close(h);
    return r;
  }
  std::unique_lock lock(handleMutex_);
  handle_ = h;
  device_ = dev;  // keeps the reference taken by the callback
  SetFailure("");
  return 0;
}

bool LibusbPort::Attached() const {
  std::shared_lock lock(handleMutex_);
  return handle_ != nullptr;
}

int LibusbPort::Transfer(unsigned char endpoint, uint8_t *buf, int len) {
  std::shared_lock lock(handleMutex_);
  if (!handle_ || len <= 0) return 0;
  int transferred = 0;
  const int r = libusb_bulk_transfer(handle_, endpoint, buf, len, &transferred, kTimeoutMs);
  return r == 0 ? transferred : 0;
}

int LibusbPort::BulkWrite(const uint8_t *buf, int len) {
  return Transfer(kBulkOut, const_cast<uint8_t *>(buf), len);  // libusb does not write to an OUT buffer
}

int LibusbPort::BulkRead(uint8_t *buf, int len) { return Transfer(kBulkIn, buf, len); }

namespace {
void LIBUSB_CALL TransferDone(libusb_transfer *t) { *static_cast<int *>(t->user_data) = 1; }
}  // namespace

void LibusbPort::WaitFor(int *done, std::chrono::steady_clock::time_point deadline) {
  while (!*done) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
    timeval tv{static_cast<time_t>(left / 1'000'000), static_cast<suseconds_t>(left % 1'000'000)};
    if (libusb_handle_events_timeout_completed(ctx_, &tv, done) != 0 && libusb_event_handling_ok(ctx_) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

int LibusbPort::BulkWriteRead(const uint8_t *out, int outLen, uint8_t *in, int inLen, int *written) {
  return BulkWritesRead(out, &outLen, 1, in, inLen, written);
}

int LibusbPort::BulkWritesRead(const uint8_t *out, const int *outLens, int outCount, uint8_t *in, int inLen,
                               int *written) {
  *written = 0;
  int outTotal = 0;
  for (int k = 0; k < outCount; ++k) outTotal += std::max(outLens[k], 0);
  if (outTotal <= 0) return BulkRead(in, inLen);
  auto writeEach = [&] {
    const uint8_t *p = out;
    for (int k = 0; k < outCount; ++k) {
      if (outLens[k] > 0) *written += BulkWrite(p, outLens[k]);
      p += std::max(outLens[k], 0);
    }
  };
  if (inLen <= 0) {
    writeEach();
    return 0;
  }
  std::shared_lock lock(handleMutex_);
  if (!handle_) return 0;
  libusb_transfer *inT = libusb_alloc_transfer(0);
  libusb_transfer *outT = libusb_alloc_transfer(0);
  if (!inT || !outT) {
    libusb_free_transfer(inT);
    libusb_free_transfer(outT);
    return 0;
  }
  int inDone = 0;
  // No time-out of its own for the IN transfer: it gets 5,000 ms from the
  // end of the last OUT transfer, as a read after the writes would.
  libusb_fill_bulk_transfer(inT, handle_, kBulkIn, in, inLen, TransferDone, &inDone, 0);
  if (libusb_submit_transfer(inT) != 0) {
    libusb_free_transfer(inT);
    libusb_free_transfer(outT);
    lock.unlock();
    writeEach();
    return BulkRead(in, inLen);
  }
  // The OUT transfers one after another, each completed before the next.
  const uint8_t *p = out;
  for (int k = 0; k < outCount; ++k) {
    const int len = std::max(outLens[k], 0);
    if (len == 0) continue;
    int outDone = 0;
    libusb_fill_bulk_transfer(outT, handle_, kBulkOut, const_cast<uint8_t *>(p), len, TransferDone, &outDone,
                              kTimeoutMs);
    p += len;
    if (libusb_submit_transfer(outT) != 0) break;
    // libusb ends the OUT transfer itself after its time-out.
    WaitFor(&outDone, std::chrono::steady_clock::time_point::max());
    if (outT->status != LIBUSB_TRANSFER_COMPLETED) break;
    *written += outT->actual_length;
  }
  WaitFor(&inDone, std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs));
  if (!inDone) {
    libusb_cancel_transfer(inT);
    WaitFor(&inDone, std::chrono::steady_clock::time_point::max());
  }
  const int n = inT->status == LIBUSB_TRANSFER_COMPLETED ? inT->actual_length : 0;
  libusb_free_transfer(inT);
  libusb_free_transfer(outT);
  return n;
}

std::string LibusbPort::LibraryVersion() const {
  const libusb_version *v = libusb_get_version();
  return "libusb " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->micro);
}

// libusb is usable when a context can be made; its version as one number
// (1.0.26 -> 10026).
int LibusbPort::DriverVersionNumber() const {
  libusb_context *probe = nullptr;
  if (libusb_init(&probe) != 0) return 0;
  libusb_exit(probe);
  const libusb_version *v = libusb_get_version();
  return v->major * 10000 + v->minor * 100 + v->micro;
}

}  // namespace kiv
