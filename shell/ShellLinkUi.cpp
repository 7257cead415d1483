#include "shell/ShellLinkUi.h"

#include <QApplication>
#include <QThread>
#include <functional>

#if __has_include("link/ui/ShowBadPinNum.h")
#include "link/ui/ShowBadPinNum.h"
#define KIVDEX_HAS_BAD_PIN_FORM 1
#endif
#include "shell/AutoPro.h"
#include "platform/MessageService.h"
#include "shell/Main.h"
#include "shell/Operation.h"
#include "shell/Place.h"
#include "shell/Setting.h"

namespace kiv {

namespace {

// Runs f on the GUI thread and waits for it.
void OnGui(const std::function<void()> &f) {
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    f();
  } else {
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
  }
}

ShellLinkUi g_ui;

}  // namespace

bool ShellLinkUi::MassProduction() const { return Setting1 && Setting1->MassProduction(); }
bool ShellLinkUi::CheckPinContact() const { return Setting1 ? Setting1->CheckPinContact() : true; }

int ShellLinkUi::ShowBadPins(const int *badPins) {
#ifdef KIVDEX_HAS_BAD_PIN_FORM
  return ShowBadPinDialog(badPins);
#else
  return 0;
#endif
}

int ShellLinkUi::WaitForNextChip(int refPin, int a, int b, uint64_t mask) {
  int next = 0;
  OnGui([&] {
    // A stop asked on the GUI thread while this call was on its way: the
    // wait never opens.
    if (AutoPro1 && !RunStopRequested()) next = AutoPro1->RunWait(refPin, a, b, mask);
  });
  return next;
}

void ShellLinkUi::StopWait() {
  auto stop = [] {
    if (AutoPro1 && AutoPro1->isVisible()) AutoPro1->Button1Click();
  };
  if (!qApp || QThread::currentThread() == qApp->thread()) stop();
  else QMetaObject::invokeMethod(qApp, stop, Qt::QueuedConnection);
}

void ShellLinkUi::ShowPlacementPicture(const std::string &name, const PlacementView &view) {
  OnGui([&] {
    if (!Place1) return;
    Place1->LoadPicture(name, view);
    Place1->exec();
  });
}

int ShellLinkUi::ShowSocketPlacement(int firstRow, int pinCount, int unused, int pin1Side) {
  OnGui([&] {
    if (!Place1) return;
    Place1->DrawSocket(firstRow, pinCount, unused, pin1Side);
    Place1->exec();
  });
  return 0;
}

bool ShellLinkUi::RunOperation(std::function<void()> job, std::function<void()> finished) {
  if (StartOperation(std::move(job), std::move(finished))) return true;
  ShowMessageBox(BusyText());
  return false;
}

void CreateSetting1() {
  Setting1 = new TSetting1(MainForm);
  if (MainForm) {
    MainForm->CountGoodChipHook = [] { CountGoodChip(); };
    MainForm->Bind("N6Click", [] { N6Click(); });
    MainForm->Bind("N7Click", [] { N7Click(); });
  }
}

void CreatePlace1() { Place1 = new TPlace1(MainForm); }
void CreateAutoPro1() { AutoPro1 = new TAutoPro1(MainForm); }
void InstallShellLinkUi() { SetLinkUi(&g_ui); }

}  // namespace kiv
