#pragma once

// One QGuiApplication for a benchmark program, made the first time a
// benchmark that draws text needs it; offscreen unless QT_QPA_PLATFORM names
// another platform.

#include <QGuiApplication>

namespace test_support {

inline void EnsureGuiApplication() {
  static int argc = 1;
  static char name[] = "lcdpanel_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
}

}  // namespace test_support
