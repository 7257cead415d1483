// A top-level window that comes back where it stood when it was hidden, its
// frame's top-left corner taken while the window is still on the screen.
//
// Read after the hide (in hideEvent) the position can be the client area's:
// the window manager has taken the frame away with the window, and the frame
// corner put back at the client's corner moved the window down by its title
// bar at each showing (the mass-production wait walked down the screen).  A
// window the program never placed was put back at its client corner with the
// window manager adding the frame, one jump of the frame's size at its first
// re-show.  The frame corner is placed, as move() places it, before the
// window is shown again.
#pragma once

#include <QPoint>
#include <QWidget>

namespace kiv {

template <class Base>
class KeptPlace : public Base {
 public:
  using Base::Base;

  void setVisible(bool visible) override {
    if (!visible && this->isVisible()) {
      place_ = this->frameGeometry().topLeft();
      placed_ = true;
    } else if (visible && !this->isVisible() && placed_) {
      this->move(place_);
    }
    Base::setVisible(visible);
  }

  // Whether the window was hidden after a showing: it comes back there.
  bool Placed() const { return placed_; }

 private:
  QPoint place_;
  bool placed_ = false;
};

}  // namespace kiv
