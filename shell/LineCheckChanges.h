// How many times the forms' line checks changed (FormRegistry's
// RegisterLineCheck and SetLineEepromFile): what the device selection keeps
// of them holds while the count stays.
#pragma once

#include <cstdint>

namespace kiv {

uint64_t LineCheckChanges();

}  // namespace kiv
