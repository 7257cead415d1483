#include "shell/Operation.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "link/Ep3.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"

namespace kiv {
namespace {

std::mutex g_mutex;
std::condition_variable g_ended;
bool g_running = false;
uint64_t g_generation = 0;  // with g_running, under g_mutex
std::thread g_worker;
std::atomic<bool> g_threaded{false};
thread_local bool t_inOperation = false;

std::mutex g_listenerMutex;
std::map<int, std::function<void(BusyState)>> g_listeners;
int g_nextListener = 1;
std::function<void(const std::function<void()> &)> g_runOnGui;

void Tell(BusyState state) {
  std::map<int, std::function<void(BusyState)>> listeners;
  {
    std::lock_guard lock(g_listenerMutex);
    listeners = g_listeners;
  }
  for (auto &[id, f] : listeners) f(state);
}

// Marks the end of the operation whatever way the job leaves.
struct Ending {
  ~Ending() {
    t_inOperation = false;
    BusyState state;
    {
      std::lock_guard lock(g_mutex);
      g_running = false;
      state.generation = ++g_generation;
    }
    g_ended.notify_all();
    Tell(state);
  }
};

// The fatal exit of a worker, raised on the GUI thread while the operation
// still counts as running.
void RaiseOnGui(const FatalExitHandOver &exit) {
  std::function<void(const std::function<void()> &)> runOnGui;
  {
    std::lock_guard lock(g_listenerMutex);
    runOnGui = g_runOnGui;
  }
  HandFatalExitsOver(false);
  if (!runOnGui) FatalExit(exit.text, exit.code);
  runOnGui([&exit] {
    try {
      FatalExit(exit.text, exit.code);
    } catch (const ProcessExit &) {
      // A scripted message service has recorded the exit.
    }
  });
}

void Body(const std::function<void()> &job, const std::function<void()> &finished, bool worker) {
  Ending ending;
  t_inOperation = true;
  if (!worker) {
    job();
    if (finished) finished();
    return;
  }
  HandFatalExitsOver(true);
  try {
    job();
    if (finished) finished();
  } catch (const FatalExitHandOver &exit) {
    RaiseOnGui(exit);
  }
  HandFatalExitsOver(false);
}

}  // namespace

bool StartOperation(std::function<void()> job, std::function<void()> finished) {
  if (t_inOperation) {
    job();
    if (finished) finished();
    return true;
  }
  BusyState state{true, 0};
  {
    std::lock_guard lock(g_mutex);
    if (g_running) return false;
    g_running = true;
    state.generation = ++g_generation;
  }
  ClearRunStop();  // a stop asked of the last run is not this one's
  Tell(state);
  if (!g_threaded) {
    Body(job, finished, false);
    return true;
  }
  std::thread last;
  {
    std::lock_guard lock(g_mutex);
    last.swap(g_worker);
  }
  if (last.joinable()) last.join();  // the last operation has ended; its thread too
  std::thread worker([job = std::move(job), finished = std::move(finished)] {
    try {
      Body(job, finished, true);
    } catch (...) {
      // Nothing may leave a worker thread; the job has reported its failure.
    }
  });
  std::lock_guard lock(g_mutex);
  g_worker = std::move(worker);
  return true;
}

bool OperationRunning() {
  std::lock_guard lock(g_mutex);
  return g_running;
}

bool InOperation() { return t_inOperation; }

std::string BusyText() { return T("正在操作，请稍候!", "An operation is running, please wait!"); }

bool RefuseWhileBusy() {
  if (t_inOperation || !OperationRunning()) return false;
  ShowMessageBox(BusyText());
  return true;
}

void WaitForOperation() {
  if (t_inOperation) return;
  std::unique_lock lock(g_mutex);
  g_ended.wait(lock, [] { return !g_running; });
  std::thread worker;
  worker.swap(g_worker);
  lock.unlock();
  if (worker.joinable()) worker.join();
}

void SetThreadedOperations(bool on) { g_threaded = on; }
bool ThreadedOperations() { return g_threaded; }

BusyState CurrentBusyState() {
  std::lock_guard lock(g_mutex);
  return {g_running, g_generation};
}

void SetGuiRunner(std::function<void(const std::function<void()> &)> runOnGui) {
  std::lock_guard lock(g_listenerMutex);
  g_runOnGui = std::move(runOnGui);
}

int AddBusyListener(std::function<void(BusyState)> listener) {
  std::lock_guard lock(g_listenerMutex);
  const int id = g_nextListener++;
  g_listeners[id] = std::move(listener);
  return id;
}

void RemoveBusyListener(int id) {
  std::lock_guard lock(g_listenerMutex);
  g_listeners.erase(id);
}

}  // namespace kiv
