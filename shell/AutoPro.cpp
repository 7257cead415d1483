#include "shell/AutoPro.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/Edition.h"
#include "platform/MessageService.h"

namespace kiv {

TAutoPro1 *AutoPro1 = nullptr;

TAutoPro1::TAutoPro1(QWidget *parent) : KeptPlace<QDialog>(parent) {
  setObjectName("AutoPro1");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(" ");
  // One size throughout: grown from 107 to 148 or 200 pixels as the socket
  // changed, the box was placed anew by the window manager and jumped between
  // two places, its "终止" button with it.  The pin count below shows when
  // there is one.
  setFixedSize(300, 200);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  Edit1->setGeometry(16, 16, 268, 24);
  Button1 = new QPushButton(QString::fromUtf8(T("终止", "Exit")), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(110, 60, 80, 28);
  Label2 = new QLabel("Pin status", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(16, 160, 268, 24);
  Label2->hide();
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TAutoPro1::Timer1Timer);
  connect(Button1, &QPushButton::clicked, this, &TAutoPro1::Button1Click);
}

int TAutoPro1::StartWait(int refPin, int a, int b, uint64_t mask) {
  Wait.StartWait(refPin, a, b, mask);
  // Back to the small form: a height grown at the last chip kept its pin
  // count on show, under "OK,请取走写好的器件" for the good chip just made.
  Wait.Height = 107;
  Show();
  if (!Placed()) Place();
  Timer1->start();
  return 0;
}

// The first wait is centred over the main window; every later one stands
// where the last one was, also where the user moved it (KeptPlace): one
// window, reused, in one place.
void TAutoPro1::Place() {
  QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  QRect box(QPoint(0, 0), size());
  box.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : area.center());
  box.moveLeft(std::clamp(box.left(), area.left(), std::max(area.left(), area.right() - box.width())));
  box.moveTop(std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() - box.height())));
  move(box.topLeft());
}

int TAutoPro1::RunWait(int refPin, int a, int b, uint64_t mask) {
  StartWait(refPin, a, b, mask);
  if (!Wait.CanSense()) {
    // The contact check passes whatever is in the socket: the user says when
    // the next chip is in place.
    Timer1->stop();
    Wait.Running = false;
    const Answer a1 = AskQuestion(std::string(T("OK,请取走写好的器件", "OK,Remove this chip")) + "\n" +
                                      T("放置下一片...", "Place next chip..."),
                                  Buttons::OkCancel);
    Wait.NextChip = a1 == Answer::Ok ? 1 : 0;
    return Wait.NextChip;
  }
  // Blocking no other window: the device form's stop button stays within
  // reach while the wait is open.  Shown modally, the wait swallowed every
  // click on the form, and its own button, gone and back between two chips
  // at the simulator's speed, was missed for the window beneath.  The run
  // that called the wait is held until it closes, and the program is busy
  // meanwhile, as under a modal box.
  QEventLoop loop;
  const QMetaObject::Connection closed = connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  raise();
  if (isVisible()) loop.exec();
  disconnect(closed);
  Timer1->stop();
  return Wait.NextChip;
}

void TAutoPro1::Show() {
  Edit1->setText(QString::fromUtf8(Wait.Text.c_str()));
  Edit1->repaint();
  Label2->setText(QString::fromUtf8(Wait.PinText.c_str()));
  Label2->setVisible(Wait.Height >= 200);  // the height the wait would grow to
}

void TAutoPro1::Timer1Timer() {
  Wait.Tick();
  Show();
  if (Wait.Done) {
    Timer1->stop();
    if (isVisible()) accept();
  }
}

void TAutoPro1::Button1Click() {
  Timer1->stop();
  Wait.Stop();
  if (isVisible()) QDialog::reject();
}

void TAutoPro1::reject() { Button1Click(); }

}  // namespace kiv
