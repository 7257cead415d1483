// A one-field hexadecimal entry form, created at start-up; no command shows it.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kiv {

class TGetHex : public QDialog {
  Q_OBJECT
 public:
  explicit TGetHex(QWidget *parent = nullptr);
  ~TGetHex() override;
  QLabel *Label1;
  QLineEdit *Edit1;
  QPushButton *Button1;
  uint32_t Value = 0;
  void Button1Click();
};

extern TGetHex *GetHex;

}  // namespace kiv
