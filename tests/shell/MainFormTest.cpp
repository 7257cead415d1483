#include <gtest/gtest.h>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/FileW.h"
#include "shell/FindDlg.h"
#include "shell/InputDlg.h"
#include "shell/Main.h"
#include "shell/Operation.h"

using namespace kiv;

namespace {

class MainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(Edition::Chinese); }
  void Start(Edition e) {
    form.reset();
    SetEdition(e);
    form = std::make_unique<TMainForm>();
    form->resize(1000, 700);
    form->show();
  }
  void TearDown() override {
    form.reset();
    delete InputHexDlg;
    SetEdition(Edition::Chinese);
  }
  template <class T>
  T *Find(QObject *parent, const char *name) {
    T *w = parent->findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  THexEdit *View() { return FileWin->RichEdit1; }
  QString Line(int i) { return View()->toPlainText().split('\n').value(i); }
  void PutCaret(int line, int column) {
    QTextCursor c(View()->document());
    c.setPosition(line * kHexLineStride + column);
    View()->setTextCursor(c);
  }
  // Answers the next modal fill dialog with these boxes (nullptr: cancel).
  void AnswerFillDialog(const char *start, const char *end, const char *value) {
    QTimer::singleShot(0, [=] {
      TInputHexDlg *dlg = InputHexDlg;
      ASSERT_NE(dlg, nullptr);
      if (!start) {
        dlg->CancelBtn->click();
        return;
      }
      if (dlg->Edit1->isEnabled()) dlg->Edit1->setText(start);
      dlg->Edit2->setText(end);
      if (dlg->Edit3->isEnabled()) dlg->Edit3->setText(value);
      dlg->OKBtn->click();
    });
  }

  ScriptedMessages messages;
  std::unique_ptr<TMainForm> form;
};

}  // namespace

TEST_F(MainFormFixture, EveryCommandIsBoundByItsHandlerName) {
  const char *working[] = {"B1Click",       "FileNew",       "FilePrint",          "FilePrintSetup",
                           "FileExit",      "MainFillClick", "N11Click",           "S1Click",
                           "R1Click",       "S2Click",       "WindowTile",         "WindowCascade",
                           "WindowArrange", "FileWin1Click", "HelpAbout",          "N5Click",
                           "HelpSearch",    "SpeedButton8Click", "SpeedButton10Click"};
  for (const char *h : working) {
    QAction *a = form->Command(h);
    ASSERT_NE(a, nullptr) << h;
    EXPECT_TRUE(a->isEnabled()) << h;
  }
  // Commands whose work another unit installs start disabled.
  for (const char *h : {"LoadFileClick", "SaveBufClick", "BeforClick", "SelTypeClick", "ProgClick",
                        "IDClick", "SystemClick", "N6Click", "N7Click", "SelfTClick", "L1Click"}) {
    QAction *a = form->Command(h);
    ASSERT_NE(a, nullptr) << h;
    EXPECT_FALSE(a->isEnabled()) << h;
  }
  EXPECT_EQ(form->Command("S1Click")->shortcut(), QKeySequence("Ctrl+F"));
  EXPECT_EQ(form->Command("S2Click")->shortcut(), QKeySequence(Qt::Key_F3));
  // The speed buttons share the menu's commands.
  const std::pair<const char *, const char *> buttons[] = {
      {"SpeedButton1", "LoadFileClick"}, {"SpeedButton2", "SaveBufClick"}, {"SpeedButton4", "SelTypeClick"},
      {"SpeedButton5", "MainFillClick"}, {"SpeedButton6", "ProgClick"},    {"SpeedButton7", "SystemClick"},
      {"SpeedButton8", "SpeedButton8Click"}, {"SpeedButton10", "SpeedButton10Click"},
      {"SpeedButtonHelp", "HelpSearch"}};
  for (auto [button, handler] : buttons) {
    auto *b = Find<QToolButton>(form.get(), button);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->defaultAction(), form->Command(handler)) << button;
  }
  EXPECT_EQ(form->Command("LoadFileClick")->toolTip(), QString::fromUtf8("装载文件到缓冲区"));
  EXPECT_EQ(Find<QLabel>(form.get(), "Label4")->text(), QString::fromUtf8("不需要"));
  EXPECT_EQ(Find<QLineEdit>(form.get(), "Edit1")->text(), "0");
  EXPECT_FALSE(Find<QGroupBox>(form.get(), "PowerIndication")->isVisible());
  EXPECT_EQ(MainForm, form.get());
}

