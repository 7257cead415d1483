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
// every change of the busy state, on the thread that changes it.
#pragma once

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
// Waits until no operation runs and its thread has ended (quitting, tests);
// from inside the operation it returns at once.
void WaitForOperation();

// Worker thread (true) or the caller's thread (false, the default).
void SetThreadedOperations(bool on);
bool ThreadedOperations();

// Busy listeners; the id removes one.
int AddBusyListener(std::function<void(bool busy)> listener);
void RemoveBusyListener(int id);

}  // namespace kiv
