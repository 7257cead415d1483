#include "shell/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstring>
#include <limits>

#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "platform/Sound.h"
#include "shell/BusyFollower.h"
#include "shell/FileW.h"
#include "shell/FindDlg.h"
#include "shell/FormRegistry.h"
#include "shell/Operation.h"
#include "shell/PowerCheck.h"
#include "shell/QtText.h"

namespace kiv {

TMainForm *MainForm = nullptr;

namespace {

// The text control of a buffer window: the hex window's view is a
// QPlainTextEdit; the fuse-map and SVF windows may use either kind.
QTextCursor CursorOf(QWidget *w) {
  if (auto *p = qobject_cast<QPlainTextEdit *>(w)) return p->textCursor();
  if (auto *t = qobject_cast<QTextEdit *>(w)) return t->textCursor();
  return {};
}
void SetCursorOf(QWidget *w, const QTextCursor &c) {
  if (auto *p = qobject_cast<QPlainTextEdit *>(w)) p->setTextCursor(c);
  if (auto *t = qobject_cast<QTextEdit *>(w)) t->setTextCursor(c);
}
QTextDocument *DocumentOf(QWidget *w) {
  if (auto *p = qobject_cast<QPlainTextEdit *>(w)) return p->document();
  if (auto *t = qobject_cast<QTextEdit *>(w)) return t->document();
  return nullptr;
}

}  // namespace

TMainForm::TMainForm() {
  setObjectName("MainForm");
  setWindowTitle(IsEnglish() ? "KivdexEn" : "Kivdex");
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(pal);

  BuildPanels();
  BuildMenus();

  // The dialogs start in the folder of the last file (FileCommands), with a
  // filter for every format the program reads.
  const QString filter = IsEnglish()
      ? QString("*.* (*);;*.bin  Binary (*.bin *.BIN);;*.hex  Intel HEX (*.hex *.HEX);;"
                "*.jed  PLD fuse map (*.jed *.JED);;*.cds  EMC image (*.cds *.CDS)")
      : QString::fromUtf8("*.* (*);;*.bin  二进制格式 (*.bin *.BIN);;*.hex  Intel 十六进制 (*.hex *.HEX);;"
                          "*.jed  可编程逻辑器件 (*.jed *.JED);;*.cds  义隆格式 (*.cds *.CDS);;"
                          "*.svf  JTAG (*.svf *.SVF)");
  OpenDialog = new QFileDialog(this, QString(), QDir::currentPath(), filter);
  OpenDialog->setObjectName("OpenDialog");
  OpenDialog->setDefaultSuffix("");
  OpenDialog->setFileMode(QFileDialog::ExistingFile);
  OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
  SaveDialog1 = new QFileDialog(this, QString(), QDir::currentPath(), filter);
  SaveDialog1->setObjectName("SaveDialog1");
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  FindDialog1 = new TFindDialog(false, this);
  ReplaceDialog1 = new TFindDialog(true, this);
  connect(FindDialog1, &TFindDialog::Find, this, &TMainForm::OnFind);
  connect(ReplaceDialog1, &TFindDialog::Find, this, &TMainForm::OnRePlaceFind);
  connect(ReplaceDialog1, &TFindDialog::Replace, this, &TMainForm::OnRePlace);

  // The power check runs the link's USB load test.
  ProgrammerModel = [] { return Ep3 ? Ep3->Model : 0; };
  UsbLoadTest = [] {
    if (Ep3) Ep3->Button2Click();
    return UsbPowerLevel;
  };

  busyFollower_ = new BusyFollower([this](bool busy) { ApplyBusy(busy); }, this);
  // A fatal exit on an operation's worker is raised here, on the GUI thread.
  SetGuiRunner([](const std::function<void()> &f) {
    if (QThread::currentThread() == qApp->thread()) f();
    else QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
  });

  move(1, 1);
  // The first megabyte starts as erased memory; the hex window that start-up
  // creates next clears the whole buffer again.
  std::memset(DataBuffer, 0xFF, 0x100000);

  if (!MainForm) MainForm = this;
  SetShellServices(this);
}

TMainForm::~TMainForm() {
  if (MainForm == this) SetGuiRunner(nullptr);
  if (&Shell() == this) SetShellServices(nullptr);
  if (MainForm == this) MainForm = nullptr;
  delete printer_;
}

QAction *TMainForm::AddCommand(const char *handler, const QString &text, bool enabled) {
  auto *a = new QAction(text, this);
  a->setObjectName(handler);
  a->setEnabled(enabled);
  return a;
}

QAction *TMainForm::Command(const char *handler) const { return findChild<QAction *>(handler); }

// ---- what may run while an operation runs ------------------------------------

namespace {

constexpr BusyRule kBusyTable[] = {
    // File menu: the buffer and the files change; printing only reads the view.
    {"B1Click", WhileBusy::Refused},
    {"LoadFileClick", WhileBusy::Refused},
    {"SaveBufClick", WhileBusy::Refused},  // a read fills the buffer meanwhile
    {"FileNew", WhileBusy::Refused},       // may free the fuse-map window and clear the buffer
    {"FilePrint", WhileBusy::Allowed},
    {"FilePrintSetup", WhileBusy::Allowed},
    {"FileExit", WhileBusy::Refused},
    // Edit menu: finding only moves the selection.
    {"MainFillClick", WhileBusy::Refused},
    {"N11Click", WhileBusy::Refused},
    {"S1Click", WhileBusy::Allowed},
    {"R1Click", WhileBusy::Refused},
    {"S2Click", WhileBusy::Allowed},
    // Operation and settings menus: the device, the programmer, the settings.
    {"BeforClick", WhileBusy::Refused},
    {"SelTypeClick", WhileBusy::Refused},
    {"ProgClick", WhileBusy::Refused},
    {"IDClick", WhileBusy::Refused},
    {"L1Click", WhileBusy::Refused},
    {"SystemClick", WhileBusy::Allowed},  // shows the connection form; its buttons use the runner
    {"N6Click", WhileBusy::Refused},
    {"N7Click", WhileBusy::Refused},
    {"SelfTClick", WhileBusy::Refused},
    {"PowerIndicationClick", WhileBusy::Refused},
    // Windows, help and paging through the hex view.
    {"WindowTile", WhileBusy::Allowed},
    {"WindowCascade", WhileBusy::Allowed},
    {"WindowArrange", WhileBusy::Allowed},
    {"FileWin1Click", WhileBusy::Allowed},
    {"HelpAbout", WhileBusy::Allowed},
    {"N5Click", WhileBusy::Allowed},
    {"HelpSearch", WhileBusy::Allowed},
    {"SpeedButton8Click", WhileBusy::Allowed},
    {"SpeedButton10Click", WhileBusy::Allowed},
};

}  // namespace

std::span<const BusyRule> BusyTable() { return kBusyTable; }

WhileBusy BusyRuleOf(const std::string &command) {
  for (const BusyRule &r : kBusyTable)
    if (command == r.command) return r.rule;
  return WhileBusy::Refused;
}

void TMainForm::Bind(QAction *a, std::function<void()> f) {
  const bool refused = BusyRuleOf(a->objectName().toStdString()) == WhileBusy::Refused;
  connect(a, &QAction::triggered, this, [this, refused, f = std::move(f)] {
    if (refused && RefuseWhileBusy()) return;
    f();
  });
}

void TMainForm::Bind(const char *handler, std::function<void()> f) {
  QAction *a = Command(handler);
  if (!a) return;
  Bind(a, std::move(f));
  a->setEnabled(true);
}

void TMainForm::BuildMenus() {
  QMenuBar *bar = menuBar();
  auto menu = [&](const char *name, const char *cn, const char *en) {
    QMenu *m = bar->addMenu(TQ(cn, en));
    m->setObjectName(name);
    return m;
  };
  auto item = [&](QMenu *m, const char *handler, const char *cn, const char *en, bool enabled) {
    QAction *a = AddCommand(handler, TQ(cn, en), enabled);
    m->addAction(a);
    return a;
  };

  QMenu *file = menu("FileMenu", "&F 文件", "&File");
  Bind(item(file, "B1Click", "&N 创建新文件", "&New", true), [this] { B1Click(); });
  item(file, "LoadFileClick", "&L 装载文件", "&Load", false);
  item(file, "SaveBufClick", "&S 存盘缓冲区", "&Save", false);
  Bind(item(file, "FileNew", "&B 打开文件窗口", "&Buffer", true), [this] { FileNew(); });
  file->addSeparator();
  Bind(item(file, "FilePrint", "&P 打印", "&Print", true), [this] { FilePrint(); });
  Bind(item(file, "FilePrintSetup", "&r 设置打印机", "Set printe&r", true), [this] { FilePrintSetup(); });
  file->addSeparator();
  Bind(item(file, "FileExit", "&x 退出并保存所有的设置", "E&xit", true), [this] { FileExit(); });

  QMenu *edit = menu("EditMenu", "&E 修改", "&Edit");
  Bind(item(edit, "MainFillClick", "&D 填充数据", "Fill &Data", true), [this] { MainFillClick(); });
  QAction *a = item(edit, "N11Click", "&E 扩展或缩小文件缓冲区", "&Expand buffer", true);
  a->setShortcut(QKeySequence("Ctrl+E"));
  Bind(a, [this] { N11Click(); });
  a = item(edit, "S1Click", "&F 查找", "&Find", true);
  a->setShortcut(QKeySequence("Ctrl+F"));
  Bind(a, [this] { S1Click(); });
  a = item(edit, "R1Click", "&R 替换", "&Replace", true);
  a->setShortcut(QKeySequence("Ctrl+R"));
  Bind(a, [this] { R1Click(); });
  a = item(edit, "S2Click", "&S 重复上次查找", "&Search again", true);
  a->setShortcut(QKeySequence(Qt::Key_F3));
  Bind(a, [this] { S2Click(); });

  QMenu *op = menu("OperationMenu", "&O 操作", "&Option");
  item(op, "BeforClick", "&B 继续以前的操作", "Do again", false);
  item(op, "SelTypeClick", "&T 选择型号", "&Type", false);
  item(op, "ProgClick", "&P 读写器件", "&Run", false);
  item(op, "IDClick", "&M 自动探测厂家和型号", "Detect MFG", false);
  // The logic analyser's item exists in the Chinese edition only.  It is
  // enabled where the analyser's form is built in (the programs link it):
  // first created disabled for good, it left the analyser with no way in.
  if (!IsEnglish()) {
    QAction *logic = item(op, "L1Click", "Logic", "Logic", false);
    if (FormRegistry::Instance().Has("TDisLogic1")) {
      logic->setEnabled(true);
      Bind(logic, [this] { L1Click(); });
    }
  }

  QMenu *set = menu("SettingsMenu", "&V 设置", "&Seting");
  item(set, "SystemClick", "系统状态", "System", false);
  item(set, "N6Click", "设置附加信息", "Message", false);
  item(set, "N7Click", "其它设置", "Other", false);
  item(set, "SelfTClick", "自检", "Self diagnosing", false);

  QMenu *win = menu("WindowMenu", "&W 窗口", "&Window");
  Bind(item(win, "WindowTile", "&T 平铺", "&Tile", true), [this] { WindowTile(); });
  Bind(item(win, "WindowCascade", "&C 重叠", "&Cascade", true), [this] { WindowCascade(); });
  Bind(item(win, "WindowArrange", "&A 全部显示", "&All", true), [this] { WindowArrange(); });
  win->addSeparator();
  Bind(item(win, "FileWin1Click", "&F 显示文件窗口", "&File window", true), [this] { FileWin1Click(); });

  QMenu *help = menu("HelpMenu", "&H 帮助", "&Help");
  help->addSeparator();
  a = item(help, "HelpAbout", "Kivdex", "&About...", true);
  a->setToolTip("Show program information");  // the status line shows panels, not hints
  Bind(a, [this] { HelpAbout(); });
  Bind(item(help, "N5Click", "配置参考", "Configuration", true), [this] { N5Click(); });

  // Commands of the speed buttons only.
  Bind(AddCommand("SpeedButton8Click", TQ("查看缓冲区的数据", "View buffer data"), true),
       [this] { SpeedButton8Click(); });
  Bind(AddCommand("SpeedButton10Click", TQ("查看缓冲区的数据", "View buffer data"), true),
       [this] { SpeedButton10Click(); });
  Bind(AddCommand("HelpSearch", "Topic Search", true), [this] { HelpSearch(); });

  // The speed-button bar.
  auto *toolbar = new QToolBar;
  toolbar->setObjectName("SpeedBar");
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, toolbar);
  SpeedBar = toolbar;
  auto button = [&](const char *name, const char *handler, QStyle::StandardPixmap icon, const char *cn,
                    const char *en) {
    auto *b = new QToolButton;
    b->setObjectName(name);
    QAction *act = Command(handler);
    act->setToolTip(TQ(cn, en));
    if (act->icon().isNull()) act->setIcon(style()->standardIcon(icon));
    b->setDefaultAction(act);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->addWidget(b);
    return b;
  };
  SpeedButton1 = button("SpeedButton1", "LoadFileClick", QStyle::SP_DialogOpenButton, "装载文件到缓冲区",
                        "Load a file into the buffer");
  SpeedButton2 = button("SpeedButton2", "SaveBufClick", QStyle::SP_DialogSaveButton, "存盘缓冲区数据",
                        "Save the buffer");
  SpeedButton4 = button("SpeedButton4", "SelTypeClick", QStyle::SP_FileDialogDetailedView, "选择器件型号 ",
                        "Select the device ");
  SpeedButton5 = button("SpeedButton5", "MainFillClick", QStyle::SP_FileDialogContentsView, "预先填充缓冲区",
                        "Fill the buffer");
  SpeedButton6 = button("SpeedButton6", "ProgClick", QStyle::SP_MediaPlay, "读/写等操作", "Read/write");
  SpeedButton7 = button("SpeedButton7", "SystemClick", QStyle::SP_ComputerIcon, "测试系统连接",
                        "Test the connection");
  SpeedButton10 = button("SpeedButton10", "SpeedButton10Click", QStyle::SP_ArrowLeft, "查看缓冲区的数据",
                         "View buffer data");
  SpeedButton8 = button("SpeedButton8", "SpeedButton8Click", QStyle::SP_ArrowRight, "查看缓冲区的数据",
                        "View buffer data");
  SpeedButtonHelp = button("SpeedButtonHelp", "HelpSearch", QStyle::SP_MessageBoxQuestion, "Topic Search|",
                           "Topic Search|");
  // The short hint ends at "|".
  Command("HelpSearch")->setToolTip("Topic Search");
}

