// The socket of the simulated programmer, as a user trying the program sees
// it: selecting a device places a blank chip of that device in the socket
// when the simulator has a model of it, so that every operation can run
// without hardware.  A device without a model leaves the socket empty and
// says so once.  KIVDEX_SIM_SOCKET=empty keeps the socket empty (the chip is
// then the test's or nobody's).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sim {
class ChipModel;
class SimProgrammer;
}  // namespace sim

namespace kiv {

// A blank chip model of a device name from a device list ("M27C256B",
// "AM29F040B", "DS1230Y"; case and a package or voltage note in parentheses
// do not matter); nullptr when the simulator has none.
std::unique_ptr<sim::ChipModel> MakeSimulatedChip(const std::string &deviceName);

// A device or model name as the socket matches it: upper case, blanks
// dropped, up to a note in parentheses ("2716(12.5V)" -> "2716").
std::string DeviceNameKey(const std::string &name);

// The names of every chip model the simulator has (for the check that each
// device line whose part has a model seats it).
std::vector<std::string> SimulatedModelNames();

// Hooks the dispatcher so that each selection of a device fills the socket of
// sim; nothing when sim is null or KIVDEX_SIM_SOCKET is "empty".
void InstallSimulatedSocket(sim::SimProgrammer *sim);

}  // namespace kiv
