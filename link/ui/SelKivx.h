// The offline model choice TSelKIVX: created at start-up with the other
// forms and never shown; nothing reads its choice.
#pragma once

#include <QDialog>

class QButtonGroup;

namespace kiv {

class TSelKIVX : public QDialog {
  Q_OBJECT
 public:
  explicit TSelKIVX(QWidget *owner = nullptr);
  ~TSelKIVX() override;
  int Choice() const;  // 0..4, the last ("5.退出") at start

 private:
  QButtonGroup *group_;
};

extern TSelKIVX *SelKIVX;

}  // namespace kiv
