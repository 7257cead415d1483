// The set-up on every selection and the line it serves: the set-up's
// refusal, the line's supplies the set-up never applies, and the design it
// leaves in the FPGA.  Definitions: DeviceFormSetup.cpp.
//
// Rules:
//   * A set-up that refused (Refuse in SetupDevice) refuses every chip-driving
//     step, every step that works the programmer through its design without
//     the socket (the SVF player's), and the auto before any of its work,
//     with its text until a set-up succeeds.
//   * Line parameters: GetParam("vcc=") in a form is the frame's, which
//     notes the key: a line that names a supply ("vcc=", "vpp=") that the
//     set-up never asked for, at another level than the set-up left, is
//     refused as a set-up refusal, with the line and the value.
//   * A set-up that applied nothing (no supply level, no supply switched, no
//     design) leaves the line's supplies unjudged: the first level above 0 V
//     an operation sets on VCC or VPP (SetVcc, SetVpp, the 12 V switch's, as
//     the link sends them, whoever calls) is judged against the line's
//     unasked key of that supply before it is sent; another value refuses
//     the line with the same text, the step fails with nothing of that level
//     sent, and the refusal stands as a set-up refusal.
//   * Every set-up loads its design afresh; before each chip step (and each
//     step that works the programmer through the design) the design
//     the set-up left is put back when another came in since (DesignInPlace).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// The message for a variant that names no row of the form's table.
std::string NoSuchVariantText(int variant);


// The line's supply refused where an operation applies it: thrown by the
// link's level check (DeviceForm::JudgeLineSupply), caught by the step.
struct LineSupplyRefused {};

// The refusal of a line whose form drives its chips through a design on the
// model 310, which has no FPGA to load it into.
std::string NoFpgaRefusalText();

// The refusal of a line naming a supply the form does not apply, with the
// line and the value.
std::string UnappliedSupplyText(const char *key, int value);

// What the link held as a set-up began: the supply levels and the supply
// switches made, and the design load count.
struct SetupMark {
  int vcc, vpp, switches, levels;
  uint64_t load;  // the design load count
};

}  // namespace kiv
