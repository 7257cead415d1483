// The program's dialogs show where they showed before: centred over the
// main window the first time, and there again after, whatever other windows
// are on show meanwhile (a device form).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/Startup.h"
#include "platform/AppDir.h"
#include "platform/MessageService.h"
#include "shell/Dispatcher.h"
#include "shell/Globals.h"
#include "shell/Main.h"
#include "shell/Setting.h"
#include "shell/TypeDlg.h"
#include "sim/SimProgrammer.h"
#include "tests/app/ProgramFixture.h"

namespace kiv::test {
namespace {

TEST(DialogPlacement, CentredOverTheMainWindowTheFirstTimeAndAfter) {
  ScriptedMessages messages;
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
  qputenv("KIVDEX_SIMULATE", "4590");
  SetAppDir(KIVDEX_TEST_APPDIR);
  RunStartup();
  QApplication::processEvents();
  ASSERT_NE(TypeDlg, nullptr);
  ASSERT_NE(Setting1, nullptr);
  // The main window without a side frame (as maximised under a window
  // manager), alone on show: the class library's guess of a frame's height
  // fell back to 40 pixels there.
  TypeDlg->hide();
  MainForm->showFullScreen();
  QApplication::processEvents();
  const QPoint centre = MainForm->frameGeometry().center();
  Setting1->show();
  QApplication::processEvents();
  const QRect settings = Setting1->geometry();
  EXPECT_LE((settings.center() - centre).manhattanLength(), 2) << "the settings are not centred over the main window";
  Setting1->hide();
  // A device form on show, then the settings again: where they were.
  SelectedDeviceName = DeviceTitle = "AT28C64B";
  DeviceParams = "AT28CX 8";
  OpenDeviceForm();
  QApplication::processEvents();
  Setting1->show();
  QApplication::processEvents();
  EXPECT_EQ(Setting1->geometry(), settings) << "the settings moved between two showings";
  Setting1->hide();
  // The selection dialog shown again stands where it stood.
  const QRect select = TypeDlg->geometry();
  TypeDlg->show();
  QApplication::processEvents();
  EXPECT_EQ(TypeDlg->geometry(), select);
  if (sim::Instance()) sim::Instance()->RemoveChip();
  EndProgram();
}

}  // namespace
}  // namespace kiv::test
