// The logic tools' forms as the dispatcher and the main window know them.
#include <QFileDialog>

#include "devices/common/FormRegistration.h"
#include "shell/FormRegistry.h"
#include "tools/DisLogic.h"
#include "tools/IcTest.h"

namespace kiv {
namespace {

const bool kRegistered = [] {
  RegisterDeviceForm<TICTestx>("TICTestx", &ICTestx);
  FormLineCheck series;
  series.validRow = [](int v) { return v >= 0 && v <= 2; };  // 74xx, 40xx, 45xx
  FormRegistry::Instance().RegisterLineCheck("TICTestx", series);
  // The logic analyser: no device line opens it, the "Logic" command does.
  RegisterDeviceForm<TDisLogic1>("TDisLogic1", &DisLogic1);
  TDisLogic1::AskSaveName = [] {
    return QFileDialog::getSaveFileName(nullptr, QString(), QString(), "*.txt").toStdString();
  };
  return true;
}();

}  // namespace
}  // namespace kiv
