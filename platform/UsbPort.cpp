#include "platform/UsbPort.h"

#include <atomic>

namespace kiv {
namespace {
std::atomic<UsbPort *> g_port{nullptr};
}
void SetUsbPort(UsbPort *port) { g_port.store(port); }
UsbPort *CurrentUsbPort() { return g_port.load(); }
}  // namespace kiv
