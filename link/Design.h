// The design the programmer's FPGA holds, and what the link has set in it
// since it was loaded: the pin drivers, pin attributes, I/O mode, clock pin,
// ground pin, registers, control lines, output ports and serial set-ups of
// the engine.  A form notes the design its set-up left (HeldDesign) and,
// before each operation, puts it back when another design was loaded since
// (the self test, the load test, another form): the design is loaded again
// and its state sent again, as the set-up had left it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv {

struct DesignState {
  std::string name;  // the bitstream's file name; empty: none loaded
  uint64_t load = 0;  // which load of the program put it in the FPGA
  std::vector<std::array<uint8_t, 4>> commands;  // the state, in the order it was set
};

// What the FPGA holds now (name empty: nothing, or a load that did not end).
DesignState HeldDesign();
// True when the FPGA still holds the load that `state` was taken of (always
// for a state without a design).
bool DesignStillHeld(const DesignState &state);
// Loads the design of `state` again and sends the state it had; false (the
// load's failure told) when the load failed.
bool PutDesignBack(const DesignState &state);
// The next load of any bitstream sends it, the one held included: a set-up
// starts its design from its reset state.
void ForgetHeldDesign();

// What the link has set on the socket's leads and in the loaded design, as
// TEp3::ReleaseLeads finds it: the design's state (HeldDesign: the pin
// drivers, attributes, I/O mode, registers, lines, ports and serial set-ups
// in the order they were set) and the ground, clock and 12 V pins selected.
struct SocketLeads {
  DesignState design;
  int gndPin = 0;
  int clockPin = 0;
  int hvPin = 0;
};
SocketLeads LeadsNow();
// Selects the ground, clock and 12 V pins of `leads` again and, while the FPGA
// still holds the load they were taken of, sends its state again: the
// socket is as it was when they were taken, the supply switches aside (the
// caller's).  A design loaded since gets nothing (DesignStillHeld: its
// owner puts its own state back with it).
void PutLeadsBack(const SocketLeads &leads);

// For the loader and the command queue.
void NoteDesignLoaded(const std::string &name);
void NoteCommandsSent(const uint8_t *stream, size_t bytes);
void ResetDesignState();

}  // namespace kiv
