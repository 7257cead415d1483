// The JEDEC fuse-map window PldFileW: the buffer window of the programmable
// logic forms and of ".JED" files.  DataBuffer holds the fuse map; the view
// shows it one line of RowLength fuses at a time, '0' and '1' typed on a fuse
// change it (in red until the next redraw), the bottom panel shows the
// checksum of the fuse array and the fuse under the caret.
#pragma once

#include <QWidget>
#include <string>

#include "devices/logic/FuseMap.h"
#include "shell/FileFormats.h"
#include "shell/Jedec.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace kiv {

class TPldFileW : public QWidget, public FuseMapModel {
  Q_OBJECT
 public:
  explicit TPldFileW(QWidget *parent = nullptr);
  ~TPldFileW() override;

  QPlainTextEdit *RichEdit1;
  QWidget *Panel1;
  QLabel *Label1, *Label4;
  QLineEdit *Edit1;  // caret fuse
  QLineEdit *Edit2;  // checksum
  QMenu *PopupMenu1;
  QAction *Fill, *MaxAddr;

  // Rebuilds the view from the fuse map, caret on fuse 0, and the checksum.
  void ShowFuseMap();
  void ShowChecksum();
  // Reads a JEDEC file into the fuse map (with the geometry the window has);
  // a file that cannot be read leaves the map as it was.
  FileStatus LoadJedec(const std::string &path);
  // Stores fuse lists already read (see ReadJedec).
  void CommitJedecImage(const JedecImage &image);
  // Writes the fuse map as a JEDEC file under exactly that name.
  FileStatus SaveJedec(const std::string &path) const;

  // Handlers of the view and of the popup menu.
  void OnKeyPress(char key);
  void OnSelectionChange();
  void OnRichKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void FillClick();
  void MaxAddrClick();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;
};

extern TPldFileW *PldFileW;

// PldFileW, created when absent (as a buffer window of the main window when
// there is one) with RowLength 32 and RowCount 64.
TPldFileW *EnsurePldFileW();

// The selected PLD device's fuse count (FuseMapModel::SelectedFuses), for
// the window and the windows made after it.
void SelectPldDeviceFuses(int fuses);

}  // namespace kiv
