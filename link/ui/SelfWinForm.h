// The self-test window (TSelfWin, caption "SelfWin": Memo1 and ProgressBar1)
// and the start-up form TRuning, which is never shown: its constructor runs
// the start-up checks of models 4160, 4170 and 4590.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/SelfTest.h"

class QPlainTextEdit;
class QProgressBar;

namespace kiv {

// Shows SelfWin's memo and progress; makes SelfWin point at its logic.
class SelfWinForm : public QDialog, public SelfWinView {
  Q_OBJECT
 public:
  explicit SelfWinForm(QWidget *parent = nullptr);
  ~SelfWinForm() override;
  TSelfWin &Logic() { return *logic_; }

  void MemoChanged() override;
  void ProgressChanged(int value) override;
  void ShowForm() override;
  void CloseForm() override;

 private:
  void Sync();
  void ShowPending();
  void Show(const std::vector<std::string> &memo, int progress);
  std::unique_ptr<TSelfWin> logic_;
  std::mutex pendingMutex_;
  std::vector<std::string> pendingMemo_;  // from an operation, not yet shown
  int pendingProgress_ = 0;
  bool pendingQueued_ = false;
  QPlainTextEdit *Memo1;
  QProgressBar *ProgressBar1;
};

class TRuning : public QDialog {
  Q_OBJECT
 public:
  // powerIndicationClick is TMainForm::PowerIndicationClick (it makes the
  // power indication run the USB power test and may end the program).
  explicit TRuning(const std::function<void()> &powerIndicationClick, QWidget *owner = nullptr);
};

}  // namespace kiv
