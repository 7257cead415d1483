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
// repainted at once so that the user sees each step.  From an operation's
// worker the memo and the bar are copied on that thread (the one that writes
// them) under the lock, and one queued call that carries nothing shows the
// latest copy: the GUI never reads the memo while the test adds to it.
void SelfWinForm::Sync() {
  if (QThread::currentThread() == thread()) {
    Show(logic_->Memo1, logic_->ProgressBar1);
    return;
  }
  bool queue = false;
  {
    std::lock_guard lock(pendingMutex_);
    pendingMemo_ = logic_->Memo1;
    pendingProgress_ = logic_->ProgressBar1;
    queue = !pendingQueued_;
    pendingQueued_ = true;
  }
  if (queue) QMetaObject::invokeMethod(this, [this] { ShowPending(); }, Qt::QueuedConnection);
}

void SelfWinForm::ShowPending() {
  std::vector<std::string> memo;
  int progress = 0;
  {
    std::lock_guard lock(pendingMutex_);
    memo.swap(pendingMemo_);
    progress = pendingProgress_;
    pendingQueued_ = false;
  }
  Show(memo, progress);
}

void SelfWinForm::Show(const std::vector<std::string> &memo, int progress) {
  QStringList lines;
  for (const auto &l : memo) lines << QString::fromStdString(l);
  if (Memo1->toPlainText() != lines.join('\n')) Memo1->setPlainText(lines.join('\n'));
  ProgressBar1->setValue(progress);
  repaint();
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
