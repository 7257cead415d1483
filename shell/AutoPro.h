// The mass-production wait form (TAutoPro1): shown modally between two chips;
// its timer polls the socket-contact check until the finished chip is taken
// out and the next one is in place, then it closes by itself.
#pragma once

#include <QDialog>
#include <cstdint>

#include "link/ui/KeptPlace.h"
#include "shell/NextChipWait.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace kiv {

class TAutoPro1 : public KeptPlace<QDialog> {
  Q_OBJECT
 public:
  explicit TAutoPro1(QWidget *parent = nullptr);

  // Stores the contact check's arguments and starts the timer; returns 0.
  int StartWait(int refPin, int a, int b, uint64_t mask);
  // StartWait, then the modal wait; returns NextChip.  When the check cannot
  // see a chip (no pins to sense, model 310) the user confirms the next chip.
  int RunWait(int refPin, int a, int b, uint64_t mask);

  void Timer1Timer();   // one tick
  void Button1Click();  // "终止"

  NextChipWait Wait;
  QLineEdit *Edit1;
  QPushButton *Button1;
  QLabel *Label2;
  QTimer *Timer1;

 protected:
  void reject() override;  // Escape stops like "终止"

 private:
  void Show();
  void Place();
};

extern TAutoPro1 *AutoPro1;

}  // namespace kiv
