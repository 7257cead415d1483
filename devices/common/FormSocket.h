// The socket between operations: what the frame does with the supplies and
// leads when an operation ends and when the next one drives the chip, and
// the chip a form keeps powered.  Definitions: DeviceFormSocket.cpp.
//
// Rules:
//   * A handler is the body of one button; it returns when it is done or when
//     a step fails.  It never powers the socket off at the end itself: the
//     framework does (ReleaseLeads after every operation and auto run, also
//     when the handler fails or throws, and before every mass-production
//     wait; or at the next set-up, selection or close for a form that keeps
//     its chip powered: KeepChipPoweredBetweenOperations).
//   * Supplies: at the end of every operation the framework notes the VCC and
//     VPP levels and what the link set on the socket (LeadsNow), lets every
//     lead go, and puts them back, the supplies switched to no pin, with the
//     first command the next step of the form sends (RestoreLevelsWhenDriven),
//     so a handler finds the levels that SetupDevice or the last operation
//     set, as the forms always have.  After an over-current the set-up's
//     record comes back instead.  A new SetupDevice drops the pending levels
//     (it sets its own).  Handlers call Ep3->SetVcc/SetVpp as they like.
//   * A chip held powered whose socket another user has had since (the self
//     test) is held no longer: the set-up's design and leads come back
//     (TakeBackHeldSocket).
#pragma once

#include <cstdint>

namespace kiv {

// A contact mask from a device row's two words: low = pins 1..32, high = pins 33..48.
constexpr uint64_t ContactMask(uint32_t low, uint32_t high) {
  return uint64_t{low} | (uint64_t{high} << 32);
}

}  // namespace kiv
