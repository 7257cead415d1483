#include "devices/common/DeviceForm.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Fill.h"
#include "shell/Globals.h"
#include "shell/Operation.h"
#include "shell/Stamp.h"

namespace kiv {

const char *const kNeedFileText = "必须打开文件才能执行写操作！";
const char *const kConnectedText = "OK ";

bool AnyOperationRunning() { return OperationRunning(); }

std::string Format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

std::string CompareErrorText(uint32_t address, unsigned fileByte, unsigned chipByte,
                             const char *englishFormat) {
  const char *fmt = (IsEnglish() && englishFormat) ? englishFormat
                                                   : "%06x:出错! (文件=%02x,器件=%02x)";
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, address, fileByte & 0xFFu, chipByte & 0xFFu);
  return buf;
}

std::string AutoDoneText() { return T("正常结束", "All right"); }

std::string NoAutoStepText() { return T("没有选择任何操作!", "No item of the run is ticked!"); }

std::string NoSuchVariantText(int variant) {
  return Format(T("器件型号不在本窗体的表中: %d", "No such device variant in this form: %d"), variant);
}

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

uint32_t ParseHex(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

namespace {
int IndexOf(const std::vector<std::string> &items, const std::string &text) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}
}  // namespace

// ---- DeviceForm ---------------------------------------------------------------

DeviceForm::DeviceForm(std::string formClass)
    : formClass_(std::move(formClass)),
      connectionErrorText_(T("通讯失败!", "Comunication failured!")) {}

// The program ends: a chip still held powered is switched off.
DeviceForm::~DeviceForm() {
  try {
    ReleaseHeldPower();
  } catch (...) {
  }
}

void DeviceForm::OnClose() {
  if (AnyOperationRunning()) return;
  if (Ep3 && Ep3->Connected) ReleaseLeads();
  powerHeld_ = false;
  SaveSideFiles();
}

void DeviceForm::ReleaseHeldPower() {
  if (!powerHeld_.exchange(false)) return;
  if (Ep3 && Ep3->Connected) ReleaseLeads();
}

void DeviceForm::SetSelected(bool on) {
  selected_ = on;
  if (!on && !busy_) ReleaseHeldPower();
}

void DeviceForm::DeclareAreas(const MemoryMap &map) {
  SetFormBufferAreas(map.BufferRanges());
  declaredAreas_.clear();
  for (const MemoryArea &a : map.Areas())
    if (a.inBuffer && a.size) declaredAreas_.push_back(a);
}

void DeviceForm::DeclareWrittenAreas(const MemoryMap &map) {
  writtenAreas_.clear();
  for (const MemoryArea &a : map.Areas())
    if (a.inBuffer && a.size) writtenAreas_.push_back(a);
}

std::vector<MemoryArea> DeviceForm::WrittenAreas() const {
  if (!writtenAreas_.empty()) return writtenAreas_;
  if (!declaredAreas_.empty()) return declaredAreas_;
  return {area::Code(0, DeviceAreasLast() + 1)};
}

void DeviceForm::DeclareEepromFile(const EepromHexMap &map) { SetFormEepromMap(map); }

void DeviceForm::AddSideFile(SideFileSpec spec) {
  if (spec.load) {
    if (auto path = SideFilePath(Shell().BufferFileName(), spec.extension)) {
      if (auto content = ReadSideFile(*path, spec.mode)) {
        if (!spec.tagged) {
          spec.load(*content);
        } else if (const SideKindSplit file = SplitSideKind(*content); file.kind) {
          // Another form's file of the same name is not this form's shape.
          if (*file.kind == FormClass()) spec.load(file.content);
        } else if (spec.untagged < 0 || size_t(spec.untagged) == file.content.size()) {
          spec.load(file.content);
        }
      }
    }
  }
  sideFiles_.push_back(std::move(spec));
}

bool DeviceForm::SaveSideFiles() {
  bool ok = true;
  for (const SideFileSpec &f : sideFiles_) {
    if (!f.save) continue;
    const auto path = SideFilePath(Shell().BufferFileName(), f.extension);
    if (path && f.replaceOnlyOfSize) {
      std::error_code ec;
      const bool exists = std::filesystem::exists(*path, ec);
      bool mine = !exists;
      if (exists && std::filesystem::is_regular_file(*path, ec) && !ec) {
        const auto old = ReadSideFile(*path, f.mode);
        const SideKindSplit split = old ? SplitSideKind(*old) : SideKindSplit{};
        mine = old && (split.kind ? f.tagged && *split.kind == FormClass()
                                  : old->size() == f.replaceOnlyOfSize);
      }
      if (!mine) {
        ok = false;
        continue;
      }
    }
    if (!path) {
      ok = false;
      // The data file itself carries the side file's extension: its
      // settings are not saved, and the user hears why.
      if (SideFileIsDataFile(Shell().BufferFileName(), f.extension)) {
        const auto [chinese, english] = SideFileIsDataFileText(Shell().BufferFileName(), f.extension);
        ShowMessageBox(T(chinese.c_str(), english.c_str()));
      }
      continue;
    }
    // The form's choices would be lost without a word: say which file and why.
    const std::string content = f.tagged ? WithSideKind(f.save(), FormClass()) : f.save();
    if (const IoStatus st = WriteSideFile(*path, content, f.mode); !st.Ok()) {
      ok = false;
      ShowMessageBox(std::string(T("不能保存文件:\n", "Can not save the file:\n")) + path->string() + "\n" +
                     IoReasonText(st));
    }
  }
  return ok;
}

