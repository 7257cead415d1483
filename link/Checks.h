// Helpers of the over-current and socket-contact checks (Checks.cpp) that the
// bad-pin picture and the tests use besides TEp3's own methods.
#pragma once

#include <cstdint>

namespace kiv {

// TShowBadPin::Result: what the bad-pin picture's buttons answer.
constexpr int kBadPinCancel = 0;  // "取消"
constexpr int kBadPinIgnore = 2;  // "忽略"
constexpr int kBadPinAgain = 3;   // "再探测"

// The socket picture Image1 of the bad-pin form.
constexpr int kBadPinPictureWidth = 121;
constexpr int kBadPinPictureHeight = 233;

// TShowBadPin::PinCount (48 on models 4580 and 4590, else 40) and
// TShowBadPin::Flipped (models 4150 and 4160: the picture turned by 180°).
int BadPinCount(int model);
bool BadPinFlipped(int model);

// TShowBadPin::PinPosition: where pin's bar is drawn in the picture.
struct BadPinPoint {
  int x;
  int y;
};
BadPinPoint BadPinPosition(int pin, bool flipped);

// One sensing pass of the contact check (its steps 2 to 6): supplies off,
// the test voltage on refPin, the six sense commands, supplies off again with
// refPin grounded; shows the bytes in Edit4 and returns the response map
// (bit j-1 = pin j responded).
uint64_t SenseContacts(int refPin);
// Fills BadPins (entries 0..63 the masked pins that did not respond, ending
// with 0; 64 their count; 65 the no-chip flag) from one response map.
void FillBadPins(int refPin, uint64_t mask, uint64_t response);

}  // namespace kiv
