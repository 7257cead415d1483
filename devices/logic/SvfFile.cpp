#include "devices/logic/SvfFile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include "shell/BusyFollower.h"
#include "shell/FileCommands.h"
#include "shell/Main.h"

namespace kiv {

TSvfFileW *SvfFileW = nullptr;

TSvfFileW::TSvfFileW(QWidget *parent) : QWidget(parent) {
  setObjectName("SvfFileW");
  setWindowTitle("SvfFileW");
  resize(520, 420);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->installEventFilter(this);
  RichEdit1->viewport()->installEventFilter(this);
  Panel1 = new QLabel(this);
  Panel1->setObjectName("Panel1");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(RichEdit1, 1);
  layout->addWidget(Panel1);
  // Read-only while any operation runs: the player took the text when its
  // operation started, and what is shown stays what is played.
  new BusyFollower([this](bool busy) { RichEdit1->setReadOnly(busy); }, this);
  RichEdit1->setReadOnly(OperationRunning());
}

TSvfFileW::~TSvfFileW() {
  if (SvfFileW == this) SvfFileW = nullptr;
}

void TSvfFileW::LoadText(const std::string &text) {
  RichEdit1->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void TSvfFileW::LoadLines(const std::vector<std::string> &lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) (i ? text += '\n' : text) += lines[i];
  LoadText(text);
}

int TSvfFileW::LineCount() const { return RichEdit1->document()->blockCount(); }

std::string TSvfFileW::Line(int i) const {
  const QTextBlock b = RichEdit1->document()->findBlockByNumber(i);
  return b.isValid() ? b.text().toStdString() : std::string();
}

void TSvfFileW::ShowCaretLine() {
  Panel1->setText(QString("Line:%1").arg(RichEdit1->textCursor().blockNumber() + 1));
}

void TSvfFileW::RichEdit1KeyUp() { ShowCaretLine(); }
void TSvfFileW::RichEdit1MouseDown() { ShowCaretLine(); }

bool TSvfFileW::eventFilter(QObject *o, QEvent *e) {
  if (o == RichEdit1 && e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    const int key = k->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;  // Enter breaks no line
    const bool edits = key == Qt::Key_Delete || key == Qt::Key_Backspace ||
                       (!k->text().isEmpty() && k->text()[0].isPrint() &&
                        !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (edits && RefuseWhileBusy()) return true;
  }
  if (o == RichEdit1 && e->type() == QEvent::KeyRelease) RichEdit1KeyUp();
  if (o == RichEdit1->viewport() && e->type() == QEvent::MouseButtonPress) {
    // The caret moves with the press itself; show the line after it has.
    QMetaObject::invokeMethod(this, [this] { RichEdit1MouseDown(); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(o, e);
}

TSvfFileW *EnsureSvfFileW() {
  if (!SvfFileW) {
    SvfFileW = new TSvfFileW;
    if (MainForm)
      MainForm->AddBufferWindow(SvfFileW);
    else
      SvfFileW->show();
  }
  return SvfFileW;
}

// The shell's file commands reach the window through this.
const bool kSvfWindowRegistered = [] {
  RegisterSvfWindow({[](const std::string &title, const std::string &text) {
    TSvfFileW *w = EnsureSvfFileW();
    w->setWindowTitle(QString::fromStdString(title));
    w->LoadText(text);
    w->RichEdit1->setFocus();
  }});
  return true;
}();

}  // namespace kiv
