#include "app/SimSocket.h"

#include <cctype>
#include <cstdlib>
#include <set>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Eprom27.h"
#include "sim/chips/JedecFlash.h"
#include "sim/chips/Sram.h"

namespace kiv {
namespace {

// Upper case, without a note in parentheses ("2716(12.5V)" -> "2716").
std::string Key(const std::string &name) {
  std::string k;
  for (char c : name) {
    if (c == '(') break;
    if (c != ' ') k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return k;
}

}  // namespace

std::unique_ptr<sim::ChipModel> MakeSimulatedChip(const std::string &deviceName) {
  const std::string want = Key(deviceName);
  if (want.empty()) return nullptr;
  for (const auto &t : sim::EpromTypes())
    if (Key(t.name) == want) return std::make_unique<sim::Eprom27>(t);
  for (const auto &t : sim::SramTypes())
    if (Key(t.name) == want) return std::make_unique<sim::Sram>(t);
  for (const auto &p : sim::JedecFlashParts())
    if (Key(p.name) == want) return std::make_unique<sim::JedecFlash>(p);
  return nullptr;
}

void InstallSimulatedSocket(sim::SimProgrammer *sim) {
  const char *mode = std::getenv("KIVDEX_SIM_SOCKET");
  if (!sim || (mode && std::string(mode) == "empty")) return;
  OnDeviceDispatch = [sim, placed = std::string(), told = std::set<std::string>()](
                         const std::string &deviceName) mutable {
    // The same device again: the chip stays, with what was programmed into it.
    if (deviceName == placed && sim->Chip()) return;
    auto chip = MakeSimulatedChip(deviceName);
    if (!chip) {
      sim->RemoveChip();
      placed.clear();
      if (told.insert(deviceName).second)
        ShowMessageBox(std::string(T("模拟编程器没有这个器件的模型，插座是空的: ",
                                     "The simulated programmer has no model of this device; "
                                     "its socket stays empty: ")) +
                       deviceName);
      return;
    }
    sim->InsertChip(std::move(chip));
    placed = deviceName;
  };
}

}  // namespace kiv