void DeviceForm::RunSetupDevice() {
  if (AnyOperationRunning()) return;
  ReleaseHeldPower();
  suppliesOff_ = false;
  wordsWritten_.clear();
  SetFormBufferAreas({});
  SetFormEepromMap({});
  declaredAreas_.clear();
  writtenAreas_.clear();
  deviceAreasNamed_ = false;
  // A set-up that refused (firmware too old, a line the form cannot serve)
  // leaves the form without a device: every chip step refuses with its
  // reason until a set-up succeeds.
  setupRefusal_.clear();
  // Every set-up loads its design afresh, also when the FPGA holds it
  // already: a design kept from the last line or form would start with the
  // ports, lines and registers that form left (an MDT2015's last data
  // driven onto an MDT2005's leads).
  ForgetHeldDesign();
  const uint64_t loadBefore = HeldDesign().load;
  {
    std::lock_guard lock(mutex_);
    keysAsked_.clear();
  }
  inSetup_ = true;
  levelsSetInSetup_ = false;
  const SetupMark mark{LastVcc, LastVpp, SocketSupplySwitchCount(), SupplyLevelSetCount(), loadBefore};
  SetupDevice();
  RefuseUnaskedSupplies(mark);
  inSetup_ = false;
  {
    // The design this set-up loaded, with what it set in it; none when it
    // loaded nothing (model 310, a line refused before its load).
    DesignState held = HeldDesign();
    if (held.load == loadBefore) held = DesignState{};
    std::lock_guard lock(mutex_);
    design_ = std::move(held);
  }
  // The user may seat the chip now: the socket is dead until the first
  // operation puts back what the set-up selected and drove (also the record
  // an over-current falls back to).
  suppliesOff_ = false;
  if (Ep3 && Ep3->Connected) {
    setupLeads_ = LeadsNow();
    setupVcc_ = LastVcc;
    ReleaseLeads();
  }
  uint32_t last = deviceAreasNamed_ ? deviceAreasLast_ : Shell().EndAddress();
  for (auto [begin, end] : FormBufferAreas())
    if (end > begin) last = std::max(last, end - 1);
  if (const EepromHexMap ee = FormEepromMap(); ee.Active()) last = std::max(last, ee.bufferBase + ee.size - 1);
  deviceAreasLast_ = last;
}

void DeviceForm::SetDeviceAreasLast(uint32_t last) {
  deviceAreasLast_ = last;
  deviceAreasNamed_ = true;
}

void DeviceForm::NoteRead(uint32_t lastFilled) {
  readLast_ = std::max(readLast_, int64_t(lastFilled));
  NoteBufferFilled(lastFilled, lastFilled + 1);
}

std::string DeviceForm::Caption() const {
  std::lock_guard lock(mutex_);
  return caption_;
}

void DeviceForm::SetCaption(const std::string &caption) {
  {
    std::lock_guard lock(mutex_);
    caption_ = caption;
  }
  if (view_) view_->CaptionChanged();
}

Control *DeviceForm::Find(const std::string &name) {
  for (auto &c : controls_)
    if (c.name == name) return &c;
  return nullptr;
}
const Control *DeviceForm::Find(const std::string &name) const {
  for (auto &c : controls_)
    if (c.name == name) return &c;
  return nullptr;
}

template <class V>
V DeviceForm::Field(const std::string &name, V Control::*field, V absent) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  return c ? c->*field : absent;
}

template <class V>
void DeviceForm::SetField(const std::string &name, V Control::*field, V value) {
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c) return;
    c->*field = std::move(value);
  }
  Notify(name);
}

Control &DeviceForm::AddControl(Control c) {
  std::lock_guard lock(mutex_);
  if (Control *old = Find(c.name)) {
    *old = std::move(c);
    return *old;
  }
  controls_.push_back(std::move(c));
  return controls_.back();
}

