#include "devices/common/DeviceFormWidget.h"

#include <QApplication>
#include <QWindow>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/common/FormRegistration.h"
#include "platform/MessageService.h"
#include "shell/Operation.h"

namespace kiv {
namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Places controls two to a row; an edit takes a whole row with its label.
struct GridFiller {
  QGridLayout *grid;
  int row = 0;
  int col = 0;
  void Wide(QWidget *label, QWidget *w) {
    if (col) { ++row; col = 0; }
    if (label) grid->addWidget(label, row, 0);
    grid->addWidget(w, row, label ? 1 : 0, 1, label ? 3 : 4);
    ++row;
  }
  void Cell(QWidget *w) {
    grid->addWidget(w, row, col * 2, 1, 2);
    if (++col == 2) { col = 0; ++row; }
  }
};

}  // namespace

DeviceFormWidget::DeviceFormWidget(DeviceForm &form, QWidget *parent)
    : QDialog(parent), form_(form) {
  setObjectName(Q(form.FormClass()));
  setModal(false);
  Build();
  form_.SetView(this);
  // Any operation of the program makes this form's boxes read-only.
  QPointer<DeviceFormWidget> self(this);
  busyListener_ = AddBusyListener([self](bool busy) {
    QMetaObject::invokeMethod(
        qApp, [self, busy] { if (self) self->ApplyBusy(busy || self->form_.Busy()); }, Qt::QueuedConnection);
  });
}

DeviceFormWidget::~DeviceFormWidget() {
  RemoveBusyListener(busyListener_);
  if (form_.Busy()) WaitForOperation();
  form_.SetView(nullptr);
}

