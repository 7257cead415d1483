// The controls as plain state: building the window, reading and writing
// each control from any thread, the message line, type box, address box
// and progress bar, and the user's changes (hex boxes refused when not hex).
#include "devices/common/DeviceForm.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Fill.h"

namespace kiv {

const char *const kConnectedText = "OK ";

std::string Format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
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

}  // namespace kiv
