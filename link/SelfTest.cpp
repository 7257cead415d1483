// The USB load-current test of the connection form and the programmer's self
// test.
#include "link/SelfTest.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "link/Com.h"
#include "link/Commands.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "platform/Sound.h"

namespace kiv {

int UsbPowerLevel = 0;
TSelfWin *SelfWin = nullptr;

const int LoadStepVoltages[11] = {9000, 9500, 10000, 12000, 13000, 14000,
                                  15000, 15500, 16500, 21000, 0};
const uint8_t LoadTestPins[12] = {5, 7, 9, 10, 11, 12, 26, 28, 29, 30, 31, 0};

const uint8_t VppPins40[] = {1, 5, 7, 9, 10, 11, 12, 14, 15, 20, 26, 28, 29, 30, 31, 34, 35, 0};
const uint8_t VppPins48[] = {1,  2,  3,  5,  7,  8,  9,  10, 11, 12, 14, 15, 20, 22, 26, 27,
                             28, 29, 30, 31, 33, 34, 35, 37, 39, 40, 42, 44, 45, 46, 47, 0};
const uint8_t VccPins40[] = {8, 13, 16, 17, 24, 25, 26, 27, 28, 30, 32, 34, 36, 40, 0};
const uint8_t VccPins48[] = {8,  11, 13, 17, 21, 24, 25, 26, 27, 28,
                             30, 32, 34, 36, 38, 40, 42, 44, 0};
const uint8_t GndPins40[] = {10, 14, 16, 20, 24, 25, 31, 0};
const uint8_t GndPins48[] = {1, 10, 11, 12, 13, 14, 15, 16, 20, 22, 23, 25, 29, 30, 31, 0};

namespace {

bool RunsStartupChecks(int model) { return model == 4160 || model == 4170 || model == 4590; }

std::string LevelText(int level) {
  return std::to_string(level) +
         (level >= 5 ? T("级，OK", " lever，OK")
                     : T("级，PC机USB接口5V驱动电流不足!", " lever,it is a weakly power!!!"));
}

// Newer models: the VPP generator is loaded step by step until the supply
// status fails.
int LoadTestNewer(TEp3 &ep3) {
  const int savedVpp = LastVpp;
  ep3.SelectVppPin(0);
  ep3.SetTestEnable(true);
  ep3.SetVpp(0);
  ep3.SelectGndPin(0);
  ep3.SelectVccPin(0);
  ep3.SelectHvPin(0);
  SendSysCommand(SysLoadSwitch, 1);
  SendSysCommand(SysPowerSwitch, 1);
  FlushCommands();

  int n = 0;
  while (LoadStepVoltages[n] != 0) {
    ep3.SetEdit4(std::to_string(n));
    ep3.SetVpp(LoadStepVoltages[n]);
    PutCommand1(CmdWait10ms);
    SendSysCommand(SysGetStatus, 0);
    ReadReply64(ReplyBuffer);
    if (ReplyBuffer[0] == 0 || ReplyBuffer[1] == 0) break;
    if (++n == 10) break;
  }

  SendSysCommand(SysLoadSwitch, 0);
  SendSysCommand(SysPowerSwitch, 1);
  ep3.SetVpp(savedVpp);
  ep3.SetTestEnable(false);
  ep3.ReleasePins();
  ep3.SetEdit4(LevelText(n));
  UsbPowerLevel = n;
  CurrentLinkUi().PowerLevelChanged(n);
  return n;
}

// Older models: one pin after another is loaded with 16 V; -1 when the user
// did not confirm an empty socket.
int LoadTestOlder(TEp3 &ep3) {
  if (AskQuestion(T("确认插座上无器件,\n\n然后再按'Yes'", "Confirm no chip on soucket,\n\nand then press 'Yes'"),
                  Buttons::YesNo) != Answer::Yes)
    return -1;
  // The pins take the load through the pin drivers of this design: when it
  // did not configure ("Load bit status error!" has said so) no pin would
  // take it and every step would pass.  The test does not run: the line
  // shows why, and no level.
  if (!LoadBitstream("kiv4130.bit")) {
    ep3.SetEdit4(LastBitstreamLoadFailure());
    return -1;
  }
  ep3.SetPullUps(false);
  ep3.SetTestEnable(false);
  ep3.SetAllPins(false);
  ep3.SelectGndPin(0);
  ep3.SelectVccPin(0);
  ep3.SelectVppPin(0);
  ep3.SelectHvPin(0);
  PutCommand1(CmdWait10ms);
  ep3.SetVpp(16000);
  PutCommand1(CmdWait10ms);

  int level = 0;
  for (int n = 0; n < 10; ++n) {
    ep3.SetEdit4(std::to_string(n));
    ep3.SelectVppPin(LoadTestPins[n]);
    ep3.PinLow(LoadTestPins[n]);
    for (int i = 0; i < 5; ++i) PutCommand1(CmdWait10ms);
    FlushCommands();
    if (!ep3.ReadPowerStatus()) break;
    level = n + 1;
  }

  ep3.SetEdit4(LevelText(level));
  ep3.SetVpp(0);
  ep3.SelectVppPin(0);
  ep3.SetPullUps(true);
  // The pins the steps drove low let go too: the socket is left dead.
  ep3.ReleasePins();
  SignalBeep();
  return level;
}

}  // namespace

int TEp3::TestUsbPower() {
  if (Model == 0) return -1;
  const DriversHoldAgainstVpp hold;  // the load is VPP through low pin drivers
  return RunsStartupChecks(Model) ? LoadTestNewer(*this) : LoadTestOlder(*this);
}

void TEp3::Button2Click() { TestUsbPower(); }

// ---- self test ----

int SelfTestErrorNumber(int code, int detail, int random) {
  return detail + 256 * code + 65537 * random;
}

SelfTestError DecodeSelfTestError(int number) {
  const int r = number / 65536;
  return {r, (number / 256) % 256, number % 256 - r};
}

void TSelfWin::AddLine(const std::string &line) {
  Memo1.push_back(line);
  if (view) view->MemoChanged();
}

void TSelfWin::SetProgress(int value) {
  ProgressBar1 = value;
  if (view) view->ProgressChanged(value);
}

bool TSelfWin::Failed(int code, int detail) {
  ErrorCode = code;
  ErrorDetail = detail;
  ErrorFlag += 1;
  return true;
}

int TSelfWin::TestSocketEmpty() {
  WriteFpgaRegister(RegTestEnable, 0xFF);
  Ep3->SetPullUps(false);
  FlushCommands();
  Ep3->SelectGndPin(0);
  Ep3->SetVpp(5000);
  Ep3->SelectVppPin(20);
  Ep3->SelectVppPin(31);
  Ep3->SelectVccPin(16);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    if (pin == 16 || pin == 20 || pin == 31) continue;
    if (Ep3->ReadPin(pin)) {
      ErrorFlag += 1;
      ErrorCode = 8;
      ErrorDetail = pin;
    }
  }
  Ep3->SelectVppPin(0);
  Ep3->SelectVccPin(0);
  return ErrorFlag;
}

