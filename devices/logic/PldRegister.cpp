// The PLD forms as the dispatcher knows them, and the fuse-map window they
// drive: PldFileW on the GUI thread.
#include <QApplication>
#include <QThread>

#include "devices/common/FormRegistration.h"
#include "devices/logic/Ami22cv10.h"
#include "devices/logic/Gal.h"
#include "devices/logic/P22v10.h"
#include "devices/logic/PalceGal.h"
#include "devices/logic/PldFile.h"
#include "platform/Edition.h"
#include "shell/DeviceParams.h"
#include "shell/FormRegistry.h"
#include "shell/Main.h"
#include "shell/Stamp.h"

namespace kiv {
namespace {

void OnGui(const std::function<void()> &f) {
  if (QThread::currentThread() == qApp->thread())
    f();
  else
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

bool Windowed() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// A count the window keeps, read on the GUI thread (0 without the window).
std::function<int()> WindowCount(std::function<int()> plain, int FuseMapModel::*member) {
  return [plain = std::move(plain), member] {
    if (!Windowed()) return plain();
    int n = 0;
    OnGui([&] { n = PldFileW ? PldFileW->*member : 0; });
    return n;
  };
}

// The real window where the program runs one, the default state elsewhere.
void InstallWindowHooks() {
  PldWindowHooks &h = PldWindow();
  const PldWindowHooks plain = h;
  h.exists = [plain] {
    if (!Windowed()) return plain.exists();
    bool e = false;
    OnGui([&] { e = PldFileW != nullptr; });
    return e;
  };
  h.create = [plain] {
    if (!Windowed()) return plain.create();
    OnGui([] { EnsurePldFileW(); });
  };
  h.setGeometry = [plain](int l, int c) {
    if (!Windowed()) return plain.setGeometry(l, c);
    OnGui([&] {
      if (!PldFileW) return;
      PldFileW->RowLength = l;
      PldFileW->RowCount = c;
    });
  };
  h.show = [plain] {
    if (!Windowed()) return plain.show();
    OnGui([] {
      if (PldFileW) PldFileW->ShowFuseMap();
    });
  };
  h.declaredFuses = WindowCount(plain.declaredFuses, &FuseMapModel::DeviceFuses);
  h.listedFuses = WindowCount(plain.listedFuses, &FuseMapModel::ListedFuses);
  h.setDeviceFuses = [plain](int fuses) {
    if (!Windowed()) return plain.setDeviceFuses(fuses);
    OnGui([&] { SelectPldDeviceFuses(fuses); });
  };
  h.mapFromChip = [plain] {
    if (!Windowed()) return plain.mapFromChip();
    OnGui([] {
      if (PldFileW) PldFileW->MapFromChip();
    });
  };
  h.freeHexWindow = [plain] {
    if (!Windowed()) return plain.freeHexWindow();
    OnGui([] {
      if (MainForm) MainForm->FreeBufferWindow("FileWin");
    });
  };
  // The production stamps leave a fuse map alone.  Without an application
  // (a tool or test that links the forms) there is no GUI thread to ask: the
  // default state says whether a map is held, as for the hooks above.
  SetStampFuseMapCheck([plain] {
    if (!Windowed()) return plain.exists();
    bool held = false;
    OnGui([&] { held = PldFileW != nullptr; });
    return held;
  });
}

// A line names a row of the table that a routine of the form serves.
template <class F>
void RegisterPldForm(const char *formClass, F **global) {
  RegisterDeviceForm<F>(formClass, global);
  FormLineCheck check;
  check.validRow = [](int v) {
    const auto table = F::DeviceTable();
    return v >= 1 && size_t(v) < table.size() && table[size_t(v)].path != PldPath::None;
  };
  // The selected device's fuse count goes with it: a JEDEC map loaded while
  // another family's device is selected was checked and stored against the
  // last PLD's count (a map without QF after a GAL16V8, then a 27C64, took
  // 2194 fuses).  The next PLD form's set-up gives its own again.
  check.serves = [](const std::string &, int model) { return PldForm::ServesModel(model); };
  // The forms apply VCC 5000 mV and their row's VPP, and read no supply from
  // the line: a line naming one (vcc=3300, made for a 3.3 V part) had the
  // chip run at 5 V all the same.
  check.check = [](int, const std::string &params) -> std::string {
    for (const char *key : {"vcc=", "vpp="}) {
      if (params.find(std::string(" ") + key) == std::string::npos) continue;
      return Format(T("器件行 \"%s\": 本窗口不用 %s%d (VCC 5000mV, VPP 由型号定)",
                      "Device line \"%s\": this form does not apply %s%d (VCC 5000 mV, VPP by the type)"),
                    params.c_str(), key, GetParamIn(params, key));
    }
    return "";
  };
  check.deselected = [] {
    if (Windowed())
      OnGui([] { SelectPldDeviceFuses(0); });
    else
      SelectPldDeviceFuses(0);
  };
  FormRegistry::Instance().RegisterLineCheck(formClass, check);
}

const bool kPldFormsRegistered = [] {
  RegisterPldForm<TGALx>("TGALx", &GALx);
  RegisterPldForm<TP22V10x>("TP22V10x", &P22V10x);
  RegisterPldForm<TAmi22cv10x>("TAmi22cv10x", &Ami22cv10x);
  RegisterPldForm<TPalceGALx>("TPalceGALx", &PalceGALx);
  InstallWindowHooks();
  return true;
}();

}  // namespace
}  // namespace kiv
