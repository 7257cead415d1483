// A window's view of the operation runner's busy state (shell/Operation.h),
// kept on the GUI thread in the order of the runner's changes.
//
// An operation ends on its worker thread and the next one may start on the
// GUI thread before the worker's "not busy" has been heard there; the notices
// then arrive out of order.  The follower applies a notice only when its
// generation is newer than the last one applied, so a stale "not busy" never
// enables anything while an operation runs.  A change made on the GUI thread
// itself (a start from a button) is applied at once.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

#include "shell/Operation.h"

namespace kiv {

class BusyFollower : public QObject {
 public:
  // apply(busy) runs on the GUI thread at every change that counts.
  explicit BusyFollower(std::function<void(bool busy)> apply, QObject *parent = nullptr)
      : QObject(parent), apply_(std::move(apply)), shown_(CurrentBusyState()) {
    QPointer<BusyFollower> self(this);
    listener_ = AddBusyListener([self](BusyState state) {
      if (!qApp || QThread::currentThread() == qApp->thread()) {
        if (self) self->Take(state);
        return;
      }
      QMetaObject::invokeMethod(
          qApp, [self, state] { if (self) self->Take(state); }, Qt::QueuedConnection);
    });
  }
  ~BusyFollower() override { RemoveBusyListener(listener_); }

  // The state last applied.
  bool Busy() const { return shown_.busy; }

 private:
  void Take(BusyState state) {
    if (state.generation <= shown_.generation) return;  // an older change, heard late
    shown_ = state;
    if (apply_) apply_(state.busy);
  }

  std::function<void(bool)> apply_;
  BusyState shown_;
  int listener_ = 0;
};

}  // namespace kiv
