// The checks every device form runs around its operations: the supply status
// (over-current), the socket-contact test with its bad-pin picture, and the
// hand-over to the mass-production wait.
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "link/Checks.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"

namespace kiv {

int BadPins[68];
int LastVcc = 0;

std::string OverCurrentText() {
  return T("超过了限制的电流!可能有以下原因：\n\n1. 坏的器件,或器件插反；\n2. 选择的器件型号不对；\n"
           "3. USB供电电流太小，或连接线太长;\n4. 其他原因",
           "Out of current!");
}

namespace {

// The models whose status answer carries two bytes (and whose contact test
// drives the pins with its own 5 V).
bool TwoByteStatus(int model) {
  return !IsEnglish() && (model == 4160 || model == 4170 || model == 4590);
}

}  // namespace

int TEp3::ReadPowerStatus() {
  if (TwoByteStatus(Model)) {
    for (int i = 0; i < 10; ++i) PutCommand1(CmdWait10ms);
    FlushCommands();
    SendSysCommand(SysGetStatus, 0);
    ReadReply64(ReplyBuffer);
    return (ReplyBuffer[0] & 1) && (ReplyBuffer[1] & 1) ? 1 : 0;
  }
  PutCommand1(CmdWait1ms);
  SendSysCommand(SysGetStatus, 0);
  ReadReply64(ReplyBuffer);
  if (ReplyBuffer[0] & 1) return 1;
  SelectVppPin(0);
  SelectVccPin(0);
  return 0;
}

// On a fault the chip's supply pins are switched off before the message box
// waits for the user, on every model (the older models' status read has
// done it already): on the two-byte models a shorted or reversed chip would
// otherwise stay on VCC and VPP for as long as the box stays open.
namespace {
std::atomic<bool> g_supplyFailed{false};
std::atomic<int> g_contactChecks{0};
std::atomic<int> g_powerChecks{0};
std::atomic<int> g_supplySwitches{0};
std::atomic<int> g_supplyLevels{0};
std::atomic<bool> g_inContactTest{false};
std::atomic<int> g_suppliesOn{0};  // bit per SocketSupply
}  // namespace

int ContactCheckCount() { return g_contactChecks; }
int PowerCheckCount() { return g_powerChecks; }
int SocketSupplySwitchCount() { return g_supplySwitches; }
int SupplyLevelSetCount() { return g_supplyLevels; }
void NoteSupplyLevelSet() { ++g_supplyLevels; }

namespace {
thread_local SupplyLevelCheck t_levelCheck;
}  // namespace

SupplyLevelCheck SetSupplyLevelCheck(SupplyLevelCheck check) {
  SupplyLevelCheck before = std::move(t_levelCheck);
  t_levelCheck = std::move(check);
  return before;
}

void CheckSupplyLevel(SocketSupply supply, int mv) {
  if (t_levelCheck && !g_inContactTest) t_levelCheck(supply, mv);
}
bool SocketSupplyOn() { return g_suppliesOn != 0; }

void NoteSocketSupply(SocketSupply supply, int pin) {
  if (g_inContactTest) return;  // the test's own reference supply
  const int bit = 1 << static_cast<int>(supply);
  if (pin != 0) {
    ++g_supplySwitches;
    g_suppliesOn |= bit;
  } else {
    g_suppliesOn &= ~bit;
  }
}

bool SupplyFailed() { return g_supplyFailed; }
void ClearSupplyFault() { g_supplyFailed = false; }

int TEp3::CheckPower() {
  ++g_powerChecks;
  if (ReadPowerStatus()) return 1;
  if (TwoByteStatus(Model)) {
    SelectVppPin(0);
    SelectVccPin(0);
  }
  g_supplyFailed = true;
  ErrorFlag = 1;
  ShowMessageBox(OverCurrentText());
  return 0;
}

void TEp3::BeginContactTest() {
  g_inContactTest = true;
  sensing_ = true;
  BadPins[66] = LastVpp;
  if (SensesThroughRegister(Model)) {
    SetTestEnable(true);
    FlushCommands();
    WriteFpgaRegister(RegPinSenseMode, 0x0C);
    FlushCommands();
    return;
  }
  SetTestEnable(true);
  FlushCommands();
  SetPullUps(false);
  SetVpp(5000);
  SendSysCommand(SysLoadSwitch, 1);
  PutCommand1(CmdWait1ms);
  SendSysCommand(SysLoadSwitch, 0);
}

void TEp3::EndContactTest() {
  g_inContactTest = false;
  sensing_ = false;
  pullUps_ = true;
  if (SensesThroughRegister(Model)) {
    WriteFpgaRegister(RegPinSenseMode, 0);
    FlushCommands();
    WriteFpgaRegister(RegTestEnable, 0);
    return;
  }
  SendSysCommand(SysSetPullUps, 1);
  FlushCommands();
  WriteFpgaRegister(RegTestEnable, 0);
  SetVpp(BadPins[66]);
}

uint64_t SenseContacts(int refPin) {
  // The supplies go before the ground: a chip still powered (a step that
  // checks again after its power-up) never has VCC without it.
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SelectGndPin(0);
  PutCommand1(CmdWait10ms);
  Ep3->BeginContactTest();
  // The test voltage reaches the chip through its reference pin.
  switch (refPin) {
    case 100:
      Ep3->SelectVppPin(11);
      Ep3->SelectVccPin(30);
      break;
    case 101:
      Ep3->SelectVccPin(13);
      break;
    case 1:
    case 10:
    case 14:
    case 15:
    case 20:
    case 31:
      Ep3->SelectVppPin(refPin);
      break;
    default:
      Ep3->SelectVccPin(refPin);
      break;
  }
  FlushCommands();
  PutCommand1(CmdWait10ms);
  std::memset(ReplyBuffer, 0, 9);
  for (uint8_t group = 0x16; group <= 0x1B; ++group) PutCommand2(CmdSensePins, group);
  ReadReply64(ReplyBuffer);
  uint8_t sense[6];
  std::memcpy(sense, ReplyBuffer, 6);

  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  Ep3->EndContactTest();
  Ep3->SelectGndPin(refPin);
  PutCommand1(CmdWait10ms);
  FlushCommands();

  std::string shown;
  char hex[4];
  for (int i = 5; i >= 0; --i) {
    std::snprintf(hex, sizeof hex, "%02x ", sense[i]);
    shown += hex;
  }
  Ep3->SetEdit4(shown);

  uint64_t response = 0;
  for (int i = 5; i >= 0; --i) response = (response << 8) | sense[i];
  return response;
}

void FillBadPins(int refPin, uint64_t mask, uint64_t response) {
  int n = 0;
  for (int pin = 1; pin <= 48; ++pin) {
    const uint64_t bit = uint64_t{1} << (pin - 1);
    if ((mask & bit) && !(response & bit)) BadPins[n++] = pin;
  }
  BadPins[n] = 0;
  BadPins[64] = n;
  const uint64_t refBit = (refPin >= 1 && refPin <= 63) ? uint64_t{1} << (refPin - 1)
                                                        : uint64_t{1} << 63;
  BadPins[65] = ((mask & ~refBit) & response) == 0 ? 1 : 0;
}

namespace {
std::atomic<int> g_contactFailures{0};
std::mutex g_contactFailureMutex;
std::string g_contactFailureText;

// A check the user saw fail: its text stays for the form's message line, so
// the failed operation does not show the text of the one before (an "OK").
void NoteContactFailure(const std::string &text) {
  {
    std::lock_guard<std::mutex> lock(g_contactFailureMutex);
    g_contactFailureText = text;
  }
  ++g_contactFailures;
}

// "有%d个引脚接触不良！" with the count of BadPins.
std::string BadPinsText() {
  char text[64];
  std::snprintf(text, sizeof text, T("有%d个引脚接触不良！", "There are %d pins no connected!"), BadPins[64]);
  return text;
}

thread_local int t_polling = 0;  // ContactPolling guards alive on this thread
}  // namespace

ContactPolling::ContactPolling() { ++t_polling; }
ContactPolling::~ContactPolling() { --t_polling; }

int ContactFailureCount() { return g_contactFailures; }

std::string LastContactFailureText() {
  std::lock_guard<std::mutex> lock(g_contactFailureMutex);
  return g_contactFailureText;
}

int TEp3::CheckContact(int refPin, int a, int b, uint64_t mask) {
  ++g_contactChecks;
  // After an over-current the socket is not driven again, and no passing
  // check takes back the failure: it clears contact failures only.
  if (g_supplyFailed) {
    ErrorFlag = 1;
    return 0;
  }
  // Nor without the form's design: when the set-up's bitstream did not load
  // (its message said why), the FPGA holds no design or another form's, and
  // the form's commands would read zeros or another engine's answers as the
  // chip's ("OK", "校对正确!").  The check fails, with the load's failure
  // on the message line, until a load succeeds.
  if (const std::string failure = LastBitstreamLoadFailure(); !failure.empty()) {
    ErrorFlag = 1;
    NoteContactFailure(failure);
    return 0;
  }
  LinkUi &ui = CurrentLinkUi();
  if (Model == 310 || (!ui.MassProduction() && !ui.CheckPinContact()) || mask == 0) return 1;
  for (;;) {
    const uint64_t response = SenseContacts(refPin);
    FillBadPins(refPin, mask, response);
    if (BadPins[64] == 0) {
      ErrorFlag = 0;
      return 1;
    }
    if (ui.MassProduction()) {
      ErrorFlag = 1;
      // No box in mass production, but an operation that found no chip (or
      // one with pins out of contact) fails on its message line: a Read on
      // an empty socket left the line at the last "Achieved!" and said
      // nothing.  The wait between chips polls without telling.
      if (t_polling == 0)
        NoteContactFailure(BadPins[65] == 1 ? std::string(T("没有正确安放器件！", "No chip placed!")) : BadPinsText());
      return 0;
    }
    if (BadPins[65] == 1) {
      ErrorFlag = 1;
      ShowMessageBox(T("没有正确安放器件！\n", "No chip placed!\n"));
      NoteContactFailure(T("没有正确安放器件！", "No chip placed!"));
      return 0;
    }
    const int answer = ui.ShowBadPins(BadPins);
    if (answer == kBadPinAgain) continue;
    if (answer == kBadPinIgnore) return 2;
    ErrorFlag = 1;
    NoteContactFailure(BadPinsText());
    return 0;
  }
}

namespace {
std::atomic<bool> g_runStop{false};
}  // namespace

void RequestRunStop() {
  g_runStop = true;
  CurrentLinkUi().StopWait();
}
bool RunStopRequested() { return g_runStop.load(); }
void ClearRunStop() { g_runStop = false; }

int TEp3::WaitNextChip(int refPin, int a, int b, uint64_t mask) {
  LinkUi &ui = CurrentLinkUi();
  if (!ui.MassProduction() || RunStopRequested()) return 0;
  return ui.WaitForNextChip(refPin, a, b, mask);
}

void ShowPlacementPicture(const std::string &name, const PlacementView &view) {
  CurrentLinkUi().ShowPlacementPicture(name, view);
}

int ShowSocketPlacement(int firstRow, int pinCount, int unused, int pin1Side) {
  return CurrentLinkUi().ShowSocketPlacement(firstRow, pinCount, unused, pin1Side);
}

// ---- the bad-pin picture's geometry ----

int BadPinCount(int model) { return Has48Pins(model) ? 48 : 40; }
bool BadPinFlipped(int model) { return model == 4150 || model == 4160; }

BadPinPoint BadPinPosition(int pin, bool flipped) {
  int x = 0, y = 0;
  if (pin >= 1 && pin <= 20) {
    x = 0;
    y = 8 * pin;
  } else if (pin >= 21 && pin <= 44) {
    x = 50;
    y = 328 - 8 * pin;
  } else if (pin >= 45 && pin <= 48) {
    x = 0;
    y = 8 * pin - 384;
  }
  x += 40;
  y += 50;
  if (flipped) {
    x = kBadPinPictureWidth - x;
    y = kBadPinPictureHeight - y;
  }
  return {x, y};
}

}  // namespace kiv
