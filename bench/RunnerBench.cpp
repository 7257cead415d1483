// The cost of the program's one operation runner (shell/Operation.h): a
// whole 27C080 read (TP27x, row 19, an 8-Mbit M27C801 in the socket) run
// directly on the caller's thread, then as the program runs it, a click
// through the runner on its worker thread.  Both must take the same modelled
// time; the wall time shows what the runner's thread and the form's frame
// (connection test, power-off) add.
//
// A second figure: the GUI repaints of a form window during a 16 MB
// operation whose progress moves every 256 bytes, per second of the
// operation (the window gathers them to at most 25 a second).
//
//   build/app/bench_runner [rounds]
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "bench/ModelledTime.h"
#include "devices/common/DeviceFormWidget.h"
#include "devices/memory-parallel/P27.h"
#include "link/Com.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Globals.h"
#include "shell/Operation.h"
#include "sim/SimProgrammer.h"
#include "sim/chips/Eprom27.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void ReadThroughRunner(int rounds) {
  sim::SimProgrammer p(4150);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  p.InsertChip(std::make_unique<sim::Eprom27>("M27C801"));
  p.SetLogging(false);
  kiv::TP27x form;
  kiv::DeviceVariant = 19;  // AT27C080
  kiv::DeviceParams = "";
  form.RunSetupDevice();
  const uint32_t size = form.Row().Size();
  double directWall = 0, runnerWall = 0;
  bench::Measured direct, runner;
  for (int i = 0; i < rounds; ++i) {
    {
      kiv::SetThreadedOperations(false);
      form.RunSetupDevice();  // the supply levels as a fresh selection sets them
      const bench::Meter meter(p);
      const auto t0 = std::chrono::steady_clock::now();
      // The handler and the power-off that ends every operation, no runner.
      form.RunStep("ReadButton");
      ep3.PowerOff();
      directWall += Seconds(t0);
      direct = meter.Stop();
    }
    {
      kiv::SetThreadedOperations(true);
      form.RunSetupDevice();
      const bench::Meter meter(p);
      const auto t0 = std::chrono::steady_clock::now();
      if (!form.Click("ReadButton")) std::fprintf(stderr, "the runner refused the read\n");
      kiv::WaitForOperation();
      runnerWall += Seconds(t0);
      runner = meter.Stop();
      kiv::SetThreadedOperations(false);
    }
  }
  bench::PrintHeader();
  bench::PrintRow("direct", "27C080", "read", direct, size, size * 100.0);
  bench::PrintRow("runner", "27C080", "read", runner, size, size * 100.0);
  std::printf("wall per read: direct %.3f s, runner %.3f s (%+.1f%%) over %d rounds\n", directWall / rounds,
              runnerWall / rounds, (runnerWall / directWall - 1) * 100, rounds);
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

// A form whose one operation walks 16 MB, showing progress every 256 bytes.
class TLongForm : public kiv::DeviceForm {
 public:
  TLongForm() : DeviceForm("TLongForm") {
    AddReadOnlyEdit("Edit6", "");
    AddReadOnlyEdit("Msg", "");
    AddProgressBar("RdBar");
    AddOperation("Read1", "Read", [this] {
      SetProgressMax(kSize);
      uint32_t sum = 0;
      for (uint32_t a = 0; a < kSize; a += 256) {
        for (uint32_t i = 0; i < 256; ++i) sum += kiv::DataBuffer[a + i];
        ShowProgress(static_cast<int>(a));
      }
      ShowProgress(kSize);
      SetMessage(kiv::Format("OK %u", sum));
    });
  }
  void SetupDevice() override {}
  static constexpr int kSize = 16 * 1024 * 1024;
};

void RepaintsOfALongOperation() {
  sim::SimProgrammer p(4150);
  kiv::SetUsbPort(&p);
  kiv::TEp3 ep3;
  kiv::Ep3 = &ep3;
  ep3.Connect();
  TLongForm form;
  kiv::DeviceFormWidget widget(form);
  kiv::SetThreadedOperations(true);
  QElapsedTimer t;
  t.start();
  form.Click("Read1");
  while (kiv::OperationRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  widget.WaitIdle();
  const double s = t.elapsed() / 1000.0;
  kiv::SetThreadedOperations(false);
  std::printf("16 MB operation: %d progress steps, %d repaints in %.3f s = %.1f repaints/s (bar at %d)\n",
              TLongForm::kSize / 256, widget.Repaints(), s, widget.Repaints() / s, form.Progress());
  kiv::SetUsbPort(nullptr);
  kiv::Ep3 = nullptr;
  kiv::ResetLinkState();
}

}  // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  kiv::ScriptedMessages messages;
  kiv::SetAppDir(KIVDEX_DATA_DIR);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ReadThroughRunner(rounds);
  RepaintsOfALongOperation();
  return 0;
}
