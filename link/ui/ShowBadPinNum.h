// The bad-pin picture (TShowBadPin): the socket drawn with every pin in green
// and the pins without contact in red; "再探测" tests again, "忽略" goes on,
// "取消" stops.  Only its three buttons close it.
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

namespace kiv {

class TShowBadPin : public QDialog {
  Q_OBJECT
 public:
  explicit TShowBadPin(QWidget *parent = nullptr);

  // Draws the picture for the connected model from a list ending with 0.
  void DrawPins(const int *badPins);
  // Sets the drawing position of pin (PosX, PosY).
  void PinPosition(int pin);
  const QImage &Picture() const { return picture_; }

  int Result = 0;    // 0 cancel, 2 ignore, 3 test again
  int PinCount = 40;
  int Flipped = 0;
  int PosX = 0;
  int PosY = 0;

  void Button1Click();  // 取消
  void Button2Click();  // 忽略
  void Button3Click();  // 再探测

  // Neither the close box nor Escape closes it.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  QImage picture_;
  QLabel *Image1;
  QLabel *Label1;
  QPushButton *Button1;
  QPushButton *Button2;
  QPushButton *Button3;
};

extern TShowBadPin *ShowBadPin;

// Draws the bad-pin picture for a model (no window needed).
QImage RenderBadPins(int model, const int *badPins);

// Shows the bad-pin form modally for badPins and returns its Result; callable
// from an operation thread (the dialog runs on the GUI thread meanwhile).
// The shell's LinkUi::ShowBadPins calls it.
int ShowBadPinDialog(const int *badPins);

}  // namespace kiv