void TMainForm::BuildPanels() {
  auto label = [](const char *name, const QString &text) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    return l;
  };
  // Hidden mirrors of the selection dialog's lists.
  Panel1 = new QWidget;
  Panel1->setObjectName("Panel1");
  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName("ComboBox1");
  Panel1->hide();
  Panel2 = new QWidget;
  Panel2->setObjectName("Panel2");
  ListBox1 = new QListWidget(Panel2);
  ListBox1->setObjectName("ListBox1");
  Panel2->hide();

  MdiArea = new QMdiArea;
  MdiArea->setObjectName("MdiArea");
  MdiArea->setBackground(QColor(0x80, 0x80, 0x80));

  Panel3 = new QWidget;
  Panel3->setObjectName("Panel3");
  Label2 = label("Label2", TQ("型号：", "Type:"));
  Label1 = label("Label1", TQ("计数器:", "Counter:"));
  Edit1 = new QLineEdit("0");
  Edit1->setObjectName("Edit1");
  Edit1->setMaximumWidth(80);
  connect(Edit1, &QLineEdit::editingFinished, this, &TMainForm::Edit1Exit);
  Label6 = label("Label6", TQ("适配器:", "Adapter:"));
  Label4 = label("Label4", TQ("不需要", "Not needed"));
  Label3 = label("Label3", TQ("设备名称:", "Programmer:"));
  PowerIndication = new QGroupBox(TQ("电源状态:未知", "Power:unknown"));
  PowerIndication->setObjectName("PowerIndication");
  PowerProgressBar1 = new QProgressBar;
  PowerProgressBar1->setObjectName("PowerProgressBar1");
  PowerProgressBar1->setRange(0, 100);
  PowerProgressBar1->setValue(0);
  auto *powerLayout = new QVBoxLayout(PowerIndication);
  powerLayout->addWidget(PowerProgressBar1);
  PowerIndication->hide();
  PowerIndication->installEventFilter(this);

  auto *p3 = new QHBoxLayout(Panel3);
  p3->addWidget(Label2, 2);
  p3->addWidget(Label1);
  p3->addWidget(Edit1);
  p3->addWidget(Label6);
  p3->addWidget(Label4, 1);
  p3->addWidget(Label3, 2);
  p3->addWidget(PowerIndication);

  auto *central = new QWidget;
  auto *v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(Panel1);
  auto *h = new QHBoxLayout;
  h->addWidget(Panel2);
  h->addWidget(MdiArea, 1);
  v->addLayout(h, 1);
  v->addWidget(Panel3);
  setCentralWidget(central);

  StatusLine = new QStatusBar;
  StatusLine->setObjectName("StatusLine");
  const int widths[4] = {150, 50, 50, 50};
  for (int i = 0; i < 4; ++i) {
    StatusPanels[i] = new QLabel;
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusLine->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
  }
  StatusLine->setEnabled(false);
  setStatusBar(StatusLine);
}

