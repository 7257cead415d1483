#include "platform/UsbPort.h"

#include <atomic>

namespace kiv {
namespace {
std::atomic<UsbPort *> g_port{nullptr};
}
void SetUsbPort(UsbPort *port) { g_port.store(port); }

namespace {
std::function<void(int, int)> g_waitTick;
}

void SetAttachWaitTick(std::function<void(int, int)> tick) { g_waitTick = std::move(tick); }

void AttachWaitTick(int waitedMs, int totalMs) {
  if (g_waitTick) g_waitTick(waitedMs, totalMs);
}
UsbPort *CurrentUsbPort() { return g_port.load(); }
}  // namespace kiv