Control DeviceForm::NewControl(ControlKind kind, const std::string &name, const std::string &caption,
                               const std::string &group) {
  Control c;
  c.kind = kind;
  c.name = name;
  c.caption = caption;
  c.group = group;
  return c;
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

Control &DeviceForm::AddExitButton(const std::string &caption, const std::string &group) {
  return AddButton("CancelBtn", caption, [this] { ExitForm(); }, group);
}

void DeviceForm::ExitForm() {
  if (AnyOperationRunning()) return;
  OnClose();
  if (view_) view_->HideWindow();
}

Control &DeviceForm::AddCheckBox(const std::string &name, const std::string &caption, bool checked,
                                 const std::string &group) {
  Control c = NewControl(ControlKind::CheckBox, name, caption, group);
  c.checked = checked;
  return AddControl(std::move(c));
}

Control &DeviceForm::AddRadioGroup(const std::string &name, const std::string &caption,
                                   std::vector<std::string> items, int itemIndex,
                                   const std::string &group) {
  Control c = NewControl(ControlKind::RadioGroup, name, caption, group);
  c.items = std::move(items);
  c.itemIndex = itemIndex;
  return AddControl(std::move(c));
}

Control &DeviceForm::AddEdit(const std::string &name, const std::string &label,
                             const std::string &text, const std::string &labelName,
                             const std::string &group) {
  Control c = NewControl(ControlKind::Edit, name, "", group);
  c.label = label;
  c.labelName = labelName;
  c.text = text;
  return AddControl(std::move(c));
}

Control &DeviceForm::AddReadOnlyEdit(const std::string &name, const std::string &label,
                                     const std::string &text, const std::string &group) {
  Control c = NewControl(ControlKind::ReadOnlyEdit, name, "", group);
  c.label = label;
  c.text = text;
  return AddControl(std::move(c));
}

Control &DeviceForm::AddHexBox(const std::string &name, const std::string &label,
                               const std::string &text, const std::string &labelName,
                               const std::string &group) {
  Control &c = AddEdit(name, label, text, labelName, group);
  c.hex = true;
  c.goodText = text;
  return c;
}

Control &DeviceForm::AddProgressBar(const std::string &name, const std::string &group) {
  return AddControl(NewControl(ControlKind::ProgressBar, name, "", group));
}

Control &DeviceForm::AddLabel(const std::string &name, const std::string &text,
                              const std::string &group) {
  return AddControl(NewControl(ControlKind::Label, name, text, group));
}

Control &DeviceForm::AddGroupBox(const std::string &name, const std::string &caption,
                                 const std::string &group) {
  return AddControl(NewControl(ControlKind::GroupBox, name, caption, group));
}

Control &DeviceForm::AddGrid(const std::string &name, const std::string &label, int cols, int rows,
                             int fixedCols, int fixedRows, const std::string &labelName,
                             const std::string &group) {
  Control c = NewControl(ControlKind::Grid, name, "", group);
  c.label = label;
  c.labelName = labelName;
  c.grid.fixedCols = fixedCols;
  c.grid.fixedRows = fixedRows;
  c.grid.Resize(cols, rows);
  return AddControl(std::move(c));
}

Control &DeviceForm::AddComboBox(const std::string &name, const std::string &label,
                                 std::vector<std::string> items, const std::string &text,
                                 const std::string &labelName, const std::string &group) {
  Control c = NewControl(ControlKind::ComboBox, name, "", group);
  c.label = label;
  c.labelName = labelName;
  c.items = std::move(items);
  c.text = text;
  c.itemIndex = IndexOf(c.items, text);
  c.editable = true;
  return AddControl(std::move(c));
}

Control &DeviceForm::AddListBox(const std::string &name, const std::string &label,
                                std::vector<std::string> items, const std::string &labelName,
                                const std::string &group) {
  Control c = NewControl(ControlKind::ListBox, name, "", group);
  c.label = label;
  c.labelName = labelName;
  c.items = std::move(items);
  return AddControl(std::move(c));
}

Control &DeviceForm::AddLog(const std::string &name, const std::string &group) {
  return AddControl(NewControl(ControlKind::Log, name, "", group));
}

Control &DeviceForm::AddImage(const std::string &name, int width, int height, const std::string &group) {
  Control c = NewControl(ControlKind::Image, name, "", group);
  c.width = width;
  c.height = height;
  return AddControl(std::move(c));
}

void DeviceForm::SetAutoSequence(AutoSequence seq, const std::string &group) {
  if (seq.caption.empty()) seq.caption = T("自 动", "Run");
  if (seq.doneText.empty()) seq.doneText = AutoDoneText();
  auto_ = std::move(seq);
  // A set-up that refused refuses the whole run before any of it: the auto
  // is no chip step itself, and a form's check before each pass (a
  // signature read) or the mass-production wait tested and powered the
  // socket before the first step refused.
  // An auto with no chip step to run did nothing to the chip: it fails
  // before the form's own checks or waits touch the socket (as first
  // written it ended in the done text and counted a good chip, on an empty
  // socket too).
  // The stamps are checked before the first chip as well, on every auto
  // (repeating or not, mass production on or off), and the first chip
  // takes them as the settings put them: a file loaded since the settings
  // closed put its own bytes where they belong.
  AddOperation(auto_.button, auto_.caption, [this] {
    if (RefusedAtSetup()) return;
    if (!auto_.steps.empty() && !AutoRunsAChipStep()) return Fail(NoAutoStepText());
    if (!StampsFit()) return;
    ReapplyStamps();
    RunAutoSequence();
  }, group);
  // The auto's steps are operations of their own, each checked as one.
  DeclareOperation(auto_.button, OperationKind{false});
}

bool DeviceForm::AutoRunsAChipStep() const {
  for (const AutoSequence::Step &s : auto_.steps)
    if ((s.checkBox.empty() || Checked(s.checkBox)) && (!s.applies || s.applies()) && KindOf(s.operation).drivesChip)
      return true;
  return false;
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

OperationKind DeviceForm::KindOf(const std::string &button) const {
  std::lock_guard lock(mutex_);
  auto it = operations_.find(button);
  return it != operations_.end() ? it->second.kind : OperationKind{false};
}

std::vector<std::string> DeviceForm::OperationButtons() const {
  std::lock_guard lock(mutex_);
  return operationOrder_;
}

void DeviceForm::SetContactCheck(std::function<int()> refPin, std::function<uint64_t()> mask) {
  contactRefPin_ = std::move(refPin);
  contactMask_ = std::move(mask);
}

int DeviceForm::ContactCheckPin() const {
  if (contactRefPin_) return contactRefPin_();
  return auto_.refPin ? auto_.refPin() : 20;
}

uint64_t DeviceForm::ContactCheckMask() const {
  if (contactMask_) return contactMask_();
  return auto_.mask ? auto_.mask() : 0;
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

// -- state --

bool DeviceForm::HasControl(const std::string &name) const {
  std::lock_guard lock(mutex_);
  return Find(name) != nullptr;
}

Control DeviceForm::GetControl(const std::string &name) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  return c ? *c : Control{};
}

std::pair<ControlKind, bool> DeviceForm::KindAndEnabled(const std::string &name) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  return c ? std::pair{c->kind, c->enabled} : std::pair{Control{}.kind, Control{}.enabled};
}

std::vector<std::string> DeviceForm::ControlNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (auto &c : controls_) names.push_back(c.name);
  return names;
}

void DeviceForm::Notify(const std::string &name) {
  if (view_) view_->ControlChanged(name);
}

std::string DeviceForm::Text(const std::string &name) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  if (!c) return {};
  if (c->kind != ControlKind::Log) return c->text;
  std::string all;
  for (size_t i = 0; i < c->lines.size(); ++i) {
    if (i) all += '\n';
    all += c->lines[i];
  }
  return all;
}

void DeviceForm::SetText(const std::string &name, const std::string &text) {
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c) return;
    c->text = text;
    if (c->kind == ControlKind::ComboBox) c->itemIndex = IndexOf(c->items, text);
    // A label shows its caption: text set on it is what the window shows.
    if (c->kind == ControlKind::Label) c->caption = text;
  }
  Notify(name);
}

bool DeviceForm::Checked(const std::string &name) const { return Field(name, &Control::checked, false); }

