#include "link/ui/Ep3Form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "link/Ep3.h"
#include "platform/Edition.h"

namespace kiv {

TEp3Form *Ep3Form = nullptr;

TEp3Form::TEp3Form(QWidget *owner, bool connectNow) : QDialog(owner) {
  setObjectName("Ep3");
  setWindowTitle(QString::fromUtf8("连机状态"));
  setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) &
                 ~Qt::WindowContextHelpButtonHint);

  Label1 = new QLabel(QStringLiteral("Kivdex"), this);
  Label1->setObjectName("Label1");
  Edit4 = new QLineEdit(this);
  Edit4->setObjectName("Edit4");
  Edit4->setMinimumWidth(320);
  Button1 = new QPushButton(QString::fromUtf8(T("Win版本信息", "Windows Version")), this);
  Button1->setObjectName("Button1");
  type = new QPushButton(QString::fromUtf8(T("编程器型号", "Programmer")), this);
  type->setObjectName("type");
  Button2 = new QPushButton(QString::fromUtf8(T("测试USB负载电流", "USB Power")), this);
  Button2->setObjectName("Button2");

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(type);
  buttons->addWidget(Button2);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Edit4);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The model read and the load test talk to the programmer, and every button
  // writes the texts a running check writes: operations of the program's
  // runner, the window refreshed on the GUI thread after.
  auto operation = [this](void (TEp3::*step)()) {
    QPointer<TEp3Form> self(this);
    CurrentLinkUi().RunOperation([step] { if (Ep3) (Ep3->*step)(); }, [self] {
      QMetaObject::invokeMethod(qApp, [self] { if (self) self->Refresh(); }, Qt::AutoConnection);
    });
  };
  connect(Button1, &QPushButton::clicked, this, [operation] { operation(&TEp3::Button1Click); });
  connect(type, &QPushButton::clicked, this, [operation] { operation(&TEp3::typeClick); });
  connect(Button2, &QPushButton::clicked, this, [operation] { operation(&TEp3::Button2Click); });

  if (!Ep3) {
    owned_ = std::make_unique<TEp3>();
    Ep3 = owned_.get();
  }
  if (!Ep3Form) Ep3Form = this;
  if (Ep3Form == this) {
    // Edit4 follows the link as it changes: the contact check's sense bytes
    // and the load test's steps show while they run, on the GUI thread.
    SetConnectionTextListener([this](const std::string &text) { ConnectionTextChanged(text); });
  }
  if (connectNow) Ep3->Connect();
  Refresh();
}

TEp3Form::~TEp3Form() {
  if (Ep3Form == this) {
    SetConnectionTextListener(nullptr);
    Ep3Form = nullptr;
  }
  if (owned_ && Ep3 == owned_.get()) Ep3 = nullptr;
}

void TEp3Form::ConnectionTextChanged(const std::string &text) {
  if (QThread::currentThread() == thread()) {
    ShowConnectionText(QString::fromStdString(text));
    return;
  }
  // From the operation, as the device forms' controls change: the texts kept
  // under the lock, in their order, and shown by one queued call that
  // carries nothing else.
  bool queue = false;
  {
    std::lock_guard lock(textMutex_);
    pendingTexts_.push_back(text);
    queue = pendingTexts_.size() == 1;
  }
  if (queue) QMetaObject::invokeMethod(this, [this] { ShowPendingTexts(); }, Qt::QueuedConnection);
}

void TEp3Form::ShowPendingTexts() {
  std::vector<std::string> texts;
  {
    std::lock_guard lock(textMutex_);
    texts.swap(pendingTexts_);
  }
  for (const std::string &text : texts) ShowConnectionText(QString::fromStdString(text));
}

void TEp3Form::ShowConnectionText(const QString &text) {
  Edit4->setText(text);
  Edit4->repaint();
}

void TEp3Form::Refresh() {
  if (!Ep3) return;
  Label1->setText(QString::fromStdString(Ep3->Label1));
  Edit4->setText(QString::fromStdString(Ep3->Edit4));
}

void TEp3Form::showEvent(QShowEvent *e) {
  Refresh();
  QDialog::showEvent(e);
}

}  // namespace kiv
