#include "link/Design.h"

#include <algorithm>
#include <mutex>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"

namespace kiv {
namespace {

// One slot per kind of state: a later command of the kind replaces the
// earlier one and moves to the end of the order.
enum : uint16_t {
  kDrive = 0x000,    // + pin: CmdPinHigh / CmdPinLow
  kRegister = 0x100,  // + register
  kControlLine = 0x200,  // + line of RegControlLine
  kAuxLine = 0x280,      // + line of RegAuxLine
  kAttribute = 0x300,    // + pin: SysPinAttrOn / SysPinAttrOff
  kPort = 0x400,         // + n: CmdWritePort + n
  kDataPort = 0x406,     // CmdDataOut (the 8051's P0)
  kDataPort2 = 0x407,    // CmdDataOut2 (the 20-pin parts' and the AVR's data port)
  kIoMode = 0x410,
  kClockPin,
  kGndPin,
  kSerialSetupA,
  kSerialSetupB,
  kUartSetup,
  kSlots
};

struct Slot {
  uint64_t order = 0;  // 0: empty
  std::array<uint8_t, 4> command{};
};

struct Held {
  std::mutex mutex;
  std::string name;
  uint64_t load = 0;
  uint64_t order = 0;
  std::array<Slot, kSlots> slots{};
};

Held &TheHeld() {
  static Held h;
  return h;
}

void Set(Held &h, int slot, const uint8_t *cmd, int len) {
  Slot &s = h.slots[size_t(slot)];
  s.order = ++h.order;
  s.command = {};
  std::copy(cmd, cmd + std::min(len, 4), s.command.begin());
}

void Clear(Held &h, int slot) { h.slots[size_t(slot)] = Slot{}; }

// A new configuration: the FPGA's own state is its reset state again.
void Reconfigured(Held &h) {
  h.name.clear();
  ++h.load;
  h.slots = {};
}

void NoteSystem(Held &h, const uint8_t *cmd) {
  const uint8_t sub = cmd[1], v = cmd[2];
  switch (sub) {
    case SysFpgaStart: Reconfigured(h); return;
    case SysSetIoMode: Set(h, kIoMode, cmd, 4); return;
    case SysSelectClockPin: Set(h, kClockPin, cmd, 4); return;
    case SysSelectGndPin: Set(h, kGndPin, cmd, 4); return;
    case SysPinAttrOn:
    case SysPinAttrOff: Set(h, kAttribute + v, cmd, 4); return;
    case SysReleasePin: {
      Clear(h, kDrive + v);
      const Slot &gnd = h.slots[kGndPin];
      if (gnd.order && gnd.command[2] == v) Clear(h, kGndPin);
      return;
    }
    default: return;
  }
}

void Note(Held &h, const uint8_t *cmd, int len) {
  const uint8_t op = cmd[0];
  switch (op) {
    case CmdPinHigh:
    case CmdPinLow: Set(h, kDrive + cmd[1], cmd, len); return;
    case CmdWriteRegister:
      if (cmd[1] == RegControlLine)
        Set(h, kControlLine + (cmd[2] & 0x7F), cmd, len);
      else if (cmd[1] == RegAuxLine)
        Set(h, kAuxLine + (cmd[2] & 0x7F), cmd, len);
      else
        Set(h, kRegister + cmd[1], cmd, len);
      return;
    // A data port keeps its byte on its pins while the I/O mode drives it.
    case CmdDataOut: Set(h, kDataPort, cmd, len); return;
    case CmdDataOut2: Set(h, kDataPort2, cmd, len); return;
    case CmdSerialSetupA: Set(h, kSerialSetupA, cmd, len); return;
    case CmdSerialSetupB: Set(h, kSerialSetupB, cmd, len); return;
    case CmdUartSetup: Set(h, kUartSetup, cmd, len); return;
    case CmdSystem: NoteSystem(h, cmd); return;
    default:
      if (op >= CmdWritePort && op <= CmdWritePort + 5) Set(h, kPort + (op - CmdWritePort), cmd, len);
      return;
  }
}

}  // namespace

void NoteCommandsSent(const uint8_t *stream, size_t bytes) {
  Held &h = TheHeld();
  std::lock_guard lock(h.mutex);
  for (size_t i = 0; i < bytes;) {
    const uint8_t op = stream[i];
    size_t len = static_cast<size_t>(std::max(CommandLengthOf(op), 1));
    if (op == CmdBufferLoad) len += 32;
    if (op == CmdSystem && i + 1 < bytes && stream[i + 1] == SysFpgaData) len += 60;
    if (i + len > bytes) break;
    if (op != CmdNop) Note(h, stream + i, static_cast<int>(std::min<size_t>(len, 4)));
    i += len;
  }
}

void NoteDesignLoaded(const std::string &name) {
  Held &h = TheHeld();
  std::lock_guard lock(h.mutex);
  h.name = name;
}

void ResetDesignState() {
  Held &h = TheHeld();
  std::lock_guard lock(h.mutex);
  Reconfigured(h);
}

DesignState HeldDesign() {
  Held &h = TheHeld();
  std::lock_guard lock(h.mutex);
  DesignState s;
  s.name = h.name;
  s.load = h.load;
  std::vector<const Slot *> used;
  for (const Slot &slot : h.slots)
    if (slot.order) used.push_back(&slot);
  std::sort(used.begin(), used.end(), [](const Slot *a, const Slot *b) { return a->order < b->order; });
  for (const Slot *slot : used) s.commands.push_back(slot->command);
  return s;
}

bool DesignStillHeld(const DesignState &state) {
  if (state.name.empty()) return true;
  Held &h = TheHeld();
  std::lock_guard lock(h.mutex);
  return h.name == state.name && h.load == state.load;
}

void ForgetHeldDesign() { LastBitstreamPath.clear(); }

namespace {
void SendState(const std::vector<std::array<uint8_t, 4>> &commands) {
  for (const auto &c : commands) {
    // Through the link, which keeps its drivers' levels and its ground pin
    // (the pin driven low before its switch closes).
    if (Ep3 && (c[0] == CmdPinHigh || c[0] == CmdPinLow)) {
      c[0] == CmdPinHigh ? Ep3->PinHigh(c[1]) : Ep3->PinLow(c[1]);
      continue;
    }
    if (Ep3 && c[0] == CmdSystem && c[1] == SysSelectGndPin && c[2] != 0) {
      Ep3->SelectGndPin(c[2]);
      continue;
    }
    const int len = c[0] == CmdSystem ? 4 : std::max(CommandLengthOf(c[0]), 1);
    if (len == 4) PutCommand4(c[0], c[1], c[2], c[3]);
    else if (len == 3) PutCommand3(c[0], c[1], c[2]);
    else if (len == 2) PutCommand2(c[0], c[1]);
    else PutCommand1(c[0]);
  }
  FlushCommands();
}
}  // namespace

// Registers whose write is an event of the design, not a level: the
// P89LPC UART design sends the byte written to its data register at the next
// fall of line 3, so writing it again would turn the next strobe into a send.
struct EventRegister {
  const char *design;
  uint8_t reg;
};
constexpr EventRegister kEventRegisters[] = {{"rs232phi92x", RegEngine10}};

bool IsEventRegister(const std::string &design, const std::array<uint8_t, 4> &c) {
  if (c[0] != CmdWriteRegister) return false;
  for (const EventRegister &e : kEventRegisters)
    if (c[1] == e.reg && design.find(e.design) != std::string::npos) return true;
  return false;
}

bool PutDesignBack(const DesignState &state) {
  if (state.name.empty()) return true;
  ForgetHeldDesign();
  if (!LoadBitstream(state.name.c_str()) || HeldDesign().name != state.name) return false;
  std::vector<std::array<uint8_t, 4>> levels;  // the state but its events
  for (const auto &c : state.commands)
    if (!IsEventRegister(state.name, c)) levels.push_back(c);
  SendState(levels);
  return true;
}

SocketLeads LeadsNow() {
  SocketLeads leads;
  leads.design = HeldDesign();
  if (Ep3) {
    leads.gndPin = Ep3->GndSelection();
    leads.clockPin = Ep3->ClockSelection();
    leads.hvPin = Ep3->HvSelection();
  }
  return leads;
}

void PutLeadsBack(const SocketLeads &leads) {
  // The serial engines' set-ups drive no pin, and a register keeps its value
  // through the release: neither is sent again where it is an event.
  if (HeldDesign().load == leads.design.load) {
    std::vector<std::array<uint8_t, 4>> drive;
    for (const auto &c : leads.design.commands)
      if (c[0] != CmdSerialSetupA && c[0] != CmdSerialSetupB && c[0] != CmdUartSetup &&
          !IsEventRegister(leads.design.name, c))
        drive.push_back(c);
    SendState(drive);
  }
  if (Ep3) Ep3->PutSelectionsBack(leads.gndPin, leads.clockPin, leads.hvPin);
}

}  // namespace kiv
