// GoogleTest main for the shell's window tests: an offscreen QApplication and
// scripted message boxes.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/MessageService.h"

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
