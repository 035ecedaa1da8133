// The desktop tests run inside one QApplication on the offscreen platform. With
// ZK_DESKTOP_HELPER set, the program instead acts as a helper process of the notification area
// tests (see Helpers.h).
#include <gtest/gtest.h>

#include <QApplication>

#include "Helpers.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("ZK_DESKTOP_HELPER")) {
    return zk::qt::test::RunHelper(argc, argv);
  }
  // Listing the tests at build time runs without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
