// Running an operation: the click, the frame around the handler (the
// socket released at its end, however it ends) and the frame around each
// step (its window, the set-up's refusal, the design, failure by
// construction, then the checks after it).
#include "devices/common/DeviceForm.h"

#include "link/Com.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Operation.h"

namespace kiv {

bool AnyOperationRunning() { return OperationRunning(); }

void DeviceForm::RunFramed(const std::function<void()> &handler) {
  // Runs on the operation thread.  The socket is powered off whatever way the
  // handler ends; a failure that escapes it (a fatal transport error, raised
  // by the operation's owner) counts as a failed operation.
  struct End {
    DeviceForm *f;
    bool poweredOff = false;
    ~End() {
      BeforeNextCommand(nullptr);
      if (!poweredOff) {
        try {
          f->EndOperationPower();
        } catch (...) {
        }
      }
      f->busy_ = false;
      if (f->view_) f->view_->BusyChanged(false);
      if (f->onOperationEnd) f->onOperationEnd();
    }
  } end{this};
  try {
    TakeBackHeldSocket();
    const int contactFailures = ContactFailureCount();
    readLast_ = -1;
    BeginPass();
    handler();
    // What a read put into the buffer stays in use, and saved; after New it
    // ends with the last area the read filled (a code read of a chip with a
    // data EEPROM behind it saves the code).
    if (readLast_ >= 0) SetEndAfterRead(uint32_t(readLast_), deviceAreasLast_, uint32_t(readLast_));
    // A contact check that failed leaves its failure in the message line,
    // not the text the form showed before it.
    if (ContactFailureCount() != contactFailures) SetMessage(LastContactFailureText());
    // An over-current fails the whole operation, whatever ran after it.
    if (SupplyFailed()) {
      ErrorFlag = 1;
      SetMessage(OverCurrentLine());
    }
    // The supplies go off as the operation's last step: a transport failure
    // there fails the operation as anywhere else.  (A put-back still waiting
    // is dropped: the operation never drove the socket.)
    BeforeNextCommand(nullptr);
    end.poweredOff = true;
    EndOperationPower();
  } catch (const FatalExitHandOver &exit) {
    // The line shows the failure, not a done text the steps showed first.
    ErrorFlag = 1;
    SetMessage(exit.text);
    throw;
  } catch (...) {
    ErrorFlag = 1;
    throw;
  }
}

bool DeviceForm::Click(const std::string &button) {
  Operation op;
  {
    std::lock_guard lock(mutex_);
    auto it = operations_.find(button);
    if (it == operations_.end()) return false;
    const Control *c = Find(button);
    if (c && !c->enabled) return false;
    op = it->second;
  }
  if (!selected_) {
    // A form of a device no longer selected: its chip and design are gone.
    SetMessage(T("请重新选择这个器件的型号!", "Select this device again!"));
    return false;
  }
  if (!op.framed) {
    if (AnyOperationRunning()) return false;
    op.handler();
    return true;
  }
  if (OperationRunning()) return false;
  if (!Ep3 || !Ep3->Connected) {
    SetMessage(connectionErrorText_);
    ErrorFlag = 1;
    return false;
  }
  BeforeOperation(button);
  // The window's buttons go grey at once, not when the worker starts.
  busy_ = true;
  if (view_) view_->BusyChanged(true);
  const bool started = StartOperation([this, op] {
    ErrorFlag = 0;
    ClearSupplyFault();
    RunFramed([&] { RunChecked(op); });
  });
  if (!started) {
    busy_ = false;
    if (view_) view_->BusyChanged(false);
  }
  return started;
}

void DeviceForm::RunByHand(const std::function<void()> &steps) {
  RestoreLevels();
  struct Release {
    DeviceForm *f;
    ~Release() {
      try {
        f->ReleaseLeads();
      } catch (...) {
      }
    }
  } release{this};
  steps();
}

bool DeviceForm::RunStep(const std::string &operation) {
  // No step runs, nor powers the chip, after an over-current in the run.
  if (SupplyFailed()) {
    ErrorFlag = 1;
    return true;
  }
  Operation op;
  {
    std::lock_guard lock(mutex_);
    auto it = operations_.find(operation);
    if (it == operations_.end()) return false;
    op = it->second;
  }
  RunChecked(op);
  return true;
}

namespace {
std::mutex g_stepHookMutex;
std::function<void(int, bool)> g_stepHook;
thread_local int t_stepDepth = 0;
}  // namespace

void DeviceForm::SetStepHook(std::function<void(int depth, bool end)> hook) {
  std::lock_guard lock(g_stepHookMutex);
  g_stepHook = std::move(hook);
}

namespace {
void StepHook(bool end) {
  std::function<void(int, bool)> hook;
  {
    std::lock_guard lock(g_stepHookMutex);
    hook = g_stepHook;
  }
  if (hook) hook(t_stepDepth, end);
}
}  // namespace

// While the line's supplies wait to be judged, the link checks each level
// the step sets before it sends it (the one before restored after, for the
// auto's steps within the auto); a refused level ends the step there, with
// the refusal on the message line and ErrorFlag set.
void DeviceForm::RunJudgingLineSupplies(const std::function<void()> &handler) {
  bool judging;
  {
    std::lock_guard lock(mutex_);
    judging = suppliesToJudge_ != 0;
  }
  if (!judging) {
    handler();
    return;
  }
  struct Check {
    SupplyLevelCheck before;
    ~Check() { SetSupplyLevelCheck(std::move(before)); }
  } check{SetSupplyLevelCheck([this](SocketSupply s, int mv) { JudgeLineSupply(s, mv); })};
  try {
    handler();
  } catch (const LineSupplyRefused &) {
  }
}

void DeviceForm::RunChecked(const Operation &op) {
  const OperationKind kind = op.kind;
  struct Depth {
    Depth() { ++t_stepDepth; }
    ~Depth() { --t_stepDepth; }
  } depth;
  if (kind.drivesChip) StepHook(false);
  // The data's window first: without it the user would write or compare
  // what no window shows (after a .JED or .SVF load the buffer holds a fuse
  // map or nothing of the chip's).
  if (!DataWindowExists(kind.window)) {
    Refuse(kind.refusal.empty() ? std::string(kNeedFileText) : kind.refusal);
    return;
  }
  // A step that works the programmer, through the socket or not, runs
  // only on a set-up that served its line (the model 310 has no design for
  // the SVF player's cable either), with the set-up's design in place.
  if (kind.drivesChip || kind.drivesDesign) {
    if (RefusedAtSetup()) return;
    if (!DesignInPlace()) return;
  }
  // What the last release took comes back when the step first drives the
  // socket: a step refused here or by its own checks leaves it as dead as
  // it found it.
  RestoreLevelsWhenDriven();
  const bool poweredBefore = SocketSupplyOn();
  const int switches = SocketSupplySwitchCount();
  const int checks = ContactCheckCount();
  const int boxes = MessageBoxCount();
  const std::string lineBefore = Message();
  notApplicable_ = false;
  stepContact_ = StepContact{};
  if (kind.drivesChip) ++chipStepsRun_;
  RunJudgingLineSupplies(op.handler);
  NoteOwnDesignLoad();
  if (kind.drivesChip) StepHook(true);
  if (kind.drivesChip && notApplicable_) --chipStepsRun_;
  if (!kind.drivesChip || PassFailed() || notApplicable_) return;
  // A step that refused in a box and returned before powering the chip,
  // without a failure, failed: its refusal ends the run.  The line keeps
  // what the step said: its own text, else the box's.
  if (!poweredBefore && SocketSupplySwitchCount() == switches && MessageBoxCount() != boxes) {
    std::string said = Message() != lineBefore ? Message() : std::string();
    if (said.empty()) {
      said = LastMessageBoxText();
      said = said.substr(0, said.find('\n'));
    }
    Fail(said.empty() ? std::string(T("操作没有执行!", "Nothing was done!")) : said);
    return;
  }
  // The pins the user chose to ignore at the step's own check (its last
  // check passed with pins still out) are not asked about again.
  const bool checked = ContactCheckCount() != checks;
  uint64_t ignored = 0;
  if (checked)
    for (int i = 0; i < BadPins[64] && i < 64 && BadPins[i] >= 1 && BadPins[i] <= 64; ++i)
      ignored |= uint64_t{1} << (BadPins[i] - 1);
  CheckAfterStep(poweredBefore || (keepsChipPowered_ && checked), ignored);
}

}  // namespace kiv
