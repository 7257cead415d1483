#include "link/ui/SelfWinForm.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace kiv {

SelfWinForm::SelfWinForm(QWidget *parent) : QDialog(parent), logic_(std::make_unique<TSelfWin>()) {
  setObjectName("SelfWin");
  setWindowTitle("SelfWin");
  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  ProgressBar1 = new QProgressBar;
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 10);
  auto *v = new QVBoxLayout(this);
  v->addWidget(Memo1);
  v->addWidget(ProgressBar1);
  logic_->view = this;
  SelfWin = logic_.get();
}

SelfWinForm::~SelfWinForm() {
  if (SelfWin == logic_.get()) SelfWin = nullptr;
}

// The steps run inside the caller's handler; the memo and the bar are
// repainted at once so that the user sees each step.
void SelfWinForm::Sync() {
  auto apply = [this] {
    QStringList lines;
    for (const auto &l : logic_->Memo1) lines << QString::fromStdString(l);
    if (Memo1->toPlainText() != lines.join('\n')) Memo1->setPlainText(lines.join('\n'));
    ProgressBar1->setValue(logic_->ProgressBar1);
    repaint();
  };
  if (QThread::currentThread() == thread()) apply();
  else QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void SelfWinForm::MemoChanged() { Sync(); }
void SelfWinForm::ProgressChanged(int) { Sync(); }

void SelfWinForm::ShowForm() {
  auto f = [this] {
    show();
    raise();
  };
  if (QThread::currentThread() == thread()) f();
  else QMetaObject::invokeMethod(this, f, Qt::QueuedConnection);
}

void SelfWinForm::CloseForm() {
  if (QThread::currentThread() == thread()) close();
  else QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

TRuning::TRuning(const std::function<void()> &powerIndicationClick, QWidget *owner)
    : QDialog(owner) {
  setObjectName("Runing");
  setWindowTitle("Runing");
  auto *bar = new QProgressBar(this);
  bar->setObjectName("RdBar");
  RunStartupChecks(powerIndicationClick);
}

}  // namespace kiv
