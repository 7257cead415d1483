// The SVF window SvfFileW: the text of a loaded ".SVF" file, which the SVF
// player plays line by line.  The panel below shows the caret's line.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace kiv {

class TSvfFileW : public QWidget {
  Q_OBJECT
 public:
  explicit TSvfFileW(QWidget *parent = nullptr);
  ~TSvfFileW() override;

  QPlainTextEdit *RichEdit1;
  QLabel *Panel1;

  // Replaces the text by this one (lines end with '\n'), or by these lines.
  void LoadText(const std::string &text);
  void LoadLines(const std::vector<std::string> &lines);
  int LineCount() const;
  std::string Line(int i) const;  // from 0

  void RichEdit1KeyUp();
  void RichEdit1MouseDown();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void ShowCaretLine();
};

extern TSvfFileW *SvfFileW;

// SvfFileW, created when absent (as a buffer window of the main window when
// there is one).
TSvfFileW *EnsureSvfFileW();

}  // namespace kiv