bool TMainForm::eventFilter(QObject *o, QEvent *e) {
  if (o == PowerIndication && e->type() == QEvent::MouseButtonRelease) PowerIndicationClick();
  return QMainWindow::eventFilter(o, e);
}

void TMainForm::closeEvent(QCloseEvent *e) {
  // Never while an operation runs: the program would go on without a window.
  if (OperationRunning()) {
    e->ignore();
    ShowMessageBox(BusyText());
    return;
  }
  emit Closing();
  e->accept();
  QApplication::quit();
}

// ---- buffer windows ---------------------------------------------------------

QMdiSubWindow *TMainForm::AddBufferWindow(QWidget *w) {
  QMdiSubWindow *sub = MdiArea->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->resize(w->size());
  w->show();
  sub->show();
  return sub;
}

QWidget *TMainForm::BufferWindow(const char *objectName) const {
  for (QMdiSubWindow *sub : MdiArea->subWindowList()) {
    if (sub->widget() && sub->widget()->objectName() == objectName) return sub->widget();
  }
  return nullptr;
}

void TMainForm::FreeBufferWindow(const char *objectName) {
  for (QMdiSubWindow *sub : MdiArea->subWindowList()) {
    if (sub->widget() && sub->widget()->objectName() == objectName) {
      MdiArea->removeSubWindow(sub);
      delete sub->widget();
      delete sub;
    }
  }
}

