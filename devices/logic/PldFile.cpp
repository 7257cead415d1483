#include "devices/logic/PldFile.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <QTextBlock>
#include <QVBoxLayout>

#include "devices/common/DeviceForm.h"
#include "platform/Edition.h"
#include "shell/FileCommands.h"
#include "shell/Globals.h"
#include "shell/InputDlg.h"
#include "shell/Main.h"
#include "shell/Operation.h"

namespace kiv {

TPldFileW *PldFileW = nullptr;

namespace {
// The selected PLD device's fuse count, kept when the window is freed (a HEX
// load) and given to the next one: a map loaded into it without QF reaches
// the selected device's last fuse all the same.
int g_selectedFuses = 0;
}  // namespace

void SelectPldDeviceFuses(int fuses) {
  g_selectedFuses = fuses;
  if (PldFileW) PldFileW->SelectedFuses = fuses;
}

TPldFileW::TPldFileW(QWidget *parent) : QWidget(parent) {
  setObjectName("PldFileW");
  setWindowTitle(QString::fromUtf8("PLD缓冲区窗口"));  // both editions, as the popup items
  resize(400, 420);

  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  RichEdit1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  RichEdit1->installEventFilter(this);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Label4 = new QLabel(QString::fromUtf8(T("检查和：", "Sum")), Panel1);
  Label4->setObjectName("Label4");
  Edit2 = new QLineEdit(Panel1);
  Edit2->setObjectName("Edit2");
  Edit2->setReadOnly(true);
  Label1 = new QLabel(QString::fromUtf8(T("光标地址:", "Cussor:")), Panel1);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName("Edit1");
  Edit1->setReadOnly(true);
  auto *row = new QHBoxLayout(Panel1);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(Label4);
  row->addWidget(Edit2);
  row->addWidget(Label1);
  row->addWidget(Edit1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(RichEdit1, 1);
  layout->addWidget(Panel1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Fill = PopupMenu1->addAction(QString::fromUtf8("填充数据"));
  Fill->setObjectName("Fill");
  MaxAddr = PopupMenu1->addAction(QString::fromUtf8("扩展或缩小文件缓冲区"));
  MaxAddr->setObjectName("MaxAddr");
  connect(Fill, &QAction::triggered, this, [this] { FillClick(); });
  connect(MaxAddr, &QAction::triggered, this, [this] { MaxAddrClick(); });
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu1->popup(RichEdit1->mapToGlobal(p)); });
  connect(RichEdit1, &QPlainTextEdit::cursorPositionChanged, this, [this] { OnSelectionChange(); });
}

TPldFileW::~TPldFileW() {
  if (PldFileW == this) PldFileW = nullptr;
}

void TPldFileW::ShowFuseMap() {
  RichEdit1->setReadOnly(true);
  FillPastFile(DataBuffer, DataBufferSize());
  const auto lines = BuildLines(DataBuffer, DataBufferSize());
  QString text;
  text.reserve(static_cast<int>(lines.size()) * (RowLength + 8));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += QLatin1Char('\n');
    text += QString::fromLatin1(lines[i].data(), static_cast<int>(lines[i].size()));
  }
  {
    QSignalBlocker block(RichEdit1);
    RichEdit1->setPlainText(text);  // plain text: every mark of a typed fuse is black again
  }
  QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
  frame->resize(520, frame->height());
  QTextCursor c(RichEdit1->document());
  c.setPosition(lines.empty() ? 0 : kFirstFuseColumn);
  RichEdit1->setTextCursor(c);
  OnSelectionChange();
  ShowChecksum();
}

void TPldFileW::ShowChecksum() {
  Edit2->setText(QString::fromStdString(ChecksumText(Checksum(DataBuffer, DataBufferSize()))));
}

void TPldFileW::CommitJedecImage(const JedecImage &image) {
  const size_t filled = CommitJedec(image, RowLength, RowCount, DataBuffer, DataBufferSize(),
                                    static_cast<uint32_t>(std::max(SelectedFuses, 0)));
  DeviceFuses = static_cast<int>(image.declaredFuses);
  ListedFuses = static_cast<int>(image.endIndex);
  FuseCount = FusesInUse();
  MapFromFile(image.defaultFuse, static_cast<int>(filled));
}

