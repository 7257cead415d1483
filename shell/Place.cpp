#include "shell/Place.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>

#include "link/ui/PlacementPicture.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Seltype.h"

namespace kiv {

TPlace1 *Place1 = nullptr;

TPlace1::TPlace1(QWidget *parent) : QDialog(parent) {
  setObjectName("Place1");
  setWindowTitle(QString::fromUtf8(T("安放位置", "PLace position")));
  setFixedSize(175, 255);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(16, 8, 145, 233);
  Image1->installEventFilter(this);
  picture_ = QImage(145, 233, QImage::Format_RGB32);
  picture_.fill(Qt::white);
  ShowPicture();
}

std::string TPlace1::PictureFolder(int model) {
  return (model == 310 || model == 4150) ? "Place2/" : "Place/";
}

void TPlace1::ShowPicture() { Image1->setPixmap(QPixmap::fromImage(picture_)); }

void TPlace1::LoadPicture(const std::string &name, const PlacementView &view) {
  pictureName_ = name;
  if (view.leads > 0) {
    picture_ = RenderPlacement(view);
    ShowPicture();
    return;
  }
  const std::string path = AppDir() + PictureFolder(ProgrammerModel()) + name;
  const QString file = QString::fromStdString(path);
  if (!QFileInfo::exists(file)) {
    ShowMessageBox("Can not find " + path);
    return;
  }
  QImage bitmap(file);
  if (bitmap.isNull()) {
    // A file that is no picture: said, rather than leaving the last chip's
    // placement on the screen as if it were this one's.
    ShowMessageBox(std::string(T("不能读图片: ", "Can not read picture: ")) + path);
    return;
  }
  QPainter painter(&picture_);
  painter.drawImage(0, 0, bitmap);
  painter.end();
  ShowPicture();
}

void TPlace1::DrawSocket(int firstRow, int pinCount, int, int pin1Side) {
  const int model = ProgrammerModel();
  const int x0 = picture_.width() / 2;
  auto y = [](int k) { return 50 + 8 * (k - 1); };
  // Windows' Rectangle(l, t, r, b) leaves out the right and bottom edges.
  auto rect = [](QPainter &p, int l, int t, int r, int b) { p.drawRect(l, t, r - l - 1, b - t - 1); };

  QPainter p(&picture_);
  p.fillRect(0, 0, picture_.width(), picture_.height(), Qt::white);
  const int n = pinCount / 2;
  const int flipped = (model == 310 || model == 4150 || model == 4160) ? 1 : 0;
  if (flipped) firstRow = 22 - firstRow - n;

  const QColor green(0, 128, 0);
  p.setPen(green);
  p.setBrush(Qt::NoBrush);
  int markX, markY;
  auto holes = [&](int top) {
    rect(p, x0 - 30, top, x0 - 10, top + 4);
    rect(p, x0 + 10, top, x0 + 30, top + 4);
  };
  if (model == 4580 || model == 4590) {
    for (int top : {18, 26, 34, 42}) holes(top);
    markX = x0 - 40;
    markY = 3;
  } else if (flipped) {
    markX = x0 + 30;
    markY = 210;
  } else {
    markX = x0 - 40;
    markY = 30;
  }
  p.drawEllipse(markX, markY, 9, 9);
  p.drawText(markX + 15, markY + 10, QString::fromUtf8("(扳手)"));
  for (int k = 1; k <= 20; ++k) holes(y(k));

  p.setPen(Qt::black);
  for (int k = firstRow; k < firstRow + n; ++k) {
    rect(p, x0 - 14, y(k), x0 - 10, y(k) + 4);
    rect(p, x0 + 10, y(k), x0 + 14, y(k) + 4);
  }
  const int y0 = 8 * firstRow + 40;
  const int y1 = y0 + 8 * n;
  rect(p, x0 - 10, y0, x0 + 10, y1);
  const int notch = pin1Side == flipped ? y0 : y1;
  p.drawEllipse(QPoint(x0, notch), 4, 4);
  if (pin1Side == flipped) {
    p.drawText(10, y0 - 4 + 10, "Pin 1");
  } else {
    p.drawText(x0 + 35, y1 - 10 + 10, "Pin 1");
  }
  // White lines erase the outer half of the notch.
  p.setPen(Qt::white);
  for (int i = 0; i <= 4; ++i) {
    const int yy = pin1Side == flipped ? y0 - i : y1 + i;
    p.drawLine(x0 - 4, yy, x0 + 3, yy);
  }
  p.end();
  ShowPicture();
}

void TPlace1::mousePressEvent(QMouseEvent *) { close(); }

bool TPlace1::eventFilter(QObject *o, QEvent *e) {
  if (o == Image1 && e->type() == QEvent::MouseButtonRelease) {
    close();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace kiv