QWidget *TMainForm::ActiveRichEdit() const {
  QMdiSubWindow *sub = MdiArea->currentSubWindow();
  if (!sub || !sub->widget()) return nullptr;
  QWidget *w = sub->widget();
  if (w->objectName() == "RichEdit1") return w;
  return w->findChild<QWidget *>("RichEdit1");
}

static void BringToFront(QWidget *w) {
  if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
    if (sub->isMinimized()) sub->showNormal();
    sub->show();
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  w->show();
}

// ---- new buffer ---------------------------------------------------------------

void TMainForm::FileNew() {
  if (RefuseWhileBusy()) return;
  RunOnGui([this] {
    FreeBufferWindow("PldFileW");
    if (!FileWin) {
      AddBufferWindow(new TFileWin);
      ClearBuffer();
    }
    BringToFront(FileWin);
  });
}

// The commands that BusyTable() refuses, and the dialogs that change what a
// running operation reads.
void TMainForm::ApplyBusy(bool busy) {
  // The selection dialog, the production settings and the fill dialog.
  static const char *const kDialogs[] = {"TypeDlg", "Setting1", "InputHexDlg"};
  if (busy == busyShown_) return;
  busyShown_ = busy;
  if (busy) {
    for (const BusyRule &r : BusyTable()) {
      QAction *a = r.rule == WhileBusy::Refused ? Command(r.command) : nullptr;
      if (a && a->isEnabled()) {
        a->setEnabled(false);
        busyDisabled_.push_back(a);
      }
    }
    for (const char *name : kDialogs) {
      QWidget *w = findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
      if (w && w->isEnabled()) {
        w->setEnabled(false);
        busyDialogs_.push_back(w);
      }
    }
  } else {
    for (QAction *a : busyDisabled_) a->setEnabled(true);
    busyDisabled_.clear();
    for (const QPointer<QWidget> &w : busyDialogs_) {
      if (w) w->setEnabled(true);
    }
    busyDialogs_.clear();
  }
}

