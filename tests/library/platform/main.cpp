// The platform tests run inside one QApplication on the offscreen platform. With
// ZK_PLATFORM_HELPER set, the program instead acts as a helper process for a test.
#include <gtest/gtest.h>

#include <QApplication>

#include "TestSupport.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("ZK_PLATFORM_HELPER")) {
    return zk::qt::test::RunHelperMode(argc, argv);
  }
  // Listing the tests at build time runs without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
