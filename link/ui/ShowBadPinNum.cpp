#include "link/ui/ShowBadPinNum.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "link/Checks.h"
#include "link/Ep3.h"
#include "platform/Edition.h"

namespace kiv {

TShowBadPin *ShowBadPin = nullptr;

QImage RenderBadPins(int model, const int *badPins) {
  const int pinCount = BadPinCount(model);
  const bool flipped = BadPinFlipped(model);
  QImage img(kBadPinPictureWidth, kBadPinPictureHeight, QImage::Format_RGB32);
  img.fill(QGuiApplication::palette().color(QPalette::ToolTipBase));
  QPainter p(&img);
  const QColor green(0, 128, 0);
  p.setPen(green);
  const QString handle = QString::fromUtf8(T("(扳手)", "(Handle)"));
  if (!flipped) {
    p.drawEllipse(QRect(30, 4, 10, 10));
    p.drawText(QRect(45, 4, 76, 16), Qt::AlignLeft | Qt::AlignTop, handle);
  } else {
    p.drawEllipse(QRect(90, 190, 10, 10));
    p.drawText(QRect(82, 205, 39, 16), Qt::AlignLeft | Qt::AlignTop, handle);
  }
  for (int pin = 1; pin <= pinCount; ++pin) {
    const BadPinPoint at = BadPinPosition(pin, flipped);
    p.fillRect(at.x, at.y, 10, 4, green);
  }
  for (int i = 0; badPins && i < pinCount && badPins[i] != 0; ++i) {
    const BadPinPoint at = BadPinPosition(badPins[i], flipped);
    p.fillRect(at.x + 1, at.y + 1, 8, 2, Qt::red);
  }
  return img;
}

TShowBadPin::TShowBadPin(QWidget *parent) : QDialog(parent) {
  setObjectName("ShowBadPin");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setModal(true);
  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setFixedSize(kBadPinPictureWidth, kBadPinPictureHeight);
  Label1 = new QLabel(QString::fromUtf8(T("有如下引脚接触不良（红色）：", "No connected pins(red):")));
  Label1->setObjectName("Label1");
  Button1 = new QPushButton(QString::fromUtf8(T("取消", "Cancel")));
  Button1->setObjectName("Button1");
  Button2 = new QPushButton(QString::fromUtf8(T("忽略", "Ignore")));
  Button2->setObjectName("Button2");
  Button3 = new QPushButton(QString::fromUtf8(T("再探测", "Again")));
  Button3->setObjectName("Button3");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  auto *v = new QVBoxLayout(this);
  v->addWidget(Label1);
  v->addWidget(Image1, 0, Qt::AlignHCenter);
  auto *h = new QHBoxLayout;
  h->addWidget(Button3);
  h->addWidget(Button2);
  h->addWidget(Button1);
  v->addLayout(h);
}

void TShowBadPin::PinPosition(int pin) {
  const BadPinPoint at = BadPinPosition(pin, Flipped != 0);
  PosX = at.x;
  PosY = at.y;
}

void TShowBadPin::DrawPins(const int *badPins) {
  const int model = Ep3 ? Ep3->Model : 0;
  PinCount = BadPinCount(model);
  Flipped = BadPinFlipped(model) ? 1 : 0;
  picture_ = RenderBadPins(model, badPins);
  Image1->setPixmap(QPixmap::fromImage(picture_));
}

void TShowBadPin::Button1Click() {
  Result = kBadPinCancel;
  done(QDialog::Accepted);
}
void TShowBadPin::Button2Click() {
  Result = kBadPinIgnore;
  done(QDialog::Accepted);
}
void TShowBadPin::Button3Click() {
  Result = kBadPinAgain;
  done(QDialog::Accepted);
}

void TShowBadPin::closeEvent(QCloseEvent *event) { event->ignore(); }
void TShowBadPin::reject() {}

int ShowBadPinDialog(const int *badPins) {
  auto *app = QCoreApplication::instance();
  if (!qobject_cast<QApplication *>(app)) return kBadPinCancel;
  int result = kBadPinCancel;
  auto run = [&] {
    if (!ShowBadPin) ShowBadPin = new TShowBadPin;
    ShowBadPin->Result = kBadPinCancel;
    ShowBadPin->DrawPins(badPins);
    ShowBadPin->exec();
    result = ShowBadPin->Result;
  };
  if (QThread::currentThread() == app->thread()) run();
  else QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection);
  return result;
}

}  // namespace kiv