void TMainForm::L1Click() {
  if (RefuseWhileBusy()) return;
  FormRegistry &registry = FormRegistry::Instance();
  // The analyser loads its own design: the device form of the last selection
  // runs nothing until it is selected again (which loads its design again).
  registry.DeselectAllExcept("TDisLogic1");
  if (DeviceFormHandle *form = registry.Get("TDisLogic1")) {
    form->Show();
    form->SetupDevice();
  }
}

bool TMainForm::RefuseWhileBusy() const { return kiv::RefuseWhileBusy(); }

void TMainForm::B1Click() {
  if (RefuseWhileBusy()) return;
  FreeBufferWindow("PldFileW");
  if (!FileWin) AddBufferWindow(new TFileWin);
  ClearBuffer();
  BringToFront(FileWin);
}

// An empty buffer named "noname.bin" in the hex window.
void TMainForm::ClearBuffer() {
  std::memset(DataBuffer, 0, sizeof DataBuffer);
  ClearBufferFilled();
  FileWin->BinaryHigh = -1;
  FileName = "noname.bin";
  FileWin->setWindowTitle(Q(FileName));
  FileWin->EndAddress = 0xFFFF;
  FileWin->PageLast = 256;
  FileWin->UpdateView();
}

// ---- printing -----------------------------------------------------------------

