// The connection window over a simulated programmer.
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>
#include <memory>
#include <thread>

#include "link/ui/Ep3Form.h"
#include "link/ui/SelKivx.h"
#include "tests/link/LinkFixture.h"
#include "tests/link/ScriptedLinkUi.h"

using namespace kiv;

namespace {

QApplication &App() {
  static int argc = 1;
  static char name[] = "test_link_ui";
  static char *argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Runs the window's operations off the GUI thread, as the program does,
// without the shell: the job on its own thread, finished on it too.
class ThreadedLinkUi : public ScriptedLinkUi {
 public:
  ~ThreadedLinkUi() override { Wait(); }
  bool RunOperation(std::function<void()> job, std::function<void()> finished) override {
    running = true;
    worker = std::thread([this, job, finished] {
      job();
      if (finished) finished();
      running = false;
    });
    return true;
  }
  void Wait() {
    while (running) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (worker.joinable()) worker.join();
    QCoreApplication::processEvents();
  }
  std::atomic<bool> running{false};
  std::thread worker;
};

class Ep3FormTest : public LinkTest {
 protected:
  void SetUp() override {
    App();
    LinkTest::SetUp();
  }
};

TEST_F(Ep3FormTest, ConnectsAndShowsTheTextsOfTheButtons) {
  kiv::Ep3 = nullptr;  // the form makes its own
  TEp3Form form(nullptr, true);
  ASSERT_NE(kiv::Ep3, nullptr);
  EXPECT_EQ(kiv::Ep3->Connected, 1);
  EXPECT_EQ(form.windowTitle(), QString::fromUtf8("连机状态"));
  auto *label = form.findChild<QLabel *>("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Usb driver version:simulator");
  auto *type = form.findChild<QPushButton *>("type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->text(), QString::fromUtf8("编程器型号"));
  type->click();
  EXPECT_EQ(form.findChild<QLineEdit *>("Edit4")->text(), "kiv4590");
  EXPECT_EQ(form.findChild<QPushButton *>("Button1")->text(), QString::fromUtf8("Win版本信息"));
  EXPECT_EQ(form.findChild<QPushButton *>("Button2")->text(), QString::fromUtf8("测试USB负载电流"));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
}

// Edit4 shows the load test's steps and the contact check's sense bytes while
// they run, not only when the button's operation has ended; also from the
// operation thread the program runs them on.
TEST_F(Ep3FormTest, Edit4FollowsTheLoadTestAndTheContactCheckLive) {
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded);
    Fresh(4590);
    TEp3Form form(nullptr, false);
    ASSERT_EQ(kiv::Ep3Form, &form);
    Connect();
    QStringList shown;
    QObject::connect(form.Edit4, &QLineEdit::textChanged, [&](const QString &t) { shown << t; });
    {
      std::unique_ptr<ThreadedLinkUi> worker;
      if (threaded) worker = std::make_unique<ThreadedLinkUi>();
      form.Button2->click();
      if (worker) worker->Wait();
      QCoreApplication::processEvents();
    }
    // Every step is shown (the end of the operation shows only the level).
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.mid(0, 2), (QStringList{"0", "1"}));
    EXPECT_EQ(shown.back(), QString::fromStdString(kiv::Ep3->Edit4));

    shown.clear();
    ScriptedLinkUi ui;  // the contact check on; its bad-pin picture cancelled
    kiv::Ep3->CheckContact(20, 0, 0, 0xFFFFFFFFull);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toStdString(), kiv::Ep3->Edit4);
    EXPECT_EQ(shown[0].size(), 18);  // six sense bytes "xx "
  }
}

TEST_F(Ep3FormTest, EnglishCaptions) {
  SetEdition(Edition::English);
  TEp3Form form(nullptr, false);
  SetEdition(Edition::Chinese);
  EXPECT_EQ(form.findChild<QPushButton *>("Button1")->text(), "Windows Version");
  EXPECT_EQ(form.findChild<QPushButton *>("type")->text(), "Programmer");
  EXPECT_EQ(form.findChild<QPushButton *>("Button2")->text(), "USB Power");
}

TEST_F(Ep3FormTest, OfflineChoiceStartsOnExit) {
  TSelKIVX dialog;
  EXPECT_EQ(dialog.Choice(), 4);
  EXPECT_EQ(dialog.findChildren<QRadioButton *>().size(), 5);
}

}  // namespace
