// The table rows of the parallel-memory forms that no device line may
// select.  The tables keep them as the forms list them; a line naming one
// (in a user's own device list: the shipped lists have none) is refused at
// selection, before anything is powered, for the reason kept with the row:
// no such part exists, no document gives what the line and the chip model
// need, the form's sequence cannot program the part, or another key's
// lines serve it.  README's table of rows without a line gives the same
// reasons.
#pragma once

#include <string>

namespace kiv {

// The reason form class `formClass` refuses its row `variant`; nullptr when
// the row is one a line may select.
const char *UnservedRowReason(const std::string &formClass, int variant);
inline bool RowServed(const std::string &formClass, int variant) {
  return UnservedRowReason(formClass, variant) == nullptr;
}

}  // namespace kiv
