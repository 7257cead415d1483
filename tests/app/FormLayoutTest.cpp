// No device form hides its own controls: each form class, set up for the
// line of the shipped lists with its longest device name, on a screen of
// 1366x768 and one of 1600x1000, with a verify error, a refused file range
// and a long text in its message line: every enabled control lies inside the
// visible width of the window, the window inside the screen and of the size
// it had before the message (nothing moves under the mouse), and the message
// line shows the whole text, wrapped, with all of it in its tool tip; the
// PIC18 configuration grid shows all its cells at once.  On the main
// window's screen, as the program places it, each form keeps its operation
// buttons and its run button in view without scrolling and leaves the main
// window's good-chip counter uncovered.  One program start per edition; the
// offscreen platform is given the two screens.
//
// KIVDEX_FORM_SHOTS=<folder> saves a picture of every form with every message
// there, to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <map>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "devices/common/DeviceFormWidget.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "tests/app/ShippedListLines.h"
#include "tests/link/ScriptedLinkUi.h"
#include "platform/MessageService.h"
#include "shell/DeviceList.h"
#include "shell/DeviceParams.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "sim/SimProgrammer.h"

using namespace kiv;

namespace {

const QRect kScreens[] = {QRect(0, 0, 1366, 768), QRect(1366, 0, 1600, 1000)};

// The line of each form class with the longest device name, over all the
// shipped lists (the running edition's lines only).
std::map<std::string, DeviceLine> LongestLines() {
  std::map<std::string, DeviceLine> byForm;
  for (const std::string &list : test::ShippedListNames())
    for (const DeviceLine &line : test::ShippedListLines(list)) {
      const DispatchEntry *e = FindDispatchEntry(ParseDeviceParams(line.params).key);
      if (!e || !CheckDeviceLine(line.params).empty()) continue;
      auto it = byForm.find(e->formClass);
      if (it == byForm.end() || it->second.name.size() < line.name.size()) byForm[e->formClass] = line;
    }
  return byForm;
}

DeviceFormWidget *FormWindow(const std::string &formClass) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *f = qobject_cast<DeviceFormWidget *>(w); f && f->objectName() == QString::fromStdString(formClass))
      return f;
  return nullptr;
}


