// The set-up on every selection and the line it serves: the set-up's
// refusal, the line's supplies the set-up never applies, and the design it
// leaves in the FPGA.  Definitions: DeviceFormSetup.cpp.
//
// Rules:
//   * A set-up that refused (Refuse in SetupDevice) refuses every chip-driving
//     step, and the auto before any of its work, with its text until a set-up
//     succeeds.
//   * Line parameters: GetParam("vcc=") in a form is the frame's, which
//     notes the key: a line that names a supply ("vcc=", "vpp=") that the
//     set-up never asked for, at another level than the set-up left, is
//     refused as a set-up refusal, with the line and the value.
//   * Every set-up loads its design afresh; before each chip step the design
//     the set-up left is put back when another came in since (DesignInPlace).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// The message for a variant that names no row of the form's table.
std::string NoSuchVariantText(int variant);


// What the link held as a set-up began: the supply levels and the supply
// switches made, and the design load count.
struct SetupMark {
  int vcc, vpp, switches, levels;
  uint64_t load;  // the design load count
};

}  // namespace kiv
