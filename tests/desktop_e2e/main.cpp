// The end-to-end desktop tests of both programs. With ZK_E2E_HELPER=panel the program instead
// acts as the panel of the test desktop (Panel.h).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Panel.h"

int main(int argc, char** argv) {
  if (qgetenv("ZK_E2E_HELPER") == "panel") return zk::e2e::RunPanel(argc, argv);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
