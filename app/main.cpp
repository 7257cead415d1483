// Kivdex and KivdexEn: one source, the edition chosen by a compile definition.
#include <QApplication>
#include <exception>

#include "app/Startup.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/MessageService.h"
#include "shell/Operation.h"
#include "shell/QtMessages.h"

namespace {

// An exception that leaves an event handler is shown and ends the program
// normally, never through the event loop.
class KivApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
      kiv::ShowMessageBox(e.what(), "Kivdex");
    } catch (...) {
      kiv::ShowMessageBox("Kivdex", "Kivdex");
    }
    QCoreApplication::exit(0);
    return false;
  }
};

}  // namespace

int main(int argc, char **argv) {
#ifdef KIVDEX_ENGLISH
  kiv::SetEdition(kiv::Edition::English);
#endif
  kiv::SetExecutablePath(argv[0]);
  KivApplication app(argc, argv);
  QApplication::setApplicationName(kiv::IsEnglish() ? "KivdexEn" : "Kivdex");
  kiv::QtMessagePresenter messages;
  // An exception that reaches here is shown, and the program ends normally.
  try {
    kiv::RunStartup();
    // From now on operations run off the GUI thread.
    kiv::SetThreadedOperations(true);
    app.exec();
  } catch (const std::exception &e) {
    kiv::ShowMessageBox(e.what(), "Kivdex");
  } catch (...) {
    kiv::ShowMessageBox("Kivdex", "Kivdex");
  }
  // No form outlives the application object: the running operation ends,
  // then every form goes while the application still exists.
  kiv::DestroyForms();
  return 0;
}
