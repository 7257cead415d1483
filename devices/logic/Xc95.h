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

  // The text of the SVF window; nullopt when no SVF window is open.  Set by
  // the program (and by tests).  Read on the clicking thread before the play
  // starts (BeforeOperation): the play never reads the window itself.
  static std::function<std::optional<std::vector<std::string>>()> SvfScript;
  void BeforeOperation(const std::string &button) override;

  int RunTimeTotal = 0;   // microseconds of waits queued in this run
  int LastRunTest = 0;    // clocks of the last RUNTEST (the pause between retries)
  int CaptureCount = 0;

  // Queues the waits for a RUNTEST of `count` clocks (4 us each) or `seconds`,
  // whichever is longer, never shorter than asked.
  void RunTestDelay(uint64_t count, double seconds = 0);
  // The design's shift from Run-Test/Idle (flags 2 IR, 1 DR, +4 capture).
  void ShiftJtag(int flags, int bits, const uint8_t *data);
  void ShiftHex(int flags, int bits, const char *hex);
  void ResetJtag();

 private:
  void QueueCapture(uint8_t op);
  void LogBytes(const char *label, const uint8_t *bytes, size_t n);
  void LogReplyBytes();
  // The blank check's FBLANK sequence, its reply logged: true when the part
  // reports every cell erased (the blank check and the erase's read-back).
  bool ReadsBlank();
  void Strobe(int clocks, int tdi, uint16_t tms);
  void GoTo(svf::TapState to);
  // One scan from the current state; with capture its TDO bytes are queued
  // for CapturedMatches.
  void Scan(bool ir, const svf::BitVector &tdi, svf::TapState end, bool capture);
  void Play(bool compare);
  // The captured TDO of a scan: its 256-byte replies.
  void CaptureByte(uint8_t op);
  void ReadDue();  // reads the replies queued so far into captured_
  // Reads the scan's TDO and compares it (the bytes read kept in lastGot_).
  bool CapturedMatches(const svf::Scan &scan);

  std::vector<uint8_t> captured_;  // TDO bytes read of the scan
  std::vector<int> fills_;         // captured bytes of each queued reply
  int inReply_ = 0;                // captured bytes of the reply being filled
  std::optional<std::vector<std::string>> script_;  // the text taken for this play
  std::vector<uint8_t> lastGot_;   // what the last compared scan read
  svf::TapState state_ = svf::TapState::Reset;
};

extern TXc95x *Xc95x;

}  // namespace kiv
