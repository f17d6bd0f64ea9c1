#pragma once

// Qt's application object for benchmarks that draw or run an event loop, on
// the offscreen platform unless another is set; made once, on first use.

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
