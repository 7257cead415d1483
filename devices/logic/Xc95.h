// The SVF player TXc95x ("Xc95x", key XC95X): plays the SVF window's text
// into a JTAG chain through the "jtag1" design, and reads the identification
// word, erases and blank-checks an XC9500XL CPLD by fixed sequences.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/common/DeviceForm.h"
#include "devices/logic/SvfStatements.h"

namespace kiv {

class TXc95x : public DeviceForm {
 public:
  TXc95x();
  void SetupDevice() override;

  void Button1Click();  // play
  void IDClick();
  void EraseClick();
  void BlankClick();

  // The text of the SVF window and the current file name; nullopt when no
  // SVF window is open.  Set by the program (and by tests).
  static std::function<std::optional<std::vector<std::string>>()> SvfScript;

  int RunTimeTotal = 0;   // microseconds of waits queued in this run
  int LastRunTest = 0;    // clocks of the last RUNTEST (the pause between retries)
  int CaptureCount = 0;

  // Queues the waits for a RUNTEST of `count` clocks (4 us each) or `seconds`,
  // whichever is longer, never shorter than asked.
  void RunTestDelay(uint64_t count, double seconds = 0);
  // The Part's shift from Run-Test/Idle (flags 2 IR, 1 DR, +4 capture).
  void ShiftJtag(int flags, int bits, const uint8_t *data);
  void ShiftHex(int flags, int bits, const char *hex);
  void ResetJtag();

 private:
  void QueueCapture(uint8_t op);
  void LogBytes(const char *label, const uint8_t *bytes, size_t n);
  void LogReplyBytes();
  void Strobe(int clocks, int tdi, uint16_t tms);
  void GoTo(svf::TapState to);
  // One scan from the current state, its TDO captured into the reply when
  // asked; returns the captured bytes (read when capture).
  std::vector<uint8_t> Scan(bool ir, const svf::BitVector &tdi, svf::TapState end, bool capture);
  bool PlayScan(const svf::Statement &st);
  void Play(bool compare);

  svf::TapState state_ = svf::TapState::Reset;
};

extern TXc95x *Xc95x;

}  // namespace kiv
