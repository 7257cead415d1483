// The program's one operation runner.
//
// Every operation that talks to the programmer starts here: the device
// forms' buttons and auto runs (DeviceForm::Click), the signature probes
// (IDClick, MFRClick), the self test and the USB power test; the
// mass-production wait runs inside the auto run that calls it.  One runs at
// a time.  While it runs the program is busy (OperationRunning()): the shell
// refuses or disables what would change what the operation reads (the data
// buffer, the selected device, settings, the programmer) with BusyText().
//
// Where it runs: with threaded operations on (the program, at start-up) on a
// worker thread of its own, StartOperation returning at once; otherwise (the
// default: tests, tools) at once on the caller's thread, exceptions passing
// through.  An operation that starts another (the auto run's steps, a form's
// probe) runs it inline.
//
//   if (!StartOperation([] { IDClick(); })) ShowMessageBox(BusyText());
//
// Listeners (the main window, the selection dialog, the forms' windows) hear
// every change of the busy state, on the thread that changes it, with the
// change's generation: an operation that ends on its worker and the next one
// that starts on the GUI thread may be heard in either order, and only the
// newer generation counts (shell/BusyFollower.h keeps that order for a window).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kiv {

// Runs job as the program's operation; false (nothing runs) while another
// runs.  finished, when given, runs after job on the same thread.
bool StartOperation(std::function<void()> job, std::function<void()> finished = {});
bool OperationRunning();
// True on the thread of the running operation.
bool InOperation();
// "正在操作，请稍候!" / "An operation is running, please wait!".
std::string BusyText();
// While an operation runs and the caller is not it: shows BusyText() and
// returns true (the caller does nothing).
bool RefuseWhileBusy();
// Waits until no operation runs and its thread has ended (quitting, tests);
// from inside the operation it returns at once.
void WaitForOperation();

// Worker thread (true) or the caller's thread (false, the default).
void SetThreadedOperations(bool on);
bool ThreadedOperations();

// The busy state and its generation, which grows with every change.
struct BusyState {
  bool busy = false;
  uint64_t generation = 0;
};
BusyState CurrentBusyState();

// Busy listeners; the id removes one.
int AddBusyListener(std::function<void(BusyState)> listener);
void RemoveBusyListener(int id);

// A fatal exit (platform/MessageService.h) on an operation's worker thread is
// raised on the GUI thread: the worker hands it to runOnGui, which runs it
// there and returns when it has run (under the program's message service it
// never returns: the process ends; under a scripted one the exit is recorded).
// The operation's steps stop at the fatal call (only its clean-up runs, which
// switches the socket's supplies off), and it stays busy until the exit has
// been raised.  Without a runner the worker raises the exit itself.
void SetGuiRunner(std::function<void(const std::function<void()> &)> runOnGui);

}  // namespace kiv
