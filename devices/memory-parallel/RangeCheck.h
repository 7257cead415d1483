// The one range check of the parallel-memory forms: every operation that
// takes its addresses from the range boxes asks it before anything runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devices/common/DeviceForm.h"

namespace kiv {

// What an operation's range boxes ask for.
struct RangeAsk {
  uint64_t buffer = 0;     // the buffer address of the chip start
  uint64_t device = 0;     // the chip start
  // Bytes asked from the chip start: 0 for a length of 0, below 0 for an end
  // box below the start box.
  int64_t bytes = 0;
  bool usesBuffer = true;  // false: the operation takes no byte of the buffer (a blank check)
};

// The chip bytes the range covers, from its start up to the chip's end.
uint64_t RangeBytesOnChip(const RangeAsk &ask, uint64_t chipSize);

// The check: a range that covers no chip byte, or whose covered bytes run
// past the data buffer, fails the operation (the message naming the range,
// ErrorFlag 1); true when the operation may run.
bool RangeAccepted(DeviceForm &form, const RangeAsk &ask, uint64_t chipSize);

// The auto run checks its range before its first step: `check` runs before
// each pass when a ticked step is one of `operations` (by button name), so
// a range the write or verify would refuse fails the pass before an erase
// or blank check has run.
void CheckRangeBeforeEachPass(DeviceForm &form, AutoSequence &a, std::function<bool()> check,
                              std::initializer_list<const char *> operations = {"Write", "Verify"});

}  // namespace kiv
