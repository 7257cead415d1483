// Kivdex and KivdexEn: one source, the edition chosen by a compile definition.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "app/Startup.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "shell/QtMessages.h"

int main(int argc, char **argv) {
#ifdef KIVDEX_ENGLISH
  kiv::SetEdition(kiv::Edition::English);
#endif
  kiv::SetExecutablePath(argv[0]);
  QApplication app(argc, argv);
  QApplication::setApplicationName(kiv::IsEnglish() ? "KivdexEn" : "Kivdex");
  // Qt's own dialogs (file, message and print dialogs) in Chinese for the
  // Chinese edition (Debian's qt6-translations-l10n).
  QTranslator qtTexts;
  if (!kiv::IsEnglish() &&
      qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  kiv::QtMessagePresenter messages;
  // An exception that reaches here is shown, and the program ends normally.
  try {
    kiv::RunStartup();
    app.exec();
  } catch (const std::exception &e) {
    kiv::ShowMessageBox(e.what(), "Kivdex");
  }
  return 0;
}
