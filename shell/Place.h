// The placement form (TPlace1, "安放位置"): where a chip goes in the ZIF
// socket, as a picture from the program folder ("Place/" or "Place2/") or as a
// drawing of the socket with the chip, its pin 1 and the lever.  Device forms
// show it through ShowPlacementPicture and ShowSocketPlacement of the link.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "link/Ep3.h"

class QLabel;

namespace kiv {

class TPlace1 : public QDialog {
  Q_OBJECT
 public:
  explicit TPlace1(QWidget *parent = nullptr);

  // The picture a form names: drawn from the form's view of its row when it
  // gives one, else the file name of the model's picture folder drawn at
  // (0, 0) (or the message that it cannot be found).
  void LoadPicture(const std::string &name, const PlacementView &view = {});
  // The name of the picture shown last.
  const std::string &PictureName() const { return pictureName_; }
  // The socket (20 rows), the chip of pinCount pins from socket row firstRow,
  // its pin 1 on pin1Side, and the lever.
  void DrawSocket(int firstRow, int pinCount, int unused, int pin1Side);

  // Image1's canvas (145 x 233).
  const QImage &Picture() const { return picture_; }
  // The picture folder of a model: "Place2/" for 310 and 4150, else "Place/".
  static std::string PictureFolder(int model);

  QLabel *Image1;

 protected:
  void mousePressEvent(QMouseEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void ShowPicture();
  QImage picture_;
  std::string pictureName_;
};

extern TPlace1 *Place1;

}  // namespace kiv
