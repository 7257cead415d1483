// Message boxes, questions and the fatal exit, behind one small service.
//
// The program installs a presenter that shows real dialogs (Qt, on the GUI
// thread); tests install ScriptedMessages, which records every message and
// answers questions from a queue filled in advance.  FatalExit ends the
// process with the given code in the program; under ScriptedMessages it throws
// ProcessExit instead, so a test can observe the exit code and go on.
#pragma once

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv {

enum class Buttons { Ok, OkCancel, YesNo, YesCancel, YesNoCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  virtual void Show(const std::string &text, const std::string &caption) = 0;
  virtual Answer Ask(const std::string &text, const std::string &caption, Buttons buttons) = 0;
  // Called by FatalExit; must not return.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// Thrown by FatalExit when a scripted presenter is installed.
struct ProcessExit : std::runtime_error {
  explicit ProcessExit(int c) : std::runtime_error("process exit"), code(c) {}
  int code;
};

// A fatal exit on a thread that hands its exits over (an operation's worker
// thread, shell/Operation.h): FatalExit throws this, nothing shown yet, and
// the thread's owner raises it with FatalExit where the program's windows are.
struct FatalExitHandOver {
  std::string text;
  int code;
};
// For the calling thread.
void HandFatalExitsOver(bool on);

// Installs p (not owned); nullptr restores the console presenter.
void SetMessagePresenter(MessagePresenter *p);
MessagePresenter &Presenter();

// The modal message box of all forms; its caption is one blank.
void ShowMessageBox(const std::string &text, const std::string &caption = " ");
Answer AskQuestion(const std::string &text, Buttons buttons, const std::string &caption = " ");
// How many message boxes were shown so far, and the last one's text: the
// device frame tells by them what a step that did nothing refused with.
int MessageBoxCount();
std::string LastMessageBoxText();
// Shows text (when not empty) and ends the process with code at once: no form
// is closed and no settings are written.
[[noreturn]] void FatalExit(const std::string &text, int code = 1);

// A presenter for tests: messages are recorded; questions take the next queued
// answer (or the default answer of the buttons when the queue is empty); the
// exit throws ProcessExit.  Thread-safe, as operations may run off the main
// thread.
class ScriptedMessages : public MessagePresenter {
 public:
  ScriptedMessages();   // installs itself
  ~ScriptedMessages() override;  // restores the previous presenter

  void Queue(Answer a);
  std::vector<std::string> Messages() const;
  std::vector<std::string> Questions() const;
  std::string LastMessage() const;
  // The codes of the fatal exits raised so far.
  std::vector<int> ExitCodes() const;
  void Clear();

  void Show(const std::string &text, const std::string &caption) override;
  Answer Ask(const std::string &text, const std::string &caption, Buttons buttons) override;
  [[noreturn]] void Exit(int code) override;

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  std::vector<int> exitCodes_;
  MessagePresenter *previous_;
};

}  // namespace kiv
