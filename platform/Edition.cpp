#include "platform/Edition.h"

#include <atomic>

namespace kiv {
namespace {
std::atomic<Edition> g_edition{Edition::Chinese};
}
Edition CurrentEdition() { return g_edition.load(std::memory_order_relaxed); }
void SetEdition(Edition e) { g_edition.store(e, std::memory_order_relaxed); }
}  // namespace kiv