TEST_F(MainFormFixture, EnglishEditionShowsEnglishTexts) {
  Start(Edition::English);
  QStringList menus;
  for (QAction *a : form->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Option", "&Seting", "&Window", "&Help"}));
  EXPECT_EQ(form->Command("B1Click")->text(), "&New");
  EXPECT_EQ(form->Command("N11Click")->text(), "&Expand buffer");
  EXPECT_EQ(form->Command("SelfTClick")->text(), "Self diagnosing");
  EXPECT_EQ(form->Command("HelpAbout")->text(), "&About...");
  EXPECT_EQ(form->Command("L1Click"), nullptr);  // the logic analyser is Chinese-only
  form->FileNew();
  EXPECT_EQ(Find<QLabel>(FileWin, "Label1")->text(), "Cussor");
  EXPECT_EQ(Find<QLabel>(FileWin, "Label4")->text(), "Sum");
  EXPECT_EQ(Find<QLabel>(FileWin, "Label3")->text(), "Start addr");
  EXPECT_EQ(FileWin->Fill->text(), "Fill buffer");
  EXPECT_EQ(FileWin->MaxAddr->text(), "Change buffer size");
  TInputHexDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Fill data");
  EXPECT_EQ(dlg.Label1->text(), "(Input HEX)");
  // The 8 MB buffer bounds the view.
  FileWin->EndAddress = 0x800001;
  FileWin->Edit3->setText("ffffff");
  FileWin->Edit3Exit();
  EXPECT_EQ(Line(15).left(7), "7ffff0:");
}

TEST_F(MainFormFixture, FileNewClearsTheBufferOnceAndKeepsIt) {
  // The constructor filled the first megabyte with 0xFF.
  EXPECT_EQ(DataBuffer[0], 0xFF);
  EXPECT_EQ(DataBuffer[0xFFFFF], 0xFF);
  EXPECT_FALSE(form->HexWindowExists());
  form->FileNew();
  ASSERT_NE(FileWin, nullptr);
  EXPECT_EQ(DataBuffer[0], 0);
  EXPECT_EQ(DataBuffer[0xFFFFF], 0);
  EXPECT_EQ(form->FileName, "noname.bin");
  EXPECT_EQ(FileWin->windowTitle(), "noname.bin");
  EXPECT_EQ(FileWin->EndAddress, 0xFFFF);
  EXPECT_EQ(FileWin->PageLast, 255);
  EXPECT_EQ(FileWin->Edit2->text(), "       0");
  EXPECT_EQ(FileWin->Edit3->text(), "0");
  EXPECT_EQ(Line(0), "     0:  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................");
  EXPECT_EQ(View()->toPlainText().count('\n'), 15);
  // An existing hex window keeps the buffer.
  DataBuffer[5] = 0x42;
  form->FileNew();
  EXPECT_EQ(DataBuffer[5], 0x42);
  EXPECT_EQ(form->MdiArea->subWindowList().size(), 1);
  // A new buffer clears it.
  form->Command("B1Click")->trigger();
  EXPECT_EQ(DataBuffer[5], 0);
  EXPECT_EQ(form->MdiArea->subWindowList().size(), 1);
}

TEST_F(MainFormFixture, TypingOverAByte) {
  form->FileNew();
  DataBuffer[1] = 0x3C;
  FileWin->UpdateView();
  PutCaret(0, 12);
  EXPECT_EQ(FileWin->Edit1->text(), "1 ");
  QTest::keyClick(View(), Qt::Key_A);
  EXPECT_EQ(DataBuffer[1], 0xAC);
  EXPECT_EQ(Line(0).mid(12, 2), "Ac");
  EXPECT_EQ(View()->textCursor().position(), 13);
  QTextCursor c(View()->document());
  c.setPosition(13);  // the format of the character before position 13
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::red));
  QTest::keyClick(View(), Qt::Key_5);
  EXPECT_EQ(DataBuffer[1], 0xA5);
  // A key in the ASCII column changes nothing.
  PutCaret(0, 60);
  QTest::keyClick(View(), Qt::Key_7);
  EXPECT_EQ(DataBuffer[3], 0);
  // The checksum shows after a caret move, the same every time.
  PutCaret(1, 20);
  EXPECT_EQ(FileWin->Edit2->text(), "      a5");
  PutCaret(2, 30);
  EXPECT_EQ(FileWin->Edit2->text(), "      a5");
}

