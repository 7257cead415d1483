// The checks of a step: the contacts and the supply status, failures and
// refusals, the standard compare failure, and the range boxes' ranges.
// Definitions: DeviceFormChecks.cpp.
//
// Rules:
//   * ContactOk(refPin, mask) before a chip operation and PowerOk() after
//     switching supplies: on false return at once (the link has shown its
//     message or picture and set ErrorFlag).
//   * A failed comparison: CompareFailure(address, fileByte, chipByte) (the
//     standard message line, VCC pin released, ErrorFlag := 1).  Any other
//     failure of a step: Fail(text) (message line, ErrorFlag := 1).
//     A refusal (no window, a set-up or a line the form cannot serve, a
//     question answered No): Refuse(text) (box, message line, ErrorFlag).
//   * Every chip-driving step that has not failed ends with the frame's
//     checks (CheckAfterStep), whatever it checked itself: the supply status
//     (PowerOk), then the contacts (the step's own last ContactOk pin and
//     mask, else the auto's reference pin and mask unless SetContactCheck
//     names others), so an empty socket, an over-current that came during
//     the step or a lead that lost contact after the step's own check never
//     ends in success where the form gives a mask.
//   * Ranges: ChipRangeOk, once for every form with range boxes
//     (DeclareRange names them); BufferRangeFits for a range in the buffer.
//   * The configuration, fuse or lock words a write put and read back
//     (WrittenWordsTaken) are compared again by the verify (WrittenWordsHeld).
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// "%06x:出错! (文件=%02x,器件=%02x)" with the buffer address, the buffer byte
// and the chip byte.  Both editions use this text unless a form's own English
// format (same three values, e.g. "%06x:Error! (file=%02x,chip=%02x)") is
// given; it is used in the English edition only.
std::string CompareErrorText(uint32_t address, unsigned fileByte, unsigned chipByte,
                             const char *englishFormat = nullptr);

// The range boxes of a memory form, as the frame checks them (ChipRangeOk)
// and the sweeps drive them: the buffer start, the chip start and the
// length or the end (a box name "" = none; `lengthIsEnd`: the third box
// holds the chip's last address, not a count).
struct RangeBoxes {
  std::string bufferStart;
  std::string chipStart;
  std::string lengthOrEnd;
  bool lengthIsEnd = false;
  // The third box holds the last offset (length - 1), not a count.
  bool lengthIsLast = false;
};


// The last contact check the running step made through ContactOk: the
// frame's check after the step senses the same pins.
struct StepContact {
  bool made = false;
  int refPin = 0;
  uint64_t mask = 0;
};

}  // namespace kiv