void DeviceForm::SetChecked(const std::string &name, bool checked) { SetField(name, &Control::checked, checked); }

int DeviceForm::ItemIndex(const std::string &name) const { return Field(name, &Control::itemIndex, -1); }

void DeviceForm::SetItemIndex(const std::string &name, int index) {
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c) return;
    c->itemIndex = index;
    if (c->kind == ControlKind::ComboBox && index >= 0 && index < static_cast<int>(c->items.size()))
      c->text = c->items[index];
  }
  Notify(name);
}

template <class F>
void DeviceForm::Modify(const std::string &name, ControlKind kind, F f) {
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c || c->kind != kind) return;
    f(*c);
  }
  Notify(name);
}

// -- lists --

std::vector<std::string> DeviceForm::Items(const std::string &name) const {
  return Field(name, &Control::items, std::vector<std::string>());
}

void DeviceForm::SetItems(const std::string &name, std::vector<std::string> items) {
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c) return;
    c->items = std::move(items);
    if (c->kind == ControlKind::ComboBox) c->itemIndex = IndexOf(c->items, c->text);
    else if (c->itemIndex >= static_cast<int>(c->items.size())) c->itemIndex = -1;
  }
  Notify(name);
}

void DeviceForm::AddItem(const std::string &name, const std::string &item) {
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c) return;
    c->items.push_back(item);
    if (c->kind == ControlKind::ComboBox && c->itemIndex < 0) c->itemIndex = IndexOf(c->items, c->text);
  }
  Notify(name);
}

// -- grids --

void GridCells::Resize(int newCols, int newRows) {
  newCols = std::max(newCols, 0);
  newRows = std::max(newRows, 0);
  std::vector<std::string> t(static_cast<size_t>(newCols) * newRows);
  std::vector<uint32_t> k(t.size(), 0);
  for (int r = 0; r < std::min(rows, newRows); ++r)
    for (int c = 0; c < std::min(cols, newCols); ++c) {
      const size_t to = static_cast<size_t>(r) * newCols + c;
      t[to] = std::move(text[Index(c, r)]);
      k[to] = colour[Index(c, r)];
    }
  text = std::move(t);
  colour = std::move(k);
  cols = newCols;
  rows = newRows;
  if (!Inside(col, row)) col = row = -1;
}

std::string DeviceForm::Cell(const std::string &name, int col, int row) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  if (!c || !c->grid.Inside(col, row)) return {};
  return c->grid.text[c->grid.Index(col, row)];
}

void DeviceForm::SetCell(const std::string &name, int col, int row, const std::string &text) {
  Modify(name, ControlKind::Grid, [&](Control &c) {
    if (c.grid.Inside(col, row)) c.grid.text[c.grid.Index(col, row)] = text;
  });
}

uint32_t DeviceForm::CellColour(const std::string &name, int col, int row) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  if (!c || !c->grid.Inside(col, row)) return 0;
  return c->grid.colour[c->grid.Index(col, row)];
}

void DeviceForm::SetCellColour(const std::string &name, int col, int row, uint32_t argb) {
  Modify(name, ControlKind::Grid, [&](Control &c) {
    if (c.grid.Inside(col, row)) c.grid.colour[c.grid.Index(col, row)] = argb;
  });
}

void DeviceForm::SetGridSize(const std::string &name, int cols, int rows) {
  Modify(name, ControlKind::Grid, [&](Control &c) { c.grid.Resize(cols, rows); });
}

std::pair<int, int> DeviceForm::CurrentCell(const std::string &name) const {
  std::lock_guard lock(mutex_);
  const Control *c = Find(name);
  if (!c) return {-1, -1};
  return {c->grid.col, c->grid.row};
}

void DeviceForm::SetCurrentCell(const std::string &name, int col, int row) {
  Modify(name, ControlKind::Grid, [&](Control &c) {
    if (!c.grid.Inside(col, row)) return;
    c.grid.col = col;
    c.grid.row = row;
  });
}

bool DeviceForm::ClickCell(const std::string &name, int col, int row) {
  if (AnyOperationRunning()) return false;
  std::function<void(int, int)> f;
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c || c->kind != ControlKind::Grid || !c->enabled) return false;
    if (!c->grid.Inside(col, row) || c->grid.Fixed(col, row)) return false;
    c->grid.col = col;
    c->grid.row = row;
    f = c->onCellClick;
  }
  Notify(name);
  if (f) f(col, row);
  return true;
}

void DeviceForm::ToggleBitCell(const std::string &name, int col, int row) {
  SetCell(name, col, row, Cell(name, col, row) == "0" ? "1" : "0");
}

// -- logs --

void DeviceForm::AppendLine(const std::string &name, const std::string &line) {
  Modify(name, ControlKind::Log, [&](Control &c) { c.lines.push_back(line); });
}

void DeviceForm::ClearLines(const std::string &name) { SetLines(name, {}); }

void DeviceForm::SetLines(const std::string &name, std::vector<std::string> lines) {
  Modify(name, ControlKind::Log, [&](Control &c) {
    c.lines = std::move(lines);
    ++c.linesEpoch;
  });
}

std::vector<std::string> DeviceForm::Lines(const std::string &name) const {
  return Field(name, &Control::lines, std::vector<std::string>());
}

// -- images --

void DeviceForm::SetPicture(const std::string &name, int width, int height, std::vector<uint32_t> argb) {
  Modify(name, ControlKind::Image, [&](Control &c) {
    const bool fits = width > 0 && height > 0 && argb.size() == static_cast<size_t>(width) * height;
    c.picture = Picture{};
    if (!fits) return;  // a buffer that does not match its size shows nothing
    c.picture.width = width;
    c.picture.height = height;
    c.picture.argb = std::move(argb);
  });
}

