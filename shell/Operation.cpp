#include "shell/Operation.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Edition.h"

namespace kiv {
namespace {

std::mutex g_mutex;
std::condition_variable g_ended;
bool g_running = false;
std::thread g_worker;
std::atomic<bool> g_threaded{false};
thread_local bool t_inOperation = false;

std::mutex g_listenerMutex;
std::map<int, std::function<void(bool)>> g_listeners;
int g_nextListener = 1;

void Tell(bool busy) {
  std::map<int, std::function<void(bool)>> listeners;
  {
    std::lock_guard lock(g_listenerMutex);
    listeners = g_listeners;
  }
  for (auto &[id, f] : listeners) f(busy);
}

// Marks the end of the operation whatever way the job leaves.
struct Ending {
  ~Ending() {
    t_inOperation = false;
    {
      std::lock_guard lock(g_mutex);
      g_running = false;
    }
    g_ended.notify_all();
    Tell(false);
  }
};

void Body(const std::function<void()> &job, const std::function<void()> &finished) {
  Ending ending;
  t_inOperation = true;
  job();
  if (finished) finished();
}

}  // namespace

bool StartOperation(std::function<void()> job, std::function<void()> finished) {
  if (t_inOperation) {
    job();
    if (finished) finished();
    return true;
  }
  {
    std::lock_guard lock(g_mutex);
    if (g_running) return false;
    g_running = true;
  }
  Tell(true);
  if (!g_threaded) {
    Body(job, finished);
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
      Body(job, finished);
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

int AddBusyListener(std::function<void(bool)> listener) {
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
