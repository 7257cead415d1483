// The JEDEC command cycles of the classic bus design ("kiv4130"):
//
//   CmdUnlock5555 b  -> b written at chip address 5555h
//   CmdUnlock2AAA b  -> b written at chip address 2AAAh
//
// One cycle: A0..A14 take the unlock address (A15 and up keep their levels),
// the data lines take b (in a write I/O mode), CE (26) and WE (35) go low
// together for 1 us and high again, so the cycle writes whether the form
// holds CE low and strobes WE or holds WE low and strobes CE; then every pin
// driver is back as it was.  docs/programmer.md, "Design kiv4130: JEDEC
// command cycles", describes it.
#pragma once

#include <cstdint>

namespace sim {

class ClassicBusEngine;
class SimProgrammer;

// Executes CmdUnlock5555 or CmdUnlock2AAA; false for any other opcode.
bool ExecuteJedecCycle(ClassicBusEngine &bus, const uint8_t *cmd, int len, SimProgrammer &p);

}  // namespace sim
