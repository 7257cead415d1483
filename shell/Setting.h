// The production settings form (TSetting1): the serial-number and date stamps
// written into the buffer before each chip, the mass-production and
// contact-check options the device forms and the link read, and the clock of
// the date stamp.  Its options are not saved: each start has the design values.
#pragma once

#include <QDialog>
#include <atomic>

#include "shell/Stamp.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace kiv {

class TMainForm;

class TSetting1 : public QDialog {
  Q_OBJECT
 public:
  explicit TSetting1(QWidget *parent = nullptr);

  // Pages of PageControl1.
  enum Page { kIncrementPage = 0, kDatePage = 1, kOtherPage = 2 };
  void ShowPage(Page page);

  void StampBuffer();                        // TSetting1::StampBuffer
  int ParseNumber(const QString &text) const;  // TSetting1::ParseNumber
  int RadioItemIndex() const;                // RadioGroup1's index
  void SetRadioItemIndex(int index);
  void Timer1Timer();
  // The current date and time as Edit3 shows them (short date, long time).
  static QString NowText();

  // CheckBox3 and CheckBox4, readable from an operation thread.
  bool MassProduction() const { return massProduction_.load(); }
  bool CheckPinContact() const { return checkContact_.load(); }

  QTabWidget *PageControl1;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5;
  QGroupBox *RadioGroup1;
  QRadioButton *RadioItems[3];
  QPushButton *Button1;
  QTimer *Timer1;

 protected:
  void done(int r) override;  // OK or the close box: the clock stops, the stamp runs
  void showEvent(QShowEvent *e) override;

 private:
  std::atomic<bool> massProduction_{false};
  std::atomic<bool> checkContact_{true};
};

extern TSetting1 *Setting1;

// TMainForm::N6Click and N7Click: the form on the page "线性增量" or "其它"
// (refused on the model 310 in the Chinese edition).
void N6Click();
void N7Click();
// TMainForm::CountGoodChip: when ErrorFlag is 0, a beep, the counter + 1 and
// the stamps for the next chip.
void CountGoodChip();

}  // namespace kiv
