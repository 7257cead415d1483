// Stand-ins for the over-current, contact, USB power and self-test
// operations until link/Checks.cpp and link/SelfTest.cpp define them; delete
// this file then.  They answer as a programmer with good supplies and good
// contact would.
#include "link/Ep3.h"

namespace kiv {

int BadPins[68];
int UsbPowerLevel = 10;
std::string OverCurrentText() { return "Out of current!"; }
void ShowPlacementPicture(const std::string &name) { CurrentLinkUi().ShowPlacementPicture(name); }
int ShowSocketPlacement(int firstRow, int pinCount, int unused, int pin1Side) {
  return CurrentLinkUi().ShowSocketPlacement(firstRow, pinCount, unused, pin1Side);
}

int TEp3::ReadPowerStatus() { return 1; }
int TEp3::CheckPower() { return 1; }
int TEp3::CheckContact(int, int, int, uint64_t) { return 1; }
void TEp3::BeginContactTest() {}
void TEp3::EndContactTest() {}
int TEp3::WaitNextChip(int, int, int, uint64_t) { return 0; }
int TEp3::TestUsbPower() { return UsbPowerLevel; }
void TEp3::Button2Click() {}

}  // namespace kiv