QPrinter &TMainForm::Printer() {
  if (!printer_) printer_ = new QPrinter;
  return *printer_;
}

bool TMainForm::PrintActiveWindow(QPrinter &printer) {
  QWidget *w = ActiveRichEdit();
  QTextDocument *doc = w ? DocumentOf(w) : nullptr;
  if (!doc) return false;
  printer.setDocName(QString());
  doc->print(&printer);
  return true;
}

void TMainForm::FilePrint() {
  QPrintDialog dlg(&Printer(), this);
  dlg.setObjectName("PrintDialog");
  if (dlg.exec() == QDialog::Accepted) PrintActiveWindow(Printer());
}

void TMainForm::FilePrintSetup() {
  QPageSetupDialog dlg(&Printer(), this);
  dlg.setObjectName("PrintSetupDialog");
  dlg.exec();
}

void TMainForm::FileExit() { close(); }

// ---- edit menu ------------------------------------------------------------------

void TMainForm::MainFillClick() {
  if (RefuseWhileBusy()) return;
  if (FileWin) FileWin->FillClick();
}

void TMainForm::N11Click() {
  if (RefuseWhileBusy()) return;
  if (FileWin) FileWin->MaxAddrClick();
}

void TMainForm::S1Click() {
  FindDialog1->show();
  FindDialog1->raise();
  FindDialog1->activateWindow();
}

void TMainForm::R1Click() {
  ReplaceDialog1->show();
  ReplaceDialog1->raise();
  ReplaceDialog1->activateWindow();
}

void TMainForm::S2Click() { OnFind(); }
void TMainForm::OnFind() { Find(FindDialog1->FindText(), false); }
void TMainForm::OnRePlaceFind() { Find(ReplaceDialog1->FindText(), true); }

// Searches the active buffer window's text forward, matching case, from the end
// of the selection (from the start when nothing is selected).
void TMainForm::Find(const QString &what, bool replaceDialog) {
  QWidget *edit = ActiveRichEdit();
  QTextDocument *doc = edit ? DocumentOf(edit) : nullptr;
  if (!doc) return;
  // Any text: hex digits, a line address or the characters of the ASCII column.
  const QString text = doc->toPlainText();
  const QTextCursor sel = CursorOf(edit);
  FindStart = sel.hasSelection() ? sel.selectionEnd() : 0;
  FindLength = int(text.size()) - FindStart;
  FindPos = what.isEmpty() ? -1 : int(text.indexOf(what, FindStart, Qt::CaseSensitive));
  if (FindPos < 0) {
    ShowMessageBox(replaceDialog ? T("不能再找到", "Can not find!") : T("不能再找到", "Can't find!"));
    if (!replaceDialog) {
      QTextCursor c(doc);
      SetCursorOf(edit, c);
    }
    SystemBeep();
    return;
  }
  QTextCursor c(doc);
  c.setPosition(FindPos);
  c.setPosition(FindPos + int(what.size()), QTextCursor::KeepAnchor);
  SetCursorOf(edit, c);
}

void TMainForm::OnRePlace() {
  if (RefuseWhileBusy()) return;
  QWidget *edit = ActiveRichEdit();
  if (!edit) return;
  // Replace works on the hex window only.
  if (!FileWin || edit != FileWin->RichEdit1) {
    ShowMessageBox(T("不能替换!", "Can not replace!"));
    return;
  }
  // Without a match at the caret the replace searches as the find would: from
  // the end of the selection, from the start for a bare caret.
  const QTextCursor sel = CursorOf(edit);
  const int from = sel.hasSelection() ? sel.selectionEnd() : 0;
  switch (FileWin->Page.Replace(ReplaceDialog1->FindText().toStdString(),
                                ReplaceDialog1->ReplaceText().toStdString(), from)) {
    case HexPage::ReplaceResult::WrongLength:
      ShowMessageBox(T("替换字数必须是2个", "Must be 2 char"));
      return;
    case HexPage::ReplaceResult::NotHex:
      ShowMessageBox(T("请输入十六进制数!", "Please type hexadecimal numbers!"));
      return;
    case HexPage::ReplaceResult::WrongPlace:
      ShowMessageBox(T("不能替换!", "Can not replace!"));
      return;
    case HexPage::ReplaceResult::NotFound:
      ShowMessageBox(T("不能再找到", "Can not find!"));
      SystemBeep();
      return;
    case HexPage::ReplaceResult::Done:
      FileWin->ShowPage();
      return;
  }
}