void DeviceForm::SetPictureFile(const std::string &name, const std::string &path) {
  Modify(name, ControlKind::Image, [&](Control &c) {
    c.picture = Picture{};
    c.picture.file = path;
  });
}

void DeviceForm::SetPlacementPicture(const std::string &name, const PlacementView &view) {
  Modify(name, ControlKind::Image, [&](Control &c) {
    c.picture = Picture{};
    c.picture.placement = view;
  });
}

void DeviceForm::ClearPicture(const std::string &name) {
  Modify(name, ControlKind::Image, [](Control &c) { c.picture = Picture{}; });
}

void DeviceForm::SetEnabled(const std::string &name, bool enabled) { SetField(name, &Control::enabled, enabled); }

void DeviceForm::SetVisible(const std::string &name, bool visible) { SetField(name, &Control::visible, visible); }

void DeviceForm::SetCaptionOf(const std::string &name, const std::string &caption) { SetField(name, &Control::caption, caption); }

uint32_t DeviceForm::HexValue(const std::string &name) const { return ParseHex(Text(name)); }

void DeviceForm::SetHexValue(const std::string &name, uint32_t value) {
  const std::string text = Format("%x", value);
  {
    std::lock_guard lock(mutex_);
    if (Control *c = Find(name)) c->goodText = text;
  }
  SetText(name, text);
}

// -- message line, type box, progress --

void DeviceForm::SetMessage(const std::string &text) { SetText(msgName_, text); }
std::string DeviceForm::Message() const { return Text(msgName_); }
void DeviceForm::SetTypeText(const std::string &text) { SetText(typeName_, text); }

bool DeviceForm::ShowConnectionText() {
  bool connected = Ep3 && Ep3->Connected;
  SetMessage(connected ? std::string(kConnectedText) : connectionErrorText_);
  return connected;
}

void DeviceForm::ShowAddress(int value) { ShowAddress(addrName_, value); }

void DeviceForm::ShowAddress(const std::string &edit, int value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, addrFormat_.c_str(), value < 0 ? 0u : static_cast<unsigned>(value));
  SetText(edit, buf);
}

void DeviceForm::SetProgressMax(int max) { SetField(barName_, &Control::maximum, max); }

int DeviceForm::ProgressMax() const { return Field(barName_, &Control::maximum, 0); }

void DeviceForm::ShowProgress(int value) {
  {
    std::lock_guard lock(mutex_);
    if (Control *c = Find(barName_)) c->value = value;
  }
  Notify(barName_);
  ShowAddress(value);
}

int DeviceForm::Progress() const { return Field(barName_, &Control::value, 0); }

void DeviceForm::BringToFront() {
  if (view_) view_->BringToFront();
}

// -- steps --

bool DeviceForm::ContactOk(int refPin, uint64_t mask) {
  stepContact_ = StepContact{true, refPin, mask};
  return Ep3->CheckContact(refPin, 0, 0, mask) != 0;
}

// A failed check has switched VPP and then VCC off, set ErrorFlag and shown
// the over-current box; the message line takes the box's first line, so that
// no earlier "OK" (of the set-up or the step's start) stands after it.
bool DeviceForm::PowerOk() {
  if (Ep3->CheckPower() != 0) return true;
  SetMessage(OverCurrentLine());
  return false;
}

std::string DeviceForm::OverCurrentLine() {
  const std::string text = OverCurrentText();
  return text.substr(0, text.find('\n'));
}

bool DeviceForm::PassFailed() { return ErrorFlag != 0 || SupplyFailed(); }

bool DeviceForm::EndPass(const std::string &doneText) {
  if (PassFailed()) return false;
  // Nothing was done to the chip: no good chip to count.
  if (chipStepsRun_ == passMark_) {
    Fail(NoAutoStepText());
    return false;
  }
  SetMessage(doneText);
  Shell().CountGoodChip();
  return true;
}

void DeviceForm::Fail(const std::string &text) {
  SetMessage(text);
  ErrorFlag = 1;
}

bool DeviceForm::WrittenWordsHeld(const std::function<bool(std::vector<WrittenWord> &)> &readBack,
                                  const std::string &text) {
  if (wordsWritten_.empty()) return true;
  std::vector<WrittenWord> words = wordsWritten_;
  if (!readBack(words)) return false;
  if (FirstWordNotTaken(words) < 0) return true;
  Fail(text);
  return false;
}

bool DeviceForm::WrittenWordsTaken(std::vector<WrittenWord> words,
                                   const std::function<bool(std::vector<WrittenWord> &)> &readBack,
                                   const std::string &text) {
  if (!readBack(words)) return false;
  if (FirstWordNotTaken(words) >= 0) {
    Fail(text);
    return false;
  }
  NoteWordsWritten(std::move(words));
  return true;
}

void DeviceForm::Refuse(const std::string &text, bool box) {
  if (inSetup_) {
    std::lock_guard lock(mutex_);
    setupRefusal_ = text;
  }
  if (box) ShowMessageBox(text);
  Fail(text.substr(0, text.find('\n')));
}

void DeviceForm::StepNotApplicable() { notApplicable_ = true; }

bool DeviceForm::ChipRangeOk(uint64_t bufferStart, uint64_t chipStart, int64_t bytes, uint64_t chipBytes,
                             uint64_t *fit) {
  using ull = unsigned long long;
  // Nothing to do is no success: an end below the start, a length of 0 or a
  // start past the chip is refused before anything runs.
  if (bytes < 0) {
    Fail(Format(T("器件范围 %06llxh-%06llxh: 结束地址低于开始地址!", "The chip range %06llxh-%06llxh ends below its start!"),
                ull(chipStart), ull(chipStart - uint64_t(-bytes) - 1)));
    return false;
  }
  if (bytes == 0) {
    Fail(Format(T("器件范围 %06llxh 起的长度为 0!", "The chip range from %06llxh has length 0!"), ull(chipStart)));
    return false;
  }
  if (chipStart >= chipBytes) {
    Fail(Format(T("器件范围 %06llxh-%06llxh 超出器件 (%llu 字节)!", "The chip range %06llxh-%06llxh lies past the chip (%llu bytes)!"),
                ull(chipStart), ull(chipStart + uint64_t(bytes) - 1), ull(chipBytes)));
    return false;
  }
  const uint64_t within = std::min<uint64_t>(uint64_t(bytes), chipBytes - chipStart);
  if (!BufferRangeFits(bufferStart, within)) return false;
  if (fit) *fit = within;
  return true;
}

