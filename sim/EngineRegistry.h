// The designs the simulated programmer knows, by the name that a generated
// .bit file carries.  Each family registers its engine from its own source
// file in sim/engines/ (every object file of kiv_sim is linked in):
//
//   static const bool registered = sim::RegisterEngine("p93cxxx", [] {
//     return std::make_unique<MicrowireEngine>();
//   });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/Engine.h"

namespace sim {

using EngineFactory = std::function<std::unique_ptr<Engine>()>;

// Registers (or replaces) the factory of a design; returns true.
bool RegisterEngine(const std::string &design, EngineFactory factory);
// A new engine of the design, or nullptr when none is registered.
std::unique_ptr<Engine> CreateEngine(const std::string &design);
std::vector<std::string> RegisteredDesigns();

}  // namespace sim
