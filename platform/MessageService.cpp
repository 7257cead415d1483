#include "platform/MessageService.h"

#include <cstdio>
#include <cstdlib>

namespace kiv {
namespace {

// Without a GUI (before the main window exists, or in small tools) messages go
// to standard error and questions take their default answer.
class ConsolePresenter : public MessagePresenter {
 public:
  void Show(const std::string &text, const std::string &) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  Answer Ask(const std::string &text, const std::string &, Buttons b) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    switch (b) {
      case Buttons::Ok: return Answer::Ok;
      case Buttons::OkCancel: return Answer::Cancel;
      case Buttons::YesNo: return Answer::No;
      case Buttons::YesCancel: return Answer::Cancel;
      case Buttons::YesNoCancel: return Answer::Cancel;
      case Buttons::AbortRetryIgnore: return Answer::Abort;
    }
    return Answer::Cancel;
  }
  [[noreturn]] void Exit(int code) override {
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

ConsolePresenter g_console;
MessagePresenter *g_presenter = nullptr;
thread_local bool t_handOver = false;

Answer DefaultAnswer(Buttons b) {
  switch (b) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesCancel:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::AbortRetryIgnore: return Answer::Ignore;
  }
  return Answer::Ok;
}

}  // namespace

void SetMessagePresenter(MessagePresenter *p) { g_presenter = p; }
MessagePresenter &Presenter() { return g_presenter ? *g_presenter : g_console; }

namespace {
std::mutex g_shownMutex;
int g_shownCount = 0;
std::string g_lastShown;
}  // namespace

void ShowMessageBox(const std::string &text, const std::string &caption) {
  {
    std::lock_guard lock(g_shownMutex);
    ++g_shownCount;
    g_lastShown = text;
  }
  Presenter().Show(text, caption);
}

int MessageBoxCount() {
  std::lock_guard lock(g_shownMutex);
  return g_shownCount;
}

std::string LastMessageBoxText() {
  std::lock_guard lock(g_shownMutex);
  return g_lastShown;
}
Answer AskQuestion(const std::string &text, Buttons buttons, const std::string &caption) {
  return Presenter().Ask(text, caption, buttons);
}
void HandFatalExitsOver(bool on) { t_handOver = on; }

void FatalExit(const std::string &text, int code) {
  if (t_handOver) throw FatalExitHandOver{text, code};
  if (!text.empty()) Presenter().Show(text, " ");
  Presenter().Exit(code);
  std::abort();  // Exit never returns
}

ScriptedMessages::ScriptedMessages() : previous_(g_presenter) { g_presenter = this; }
ScriptedMessages::~ScriptedMessages() { g_presenter = previous_; }

void ScriptedMessages::Queue(Answer a) {
  std::lock_guard lock(mutex_);
  answers_.push_back(a);
}
std::vector<std::string> ScriptedMessages::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}
std::vector<std::string> ScriptedMessages::Questions() const {
  std::lock_guard lock(mutex_);
  return questions_;
}
std::string ScriptedMessages::LastMessage() const {
  std::lock_guard lock(mutex_);
  return messages_.empty() ? std::string() : messages_.back();
}
std::vector<int> ScriptedMessages::ExitCodes() const {
  std::lock_guard lock(mutex_);
  return exitCodes_;
}
void ScriptedMessages::Clear() {
  std::lock_guard lock(mutex_);
  exitCodes_.clear();
  messages_.clear();
  questions_.clear();
  answers_.clear();
}
void ScriptedMessages::Show(const std::string &text, const std::string &) {
  std::lock_guard lock(mutex_);
  messages_.push_back(text);
}
Answer ScriptedMessages::Ask(const std::string &text, const std::string &, Buttons b) {
  std::lock_guard lock(mutex_);
  questions_.push_back(text);
  if (answers_.empty()) return DefaultAnswer(b);
  Answer a = answers_.front();
  answers_.pop_front();
  return a;
}
void ScriptedMessages::Exit(int code) {
  {
    std::lock_guard lock(mutex_);
    exitCodes_.push_back(code);
  }
  throw ProcessExit(code);
}

}  // namespace kiv
