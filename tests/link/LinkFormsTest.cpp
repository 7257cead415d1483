// The link's windows: the bad-pin picture and its buttons, the self-test
// window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "link/Checks.h"
#include "link/ui/SelfWinForm.h"
#include "link/ui/ShowBadPinNum.h"
#include "tests/link/LinkFixture.h"
#include "tests/link/TestApp.h"

namespace {

const QColor kRed(Qt::red);
const QColor kGreen(0, 128, 0);

TEST(BadPinPictureDrawing, PinsInGreenBadOnesInRed) {
  App();
  const int bad48[] = {48, 1, 0};
  const QImage img = kiv::RenderBadPins(4590, bad48);
  EXPECT_EQ(img.size(), QSize(121, 233));
  EXPECT_EQ(QColor(img.pixel(41, 51)), kRed);    // pin 48 at (40, 50)
  EXPECT_EQ(QColor(img.pixel(40, 50)), kGreen);  // its green frame
  EXPECT_EQ(QColor(img.pixel(41, 59)), kRed);    // pin 1 at (40, 58)
  EXPECT_EQ(QColor(img.pixel(91, 27)), kGreen);  // pin 44, good

  const int bad1[] = {1, 0};
  const QImage flipped = kiv::RenderBadPins(4160, bad1);
  EXPECT_EQ(QColor(flipped.pixel(82, 176)), kRed);  // pin 1 at (121-40, 233-58)
  // A 40-pin socket has no pin 44.
  EXPECT_NE(QColor(kiv::RenderBadPins(4150, bad1).pixel(91, 27)), kGreen);
}

TEST(BadPinDialog, ButtonsGiveTheResults) {
  App();
  const int bad[] = {12, 0};
  struct Case {
    const char *button;
    int result;
  } cases[] = {{"Button1", 0}, {"Button2", 2}, {"Button3", 3}};
  for (const Case &c : cases) {
    QTimer::singleShot(0, [&] {
      auto *b = kiv::ShowBadPin->findChild<QPushButton *>(c.button);
      ASSERT_NE(b, nullptr);
      b->click();
    });
    EXPECT_EQ(kiv::ShowBadPinDialog(bad), c.result) << c.button;
  }
  EXPECT_EQ(kiv::ShowBadPin->findChild<QLabel *>("Label1")->text(),
            QString::fromUtf8("有如下引脚接触不良（红色）："));
  // Only the buttons close it.
  QTimer::singleShot(0, [] {
    kiv::ShowBadPin->close();
    kiv::ShowBadPin->reject();
    EXPECT_TRUE(kiv::ShowBadPin->isVisible());
    kiv::ShowBadPin->findChild<QPushButton *>("Button2")->click();
  });
  EXPECT_EQ(kiv::ShowBadPinDialog(bad), 2);
}

class SelfWinTest : public LinkTest {};

// On the GUI thread, and from an operation's worker as the menu's self test
// runs: the window shows the run's memo and bar once the GUI gets to them.
TEST_F(SelfWinTest, ShowsTheRun) {
  App();
  Connect();
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    kiv::SelfWinForm form;
    ASSERT_EQ(kiv::SelfWin, &form.Logic());
    if (threaded)
      std::thread([&form] { form.Logic().RunSelfTest(false); }).join();
    else
      form.Logic().RunSelfTest(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "SelfWin");
    EXPECT_EQ(form.findChild<QPlainTextEdit *>("Memo1")->toPlainText(),
              QString::fromUtf8("正在自检...(请保持空插座)\n自检OK"));
    EXPECT_EQ(form.findChild<QProgressBar *>("ProgressBar1")->value(), 10);
  }
}

}  // namespace
