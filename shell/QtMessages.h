// The message service of the windowed program: message boxes and questions
// are QMessageBoxes shown on the GUI thread (an operation thread waits for the
// answer); the fatal exit ends the process at once with its code.
#pragma once

#include <QObject>

#include "platform/MessageService.h"

namespace kiv {

class QtMessagePresenter : public QObject, public MessagePresenter {
  Q_OBJECT
 public:
  QtMessagePresenter();   // installs itself
  ~QtMessagePresenter() override;

  void Show(const std::string &text, const std::string &caption) override;
  Answer Ask(const std::string &text, const std::string &caption, Buttons buttons) override;
  [[noreturn]] void Exit(int code) override;

 private:
  Answer AskOnGui(const std::string &text, const std::string &caption, Buttons buttons);
};

}  // namespace kiv
