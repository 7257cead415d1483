// The placement picture drawn from a PlacementView: the socket as the user
// sees it (turned by 180 degrees on the models whose socket is mounted so),
// its lever, the chip or its adapter with lead 1 marked, and the socket pins
// the row uses in the colours of their roles.  One drawing serves the
// placement form and the pictures of the device forms.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

#include "link/Ep3.h"

namespace kiv {

// The canvas of the placement form's Image1.
constexpr int kPlacementWidth = 145;
constexpr int kPlacementHeight = 233;

// The colours of a socket pin's hole by what the row does with it (the
// supplies first), and of the lead-1 mark.
namespace placement_colour {
inline const QColor kVcc{220, 0, 0};
inline const QColor kGnd{0, 0, 220};
inline const QColor kVpp{255, 140, 0};
inline const QColor kUsed{0, 170, 0};      // a pin the row drives or senses
inline const QColor kOccupied{90, 90, 90};  // a lead or the adapter's plug, unused
inline const QColor kFree{Qt::white};
inline const QColor kPin1{200, 0, 200};
}  // namespace placement_colour

QImage RenderPlacement(const PlacementView &view);
// The middle of socket pin's hole in the picture of model.
QPoint PlacementPinCentre(int model, int pin);
// The middle of the lead-1 mark.
QPoint PlacementPin1Mark(const PlacementView &view);
// The colour a pin's hole should have for view.
QColor PlacementPinColour(const PlacementView &view, int pin);

}  // namespace kiv
