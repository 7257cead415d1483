#include "shell/Pic.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/QtText.h"

namespace kiv {

TPicture1 *Picture1 = nullptr;

TPicture1::TPicture1() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("Picture1");
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));  // silver
  setPalette(pal);
  setAutoFillBackground(true);
  resize(420, 260);
  Label1 = new QLabel(TQ("正在初始化USB接口，需要3-10秒", "Install USB...Wait for 1-10s"), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  auto *layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(Label1);
  if (QScreen *s = QGuiApplication::primaryScreen()) {
    move(s->availableGeometry().center() - rect().center());
  }
}

// The picture: a programmer with its ZIF socket.
void TPicture1::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect body(110, 30, 200, 150);
  p.setBrush(QColor(40, 70, 120));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(body, 10, 10);
  p.setBrush(QColor(235, 235, 225));
  const QRect socket(150, 45, 120, 110);
  p.drawRect(socket);
  p.setBrush(QColor(90, 90, 90));
  for (int i = 0; i < 20; ++i) {
    p.drawRect(socket.left() + 8, socket.top() + 4 + i * 5, 10, 3);
    p.drawRect(socket.right() - 17, socket.top() + 4 + i * 5, 10, 3);
  }
  p.setPen(QPen(QColor(200, 200, 200), 4));
  p.drawLine(socket.right() + 10, socket.bottom(), socket.right() + 10, socket.top() - 5);
  p.setPen(Qt::white);
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(body.left(), body.bottom() - 24, body.width(), 20), Qt::AlignCenter, "Kivdex");
}

}  // namespace kiv