TEST_F(MainFormFixture, PagingAtBothEnds) {
  form->FileNew();
  auto *next = Find<QToolButton>(form.get(), "SpeedButton8");
  auto *prev = Find<QToolButton>(form.get(), "SpeedButton10");
  prev->click();
  EXPECT_EQ(FileWin->ViewStart, 0);
  next->click();
  EXPECT_EQ(FileWin->ViewStart, 0x100);
  EXPECT_EQ(FileWin->Edit3->text(), "100");
  EXPECT_EQ(Line(0).left(6), "   100");
  FileWin->ViewStart = 0xFF00;
  FileWin->UpdateView();
  next->click();
  EXPECT_EQ(FileWin->ViewStart, 0xFF00);
  // Keys of the view: End, Page Down beyond the buffer, Home.
  FileWin->EndAddress = 0x1000001;
  QTest::keyClick(View(), Qt::Key_End);
  EXPECT_EQ(FileWin->ViewStart, 0xFFFF00);
  QTest::keyClick(View(), Qt::Key_PageDown);
  EXPECT_EQ(FileWin->ViewStart, 0xFFFF00);
  EXPECT_EQ(Line(15).left(7), "fffff0:");
  EXPECT_EQ(View()->textCursor().position(), kHexFirstDigit);
  QTest::keyClick(View(), Qt::Key_Home);
  EXPECT_EQ(FileWin->ViewStart, 0);
  // The scroll bar: its range follows the end address.
  EXPECT_EQ(FileWin->ScrollBar1->maximum(), 0x10000);
  FileWin->ScrollBar1->setValue(0x10000);
  EXPECT_EQ(FileWin->ViewStart, 0xFFFF00);
}

TEST_F(MainFormFixture, FillAndResizeThroughTheDialog) {
  form->FileNew();
  AnswerFillDialog("10", "1f", "55");
  form->Command("MainFillClick")->trigger();
  EXPECT_EQ(DataBuffer[0xF], 0);
  EXPECT_EQ(DataBuffer[0x10], 0x55);
  EXPECT_EQ(DataBuffer[0x1F], 0x55);
  EXPECT_EQ(DataBuffer[0x20], 0);
  EXPECT_EQ(Line(1).mid(9, 6), "55 55 ");
  EXPECT_EQ(FileWin->Edit2->text(), QString("%1").arg(16 * 0x55, 8, 16));
  // Start after end: nothing changes.
  AnswerFillDialog("30", "2f", "77");
  FileWin->FillClick();
  EXPECT_EQ(DataBuffer[0x2F], 0);
  EXPECT_EQ(DataBuffer[0x30], 0);
  // Cancel.
  AnswerFillDialog(nullptr, nullptr, nullptr);
  FileWin->FillClick();
  EXPECT_EQ(InputHexDlg->Accepted, 0);
  // Resize: only the end box is used; the next redraw sums 0..0x17.
  AnswerFillDialog("0", "17", "0");
  form->Command("N11Click")->trigger();
  EXPECT_FALSE(InputHexDlg->Edit1->isEnabled());
  EXPECT_FALSE(InputHexDlg->Edit3->isEnabled());
  EXPECT_EQ(FileWin->EndAddress, 0x17);
  FileWin->UpdateView();
  EXPECT_EQ(FileWin->Checksum, 8u * 0x55);
  EXPECT_EQ(FileWin->ScrollBar1->maximum(), 0);
}

