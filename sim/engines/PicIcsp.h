// The 14-bit ICSP engine of the pic16 designs (PicIcsp.cpp), for a design
// that serves it beside another command set (the 44-lead PIC18 adapters).
#pragma once

#include <memory>
#include <string>

#include "sim/Engine.h"

namespace sim {

// The ICSP engine with its clock (PGC) and data (PGD) socket pins.
std::unique_ptr<Engine> MakePicIcspEngine(const std::string &design, int clock, int data);

}  // namespace sim