// ---- window menu ------------------------------------------------------------------

void TMainForm::WindowTile() { MdiArea->tileSubWindows(); }
void TMainForm::WindowCascade() { MdiArea->cascadeSubWindows(); }

// Lines the minimised windows up along the lower edge.
void TMainForm::WindowArrange() {
  int x = 0;
  for (QMdiSubWindow *sub : MdiArea->subWindowList()) {
    if (!sub->isMinimized()) continue;
    sub->move(x, MdiArea->viewport()->height() - sub->height());
    x += sub->width();
  }
}

void TMainForm::FileWin1Click() {
  for (const char *name : {"FileWin", "PldFileW", "SvfFileW"}) {
    QWidget *w = BufferWindow(name);
    if (!w) continue;
    BringToFront(w);
    QWidget *edit = w->findChild<QWidget *>("RichEdit1");
    (edit ? edit : w)->setFocus();
  }
}

// ---- help ------------------------------------------------------------------------

std::function<bool(const std::string &)> OpenHelpDocument = [](const std::string &url) {
  return QDesktopServices::openUrl(QUrl(Q(url)));
};

void TMainForm::ShowHelpFile(const char *windowsName, const char *htmlName) {
  std::string path = AppDir() + windowsName;
  std::string url = QUrl::fromLocalFile(Q(path)).toString().toStdString();
  if (!QFileInfo::exists(Q(path))) {
    path = AppDir() + htmlName;
    url = QUrl::fromLocalFile(Q(path)).toString().toStdString() + (IsEnglish() ? "#en" : "");
  }
  if (!QFileInfo::exists(Q(path))) {
    ShowMessageBox(std::string(T("找不到帮助文件:\n", "Help file not found:\n")) + path);
    return;
  }
  if (OpenHelpDocument && OpenHelpDocument(url)) return;
  // No outside viewer: the HTML guide in a window of the program.
  if (const std::string html = AppDir() + htmlName; QFileInfo::exists(Q(html))) {
    ShowHelpWindow(html);
    return;
  }
  ShowMessageBox(std::string(T("没有能打开帮助文件的程序:\n", "No program opens the help file:\n")) + path);
}

