// The mass-production wait (the logic of TAutoPro1, without its window):
// after a good chip, poll the socket-contact check until the chip has been
// taken out, then until the next chip sits in the socket.  Qt-free; the
// window (shell/AutoPro.h) runs Tick from its 500 ms timer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kiv {

class NextChipWait {
 public:
  // The contact check (TEp3::CheckContact on the connected programmer by
  // default): non-zero when every requested pin answers.
  std::function<int(int refPin, int a, int b, uint64_t mask)> Check;

  // TAutoPro1::StartWait: stores the check's arguments and starts at phase 0.
  void StartWait(int refPin, int a, int b, uint64_t mask);
  // One timer tick.
  void Tick();
  // "终止".
  void Stop();

  // False when the check cannot see a chip at all (no pins to sense, or the
  // model 310, where the check always passes): then the phases could never
  // change and the user is asked instead of the socket.
  bool CanSense() const;

  int NextChip = 0;     // 1 the next chip is in place, 0 stopped
  int Phase = 0;        // 0 waiting for removal, 1 waiting for the next chip, 2 done
  bool Running = false; // Timer1 on
  bool Done = false;    // the form closes
  std::string Text;     // Edit1
  std::string PinText;  // Label2
  int Height = 107;     // client height (148 no chip, 200 with the pin count)

 private:
  int refPin_ = 0, a_ = 0, b_ = 0;
  uint64_t mask_ = 0;
};

}  // namespace kiv