QWidget *DeviceFormWidget::ControlWidget(const std::string &name) const {
  auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

void DeviceFormWidget::Build() {
  auto *outer = new QVBoxLayout(this);
  auto *topGrid = new QGridLayout;
  outer->addLayout(topGrid);
  std::map<std::string, GridFiller> fillers;
  fillers.emplace("", GridFiller{topGrid});

  for (const std::string &name : form_.ControlNames()) {
    Control c = form_.GetControl(name);
    auto fit = fillers.find(c.group);
    GridFiller &fill = fit != fillers.end() ? fit->second : fillers.at("");
    QWidget *w = nullptr;
    switch (c.kind) {
      case ControlKind::Button: {
        auto *b = new QPushButton(Q(c.caption));
        connect(b, &QPushButton::clicked, this, [this, name] { form_.Click(name); });
        fill.Cell(b);
        w = b;
        break;
      }
      case ControlKind::CheckBox: {
        auto *b = new QCheckBox(Q(c.caption));
        b->setChecked(c.checked);
        connect(b, &QCheckBox::toggled, this, [this, name](bool on) {
          if (form_.Checked(name) == on) return;
          form_.SetChecked(name, on);
          form_.Changed(name);
        });
        fill.Cell(b);
        w = b;
        break;
      }
      case ControlKind::RadioGroup: {
        auto *g = new QGroupBox(Q(c.caption));
        auto *v = new QVBoxLayout(g);
        auto *bg = new QButtonGroup(g);
        for (size_t i = 0; i < c.items.size(); ++i) {
          auto *r = new QRadioButton(Q(c.items[i]));
          r->setObjectName(Q(name + "_" + std::to_string(i)));
          bg->addButton(r, static_cast<int>(i));
          v->addWidget(r);
          if (static_cast<int>(i) == c.itemIndex) r->setChecked(true);
        }
        connect(bg, &QButtonGroup::idClicked, this, [this, name](int id) {
          if (form_.ItemIndex(name) == id) return;
          form_.SetItemIndex(name, id);
          form_.Changed(name);
        });
        fill.Cell(g);
        w = g;
        break;
      }
      case ControlKind::Edit:
      case ControlKind::ReadOnlyEdit: {
        auto *e = new QLineEdit(Q(c.text));
        e->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
        if (c.kind == ControlKind::ReadOnlyEdit) e->setFocusPolicy(Qt::NoFocus);
        QLabel *label = nullptr;
        if (!c.label.empty()) {
          label = new QLabel(Q(c.label));
          if (!c.labelName.empty()) {
            label->setObjectName(Q(c.labelName));
            widgets_[c.labelName] = label;
          }
        }
        if (c.kind == ControlKind::Edit) {
          connect(e, &QLineEdit::textEdited, this,
                  [this, name](const QString &t) { form_.SetText(name, t.toStdString()); });
          // Leaving the box or Enter: OnExit / OnKeyDown 13.
          connect(e, &QLineEdit::editingFinished, this, [this, name] { form_.Changed(name); });
        }
        fill.Wide(label, e);
        w = e;
        break;
      }
      case ControlKind::ProgressBar: {
        auto *p = new QProgressBar;
        p->setRange(0, c.maximum > 0 ? c.maximum : 1);
        p->setValue(c.value);
        p->setTextVisible(false);
        fill.Wide(nullptr, p);
        w = p;
        break;
      }
      case ControlKind::Label: {
        auto *l = new QLabel(Q(c.caption));
        fill.Wide(nullptr, l);
        w = l;
        break;
      }
      case ControlKind::GroupBox: {
        auto *g = new QGroupBox(Q(c.caption));
        auto *grid = new QGridLayout(g);
        fillers.emplace(name, GridFiller{grid});
        if (c.group.empty()) outer->addWidget(g);
        else fill.Wide(nullptr, g);
        w = g;
        break;
      }
    }
    if (w) {
      w->setObjectName(Q(name));
      w->setEnabled(c.enabled);
      w->setVisible(c.visible);
      widgets_[name] = w;
    }
  }
  setWindowTitle(Q(form_.Caption()));
}

void DeviceFormWidget::Refresh(const std::string &name) {
  QWidget *w = ControlWidget(name);
  if (!w) return;
  Control c = form_.GetControl(name);
  switch (c.kind) {
    case ControlKind::Button:
      static_cast<QPushButton *>(w)->setText(Q(c.caption));
      break;
    case ControlKind::CheckBox: {
      auto *b = static_cast<QCheckBox *>(w);
      b->setText(Q(c.caption));
      if (b->isChecked() != c.checked) b->setChecked(c.checked);
      break;
    }
    case ControlKind::RadioGroup: {
      auto *g = static_cast<QGroupBox *>(w);
      g->setTitle(Q(c.caption));
      auto *r = g->findChild<QRadioButton *>(Q(name + "_" + std::to_string(c.itemIndex)));
      if (r && !r->isChecked()) r->setChecked(true);
      break;
    }
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
      auto *e = static_cast<QLineEdit *>(w);
      if (e->text().toStdString() != c.text) {
        e->setText(Q(c.text));
        if (c.kind == ControlKind::ReadOnlyEdit) {
          // A message line shows its whole text: the box grows to it.
          e->setCursorPosition(0);
          const int need = e->fontMetrics().horizontalAdvance(e->text()) + 16;
          if (e->minimumWidth() < need) e->setMinimumWidth(need);
        }
      }
      break;
    }
    case ControlKind::ProgressBar: {
      auto *p = static_cast<QProgressBar *>(w);
      p->setRange(0, c.maximum > 0 ? c.maximum : 1);
      p->setValue(std::min(std::max(c.value, 0), p->maximum()));
      break;
    }
    case ControlKind::Label:
      static_cast<QLabel *>(w)->setText(Q(c.caption));
      break;
    case ControlKind::GroupBox:
      static_cast<QGroupBox *>(w)->setTitle(Q(c.caption));
      break;
  }
  ApplyBusyTo(c, w);
  if (w->isVisibleTo(this) != c.visible) w->setVisible(c.visible);
}

// While an operation runs: buttons, check boxes and radio groups disabled,
// edits read-only.
void DeviceFormWidget::ApplyBusyTo(const Control &c, QWidget *w) {
  switch (c.kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioGroup:
      w->setEnabled(c.enabled && !busyShown_);
      break;
    case ControlKind::Edit:
      w->setEnabled(c.enabled);
      static_cast<QLineEdit *>(w)->setReadOnly(busyShown_);
      break;
    default:
      w->setEnabled(c.enabled);
      break;
  }
}

