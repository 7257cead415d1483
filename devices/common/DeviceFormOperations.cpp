// The operation table: each button's handler and kind (whether it drives
// the chip, the window its data lives in), what each kind of step claims
// of the chip on success, and the data windows' probes.
#include "devices/common/DeviceForm.h"

#include <cctype>

#include "shell/Globals.h"

namespace kiv {

const char *const kNeedFileText = "必须打开文件才能执行写操作！";

const char *StepKindName(StepKind kind) {
  switch (kind) {
    case StepKind::Other: return "other";
    case StepKind::BlankCheck: return "blank check";
    case StepKind::Write: return "write";
    case StepKind::Verify: return "verify";
    case StepKind::Erase: return "erase";
    case StepKind::Read: return "read";
    case StepKind::ConfigWrite: return "configuration write";
    case StepKind::LockWrite: return "lock write";
    case StepKind::Auto: return "auto";
  }
  return "?";
}

const std::vector<SuccessClaim> &SuccessClaims() {
  using A = ClaimedAreas;
  using S = ClaimedState;
  static const std::vector<SuccessClaim> claims = {
      {StepKind::Other, A::None, S::Nothing, "nothing of the chip's areas"},
      {StepKind::BlankCheck, A::Erasable, S::Erased,
       "every area the chip's erase clears (on a one-time chip every area its programming can change) is erased "
       "over the whole device"},
      {StepKind::Write, A::Written, S::HoldBuffer, "the areas it wrote hold the buffer and the boxes"},
      {StepKind::Verify, A::FormWrites, S::MatchBuffer, "every area the form writes matches the buffer and the boxes"},
      {StepKind::Erase, A::Erasable, S::Erased, "the areas it erases are erased"},
      {StepKind::Read, A::Read, S::BufferHolds, "the buffer holds what the chip holds in the areas it read"},
      {StepKind::ConfigWrite, A::AskedConfig, S::HoldAsked,
       "the chip holds the asked configuration, fuse, ID or calibration words, every bit"},
      {StepKind::LockWrite, A::AskedLock, S::HoldAsked, "the chip holds the asked lock and security bits"},
      {StepKind::Auto, A::TickedSteps, S::EachStep, "what each ticked step claims"},
  };
  return claims;
}

const SuccessClaim &ClaimOf(StepKind kind) {
  for (const SuccessClaim &c : SuccessClaims())
    if (c.kind == kind) return c;
  return SuccessClaims().front();
}

namespace {
std::string Lower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool HasAny(const std::string &s, std::initializer_list<const char *> words) {
  for (const char *w : words)
    if (s.find(w) != std::string::npos) return true;
  return false;
}
}  // namespace

StepKind StepKindOfCaption(const std::string &button, const std::string &caption) {
  const std::string c = Lower(caption), b = Lower(button);
  // The order settles the captions that name two things: "读配置" reads,
  // "写配置(加密)" and "读加密位" are about the lock, the read first.
  if (HasAny(c, {"空", "blank"}) || b == "blank") return StepKind::BlankCheck;
  if (HasAny(c, {"校对", "校 对", "校  对", "较对", "较 对", "verify"}) || b == "verify") return StepKind::Verify;
  if (HasAny(c, {"擦", "erase"}) || b == "erase") return StepKind::Erase;
  if (HasAny(c, {"读", "read", "厂家", "器件信息", "检查和"}) || c == "mfg" || c == "sig" || b.rfind("read", 0) == 0 ||
      b.rfind("rd", 0) == 0 || ((b == "id" || b == "mfg") && !HasAny(c, {"写", "write", "program"})))
    return StepKind::Read;
  // "解保护" (unprotect) too: the chip is to hold the protection asked, none.
  if (HasAny(c, {"加密", "加 密", "加  密", "保护", "lock", "secur", "secrity", "protect"}) || b == "secrity" ||
      b == "security")
    return StepKind::LockWrite;
  if (HasAny(c, {"配置", "config", "fuse", "熔丝", "id", "otp", "status", "校准"})) return StepKind::ConfigWrite;
  if (HasAny(c, {"写", "write", "program"}) || b == "write") return StepKind::Write;
  return StepKind::Other;
}

Control &DeviceForm::AddOperation(const std::string &button, const std::string &caption,
                                  std::function<void()> handler, const std::string &group) {
  const auto old = operations_.find(button);
  const OperationKind kind = old != operations_.end() ? old->second.kind : OperationKind{};
  if (old == operations_.end()) operationOrder_.push_back(button);
  operations_[button] = Operation{std::move(handler), true, kind};
  return AddControl(NewControl(ControlKind::Button, button, caption, group));
}

Control &DeviceForm::AddButton(const std::string &button, const std::string &caption,
                               std::function<void()> handler, const std::string &group) {
  operations_[button] = Operation{std::move(handler), false, OperationKind{false}};
  return AddControl(NewControl(ControlKind::Button, button, caption, group));
}

void DeviceForm::DeclareOperation(const std::string &button, OperationKind kind) {
  std::lock_guard lock(mutex_);
  auto it = operations_.find(button);
  if (it == operations_.end() || !it->second.framed) return;
  if (kind.step == StepKind::Other) kind.step = it->second.kind.step;  // a declared kind stays
  it->second.kind = std::move(kind);
}

void DeviceForm::DeclareStepKind(const std::string &button, StepKind kind) {
  std::lock_guard lock(mutex_);
  auto it = operations_.find(button);
  if (it != operations_.end() && it->second.framed) it->second.kind.step = kind;
}

StepKind DeviceForm::StepKindOf(const std::string &button) const {
  std::string caption, boxCaption;
  {
    std::lock_guard lock(mutex_);
    auto it = operations_.find(button);
    if (it == operations_.end() || !it->second.framed) return StepKind::Other;
    if (it->second.kind.step != StepKind::Other) return it->second.kind.step;
    if (button == auto_.button) return StepKind::Auto;
    if (const Control *c = Find(button)) caption = c->caption;
    for (const AutoSequence::Step &step : auto_.steps)
      if (step.operation == button && !step.checkBox.empty())
        if (const Control *box = Find(step.checkBox)) boxCaption = box->caption;
  }
  const StepKind kind = StepKindOfCaption(button, caption);
  return kind != StepKind::Other ? kind : StepKindOfCaption("", boxCaption);
}

void DeviceForm::DeclareDataOperations(std::initializer_list<std::string> buttons, DataWindow window,
                                       const std::string &refusal) {
  for (const std::string &b : buttons) {
    OperationKind k = KindOf(b);
    k.window = window;
    k.refusal = refusal;
    DeclareOperation(b, k);
  }
}

void DeviceForm::DeclareNoChipOperations(std::initializer_list<std::string> buttons) {
  for (const std::string &b : buttons) {
    OperationKind k = KindOf(b);
    k.drivesChip = false;
    DeclareOperation(b, k);
  }
}

void DeviceForm::DeclareDesignOperations(std::initializer_list<std::string> buttons) {
  for (const std::string &b : buttons) {
    OperationKind k = KindOf(b);
    k.drivesChip = false;
    k.drivesDesign = true;
    DeclareOperation(b, k);
  }
}

OperationKind DeviceForm::KindOf(const std::string &button) const {
  std::lock_guard lock(mutex_);
  auto it = operations_.find(button);
  return it != operations_.end() ? it->second.kind : OperationKind{false};
}

std::vector<std::string> DeviceForm::OperationButtons() const {
  std::lock_guard lock(mutex_);
  return operationOrder_;
}

namespace {
std::mutex g_probeMutex;
std::map<DataWindow, std::function<bool()>> g_windowProbes;
}  // namespace

void DeviceForm::SetWindowProbe(DataWindow window, std::function<bool()> exists) {
  std::lock_guard lock(g_probeMutex);
  g_windowProbes[window] = std::move(exists);
}

bool DeviceForm::DataWindowExists(DataWindow window) {
  if (window == DataWindow::None) return true;
  if (window == DataWindow::Hex) return Shell().HexWindowExists();
  std::function<bool()> probe;
  {
    std::lock_guard lock(g_probeMutex);
    auto it = g_windowProbes.find(window);
    if (it != g_windowProbes.end()) probe = it->second;
  }
  return probe && probe();
}

}  // namespace kiv