TEST_F(MainFormFixture, FindAndReplaceInTheHexWindow) {
  form->FileNew();
  DataBuffer[0x21] = 0x3C;
  FileWin->UpdateView();
  form->FindDialog1->FindEdit->setText("3c");
  form->FindDialog1->FindButton->click();
  const int found = 2 * kHexLineStride + 12;
  EXPECT_EQ(form->FindPos, found);
  EXPECT_EQ(View()->textCursor().selectionStart(), found);
  EXPECT_EQ(FileWin->Page.CaretAddress, 0x21);
  // Nothing more on the page: message, caret back at the start.
  form->S2Click();
  EXPECT_EQ(messages.LastMessage(), "不能再找到");
  EXPECT_EQ(View()->textCursor().position(), 0);
  // Upper-case FF finds no digits.
  form->FindDialog1->FindEdit->setText("FF");
  form->OnFind();
  EXPECT_EQ(form->FindPos, -1);

  form->ReplaceDialog1->FindEdit->setText("3c");
  form->ReplaceDialog1->ReplaceEdit->setText("A5C");
  form->ReplaceDialog1->FindButton->click();
  form->ReplaceDialog1->ReplaceButton->click();
  EXPECT_EQ(messages.LastMessage(), "替换字数必须是2个");
  EXPECT_EQ(DataBuffer[0x21], 0x3C);
  // Not hexadecimal: refused, nothing changes.
  form->ReplaceDialog1->ReplaceEdit->setText("zz");
  form->ReplaceDialog1->ReplaceButton->click();
  EXPECT_EQ(messages.LastMessage(), "请输入十六进制数!");
  EXPECT_EQ(DataBuffer[0x21], 0x3C);
  form->ReplaceDialog1->ReplaceEdit->setText("A5");
  form->ReplaceDialog1->ReplaceButton->click();
  EXPECT_EQ(DataBuffer[0x21], 0xA5);
  EXPECT_EQ(Line(2).mid(12, 2), "A5");
  // With the caret in the ASCII column: refused.
  PutCaret(3, 60);
  form->ReplaceDialog1->ReplaceAllButton->click();
  EXPECT_EQ(messages.LastMessage(), "不能替换!");
  EXPECT_EQ(DataBuffer[0x33], 0);
}

// Replace all pressed with no find before it: the matching byte is replaced,
// not the byte under the caret's first place; no match, no change.
TEST_F(MainFormFixture, ReplaceWithoutAFindWritesOnlyAMatch) {
  for (Edition e : {Edition::Chinese, Edition::English}) {
    Start(e);
    form->FileNew();
    DataBuffer[0] = 0x12;
    DataBuffer[0x21] = 0x3C;
    FileWin->UpdateView();
    form->ReplaceDialog1->FindEdit->setText("3c");
    form->ReplaceDialog1->ReplaceEdit->setText("A5");
    form->ReplaceDialog1->ReplaceAllButton->click();
    EXPECT_EQ(DataBuffer[0], 0x12);
    EXPECT_EQ(DataBuffer[0x21], 0xA5);
    EXPECT_EQ(Line(2).mid(12, 2), "A5");
    form->ReplaceDialog1->FindEdit->setText("77");
    form->ReplaceDialog1->ReplaceButton->click();
    EXPECT_EQ(messages.LastMessage(), e == Edition::Chinese ? "不能再找到" : "Can not find!");
    EXPECT_EQ(DataBuffer[0], 0x12);
    EXPECT_EQ(DataBuffer[0x21], 0xA5);
  }
}

// Text that is not hexadecimal is searched as well: the ASCII column.
TEST_F(MainFormFixture, FindSearchesTheAsciiColumn) {
  form->FileNew();
  std::memcpy(DataBuffer + 0x44, "Kiv!", 4);
  FileWin->UpdateView();
  form->FindDialog1->FindEdit->setText("Kiv!");
  form->FindDialog1->FindButton->click();
  ASSERT_GE(form->FindPos, 0);
  EXPECT_EQ(View()->textCursor().selectedText(), "Kiv!");
  EXPECT_GT(form->FindPos, 4 * kHexLineStride + 56);  // past the hex columns of line 4
  EXPECT_LT(form->FindPos, 5 * kHexLineStride);
  // A text that is nowhere: the message, no selection.
  form->FindDialog1->FindEdit->setText("zzzz");
  form->OnFind();
  EXPECT_EQ(messages.LastMessage(), "不能再找到");
  EXPECT_EQ(form->FindPos, -1);
}

TEST_F(MainFormFixture, PrintsTheActiveBufferWindow) {
  QTemporaryDir dir;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("page.pdf"));
  EXPECT_FALSE(form->PrintActiveWindow(printer));  // no buffer window: nothing printed
  EXPECT_FALSE(QFile::exists(dir.filePath("page.pdf")));
  form->FileNew();
  EXPECT_TRUE(form->PrintActiveWindow(printer));
  EXPECT_GT(QFile(dir.filePath("page.pdf")).size(), 0);
}

