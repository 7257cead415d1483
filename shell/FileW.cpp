#include "shell/FileW.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include "shell/Fill.h"
#include "shell/Globals.h"
#include "shell/Operation.h"
#include "shell/InputDlg.h"
#include "shell/QtText.h"

namespace kiv {

TFileWin *FileWin = nullptr;

THexEdit::THexEdit(TFileWin *owner) : owner_(owner) {
  setObjectName("RichEdit1");
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  // The selection stays visible without the focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
               pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

void THexEdit::wheelEvent(QWheelEvent *e) {
  owner_->OnWheel(e->angleDelta().y());
  e->accept();
}

void THexEdit::keyPressEvent(QKeyEvent *e) {
  if (owner_->OnRichKeyDown(e->key())) return;
  const QString text = e->text();
  if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F &&
      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // No typing into the buffer while an operation reads or fills it.
    if (RefuseWhileBusy()) return;
    owner_->OnKeyPress(char(text[0].unicode()));
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

TFileWin::TFileWin() {
  setObjectName("FileWin");
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(QString::fromUtf8("二进制缓冲区窗口"));
  resize(640, 420);

  RichEdit1 = new THexEdit(this);
  ScrollBar1 = new QScrollBar(Qt::Vertical);
  ScrollBar1->setObjectName("ScrollBar1");
  ScrollBar1->setPageStep(1);
  auto label = [](const char *name, const QString &text) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    return l;
  };
  auto edit = [](const char *name, bool readOnly) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return e;
  };
  Label1 = label("Label1", TQ("光标地址:", "Cussor"));
  Label4 = label("Label4", TQ("检查和：", "Sum"));
  Label3 = label("Label3", TQ("起始地址：", "Start addr"));
  Edit1 = edit("Edit1", true);
  Edit2 = edit("Edit2", true);
  Edit3 = edit("Edit3", false);

  auto *top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addWidget(RichEdit1);
  top->addWidget(ScrollBar1);
  auto *bottom = new QHBoxLayout;
  for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Edit1),
                     static_cast<QWidget *>(Label4), static_cast<QWidget *>(Edit2),
                     static_cast<QWidget *>(Label3), static_cast<QWidget *>(Edit3)}) {
    bottom->addWidget(w);
  }
  auto *panel = new QWidget;
  panel->setObjectName("Panel1");
  panel->setLayout(bottom);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(top);
  layout->addWidget(panel);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Fill = PopupMenu1->addAction(TQ("填充数据", "Fill buffer"));
  Fill->setObjectName("Fill");
  MaxAddr = PopupMenu1->addAction(TQ("扩展或缩小文件缓冲区", "Change buffer size"));
  MaxAddr->setObjectName("MaxAddr");
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu1->popup(RichEdit1->mapToGlobal(p)); });
  connect(Fill, &QAction::triggered, this, &TFileWin::FillClick);
  connect(MaxAddr, &QAction::triggered, this, &TFileWin::MaxAddrClick);

  connect(RichEdit1, &QPlainTextEdit::cursorPositionChanged, this, &TFileWin::OnSelectionChange);
  connect(RichEdit1, &QPlainTextEdit::selectionChanged, this, &TFileWin::OnSelectionChange);
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TFileWin::ScrollBar1Change);
  connect(ScrollBar1, &QScrollBar::sliderReleased, this, &TFileWin::ScrollBar1OnScroll);
  connect(Edit3, &QLineEdit::returnPressed, this, &TFileWin::Edit3Exit);
  Edit3->installEventFilter(this);

  if (!FileWin) FileWin = this;
}

TFileWin::~TFileWin() {
  Edit3->removeEventFilter(this);
  if (FileWin == this) FileWin = nullptr;
}

bool TFileWin::eventFilter(QObject *o, QEvent *e) {
  if (o == Edit3 && e->type() == QEvent::FocusOut) Edit3Exit();
  return QWidget::eventFilter(o, e);
}

// Closing the hex window only puts it aside (minimised): the buffer and the
// window live on until a load of another kind replaces it.
void TFileWin::closeEvent(QCloseEvent *e) {
  e->ignore();
  if (parentWidget()) parentWidget()->showMinimized();
}

void TFileWin::SetStartBox(const QColor &background) {
  QPalette pal = Edit3->palette();
  pal.setColor(QPalette::Base, background);
  Edit3->setPalette(pal);
  Edit3->setText(Q(Page.StartText()));
}