bool DeviceForm::BufferRangeFits(uint64_t start, uint64_t bytes) {
  const uint64_t size = DataBufferSize();
  if (start + bytes <= size) return true;
  Fail(Format(T("文件范围 %06llxh-%06llxh 超出缓冲区 (%llu 字节)!", "The file range %06llxh-%06llxh runs past the buffer (%llu bytes)!"),
              static_cast<unsigned long long>(start), static_cast<unsigned long long>(start + bytes - 1),
              static_cast<unsigned long long>(size)));
  return false;
}

void DeviceForm::CompareFailure(uint32_t address, unsigned fileByte, unsigned chipByte,
                                const char *englishFormat) {
  SetMessage(CompareErrorText(address, fileByte, chipByte, englishFormat));
  Ep3->SelectVccPin(0);
  ErrorFlag = 1;
}

void DeviceForm::SetVcc(int mv) {
  if (inSetup_) levelsSetInSetup_ = true;
  vccLevel_ = mv;
  Ep3->SetVcc(mv);
}

void DeviceForm::SetVpp(int mv) {
  if (inSetup_) levelsSetInSetup_ = true;
  vppLevel_ = mv;
  Ep3->SetVpp(mv);
}

bool DeviceForm::HexWindowExists() const { return Shell().HexWindowExists(); }

void DeviceForm::ShowDeviceRead(uint32_t lastFilled, uint32_t deviceLast) {
  NoteBufferFilled(lastFilled, lastFilled + 1);
  SetEndAfterRead(lastFilled, deviceLast, std::max(lastFilled, deviceLast));
}

void DeviceForm::SetEndAfterRead(uint32_t lastFilled, uint32_t deviceLast, uint32_t newEnd) {
  const uint32_t end = Shell().EndAddress();
  if (lastFilled > end || end > deviceLast) Shell().SetEndAddress(std::min(newEnd, DataBufferSize() - 1));
  Shell().UpdateView();
}

// -- running --

void DeviceForm::SetView(DeviceFormView *view) { view_ = view; }

void DeviceForm::Changed(const std::string &name) {
  std::function<void()> f;
  std::string restore;
  bool refused = false;
  {
    std::lock_guard lock(mutex_);
    Control *c = Find(name);
    if (!c) return;
    if (c->hex) {
      if (IsHexNumber(c->text)) {
        c->goodText = c->text;
      } else {
        refused = true;
        restore = c->goodText;
      }
    }
    if (!refused) f = c->onChange;
  }
  if (refused) {
    // Not a hexadecimal number: nothing changes.  A box edit, not a step
    // (the boxes are read-only while an operation runs): no step to fail.
    SetText(name, restore);
    ShowMessageBox(T("请输入十六进制数!", "Please type hexadecimal numbers!"));
    return;
  }
  if (f) f();
}

void DeviceForm::EndOperationPower() {
  if (!Ep3 || !Ep3->Connected) return;
  if (keepsChipPowered_ && ErrorFlag == 0) {
    // The chip keeps VCC (and its data) until the next set-up, selection,
    // close or mass-production wait; the levels stay as they are, nothing
    // to restore (the socket as held is noted: TakeBackHeldSocket).
    if (holdIdle_) holdIdle_();
    heldLeads_ = LeadsNow();
    powerHeld_ = true;
    return;
  }
  // An operation that sent nothing (refused before it drove the socket)
  // found it dead and leaves it so, without a command.
  if (suppliesOff_) return;
  ReleaseLeads();
}

// Every lead lets go, on every path (a good end, a failure, an
// over-current): a level the operation left on a data line, or a logic high
// on the lead that is VCC of the next chip seated, would otherwise meet the
// hand that takes the chip out and power the next one before its operation.
// What the link had set is noted first, to come back with the levels
// (RestoreLevels); after an over-current the set-up's own record comes back
// instead, so the next step finds its ground and pins whatever the failed
// one left.
void DeviceForm::ReleaseLeads() {
  powerHeld_ = false;
  if (!suppliesOff_) {
    vccLevel_ = LastVcc;
    vppLevel_ = LastVpp;
    leadsBack_ = LeadsNow();
    if (SupplyFailed()) {
      DesignState held = std::move(leadsBack_.design);
      leadsBack_ = setupLeads_;
      leadsBack_.design.name = held.name;
      leadsBack_.design.load = held.load;
    }
  }
  Ep3->ReleaseLeads();
  suppliesOff_ = true;
}

// The socket as the release found it, the supplies switched to no pin: the
// link's drivers, the loaded design's state and the ground and clock pins
// first, on an unpowered chip, then the supply levels.
void DeviceForm::RestoreLevelsWhenDriven() {
  if (suppliesOff_) BeforeNextCommand([this] { RestoreLevels(); });
}

bool DeviceForm::WaitForNextChip(int refPin, uint64_t mask) {
  // No lead live while the hand swaps the chip (the waiting put-back
  // dropped: the wait's own commands must not power the socket).
  BeforeNextCommand(nullptr);
  if (Ep3 && Ep3->Connected) {
    ReleaseLeads();
    // The contact test's voltage reaches the chip through the VCC switch on
    // most reference pins (through the VPP switch on pins 1, 10, 14, 15, 20
    // and 31 only): the level the operation ran at stays set, switched to no
    // pin.  With the supplies off the polls sensed nothing and the wait never
    // saw the next chip.
    if (const int test = vccLevel_ > 0 ? vccLevel_ : setupVcc_; test > 0) Ep3->SetVcc(test);
  }
  // The wait's contact polls are no step of the run: a stop there leaves
  // the last pass's result (the polls of the emptied socket set ErrorFlag
  // under its "正常结束").
  const int flag = ErrorFlag;
  const bool next = Ep3->WaitNextChip(refPin, 0, 0, mask) != 0;
  RestoreLevels();
  ErrorFlag = flag;
  return next;
}

