#include "app/Startup.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <vector>
#include <chrono>
#include <thread>

#include "app/ProgrammerPort.h"
#include "app/SimHand.h"
#include "app/SimSocket.h"
#include "sim/SimProgrammer.h"
#include "link/ui/Ep3Form.h"
#include "link/ui/SelfWinForm.h"
#include "link/ui/SelKivx.h"
#include "platform/Edition.h"
#include "platform/UsbPort.h"
#include "shell/InputDlg.h"
#include "shell/InputHex.h"
#include "shell/Main.h"
#include "shell/FormRegistry.h"
#include "shell/Operation.h"
#include "platform/MessageService.h"
#include "platform/Sound.h"
#include "shell/AutoPro.h"
#include "shell/FileCommands.h"
#include "shell/Pic.h"
#include "shell/ShellLinkUi.h"
#include "shell/TypeDlg.h"

namespace kiv {

namespace {

// Each dialog of a window of the program shows, the first time, with its
// window area centred over that window and within its screen; the window
// manager keeps it there at every later showing.  Left to the class library,
// the place came from a guess of the frame's height taken from the other
// windows on show (a maximised main window has no side frame, which made the
// guess 40 pixels), and a dialog stood 20 pixels higher the first time than
// after.  Windows that place themselves (the device forms, the wait box, a
// window shown again where it stood) are left alone.
class DialogPlacement : public QObject {
 public:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() != QEvent::Show) return false;
    auto *d = qobject_cast<QDialog *>(o);
    if (!d || !d->isWindow() || !d->parentWidget() || d->testAttribute(Qt::WA_Moved)) return false;
    QWidget *over = d->parentWidget()->window();
    if (!over->isVisible()) return false;
    QRect box(QPoint(0, 0), d->size());
    box.moveCenter(over->frameGeometry().center());
    if (const QScreen *screen = over->screen()) {
      // The title bar (about this high) stays on the screen.
      constexpr int kTitle = 30;
      const QRect avail = screen->availableGeometry();
      box.moveLeft(std::clamp(box.left(), avail.left(), std::max(avail.left(), avail.right() - box.width())));
      box.moveTop(std::clamp(box.top(), avail.top() + kTitle, std::max(avail.top() + kTitle, avail.bottom() - box.height())));
    }
    d->setGeometry(box);
    return false;
  }
};

void PlaceDialogsOverTheirWindows() {
  static DialogPlacement placement;
  static bool installed = false;
  if (installed || !qApp) return;
  qApp->installEventFilter(&placement);
  installed = true;
}

}  // namespace

// Step 3, after the main window: the connection form Ep3 (connects to the
// programmer and reads its model) and the self-test form SelfWin.
void CreateConnectionForms() {
  SetUsbPort(OpenProgrammerPort());
  InstallSimulatedSocket(sim::Instance());
  // The simulated programmer (chosen by the user's KIVDEX_SIMULATE) says so
  // in the title: it is never taken for a real one.
  if (sim::Instance())
    MainForm->setWindowTitle(MainForm->windowTitle() + QString::fromUtf8(T(" - 模拟编程器", " - simulated programmer")));
  auto *ep3 = new TEp3Form(MainForm);
  QPointer<TEp3Form> form(ep3);
  MainForm->Bind("SystemClick", [form] {
    if (!form) return;
    form->show();
    form->raise();
    form->activateWindow();
  });
  // SelfWin: the self-test form; the menu's self test runs it.
  new SelfWinForm(MainForm);
  MainForm->Bind("SelfTClick", [] {
    if (!StartOperation([] {
          if (SelfWin) SelfWin->RunSelfTest(false);
          SignalBeep();
        }))
      ShowMessageBox(BusyText());
  });
}

// Step 5: the remaining start-up forms, in this order.
void CreateStartupForms() {
  // Runing: USB power test and self test on the models 4160, 4170 and 4590.
  // (One operation of the runner, before the message loop starts.)
  StartOperation([] {
    new TRuning(
        [] {
          MainForm->PowerIndication->show();
          MainForm->PowerIndicationClick();
        },
        MainForm);
  });
  new TGetHex(MainForm);
  new TInputHexDlg(MainForm);
  // FileFormat: the file-format dialog, with the load and save commands.
  InstallFileCommands(*MainForm);
  // TypeDlg: the selection dialog; its construction makes sure the hex window
  // exists (which clears the buffer), restores the last state and shows itself.
  CreateTypeDlg();
  // Setting1: production settings and their clock.
  CreateSetting1();
  // Place1: placement picture.
  CreatePlace1();
  // AutoPro1: mass-production wait.
  CreateAutoPro1();
  InstallShellLinkUi();
  // On the simulated programmer a hand swaps the chips at the wait.
  if (AutoPro1) InstallSimulatedHand(sim::Instance(), AutoPro1->Wait);
  new TSelKIVX(MainForm);  // offline model choice, never shown
  // ShowBadPin: bad-pin picture.
}

void DestroyForms() {
  WaitForOperation();
  SetThreadedOperations(false);
  FormRegistry::Instance().Reset();
  std::vector<QPointer<QWidget>> windows;
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (!w->parentWidget()) windows.emplace_back(w);
  }
  for (const QPointer<QWidget> &w : windows) delete w.data();  // a window already gone is null
}

void RunStartup() {
  PlaceDialogsOverTheirWindows();
  // 2. The splash, painted before the USB link starts.
  Picture1 = new TPicture1;
  Picture1->show();
  QApplication::processEvents();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // 3. The main window, maximised, then the connection and self-test forms.
  auto *main = new TMainForm;
  main->showMaximized();
  QApplication::processEvents();
  // While the connection waits for a programmer to attach, the windows stay
  // painted and the splash counts the wait down.
  const QString waitText = Picture1->Label1->text();
  SetAttachWaitTick([waitText](int waitedMs, int totalMs) {
    if (Picture1) {
      const int left = (totalMs - waitedMs + 999) / 1000;
      Picture1->Label1->setText(waitText + "\n" +
                                QString::fromUtf8(IsEnglish() ? "Waiting for the programmer: %1 s"
                                                              : "等待编程器连接：%1 秒")
                                    .arg(left));
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  CreateConnectionForms();
  SetAttachWaitTick(nullptr);
  // 4.
  Picture1->hide();
  delete Picture1;
  Picture1 = nullptr;
  // 5.
  CreateStartupForms();
}

}  // namespace kiv