TEST_F(MainFormFixture, HelpOpensOurGuideWhenTheWindowsFileIsAbsent) {
  QTemporaryDir dir;
  SetAppDir(dir.path().toStdString() + "/");
  std::vector<std::string> opened;
  OpenHelpDocument = [&](const std::string &url) {
    opened.push_back(url);
    return true;
  };
  form->Command("HelpSearch")->trigger();
  EXPECT_NE(messages.LastMessage().find("KIVDEXHLP.html"), std::string::npos);
  form->N5Click();
  EXPECT_NE(messages.LastMessage().find("Config.html"), std::string::npos);
  EXPECT_TRUE(opened.empty());
  for (const char *name : {"KIVDEXHLP.html", "Config.html"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  form->Command("HelpAbout")->trigger();
  form->N5Click();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath("KIVDEXHLP.html")).toString().toStdString());
  EXPECT_EQ(opened[1], QUrl::fromLocalFile(dir.filePath("Config.html")).toString().toStdString());
  // The Windows help file wins when it is there.
  QFile hlp(dir.filePath("KIVDEXHLP.HLP"));
  ASSERT_TRUE(hlp.open(QIODevice::WriteOnly));
  form->Command("HelpSearch")->trigger();
  EXPECT_EQ(opened.back(), QUrl::fromLocalFile(dir.filePath("KIVDEXHLP.HLP")).toString().toStdString());

  // No outside viewer: the HTML guide opens in the program's own window.
  {
    QFile guide(dir.filePath("KIVDEXHLP.html"));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("<html><head><title>Kivdex help</title></head><body><p>Select a device.</p></body></html>");
  }
  OpenHelpDocument = [](const std::string &) { return false; };
  messages.Clear();
  form->Command("HelpSearch")->trigger();
  EXPECT_TRUE(messages.Messages().empty());
  ASSERT_NE(form->HelpWindow, nullptr);
  EXPECT_TRUE(form->HelpWindow->isVisible());
  auto *browser = form->HelpWindow->findChild<QTextBrowser *>("HelpBrowser");
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains("Select a device."));
  EXPECT_EQ(form->HelpWindow->windowTitle(), "Kivdex help");
  // The Windows file without a viewer and no guide beside it: the message.
  QFile::remove(dir.filePath("Config.html"));
  QFile chm(dir.filePath("Config.chm"));
  ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
  form->N5Click();
  EXPECT_EQ(messages.LastMessage(), "没有能打开帮助文件的程序:\n" + dir.filePath("Config.chm").toStdString());
  OpenHelpDocument = nullptr;
  SetAppDir("");
}

// The guides ship in the program folder and cover what a newcomer needs.
TEST(HelpFiles, ShippedGuidesCoverTheSubjects) {
  for (const char *name : {"KIVDEXHLP.html", "Config.html"}) {
    QFile f(QString(KIVDEX_DATA_DIR) + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("id=\"en\"")) << name;  // the English edition's part
  }
  QFile f(QString(KIVDEX_DATA_DIR) + "/KIVDEXHLP.html");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString guide = QString::fromUtf8(f.readAll());
  for (const char *word : {"KIVDEX_SIMULATE", "udev", "60-kivdex.rules", "KIVDEX_SIM_SOCKET"})
    EXPECT_TRUE(guide.contains(word)) << word;
}

