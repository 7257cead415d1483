// The hex window of DataBuffer (MDI child of the main window): 16 lines of the
// buffer from ViewStart, typing over hex digits (shown in red), paging keys,
// the start-address box, the scroll bar, the caret address and the checksum.
// The text, paging and editing rules live in HexPage; this class only shows
// them, so a redraw costs 16 lines whatever the size of the buffer.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "shell/HexPage.h"

class QLabel;
class QLineEdit;
class QMenu;
class QScrollBar;

namespace kiv {

class TFileWin;

// The view control (designer name RichEdit1): read-only text with a caret.
class THexEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit THexEdit(TFileWin *owner);

 protected:
  void keyPressEvent(QKeyEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;

 private:
  TFileWin *owner_;
};

class TFileWin : public QWidget {
  Q_OBJECT
 public:
  TFileWin();
  ~TFileWin() override;

  HexPage Page;
  // The members device forms and the file commands use, by their names.
  int &EndAddress = Page.EndAddress;
  int &ViewStart = Page.ViewStart;
  int &PageLast = Page.PageLast;
  uint32_t &Checksum = Page.Checksum;
  // The last buffer byte written by the binary loads since the buffer was
  // last cleared (New, or a load's pre-fill); -1 for none.  The end address
  // a load leaves never lies below it.
  int BinaryHigh = -1;

  THexEdit *RichEdit1;
  QScrollBar *ScrollBar1;
  QLabel *Label1, *Label3, *Label4;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QMenu *PopupMenu1;
  QAction *Fill, *MaxAddr;

  // Redraws the page from DataBuffer (see HexPage::UpdateView).
  void UpdateView();
  // Popup commands (also the main window's fill and resize commands).
  void FillClick();
  void MaxAddrClick();
  // Paging of the main window's speed buttons.
  void NextPage();
  void PrevPage();

  // Event handlers.
  bool OnRichKeyDown(int key);  // Home, End, Page Up, Page Down: true when handled
  void OnKeyPress(char key);
  void OnSelectionChange();
  void OnWheel(int angleDelta);  // the wheel over the view: 120 a notch, up positive
  void Edit3Exit();
  void ScrollBar1Change(int position);
  void ScrollBar1OnScroll();

  // After a replace, shows the page's text again.
  void ShowPage() { Render(); }

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

 private:
  void Render();
  void SetStartBox(const QColor &background);
  int wheelRest_ = 0;
};

// The hex window; nullptr while none exists.
extern TFileWin *FileWin;

}  // namespace kiv
