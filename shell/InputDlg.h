// The fill dialog: start, end and value in hexadecimal.  FillClick uses all
// three boxes; the resize command (MaxAddrClick) disables the start and value
// boxes and uses only the end.  The boxes keep what was typed last.
#pragma once

#include <QDialog>

#include "shell/Fill.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TInputHexDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TInputHexDlg(QWidget *parent = nullptr);
  ~TInputHexDlg() override;

  QLabel *Label1, *Label2, *Label3, *Label4;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QPushButton *OKBtn, *CancelBtn;

  // Results.
  FillRequest Fill;
  int Accepted = 0;

  // Enables or disables the start box, the value box and their labels.
  void EnableStartAndValue(bool on);
  void OKBtnClick();
  void CancelBtnClick();

 protected:
  void showEvent(QShowEvent *e) override;
};

extern TInputHexDlg *InputHexDlg;

}  // namespace kiv