void TSelfWin::TestBoardId() {
  SendSysCommand(SysGetBoardId, 0);
  FlushCommands();
  ReadReply64(ReplyBuffer);
  const bool good = ReplyBuffer[0] == 'l' && (Ep3->Model != 4590 || ReplyBuffer[1] == 'h');
  if (!good) {
    ErrorCode = 11;
    ErrorDetail = 0;
  }
}

void TSelfWin::TestPowerSwitch() {
  SendSysCommand(SysPowerSwitch, 0);
  PutCommand1(CmdWait1ms);
  SendSysCommand(SysGetStatus, 0);
  ReadReply64(ReplyBuffer);
  const uint8_t whileOff = ReplyBuffer[1];
  SendSysCommand(SysPowerSwitch, 1);
  PutCommand1(CmdWait10ms);
  SendSysCommand(SysGetStatus, 0);
  FlushCommands();
  ReadReply64(ReplyBuffer);
  if (whileOff != 0) Failed(1, 1);
}

void TSelfWin::TestHvPin() {
  Ep3->SetVpp(10000);
  Ep3->SetPullUps(false);
  Ep3->SelectHvPin(40);
  const int high = Ep3->ReadPin(40);
  Ep3->SelectHvPin(0);
  if (!high) Failed(10, 0);
}

void TSelfWin::TestGndPins() {
  const uint8_t *list = SelfTestPinCount == 48 ? GndPins48 : GndPins40;
  SelfTestPins = list;
  WriteFpgaRegister(RegTestEnable, 0xFF);
  Ep3->SetPullUps(true);
  FlushCommands();
  Ep3->SelectGndPin(0);
  for (const uint8_t *p = list; *p; ++p) {
    if (!Ep3->ReadPin(*p) && Failed(6, *p)) return;
  }
  for (const uint8_t *p = list; *p; ++p) {
    Ep3->SelectGndPin(*p);
    const int grounded = Ep3->ReadPin(*p);
    Ep3->SelectGndPin(0);
    const int released = Ep3->ReadPin(*p);
    if ((grounded || !released) && Failed(7, *p)) return;
  }
}

void TSelfWin::TestPinLevels() {
  Ep3->SetVcc(0);
  Ep3->SelectGndPin(0);
  Ep3->SelectVccPin(0);
  Ep3->SelectVppPin(0);
  WriteFpgaRegister(RegTestEnable, 0xFF);
  Ep3->SetPullUps(true);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    if (!Ep3->ReadPin(pin) && Failed(5, pin)) return;
  }
  Ep3->SetPullUps(false);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    if (Ep3->ReadPin(pin) && Failed(5, pin)) return;
  }
}

