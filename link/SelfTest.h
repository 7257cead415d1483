// The programmer's self test (the form TSelfWin) and the start-up checks
// (the form TRuning) of models 4160, 4170 and 4590.
//
// TSelfWin is the logic; the Qt window (link/ui/SelfWinForm.*) shows its
// memo lines and progress through SelfWinView.  Both tests are meant to run
// with an empty socket.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

// The load steps of the USB load-current test (mV, 0 ends the list) and the
// pins the older models load one after another (the first ten).
extern const int LoadStepVoltages[11];
extern const uint8_t LoadTestPins[12];

// Pin lists of the self test, each ending with 0.
extern const uint8_t VppPins40[];
extern const uint8_t VppPins48[];
extern const uint8_t VccPins40[];
extern const uint8_t VccPins48[];
extern const uint8_t GndPins40[];
extern const uint8_t GndPins48[];

// The error number shown after a failed self test at start-up, and back.
int SelfTestErrorNumber(int code, int detail, int random);
struct SelfTestError {
  int random;
  int code;
  int detail;
};
SelfTestError DecodeSelfTestError(int number);

class SelfWinView {
 public:
  virtual ~SelfWinView() = default;
  virtual void MemoChanged() {}        // Memo1's lines changed
  virtual void ProgressChanged(int) {}  // ProgressBar1 (0..10)
  virtual void ShowForm() {}
  virtual void CloseForm() {}
};

class TSelfWin {
 public:
  // Runs the self test on models 4160, 4170 and 4590 (nothing on the others).
  // At start-up a failure asks whether to repeat (Yes) or end the program
  // (No, exit code 1); from the menu it is reported in a message box.
  void RunSelfTest(bool atStartup);

  // The steps (each sets ErrorCode/ErrorDetail on its failure).
  int TestSocketEmpty();
  void TestBoardId();
  void TestPowerSwitch();
  void TestHvPin();
  void TestGndPins();
  void TestPinLevels();
  void TestVccPins();
  void TestVppPins();

  int ErrorCode = 0;
  int ErrorDetail = 0;
  const uint8_t *SelfTestPins = nullptr;
  int SelfTestPinCount = 40;

  std::vector<std::string> Memo1;
  int ProgressBar1 = 0;
  SelfWinView *view = nullptr;
  // The random part of the error number (default: seeded with the time, mod 100).
  std::function<int()> random;

 private:
  bool Failed(int code, int detail);
  void AddLine(const std::string &line);
  void SetProgress(int value);
};

extern TSelfWin *SelfWin;

// The constructor of TRuning: on models 4160, 4170 and 4590 the main window's
// power indication runs the USB power test (powerIndicationClick, which may
// end the program), then, with UsbPowerLevel above 4, the self test runs as
// at start-up; SelfWin is closed afterwards.
void RunStartupChecks(const std::function<void()> &powerIndicationClick);

}  // namespace kiv
