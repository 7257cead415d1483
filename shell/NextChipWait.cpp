#include "shell/NextChipWait.h"

#include <cstdio>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "shell/Seltype.h"

namespace kiv {

void NextChipWait::StartWait(int refPin, int a, int b, uint64_t mask) {
  // The box says what it waits for from the moment it opens: empty until the
  // first tick, half a second later, it showed a box with no text.
  Text = T("OK,请取走写好的器件", "OK,Remove this chip");
  refPin_ = refPin;
  a_ = a;
  b_ = b;
  mask_ = mask;
  NextChip = 0;
  Phase = 0;
  Done = false;
  Running = true;
}

bool NextChipWait::CanSense() const { return mask_ != 0 && ProgrammerModel() != 310; }

void NextChipWait::Tick() {
  if (!Running) return;
  auto check = [this] {
    PutCommand1(CmdWait100ms);
    FlushCommands();
    const ContactPolling polling;
    const int found = Check ? Check(refPin_, a_, b_, mask_) : Ep3 ? Ep3->CheckContact(refPin_, a_, b_, mask_) : 0;
    // The hand may be at the socket until the next tick: the test's own
    // selections are let go (it ends with the reference pin grounded, and
    // its "no ground" register write raises aux line 6, a pin of the EM78
    // designs).
    if (Ep3 && Ep3->Connected) Ep3->ReleasePins();
    return found;
  };
  if (Phase == 0) {
    Text = T("OK,请取走写好的器件", "OK,Remove this chip");
    if (check() == 0) Phase = 1;  // taken out (or no longer in contact)
    return;
  }
  if (Phase == 1) Text = T("放置下一片...", "Place next chip...");
  if (check() != 0) {
    NextChip = 1;
    Phase = 2;
    Running = false;
    Done = true;
  } else if (BadPins[65] == 1) {
    Height = 148;  // no chip at all
  } else {
    Height = 200;
    char text[96];
    std::snprintf(text, sizeof text, T("有%d个引脚接触不良！", "There are %d pins no connected!"), BadPins[64]);
    PinText = text;
  }
}

void NextChipWait::Stop() {
  Running = false;
  NextChip = 0;
  Done = true;
}

}  // namespace kiv