// The reader and the writer say how they failed: the load command shows it
// and keeps the windows as they were.  (Silent at first, an unreadable file
// left the old map under the new file's name, and a failed save looked like
// a saved one.)
FileStatus TPldFileW::LoadJedec(const std::string &path) {
  std::vector<uint8_t> bytes;
  FileStatus st = ReadWholeFile(path, bytes, 64u << 20);
  if (!st.Ok()) return st;
  JedecImage image;
  st = ReadJedec(bytes, DataBufferSize(), image);
  if (st.Ok()) CommitJedecImage(image);
  return st;
}

FileStatus TPldFileW::SaveJedec(const std::string &path) const {
  return WriteWholeFile(path, WriteJedec(DataBuffer, DataBufferSize(), RowLength, FusesToSave(),
                                         SelectedDeviceName));
}

void TPldFileW::OnSelectionChange() {
  const QTextCursor c = RichEdit1->textCursor();
  const QTextBlock block = RichEdit1->document()->findBlock(c.selectionStart());
  const int line = block.isValid() ? block.blockNumber() : 0;
  const int column = c.selectionStart() - (block.isValid() ? block.position() : 0);
  Edit1->setText(QString::fromStdString(SelectionChanged(line, column)));
}

void TPldFileW::OnKeyPress(char key) {
  if (KeyPress(key, DataBuffer, DataBufferSize())) {
    const char shown = static_cast<char>(key == '1' ? '1' : '0');
    QTextCursor c = RichEdit1->textCursor();
    const int at = c.selectionStart();
    c.setPosition(at);
    c.setPosition(at + 1, QTextCursor::KeepAnchor);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    c.insertText(QString(QLatin1Char(shown)), red);
    RichEdit1->setTextCursor(c);  // on the next fuse
  }
  QTextCursor c = RichEdit1->textCursor();
  if (c.hasSelection()) {
    c.setPosition(c.selectionStart());
    RichEdit1->setTextCursor(c);
  }
}

void TPldFileW::OnRichKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  if (key == Qt::Key_Home || key == Qt::Key_End ||
      (shift && (key == Qt::Key_PageDown || key == Qt::Key_PageUp)))
    ShowFuseMap();
}

bool TPldFileW::eventFilter(QObject *o, QEvent *e) {
  if (o == RichEdit1 && e->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(e);
    OnRichKeyDown(k->key(), k->modifiers());
    const QString text = k->text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) {
      // No typing into the fuse map while an operation reads or programs it.
      if (!RefuseWhileBusy()) OnKeyPress(static_cast<char>(text[0].unicode()));
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

static void ShowFillDialog(bool startAndValue) {
  if (!InputHexDlg) return;
  InputHexDlg->EnableStartAndValue(startAndValue);
  InputHexDlg->show();
}

void TPldFileW::FillClick() {
  if (!RefuseWhileBusy()) ShowFillDialog(true);
}
void TPldFileW::MaxAddrClick() {
  if (!RefuseWhileBusy()) ShowFillDialog(false);
}

// Whether the window exists, asked from any thread.
static bool FuseMapWindowOpen() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return PldFileW != nullptr;
  bool open = false;
  QMetaObject::invokeMethod(app, [&open] { open = PldFileW != nullptr; }, Qt::BlockingQueuedConnection);
  return open;
}

TPldFileW *EnsurePldFileW() {
  // The frame and the other tools see the window (the logic analyser
  // records into the buffer only without it), also where a JEDEC load made
  // it before any PLD form was opened.
  DeviceForm::SetWindowProbe(DataWindow::FuseMap, FuseMapWindowOpen);
  if (!PldFileW) {
    PldFileW = new TPldFileW;
    PldFileW->SelectedFuses = g_selectedFuses;
    if (MainForm)
      MainForm->AddBufferWindow(PldFileW);
    else
      PldFileW->show();
  }
  return PldFileW;
}

// The shell's file commands reach the window through these.
const bool kFuseMapWindowRegistered = [] {
  FuseMapWindowHooks hooks;
  hooks.open = [] { return PldFileW != nullptr; };
  hooks.fuseCount = [] { return PldFileW ? PldFileW->FuseCount : 0; };
  hooks.selectedFuses = [] { return g_selectedFuses; };
  hooks.show = [](const std::string &title, const JedecImage &image) {
    TPldFileW *w = EnsurePldFileW();
    w->setWindowTitle(QString::fromStdString(title));
    w->CommitJedecImage(image);
    w->ShowFuseMap();
  };
  hooks.saveJedec = [](const std::string &path) {
    return PldFileW ? PldFileW->SaveJedec(path) : FileStatus{FileError::CannotCreate, 0};
  };
  RegisterFuseMapWindow(std::move(hooks));
  return true;
}();

}  // namespace kiv
