// Pins the calling process to the core it is running on, so that a bench's
// timings are not spread over cores the scheduler picks.
#pragma once

#include <sched.h>

inline void PinToCurrentCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}
