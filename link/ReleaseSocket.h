// The socket as a form's set-up finds it when the loaded design may be the
// last form's.
#pragma once

namespace kiv {

// TEp3::ResetPins, then every socket pin let go and its open-drain attribute
// off: ResetPins leaves the last form's address, mode and open-drain pins as
// they were, and a form that keeps the same design would meet them.
void ReleaseSocket();

}  // namespace kiv