// A message of 120 characters' width (a Chinese character counts two):
// longer than any the forms show.
std::string LongMessage() {
  if (IsEnglish()) {
    std::string text;
    while (text.size() < 120) text += "The chip does not answer: check that it sits in the socket. ";
    return text.substr(0, 120);
  }
  return "有48个引脚接触不良！文件范围 fff000-11fefff 超出缓冲区 (16777218 字节)! 可能是坏的器件，或器件插反，"
         "选择的器件型号不对！";
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Every enabled, shown control of the form lies within the viewport's width.
void ExpectControlsInside(DeviceFormWidget *w, const std::string &what) {
  auto *scroll = w->findChild<QScrollArea *>("FormScroll");
  ASSERT_NE(scroll, nullptr);
  QWidget *viewport = scroll->viewport();
  const QRect avail = w->screen()->availableGeometry();
  EXPECT_LE(w->frameGeometry().width(), avail.width()) << what << ": the window is wider than the screen";
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << what << ": a horizontal scroll bar";
  for (const std::string &name : w->Form().ControlNames()) {
    QWidget *c = w->ControlWidget(name);
    if (!c || !c->isVisible() || !c->isEnabled()) continue;
    const int left = c->mapTo(viewport, QPoint(0, 0)).x();
    EXPECT_GE(left, 0) << what << ": " << name;
    EXPECT_LE(left + c->width(), viewport->width()) << what << ": " << name << " ends beyond the visible width";
  }
}

// On the screen of the main window, as the program shows the form: the
// window within the screen's height, every operation button and the run
// button in view without scrolling, and the main window's good-chip counter
// not covered.  Returns whether the form has a run button.
bool ExpectButtonsAndCounterInView(DeviceFormWidget *w, const std::string &what) {
  const QRect avail = w->screen()->availableGeometry();
  const QRect frame = w->frameGeometry();
  EXPECT_GE(frame.top(), avail.top()) << what;
  EXPECT_LE(frame.bottom(), avail.bottom()) << what << ": the window is taller than the screen";
  QWidget *viewport = w->findChild<QScrollArea *>("FormScroll")->viewport();
  bool run = false;
  for (const std::string &name : w->Form().OperationButtons()) {
    QWidget *b = w->ControlWidget(name);
    if (!b || !b->isVisibleTo(w)) continue;
    run = run || w->Form().StepKindOf(name) == StepKind::Auto;
    const QRect shown(b->mapTo(viewport, QPoint(0, 0)), b->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << what << ": " << name << " is out of view";
  }
  const QRect counter(MainForm->Edit1->mapToGlobal(QPoint(0, 0)), MainForm->Edit1->size());
  EXPECT_FALSE(frame.intersects(counter)) << what << ": the window covers the good-chip counter";
  return run;
}

// Grids read bit by bit: each shows all its rows and columns at once, inside
// the window, with no scroll bar (the PIC18 configuration bytes).
const std::map<std::string, std::string> kWholeGrids = {{"TP18fxx2", "StringGrid1"}, {"TP18cxxx", "StringGrid1"}};

void ExpectGridWhole(DeviceFormWidget *w, const std::string &gridName, const std::string &what) {
  auto *t = qobject_cast<QTableWidget *>(w->ControlWidget(gridName));
  ASSERT_NE(t, nullptr) << what;
  ASSERT_TRUE(t->isVisible()) << what;
  int width = 0, height = 0;
  for (int c = 0; c < t->columnCount(); ++c) width += t->columnWidth(c);
  for (int r = 0; r < t->rowCount(); ++r) height += t->rowHeight(r);
  EXPECT_GE(t->viewport()->width(), width) << what << ": the grid's columns scroll";
  EXPECT_GE(t->viewport()->height(), height) << what << ": the grid's rows scroll";
  QWidget *viewport = w->findChild<QScrollArea *>("FormScroll")->viewport();
  const QRect shown(t->mapTo(viewport, QPoint(0, 0)), t->size());
  EXPECT_TRUE(viewport->rect().contains(shown)) << what << ": the grid lies beyond the window's visible part";
}

void CheckEveryForm() {
  ScriptedMessages messages;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", "4590");
  RunStartup();
  SetThreadedOperations(false);
  ScriptedLinkUi ui;  // after the shell's own: an unattended program
  ui.checkPinContact = false;
  ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the offscreen platform took no screen configuration";
  const std::vector<std::string> texts = {
      "000000:出错! (文件=9b,器件=ff)",
      IsEnglish() ? "The file range 7ff000-9fefff runs past the buffer (8388610 bytes)!"
                  : "文件范围 fff000-11fefff 超出缓冲区 (16777218 字节)!",
      LongMessage(),
      // A word wider than the line (a path, a run of digits) is broken.
      std::string(100, '0'),
  };
  const QString shots = qEnvironmentVariable("KIVDEX_FORM_SHOTS");
  const auto lines = LongestLines();
  EXPECT_GT(lines.size(), 50u);
  size_t wholeChecked = 0, runButtons = 0;
  ASSERT_TRUE(MainForm->isVisible());
  ASSERT_EQ(MainForm->screen()->geometry(), kScreens[0]) << "the main window is not on the small screen";
  for (const auto &[formClass, line] : lines) {
    SelectedDeviceName = line.name;
    DeviceTitle = line.maker + ": " + line.name;
    DeviceParams = line.params;
    OpenDeviceForm();
    Settle();
    DeviceFormWidget *w = FormWindow(formClass);
    if (!w) continue;  // a form of its own kind (not a device-form window)
    for (const QRect &screen : kScreens) {
      QScreen *s = nullptr;
      for (QScreen *q : QGuiApplication::screens())
        if (q->geometry() == screen) s = q;
      ASSERT_NE(s, nullptr);
      // On the main window's screen the form stands as the program showed
      // it; on the other one where it was moved to.
      if (screen != kScreens[0]) {
        w->hide();
        w->setScreen(s);
        w->move(screen.topLeft() + QPoint(10, 10));
        w->show();
        Settle();
      }
      const std::string where = formClass + " (" + line.name + ") at " + std::to_string(screen.width()) + "x" +
                                std::to_string(screen.height());
      ASSERT_EQ(w->screen(), s) << where;
      ExpectControlsInside(w, where + ", set up");
      if (screen == kScreens[0]) runButtons += ExpectButtonsAndCounterInView(w, where);
      if (auto g = kWholeGrids.find(formClass); g != kWholeGrids.end()) {
        ExpectGridWhole(w, g->second, where);
        ++wholeChecked;
      }
      const QSize size = w->size();
      for (size_t m = 0; m < texts.size(); ++m) {
        const std::string &text = texts[m];
        const std::string said = where + ", message \"" + text + "\"";
        w->Form().SetMessage(text);
        Settle();
        ExpectControlsInside(w, said);
        EXPECT_EQ(w->size(), size) << said << ": the form changed its size";
        if (auto *msg = qobject_cast<QPlainTextEdit *>(w->ControlWidget(w->Form().MessageControl()))) {
          EXPECT_EQ(msg->toPlainText().toStdString(), text) << said;
          EXPECT_EQ(msg->toolTip().toStdString(), text) << said;
          EXPECT_EQ(msg->verticalScrollBar()->maximum(), 0) << said << ": the message line does not show it whole";
          EXPECT_EQ(msg->horizontalScrollBar()->maximum(), 0) << said << ": the message line does not wrap";
        } else {
          ADD_FAILURE() << said << ": no message line";
        }
        if (!shots.isEmpty())
          w->grab().save(QDir(shots).filePath(QString::fromStdString(formClass + (IsEnglish() ? "-en-" : "-cn-") + std::to_string(screen.width()) +
                                                                     "-" + std::to_string(m) + ".png")));
      }
    }
    w->hide();
  }
  EXPECT_EQ(wholeChecked, kWholeGrids.size() * std::size(kScreens));
  EXPECT_GT(runButtons, lines.size() / 2) << "few forms with a run button were seen";
  if (sim::Instance()) sim::Instance()->RemoveChip();
  DestroyForms();
}

TEST(FormLayout, ChineseEditionEveryFormOnBothScreens) { CheckEveryForm(); }

TEST(FormLayout, EnglishEditionEveryFormOnBothScreens) {
  SetEdition(Edition::English);
  CheckEveryForm();
  SetEdition(Edition::Chinese);
}

}  // namespace

// The offscreen platform with the two screens, unless the environment names
// another platform.
int main(int argc, char **argv) {
  QTemporaryDir dir;
  const QString config = dir.filePath("screens.json");
  QFile f(config);
  if (f.open(QIODevice::WriteOnly)) {
    f.write(R"({"windowFrameMargins": true, "screens": [
      {"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
      {"name": "large", "x": 1366, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    f.close();
  }
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  SetAppDir(KIVDEX_TEST_APPDIR);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
