#include "sim/EngineRegistry.h"

#include <map>
#include <mutex>

namespace sim {
namespace {
struct Registry {
  std::mutex mutex;
  std::map<std::string, EngineFactory> factories;
};
Registry &TheRegistry() {
  static Registry r;  // built on first use: registrations run during static initialisation
  return r;
}
}  // namespace

bool RegisterEngine(const std::string &design, EngineFactory factory) {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.factories[design] = std::move(factory);
  return true;
}

std::unique_ptr<Engine> CreateEngine(const std::string &design) {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.factories.find(design);
  return it == r.factories.end() ? nullptr : it->second();
}

std::vector<std::string> RegisteredDesigns() {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const auto &[name, factory] : r.factories) names.push_back(name);
  return names;
}

}  // namespace sim
