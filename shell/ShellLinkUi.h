// What the link asks of the shell (link/Ep3.h LinkUi): the mass-production
// and contact-check options of Setting1, the bad-pin picture, the
// mass-production wait AutoPro1, the placement form Place1 and the operation
// runner.  Calls may
// come from an operation thread: the windows run on the GUI thread while the
// caller waits.
#pragma once

#include "link/Ep3.h"

namespace kiv {

class ShellLinkUi : public LinkUi {
 public:
  bool MassProduction() const override;
  bool CheckPinContact() const override;
  int ShowBadPins(const int *badPins) override;
  int WaitForNextChip(int refPin, int a, int b, uint64_t mask) override;
  void StopWait() override;
  void ShowPlacementPicture(const std::string &name, const PlacementView &view) override;
  int ShowSocketPlacement(int firstRow, int pinCount, int unused, int pin1Side) override;
  // Through the program's runner (shell/Operation.h); refused with BusyText().
  bool RunOperation(std::function<void()> job, std::function<void()> finished) override;
};

// Creates the start-up forms of the production settings, the placement
// picture and the mass-production wait (in that order), and installs the
// shell's LinkUi.
void CreateSetting1();
void CreatePlace1();
void CreateAutoPro1();
void InstallShellLinkUi();

}  // namespace kiv
