// Kivdex and KivdexEn: one source, the edition chosen by a compile definition.
//
// `kivdex --check-startup` checks an installation: it starts as usual, with
// the messages on the console instead of in message boxes, prints the program
// folder it found, the programmer it connected to, the folders it reads the
// programmer's bitstreams from and the last one it loaded (models 4160, 4170,
// 4590), and ends (exit code 0 when a programmer is connected).
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>
#include <memory>

#include "app/Startup.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "platform/FileIo.h"
#include "platform/MessageService.h"
#include "shell/Operation.h"
#include "shell/QtMessages.h"
#include "shell/QtSound.h"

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

// The check prints only its own lines.  Qt's platform plugins without a
// window system (offscreen, minimal) warn for each window the forms make that
// they cannot pass on its size hints or raise it, and Qt warns of the runtime
// folder a server login has no XDG_RUNTIME_DIR for: none of these says
// anything about the installation, so they are dropped during the check.
// Qt's other messages pass on as usual.
QtMessageHandler g_qtMessages = nullptr;

bool CheckNoise(QtMsgType type, const QString &text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) return false;
  return text.startsWith(QLatin1String("This plugin does not support")) ||
         text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void CheckMessages(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (CheckNoise(type, text)) return;
  if (g_qtMessages) g_qtMessages(type, context, text);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

int main(int argc, char **argv) {
  kiv::IgnoreFileSizeSignal();
#ifdef KIVDEX_ENGLISH
  kiv::SetEdition(kiv::Edition::English);
#endif
  kiv::SetExecutablePath(argv[0]);
  const bool check = argc > 1 && std::strcmp(argv[1], "--check-startup") == 0;
  // The check opens no window: it runs on the offscreen platform unless the
  // user names one, so that it also works without a display (a server, an SSH
  // login), where the desktop platform cannot start and ends the program.
  if (check && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    bool platformArgument = false;
    for (int i = 1; i < argc; ++i) platformArgument = platformArgument || std::strcmp(argv[i], "-platform") == 0;
    if (!platformArgument) qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (check) g_qtMessages = qInstallMessageHandler(CheckMessages);
  KivApplication app(argc, argv);
  QApplication::setApplicationName(kiv::IsEnglish() ? "KivdexEn" : "Kivdex");
  std::unique_ptr<kiv::QtMessagePresenter> messages;
  std::unique_ptr<kiv::QtSoundPlayer> sounds;
  if (!check) {
    messages = std::make_unique<kiv::QtMessagePresenter>();
    sounds = std::make_unique<kiv::QtSoundPlayer>();
  }
  // Qt's own dialogs (file, message and print dialogs) in Chinese for the
  // Chinese edition (Debian's qt6-translations-l10n).
  QTranslator qtTexts;
  if (!kiv::IsEnglish() &&
      qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  // An exception that reaches here is shown, and the program ends normally.
  int status = 0;
  try {
    kiv::RunStartup();
    if (check) {
      QApplication::processEvents();
      const bool connected = kiv::Ep3 && kiv::Ep3->Connected;
      std::printf("program folder: %s\nprogrammer: %s%s\n", kiv::AppDir().c_str(), kiv::ModelText,
                  connected ? "" : " (not connected)");
      for (const std::string &folder : kiv::BitstreamFolders()) std::printf("bitstream folder: %s\n", folder.c_str());
      std::printf("last bitstream: %s\n", kiv::LastBitstreamPath.c_str());
      std::fflush(stdout);
      status = connected ? 0 : 1;
    } else {
      // From now on operations run off the GUI thread.
      kiv::SetThreadedOperations(true);
      app.exec();
    }
  } catch (const std::exception &e) {
    kiv::ShowMessageBox(e.what(), "Kivdex");
  } catch (...) {
    kiv::ShowMessageBox("Kivdex", "Kivdex");
  }
  // No form outlives the application object: the running operation ends,
  // then every form goes while the application still exists.
  kiv::DestroyForms();
  return status;
}