void DeviceForm::RestoreLevels() {
  BeforeNextCommand(nullptr);
  if (!suppliesOff_) return;
  suppliesOff_ = false;
  PutLeadsBack(leadsBack_);
  if (vccLevel_ > 0) Ep3->SetVcc(vccLevel_);
  if (vppLevel_ > 0) Ep3->SetVpp(vppLevel_);
}

// A chip kept powered whose socket another user has had since (the menu's
// self test loads a design of its own and switches the supplies): the hold
// is over.  The form's design comes back, and the operation starts from the
// set-up's leads on it, as after an over-current: as first written it ran on
// what the other user left, without the set-up's ground pin, and a read
// "OK!" gave bytes the chip did not hold.
void DeviceForm::TakeBackHeldSocket() {
  if (!powerHeld_) return;
  DesignState want;
  {
    std::lock_guard lock(mutex_);
    want = design_;
  }
  const SocketLeads now = LeadsNow();
  if (SocketSupplyOn() && DesignStillHeld(heldLeads_.design) && now.design.commands == heldLeads_.design.commands &&
      now.gndPin == heldLeads_.gndPin && now.clockPin == heldLeads_.clockPin && now.hvPin == heldLeads_.hvPin)
    return;
  powerHeld_ = false;
  if (!DesignStillHeld(want) && !PutDesignBack(want)) return;  // the step's own check fails it
  leadsBack_ = setupLeads_;
  leadsBack_.design.name = want.name;
  leadsBack_.design.load = HeldDesign().load;
  {
    std::lock_guard lock(mutex_);
    design_.load = leadsBack_.design.load;
  }
  suppliesOff_ = true;
}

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
  if (kind.drivesChip) {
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
  op.handler();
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

// Every step that drove the chip ends with the supply status and the
// contacts read again, whether or not it checked them itself: a check at
// the step's start says nothing of an over-current that came in its write
// loop and stayed (the bytes after it written with VCC cut), nor of a lead
// that lost contact after it (a fuse or security write that never reached
// the chip), and the step's "OK" would claim a chip it never saw.  The
// supply first, while the socket is as the step left it: the contact test
// switches the supplies off.  Some forms power the chip through a pin
// driver, which the frame does not see, so every chip step is checked.
void DeviceForm::CheckAfterStep(bool poweredBefore, uint64_t ignored) {
  if (!PowerOk()) return;
  // Not on a chip this form keeps powered (a static RAM) since an earlier
  // step or the step's own check: the contact test powers the socket down,
  // and the RAM loses what it holds (the auto's verify would find it
  // empty, the kept chip's idle leads would stay high on a dead socket).
  // The step's own check again where it made one through the frame (its
  // reference pin and mask are the row's), else the frame's.
  const StepContact own = stepContact_;
  const int refPin = own.made ? own.refPin : ContactCheckPin();
  const uint64_t mask = (own.made ? own.mask : ContactCheckMask()) & ~ignored;
  if (mask == 0 || (keepsChipPowered_ && poweredBefore)) return;
  const int failures = ContactFailureCount();
  if (ContactOk(refPin, mask)) return;
  // A check that told the user nothing (mass production senses without a
  // picture) still leaves a failure on the line, not the step's "OK".
  if (ContactFailureCount() == failures)
    Fail(Format(T("有%d个引脚接触不良！", "There are %d pins no connected!"), BadPins[64]));
  ErrorFlag = 1;
}

int DeviceForm::GetParam(const char *key) const {
  {
    std::lock_guard lock(mutex_);
    if (key && std::find(keysAsked_.begin(), keysAsked_.end(), key) == keysAsked_.end()) keysAsked_.emplace_back(key);
  }
  return kiv::GetParam(key);
}

// A line made for a supply the form never applies ("vcc=3300" on a form
// that programs at 5 V) would have the chip run at the form's level, not the
// one the user's line names: the line is refused with its value, as a
// set-up refusal, so every chip step refuses before it powers anything (the
// set-up's own levels reach the chip only with an operation).  A value equal
// to the level the set-up left is what the form applies anyway.  Whether
// the set-up served the line at all is told by what it did (a supply level
// or pin it set), never by its message line: a form may blank its line or
// show its own text on a line it serves.
void DeviceForm::RefuseUnaskedSupplies(const SetupMark &before) {
  struct Supply {
    const char *key;
    int level;
  };
  if (!Ep3 || !Ep3->Connected) return;
  {
    std::lock_guard lock(mutex_);
    if (!setupRefusal_.empty()) return;  // the set-up's own refusal stands
    // A set-up that set no supply level and switched no supply turned the
    // line away before it came to its supplies (its own words on the
    // message line): they stand.  A level set again at the value the last
    // set-up left counts as set (a second line of the same form), and so
    // does a design loaded: a form that sets its levels in each operation
    // (the Philips 89C5x forms) came past its line checks to its design.
    if (!levelsSetInSetup_ && LastVcc == before.vcc && LastVpp == before.vpp &&
        SupplyLevelSetCount() == before.levels && SocketSupplySwitchCount() == before.switches &&
        HeldDesign().load == before.load)
      return;
  }
  const Supply supplies[] = {{"vcc=", LastVcc}, {"vpp=", LastVpp}};
  for (const Supply &s : supplies) {
    {
      std::lock_guard lock(mutex_);
      if (!setupRefusal_.empty()) return;  // refused already (the first supply)
      if (std::find(keysAsked_.begin(), keysAsked_.end(), s.key) != keysAsked_.end()) continue;
    }
    const int value = kiv::GetParam(s.key);
    if (value == 0 || value == s.level) continue;
    Refuse(Format(T("器件行 \"%s\" 的 %s%d: 本窗口不加这个电压, 不能操作!",
                    "The device line \"%s\" names %s%d, a supply this form does not apply: refused!"),
                  DeviceParams.c_str(), s.key, value));
  }
}

// A stamp that no chip holds as the settings put it (past the device,
// between its areas, outside the range boxes, on bytes the form keeps, or
// with bits its cell does not have) was left out of every chip, or changed
// in it, while every chip was counted good: the run is refused before the
// chip is powered.
bool DeviceForm::StampsFit() {
  std::vector<StampArea> areas;
  for (const MemoryArea &a : WrittenAreas())
    areas.push_back(StampArea{a.offset, a.End(), a.wordBits, a.order == WordOrder::HighFirst});
  std::string why = StampRefusal(DeviceAreasLast());
  if (why.empty()) why = StampOutsideAreas(areas);
  if (why.empty())
    if (const auto boxed = BoxedWriteRange()) why = StampOutsideWrite(boxed->first, boxed->second);
  for (const KeptBytes &k : StampKeptBytes())
    if (why.empty()) why = StampOnKeptBytes(k.first, k.last, k.chinese, k.english);
  if (why.empty()) why = StampBeyondCells(areas);
  if (why.empty()) return true;
  Refuse(why);
  return false;
}

bool DeviceForm::RefusedAtSetup() {
  std::string refusal;
  {
    std::lock_guard lock(mutex_);
    refusal = setupRefusal_;
  }
  if (refusal.empty()) return false;
  Refuse(refusal);
  return true;
}

bool DeviceForm::DesignInPlace() {
  DesignState want;
  {
    std::lock_guard lock(mutex_);
    want = design_;
  }
  if (DesignStillHeld(want)) return true;
  if (!PutDesignBack(want)) {
    const std::string why = LastBitstreamLoadFailure();
    Fail(why.empty() ? std::string(T("器件的 bit 文件没有装入!", "The device's bitstream did not load!")) : why);
    return false;
  }
  const uint64_t load = HeldDesign().load;
  std::lock_guard lock(mutex_);
  design_.load = load;
  return true;
}

void DeviceForm::NoteOwnDesignLoad() {
  const DesignState held = HeldDesign();
  std::lock_guard lock(mutex_);
  if (!design_.name.empty() && held.name == design_.name) design_.load = held.load;
}

// The buffer bytes the range boxes give the write and the verify: the
// buffer start (else the chip start) and the count the third box says (a
// length, the last offset, or the chip's end address).
std::optional<std::pair<uint32_t, uint32_t>> DeviceForm::BoxedWriteRange() const {
  const RangeBoxes &r = range_;
  if (r.chipStart.empty() || r.lengthOrEnd.empty()) return std::nullopt;
  const uint64_t chip = HexValue(r.chipStart), third = HexValue(r.lengthOrEnd);
  const uint64_t buffer = r.bufferStart.empty() ? chip : HexValue(r.bufferStart);
  const uint64_t count = r.lengthIsEnd ? (third >= chip ? third - chip + 1 : 0) : r.lengthIsLast ? third + 1 : third;
  if (count == 0) return std::nullopt;  // the range check refuses it
  return std::pair{uint32_t(buffer), uint32_t(std::min<uint64_t>(buffer + count - 1, 0xFFFFFFFFu))};
}

void DeviceForm::RunAutoSequence() {
  const AutoSequence &a = auto_;
  if (a.refuseWithoutHexWindow && Checked(a.programCheckBox) && !HexWindowExists()) {
    Refuse(kNeedFileText);
    return;
  }
  const bool repeat = a.repeatForMassProduction;
  const bool waitFirst = a.massWait == AutoSequence::MassWait::BeforeEachChip;
  // The finished chip comes out: nothing stays powered while the user swaps
  // it, and the form's levels come back for the next one.
  auto nextChip = [&](bool first) {
    // The first wait too (a form may have powered the socket before its
    // passes), and a chip kept powered between operations comes out
    // unpowered as well.
    const bool next = WaitForNextChip(a.refPin(), a.mask());
    // A stop before the first chip did nothing: a failure, and the line
    // says so (it kept the set-up's "OK ").
    if (!next && first) Fail(T("量产已终止", "Mass production stopped"));
    return next;
  };
  for (bool first = true;; first = false) {
    // Each good chip stamped the next serial: the next chip's stamps are
    // judged before it is seated or powered (the first chip's were, before
    // the run).
    if (!first && !StampsFit()) return;
    if (waitFirst && repeat && CurrentLinkUi().MassProduction() && !nextChip(first)) return;
    ErrorFlag = 0;
    BeginPass();
    wordsWritten_.clear();  // a new pass: the words a write put were another chip's
    // Each chip's stamp in the buffer before its pass: a file loaded after the
    // settings closed had put its own bytes there, and the run's first chip
    // was written without it.
    ReapplyStamps();
    if (a.beforePass) a.beforePass();
    bool tested = true;  // the step run last ends the pass on ErrorFlag
    for (const auto &s : a.steps) {
      if ((ErrorFlag && tested) || SupplyFailed()) break;
      if ((!s.checkBox.empty() && !Checked(s.checkBox)) || (s.applies && !s.applies())) {
        tested = true;
        continue;
      }
      RunStep(s.operation);
      tested = s.errorTest;
    }
    if (!EndPass(a.doneText)) return;
    if (!(repeat && CurrentLinkUi().MassProduction())) return;
    if (!waitFirst && !nextChip(false)) return;
  }
}

}  // namespace kiv
