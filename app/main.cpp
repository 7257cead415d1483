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
#include <exception>
#include <memory>

#include "app/Startup.h"
#include "link/Ep3.h"
#include "platform/AppDir.h"
#include "platform/Edition.h"
#include "shell/QtMessages.h"

int main(int argc, char **argv) {
#ifdef KIVDEX_ENGLISH
  kiv::SetEdition(kiv::Edition::English);
#endif
  kiv::SetExecutablePath(argv[0]);
  const bool check = argc > 1 && std::strcmp(argv[1], "--check-startup") == 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName(kiv::IsEnglish() ? "KivdexEn" : "Kivdex");
  std::unique_ptr<kiv::QtMessagePresenter> messages;
  if (!check) messages = std::make_unique<kiv::QtMessagePresenter>();
  // An exception that reaches here is shown, and the program ends normally.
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
      return connected ? 0 : 1;
    }
    app.exec();
  } catch (const std::exception &e) {
    kiv::ShowMessageBox(e.what(), "Kivdex");
  }
  return 0;
}