void TFileWin::Render() {
  const QSignalBlocker block(RichEdit1);
  // Plain black text: only the marks below are red (the caret may stand after
  // a red character, whose colour would otherwise carry into the new text).
  RichEdit1->setCurrentCharFormat(QTextCharFormat());
  RichEdit1->setPlainText(QString::fromLatin1(Page.Text().data(), qsizetype(Page.Text().size())));
  if (Page.AnyRed()) {
    QTextCharFormat red;
    red.setForeground(Qt::red);
    QTextCursor c(RichEdit1->document());
    for (int pos = 0; pos < int(Page.Text().size()); ++pos) {
      if (!Page.IsRed(pos)) continue;
      c.setPosition(pos);
      c.setPosition(pos + 1, QTextCursor::KeepAnchor);
      c.setCharFormat(red);
    }
  }
  QTextCursor caret(RichEdit1->document());
  caret.setPosition(Page.CaretPos());
  caret.setCharFormat(QTextCharFormat());
  RichEdit1->setTextCursor(caret);
  RichEdit1->setCurrentCharFormat(QTextCharFormat());
}

void TFileWin::UpdateView() {
  Page.UpdateView();
  {
    const QSignalBlocker block(ScrollBar1);
    ScrollBar1->setRange(0, Page.ScrollMaximum());
    ScrollBar1->setValue(Page.ScrollPosition());
  }
  SetStartBox(Qt::white);
  Edit2->setText(Q(Page.ChecksumText()));
  Edit2->repaint();
  Render();
  Edit1->setText(Q(Page.CaretText()));
}

void TFileWin::OnSelectionChange() {
  Page.TrackCaret(RichEdit1->textCursor().selectionStart());
  Edit1->setText(Q(Page.CaretText()));
  Edit2->setText(Q(Page.ChecksumText()));
}

void TFileWin::OnKeyPress(char key) {
  if (Page.TypeKey(key)) {
    Render();
    Edit1->setText(Q(Page.CaretText()));
    Edit2->setText(Q(Page.ChecksumText()));
    return;
  }
  QTextCursor c = RichEdit1->textCursor();
  c.setPosition(c.selectionStart());
  RichEdit1->setTextCursor(c);
}

void TFileWin::OnWheel(int angleDelta) {
  // Three lines a notch, as the desktop scrolls text.
  wheelRest_ += angleDelta;
  const int notches = wheelRest_ / 120;
  if (notches == 0) return;
  wheelRest_ -= notches * 120;
  const int before = ViewStart;
  Page.ScrollLines(-notches * 3);
  if (ViewStart != before) UpdateView();
}

bool TFileWin::OnRichKeyDown(int key) {
  switch (key) {
    case Qt::Key_Home: Page.Home(); break;
    case Qt::Key_End: Page.End(); break;
    case Qt::Key_PageDown: Page.PageDown(); break;
    case Qt::Key_PageUp: Page.PageUp(); break;
    default: return false;
  }
  UpdateView();
  return true;
}

void TFileWin::NextPage() {
  if (Page.NextPage()) UpdateView();
}

void TFileWin::PrevPage() {
  if (Page.PrevPage()) UpdateView();
}

void TFileWin::Edit3Exit() {
  Page.SetStartText(Edit3->text().toStdString());
  UpdateView();
}

void TFileWin::ScrollBar1Change(int position) {
  Page.ScrollTo(position);
  SetStartBox(Qt::yellow);
  // Arrows, page clicks and the wheel end their scroll at once; a drag ends
  // when the slider is released.
  if (!ScrollBar1->isSliderDown()) ScrollBar1OnScroll();
}

void TFileWin::ScrollBar1OnScroll() { UpdateView(); }

static TInputHexDlg &FillDialog() {
  if (!InputHexDlg) new TInputHexDlg;
  return *InputHexDlg;
}

void TFileWin::FillClick() {
  if (RefuseWhileBusy()) return;
  TInputHexDlg &dlg = FillDialog();
  dlg.EnableStartAndValue(true);
  dlg.exec();
  if (!dlg.Accepted) return;
  FillBuffer(dlg.Fill);
  UpdateView();
}

void TFileWin::MaxAddrClick() {
  if (RefuseWhileBusy()) return;
  TInputHexDlg &dlg = FillDialog();
  dlg.EnableStartAndValue(false);
  dlg.exec();
  if (dlg.Accepted) EndAddress = int(dlg.Fill.FillEnd);
}

}  // namespace kiv