void TMainForm::ShowHelpWindow(const std::string &htmlPath) {
  if (!HelpWindow) {
    HelpWindow = new QDialog(this);
    HelpWindow->setObjectName("HelpWindow");
    HelpWindow->setModal(false);
    HelpWindow->resize(760, 560);
    auto *browser = new QTextBrowser(HelpWindow);
    browser->setObjectName("HelpBrowser");
    browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(HelpWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
  }
  auto *browser = HelpWindow->findChild<QTextBrowser *>("HelpBrowser");
  QUrl url = QUrl::fromLocalFile(Q(htmlPath));
  browser->setSource(url);
  if (IsEnglish()) browser->scrollToAnchor("en");
  HelpWindow->setWindowTitle(browser->documentTitle().isEmpty() ? QFileInfo(Q(htmlPath)).fileName()
                                                                : browser->documentTitle());
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}

void TMainForm::HelpSearch() { ShowHelpFile("KIVDEXHLP.HLP", "KIVDEXHLP.html"); }
void TMainForm::HelpAbout() { ShowHelpFile("KIVDEXHLP.HLP", "KIVDEXHLP.html"); }
void TMainForm::N5Click() { ShowHelpFile("Config.chm", "Config.html"); }

// ---- paging buttons ---------------------------------------------------------------

void TMainForm::SpeedButton8Click() {
  if (FileWin) FileWin->NextPage();
}

void TMainForm::SpeedButton10Click() {
  if (FileWin) FileWin->PrevPage();
}

// ---- power indication ----------------------------------------------------------------

void TMainForm::PowerIndicationClick() {
  if (!ProgrammerModel || !UsbLoadTest || !DrawsUsbPower(ProgrammerModel())) return;
  // The load test drives the programmer: an operation of the runner (at
  // start-up it runs inside the start-up checks' operation).
  QPointer<TMainForm> self(this);
  const bool started = StartOperation([self, test = UsbLoadTest] {
    const int level = RunUsbPowerCheck(test);
    if (level < 5) {
      FatalExit(T("你的电脑USB电源驱动不够\n需要外接5V/1A稳压电源!\n(按<OK>退出)",
                  "You computer USB power weakly!\nPlease connect a 5V/1A power adapter\n(Key <OK> exit)"),
                1);
    }
    QMetaObject::invokeMethod(qApp, [self, level] { if (self) self->ShowPowerLevel(level); }, Qt::AutoConnection);
  });
  if (!started) ShowMessageBox(BusyText());
}

void TMainForm::ShowPowerLevel(int level) {
  PowerIndication->setTitle(TQ("电源状态:", "Power:") + QString::number(level * 10) + "% OK");
  PowerProgressBar1->setValue(level * 10);
}

// ---- services for the device forms ------------------------------------------------------

void TMainForm::RunOnGui(const std::function<void()> &f) const {
  if (QThread::currentThread() == thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(const_cast<TMainForm *>(this), f, Qt::BlockingQueuedConnection);
  }
}

bool TMainForm::HexWindowExists() const {
  bool exists = false;
  RunOnGui([&] { exists = FileWin != nullptr; });
  return exists;
}

void TMainForm::SetEndAddress(uint32_t end) {
  RunOnGui([&] {
    if (FileWin) FileWin->EndAddress = int(end);
  });
}

uint32_t TMainForm::EndAddress() const {
  uint32_t end = 0xFFFF;
  RunOnGui([&] {
    if (FileWin) end = uint32_t(FileWin->EndAddress);
  });
  return end;
}

void TMainForm::UpdateView() {
  RunOnGui([] {
    if (FileWin) FileWin->UpdateView();
  });
}

void TMainForm::SetViewStart(uint32_t start) {
  RunOnGui([&] {
    if (FileWin) FileWin->ViewStart = int(std::min<uint32_t>(start, uint32_t(HexPage::MaxViewStart())));
  });
}

uint32_t TMainForm::Checksum() const {
  uint32_t sum = 0;
  RunOnGui([&] { sum = FileWin ? FileWin->Checksum : ShellServices::Checksum(); });
  return sum;
}

std::string TMainForm::BufferFileName() const {
  std::string name;
  RunOnGui([&] { name = FileName; });
  return name;
}

void TMainForm::SetBufferFileName(const std::string &name) {
  RunOnGui([&] { FileName = name; });
}

bool TMainForm::LoadBinFile(int laneMask, int laneValue) {
  bool ok = false;
  RunOnGui([&] { ok = LoadBinFileHook && LoadBinFileHook(laneMask, laneValue); });
  return ok;
}

uint32_t TMainForm::ViewStart() const {
  uint32_t start = 0;
  RunOnGui([&] { start = FileWin ? uint32_t(FileWin->ViewStart) : 0; });
  return start;
}

void TMainForm::Edit1Exit() {
  // A typed text that is no number counted on from 0 ("abc" became 1 at the
  // next good chip) without a word.
  bool ok = false;
  const QString text = Edit1->text().trimmed();
  const long long typed = text.toLongLong(&ok, 10);
  if (ok && typed >= 0 && !text.startsWith('+')) {
    GoodChips = typed;
    return;
  }
  Edit1->setText(QString::number(GoodChips));
  ShowMessageBox(T("计数器必须是十进制数!", "The counter must be a decimal number!"));
}

void TMainForm::AddGoodChip() {
  Edit1Exit();
  // The largest count stays: no wrap to a negative one.
  if (GoodChips < std::numeric_limits<long long>::max()) ++GoodChips;
  Edit1->setText(QString::number(GoodChips));
}

void TMainForm::CountGoodChip() {
  // No chip is good after a failed step or an over-current in its run.
  if (ErrorFlag != 0 || SupplyFailed()) return;
  RunOnGui([this] {
    if (CountGoodChipHook) {
      CountGoodChipHook();
    } else if (ErrorFlag == 0) {
      AddGoodChip();
    }
  });
}

}  // namespace kiv
