// The application object of the panel's tests: the program's own, so that
// errors escaping a handler and the windows' icon are as in the program.

#include <gtest/gtest.h>

#include "panel/application.h"

int main(int argc, char** argv) {
  // Widget tests need no screen; listing the tests happens without CTest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  panel::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
