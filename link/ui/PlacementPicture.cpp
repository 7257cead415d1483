#include "link/ui/PlacementPicture.h"

#include <QFont>
#include <QPainter>
#include <QString>

namespace kiv {

namespace {

namespace pc = placement_colour;

constexpr int kX0 = kPlacementWidth / 2;
// The hole of row r (the rows of the 40-pin socket are 1..20) as the
// unturned socket has it.
int RowTop(int row) { return 50 + 8 * (row - 1); }

bool Has(uint64_t mask, int pin) { return pin >= 1 && pin <= 48 && (mask >> (pin - 1)) & 1; }

// A point of the unturned socket as the picture shows it.
QPoint Seen(int model, QPoint p) {
  if (!SocketTurned(model)) return p;
  return {kPlacementWidth - 1 - p.x(), kPlacementHeight - 1 - p.y()};
}

// The hole of a pin: 20 x 5 pixels beside the chip.
QRect Hole(int model, int pin) {
  const SocketPlace s = PlaceOfSocketPin(pin);
  const int left = s.column == 0 ? kX0 - 30 : kX0 + 10;
  const QPoint a = Seen(model, {left, RowTop(s.row)}), b = Seen(model, {left + 19, RowTop(s.row) + 4});
  return QRect(a, b).normalized();
}

int FirstRow(int model) { return SocketPinsOf(model) == 48 ? -3 : 1; }

}  // namespace

QPoint PlacementPinCentre(int model, int pin) { return Hole(model, pin).center(); }

QColor PlacementPinColour(const PlacementView &v, int pin) {
  if (pin == v.vppPin) return pc::kVpp;
  if (pin == v.vccPin) return pc::kVcc;
  if (pin == v.gndPin) return pc::kGnd;
  if (Has(v.usedPins, pin)) return pc::kUsed;
  if (Has(v.chipPins | v.adapterPins, pin)) return pc::kOccupied;
  return pc::kFree;
}

QPoint PlacementPin1Mark(const PlacementView &v) {
  if (v.OnAdapter()) {
    // The chip's corner at its lead 1 on the adapter (upper left as the
    // adapter is plugged in).
    return Seen(v.model, {kX0 - 14, RowTop(6) + 6});
  }
  const SocketPlace s = PlaceOfSocketPin(v.pin1);
  // Inside the chip's body, beside lead 1.
  return Seen(v.model, {s.column == 0 ? kX0 - 5 : kX0 + 5, RowTop(s.row) + 2});
}

QImage RenderPlacement(const PlacementView &v) {
  QImage img(kPlacementWidth, kPlacementHeight, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont font = p.font();
  font.setPixelSize(9);
  p.setFont(font);
  const int model = v.model;
  const int first = FirstRow(model);
  auto rect = [&](QPoint a, QPoint b) { return QRect(Seen(model, a), Seen(model, b)).normalized(); };

  // The socket's body and its lever, at the lever end (the top of the unturned socket).
  p.setPen(QColor(0, 128, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect({kX0 - 36, RowTop(first) - 6}, {kX0 + 36, RowTop(20) + 10}));
  p.drawRect(rect({kX0 - 46, RowTop(first) - 4}, {kX0 - 40, RowTop(first) + 30}));

  // The chip or its adapter.
  p.setPen(Qt::black);
  if (v.OnAdapter()) {
    p.drawRect(rect({kX0 - 34, RowTop(first) - 3}, {kX0 + 34, RowTop(20) + 7}));
    const QRect chip = rect({kX0 - 20, RowTop(5)}, {kX0 + 20, RowTop(10) + 4});
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(chip);
    p.setBrush(Qt::NoBrush);
  } else if (v.leads > 0) {
    const SocketPlace s = PlaceOfSocketPin(v.pin1);
    const int half = v.leads / 2;
    const int top = s.column == 0 ? s.row : s.row - half + 1;
    p.drawRect(rect({kX0 - 10, RowTop(top) - 2}, {kX0 + 10, RowTop(top + half - 1) + 6}));
    // The notch at lead 1's end.
    const int notchY = s.column == 0 ? RowTop(top) - 2 : RowTop(top + half - 1) + 6;
    p.drawArc(QRect(Seen(model, {kX0 - 4, notchY - 4}), Seen(model, {kX0 + 4, notchY + 4})).normalized(),
              0, 360 * 16);
  }

  // Every hole, coloured by what the row does with its pin.
  for (int row = first; row <= 20; ++row) {
    for (int column = 0; column < 2; ++column) {
      const int pin = SocketPinAt(column, row);
      const QRect hole = Hole(model, pin);
      const QColor c = PlacementPinColour(v, pin);
      if (c == pc::kFree) {
        p.setPen(QColor(0, 128, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(hole.adjusted(0, 0, -1, -1));
      } else {
        p.fillRect(hole, c);  // the whole hole in its colour
      }
    }
  }

  // Lead 1.
  if (v.leads > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(pc::kPin1);
    p.drawEllipse(PlacementPin1Mark(v), 3, 3);
    p.setPen(Qt::black);
    if (v.OnAdapter()) {
      const QPoint m = PlacementPin1Mark(v);
      p.drawText(QRect(kX0 - 20, m.y() - 6, 40, 12).translated(0, SocketTurned(model) ? -16 : 16), Qt::AlignCenter,
                 "1");
    } else {
      const QRect h = Hole(model, v.pin1);
      const bool left = h.center().x() < kX0;
      p.drawText(QRect(left ? 0 : h.right() + 2, h.top() - 3, left ? h.left() - 2 : kPlacementWidth - h.right() - 2, 11),
                 (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, "1");
    }
  }

  // Captions: the package, the supplies.
  p.setPen(Qt::black);
  QString supplies;
  if (v.vccPin) supplies += QString("VCC %1 ").arg(v.vccPin);
  if (v.gndPin) supplies += QString("GND %1 ").arg(v.gndPin);
  if (v.vppPin) supplies += QString("VPP %1").arg(v.vppPin);
  const bool turned = SocketTurned(model);
  const QString package = QString::fromStdString(v.package);
  p.drawText(QRect(0, turned ? kPlacementHeight - 24 : 0, kPlacementWidth, 12), Qt::AlignCenter, package);
  p.drawText(QRect(0, turned ? 0 : kPlacementHeight - 12, kPlacementWidth, 12), Qt::AlignCenter,
             supplies.trimmed());
  p.end();
  return img;
}

}  // namespace kiv