void DeviceFormWidget::RefreshAll() {
  for (auto &[name, w] : widgets_) Refresh(name);
  setWindowTitle(Q(form_.Caption()));
}

void DeviceFormWidget::ControlChanged(const std::string &name) {
  if (QThread::currentThread() == thread()) {
    Refresh(name);
    return;
  }
  // From the operation: gathered, shown by one repaint kRepaintMs later.
  bool queue = false;
  {
    std::lock_guard lock(changedMutex_);
    changed_.insert(name);
    queue = !flushQueued_;
    flushQueued_ = true;
  }
  if (queue) {
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(kRepaintMs, this, [this] { FlushChanges(); }); }, Qt::QueuedConnection);
  }
}

void DeviceFormWidget::FlushChanges() {
  std::set<std::string> names;
  {
    std::lock_guard lock(changedMutex_);
    names.swap(changed_);
    flushQueued_ = false;
  }
  if (names.empty()) return;
  ++repaints_;
  for (const std::string &name : names) Refresh(name);
}

void DeviceFormWidget::CaptionChanged() {
  QMetaObject::invokeMethod(this, [this] { setWindowTitle(Q(form_.Caption())); },
                            Qt::AutoConnection);
}

void DeviceFormWidget::ApplyBusy(bool busy) {
  if (!busy) FlushChanges();  // the operation's last state, at once
  busyShown_ = busy;
  for (auto &[name, w] : widgets_) ApplyBusyTo(form_.GetControl(name), w);
}

void DeviceFormWidget::BusyChanged(bool busy) {
  if (QThread::currentThread() == thread()) {
    ApplyBusy(busy);
    return;
  }
  QMetaObject::invokeMethod(this, [this, busy] { ApplyBusy(busy); }, Qt::QueuedConnection);
}

// The program's main window, which device forms stay in front of.
static QWidget *MainWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("MainForm")) return w;
  return nullptr;
}

void DeviceFormWidget::BringToFront() {
  auto front = [this] {
    if (QWidget *main = MainWindow(); main && !parentWidget()) {
      // Transient for the main window (not owned by it: the handle owns the form).
      winId();
      main->winId();
      if (windowHandle() && windowHandle()->transientParent() != main->windowHandle())
        windowHandle()->setTransientParent(main->windowHandle());
    }
    show();
    raise();
    activateWindow();
  };
  if (QThread::currentThread() == thread()) front();
  else QMetaObject::invokeMethod(this, front, Qt::QueuedConnection);
}

void DeviceFormWidget::WaitIdle() {
  WaitForOperation();
  QCoreApplication::processEvents();
  FlushChanges();
}

void DeviceFormWidget::closeEvent(QCloseEvent *event) {
  if (AnyOperationRunning()) {
    event->ignore();
    if (form_.Busy()) ShowMessageBox(BusyText());
    return;
  }
  form_.OnClose();
  event->accept();
}

void DeviceFormWidget::reject() {
  if (AnyOperationRunning()) return;
  form_.OnClose();
  QDialog::reject();
}

// ---- handles ----

WidgetFormHandle::WidgetFormHandle(std::unique_ptr<DeviceForm> form)
    : form_(std::move(form)), widget_(std::make_unique<DeviceFormWidget>(*form_)) {}

WidgetFormHandle::~WidgetFormHandle() { widget_.reset(); }

void WidgetFormHandle::Show() {
  form_->SetSelected(true);
  widget_->BringToFront();
}

void WidgetFormHandle::Deselect() {
  form_->SetSelected(false);
  if (!form_->Busy()) widget_->hide();
}

void WidgetFormHandle::SetupDevice() {
  // The programmer serves one operation at a time (RunSetupDevice skips it
  // while one runs).
  form_->RunSetupDevice();
}

std::unique_ptr<DeviceFormHandle> HostDeviceForm(std::unique_ptr<DeviceForm> form) {
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    return std::make_unique<WidgetFormHandle>(std::move(form));
  return std::make_unique<HeadlessFormHandle>(std::move(form));
}

}  // namespace kiv
