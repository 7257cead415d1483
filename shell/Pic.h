// The splash form shown while the USB link starts.
#pragma once

#include <QWidget>

class QLabel;

namespace kiv {

class TPicture1 : public QWidget {
  Q_OBJECT
 public:
  TPicture1();
  QLabel *Label1;

 protected:
  void paintEvent(QPaintEvent *) override;
};

extern TPicture1 *Picture1;

}  // namespace kiv
