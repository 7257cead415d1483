// The one QApplication of a Qt test executable, made on first use.
#pragma once

#include <QApplication>

inline QApplication *App() {
  static int argc = 1;
  static char name[] = "test";
  static char *argv[] = {name, nullptr};
  static QApplication *app = new QApplication(argc, argv);
  return app;
}