TEST_F(MainFormFixture, ServicesFromAnOperationThread) {
  form->FileNew();
  std::atomic<bool> done{false};
  std::thread op([&] {
    Shell().FileNew();
    Shell().SetEndAddress(0x7F);
    DataBuffer[0x10] = 0x11;
    DataBuffer[0x80] = 0x22;
    Shell().SetViewStart(0x10);
    Shell().UpdateView();
    Shell().CountGoodChip();
    ErrorFlag = 1;
    Shell().CountGoodChip();  // not a good chip
    ErrorFlag = 0;
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  op.join();
  EXPECT_EQ(FileWin->Checksum, 0x11u);
  EXPECT_EQ(Line(0).left(6), "    10");
  EXPECT_EQ(form->Edit1->text(), "1");
  EXPECT_EQ(Shell().BufferFileName(), "noname.bin");
}

// A count typed into the counter box is taken; a text that is no count is
// refused with a message and the count before it stays (it counted on from 0).
TEST_F(MainFormFixture, TypedCounter) {
  const struct {
    const char *typed;
    bool taken;
  } cases[] = {{"41", true}, {"abc", false}, {"", false}, {"-3", false}, {"7x", false}, {"0", true}};
  int count = 0;
  for (const auto &c : cases) {
    messages.Clear();
    form->Edit1->setFocus();
    form->Edit1->selectAll();
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QTest::keyClicks(form->Edit1, c.typed);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    if (c.taken) count = std::atoi(c.typed);
    EXPECT_EQ(messages.Messages().size(), c.taken ? 0u : 1u) << c.typed;
    if (!c.taken) {
      EXPECT_EQ(messages.LastMessage(), "计数器必须是十进制数!") << c.typed;
    }
    EXPECT_EQ(form->Edit1->text().toStdString(), std::to_string(count)) << c.typed;
    form->AddGoodChip();
    EXPECT_EQ(form->Edit1->text().toStdString(), std::to_string(++count)) << c.typed;
  }
  // Past 2^31 the count goes on, never negative, and the largest count
  // stays: no chip stops the run over its own count.
  messages.Clear();
  const struct {
    const char *typed;
    const char *first, *second;
  } large[] = {{"2147483646", "2147483647", "2147483648"},
               {"4294967295", "4294967296", "4294967297"},
               {"9223372036854775806", "9223372036854775807", "9223372036854775807"}};
  for (const auto &c : large) {
    form->Edit1->setText(c.typed);
    form->AddGoodChip();
    EXPECT_EQ(form->Edit1->text().toStdString(), c.first) << c.typed;
    form->AddGoodChip();
    EXPECT_EQ(form->Edit1->text().toStdString(), c.second) << c.typed;
  }
  EXPECT_TRUE(messages.Messages().empty()) << messages.LastMessage();
  // Typed and not left before a good chip is counted: refused there.
  Start(Edition::English);
  form->Edit1->setText("twelve");
  form->AddGoodChip();
  EXPECT_EQ(messages.LastMessage(), "The counter must be a decimal number!");
  EXPECT_EQ(form->Edit1->text(), "1");
}

TEST_F(MainFormFixture, PowerIndication) {
  int level = 0, runs = 0;
  form->ProgrammerModel = [] { return 4160; };
  form->UsbLoadTest = [&] { ++runs; return level += 2; };  // 2, 4, 6
  form->PowerIndication->show();
  form->PowerIndicationClick();
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(form->PowerIndication->title(), QString::fromUtf8("电源状态:60% OK"));
  EXPECT_EQ(form->PowerProgressBar1->value(), 60);
  level = 0;
  form->UsbLoadTest = [&] { return 4; };
  try {
    form->PowerIndicationClick();
    FAIL() << "no exit";
  } catch (const ProcessExit &e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_NE(messages.LastMessage().find("5V/1A"), std::string::npos);
}

TEST_F(MainFormFixture, FileWindowCommandFocusesTheLastBufferWindow) {
  form->FileNew();
  auto *svf = new QWidget;
  svf->setObjectName("SvfFileW");
  auto *edit = new QPlainTextEdit(svf);
  edit->setObjectName("RichEdit1");
  form->AddBufferWindow(svf);
  form->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(FileWin->parentWidget()));
  form->FileWin1Click();
  EXPECT_EQ(form->MdiArea->currentSubWindow()->widget(), svf);
  // Closing the hex window only puts it aside.
  FileWin->parentWidget()->close();
  EXPECT_NE(FileWin, nullptr);
}

namespace {

// Operations back to back on worker threads: each ends on its worker while
// the next starts on the GUI thread, so their busy notices arrive in either
// order.  However they arrive, no refused command is left enabled while an
// operation runs, and all come back when the last has ended.
TEST_F(MainFormFixture, BackToBackOperationsNeverLeaveCommandsEnabled) {
  std::vector<QAction *> refused;
  for (const BusyRule &r : BusyTable())
    if (QAction *a = form->Command(r.command); a && a->isEnabled() && r.rule == WhileBusy::Refused)
      refused.push_back(a);
  ASSERT_GE(refused.size(), 5u);
  SetThreadedOperations(true);
  int leftEnabled = 0;
  constexpr int kRounds = 500;
  for (int round = 0; round < kRounds; ++round) {
    auto go = std::make_shared<std::atomic<bool>>(false);
    // The last operation may still be ending: start as soon as it has.
    while (!StartOperation([go] {
      while (!*go) std::this_thread::yield();
    }))
      std::this_thread::yield();
    QCoreApplication::processEvents();  // every notice sent so far arrives
    for (QAction *a : refused) leftEnabled += a->isEnabled();
    *go = true;
  }
  WaitForOperation();
  SetThreadedOperations(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(leftEnabled, 0) << "commands enabled during an operation, over " << kRounds << " rounds";
  for (QAction *a : refused) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

}  // namespace
