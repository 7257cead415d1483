#include "shell/QtMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace kiv {
namespace {

QMessageBox::StandardButtons ToQt(Buttons b) {
  switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesCancel: return QMessageBox::Yes | QMessageBox::Cancel;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
  }
  return QMessageBox::Ok;
}

Answer FromQt(int r) {
  switch (r) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
  }
}

}  // namespace

QtMessagePresenter::QtMessagePresenter() { SetMessagePresenter(this); }
QtMessagePresenter::~QtMessagePresenter() {
  if (&Presenter() == this) SetMessagePresenter(nullptr);
}

Answer QtMessagePresenter::AskOnGui(const std::string &text, const std::string &caption,
                                    Buttons buttons) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), ToQt(buttons));
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return FromQt(box.exec());
}

Answer QtMessagePresenter::Ask(const std::string &text, const std::string &caption,
                               Buttons buttons) {
  if (!qApp || QThread::currentThread() == qApp->thread()) return AskOnGui(text, caption, buttons);
  Answer answer = Answer::Cancel;
  QMetaObject::invokeMethod(
      this, [&] { answer = AskOnGui(text, caption, buttons); }, Qt::BlockingQueuedConnection);
  return answer;
}

void QtMessagePresenter::Show(const std::string &text, const std::string &caption) {
  Ask(text, caption, Buttons::Ok);
}

void QtMessagePresenter::Exit(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kiv
