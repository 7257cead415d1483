// The find and replace dialogs of the main window (modeless).  They only
// collect the texts; the main window's OnFind, OnRePlaceFind and OnRePlace do
// the work on the active buffer window.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kiv {

class TFindDialog : public QDialog {
  Q_OBJECT
 public:
  // replace: with the replace box and the replace buttons.
  TFindDialog(bool replace, QWidget *parent);
  QString FindText() const;
  QString ReplaceText() const;

  QLineEdit *FindEdit;
  QLineEdit *ReplaceEdit = nullptr;
  QPushButton *FindButton;
  QPushButton *ReplaceButton = nullptr;
  QPushButton *ReplaceAllButton = nullptr;
  QPushButton *CloseButton;

 signals:
  void Find();
  void Replace();
};

}  // namespace kiv