void TSelfWin::TestVccPins() {
  const uint8_t *list = SelfTestPinCount == 48 ? VccPins48 : VccPins40;
  SelfTestPins = list;
  Ep3->SetVcc(3300);
  WriteFpgaRegister(RegTestEnable, 0xFF);
  Ep3->SetPullUps(false);
  FlushCommands();
  for (const uint8_t *p = list; *p; ++p) {
    Ep3->SelectVccPin(*p);
    Ep3->SetPullUps(false);
    PutCommand1(CmdWait1ms);
    FlushCommands();
    const int high = Ep3->ReadPin(*p);
    Ep3->SelectVccPin(0);
    if (!high && Failed(2, *p)) return;
  }
}

void TSelfWin::TestVppPins() {
  const uint8_t *list = SelfTestPinCount == 48 ? VppPins48 : VppPins40;
  SelfTestPins = list;
  WriteFpgaRegister(RegTestEnable, 0xFF);
  Ep3->SetPullUps(false);
  FlushCommands();
  for (const uint8_t *p = list; *p; ++p) {
    Ep3->SelectVppPin(*p);
    Ep3->SetPullUps(false);
    PutCommand1(CmdWait1ms);
    FlushCommands();
    const int high = Ep3->ReadPin(*p);
    Ep3->SelectVppPin(0);
    if (!high && Failed(3, *p)) return;
  }
  Ep3->SelectVppPin(0);
  WriteFpgaRegister(RegTestEnable, 0xFF);
  SendSysCommand(SysSetPullUps, 0);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) PutCommand2(CmdReadPin, static_cast<uint8_t>(pin));
  ReadReply64(ReplyBuffer + 1);
  for (int pin = 1; pin <= SelfTestPinCount; ++pin) {
    if (ReplyBuffer[pin] && Failed(4, pin)) return;
  }
}

void TSelfWin::RunSelfTest(bool atStartup) {
  if (!Ep3 || !RunsStartupChecks(Ep3->Model)) return;
  const DriversHoldAgainstVpp hold;
  const bool pins48 = Ep3->Model == 4590;
  SelfTestPinCount = pins48 ? 48 : 40;
  bool designLoaded = false;
  for (;;) {
    // The steps read the pins through the test design.  Without it (its
    // file missing, the FPGA not answering: the load has said so) they would
    // read them through the design of the last form and could pass: the run
    // fails with code 9 instead, and a repeat loads it again.
    if (!designLoaded) {
      designLoaded = LoadBitstream("testpin.bit");
      WriteFpgaRegister(RegTestEnable, 0xFF);
    }
    ErrorFlag = 0;
    ErrorCode = 0;
    ErrorDetail = 0;
    Ep3->SelectGndPin(0);
    Ep3->SetVpp(0);
    Memo1.clear();
    if (view) {
      view->MemoChanged();
      view->ShowForm();
    }
    AddLine(T("正在自检...(请保持空插座)", "Self diagnosing..."));

    struct Step {
      void (TSelfWin::*run)();
      int progress;
    };
    if (!designLoaded) {
      Failed(9, 0);
    } else {
      ErrorFlag = TestSocketEmpty();
      SetProgress(1);
    }
    static const Step kSteps[] = {
        {&TSelfWin::TestBoardId, 2}, {&TSelfWin::TestPowerSwitch, 3}, {&TSelfWin::TestHvPin, 4},
        {&TSelfWin::TestGndPins, 5}, {&TSelfWin::TestPinLevels, 6},   {&TSelfWin::TestVccPins, 7},
        {&TSelfWin::TestVppPins, 8},
    };
    for (const Step &s : kSteps) {
      if (ErrorCode != 0) break;
      (this->*s.run)();
      SetProgress(s.progress);
    }
    SetProgress(10);
    Ep3->SetPullUps(true);
    // Whatever a step left switched or driven lets go before the result:
    // the user may seat a chip now.
    Ep3->ReleasePins();

    if (ErrorCode == 0) {
      AddLine("自检OK");
      return;
    }
    if (!atStartup) {
      char text[96];
      std::snprintf(text, sizeof text, T("自检出错!\n错误号： %d,%d", "Error\nNumber: %d,%d"),
                    ErrorCode, ErrorDetail);
      ShowMessageBox(text);
      return;
    }
    int r;
    if (random) {
      r = random() % 100;
    } else {
      std::srand(static_cast<unsigned>(std::time(nullptr)));
      r = std::rand() % 100;
    }
    const int number = SelfTestErrorNumber(ErrorCode, ErrorDetail, r);
    char text[96];
    if (IsEnglish()) {
      std::snprintf(text, sizeof text, "Error!\nNunber： %d", number);
      FatalExit(text, 1);
    }
    std::snprintf(text, sizeof text, "自检出错!\n错误号： %d\n继续吗?", number);
    if (AskQuestion(text, Buttons::YesNo) != Answer::Yes) FatalExit("", 1);
  }
}

void RunStartupChecks(const std::function<void()> &powerIndicationClick) {
  if (!Ep3 || !RunsStartupChecks(Ep3->Model)) return;
  if (powerIndicationClick) powerIndicationClick();
  if (UsbPowerLevel > 4 && SelfWin) SelfWin->RunSelfTest(true);
  if (SelfWin && SelfWin->view) SelfWin->view->CloseForm();
}

}  // namespace kiv
