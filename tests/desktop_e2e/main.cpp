// The end-to-end desktop tests of both programs. With ZK_E2E_HELPER=panel the program instead
// acts as the panel of the test desktop (Panel.h); with ZK_E2E_HELPER=telvira-settings it
// writes Telvira's settings into $XDG_CONFIG_HOME as the program stores them, with the login
// of ZK_E2E_LOGIN (server, folder, user, password separated by tabs) and the IP-echo host of
// ZK_E2E_ECHO_HOST (used by scripts/screenshots).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Desktop.h"
#include "Panel.h"

int main(int argc, char** argv) {
  if (qgetenv("ZK_E2E_HELPER") == "panel") return zk::e2e::RunPanel(argc, argv);
  if (qgetenv("ZK_E2E_HELPER") == "telvira-settings") {
    QCoreApplication app(argc, argv);
    zk::e2e::WriteTelviraSettings(qEnvironmentVariable("XDG_CONFIG_HOME"),
                                  qEnvironmentVariable("ZK_E2E_LOGIN").split('\t'),
                                  qEnvironmentVariable("ZK_E2E_ECHO_HOST"));
    return 0;
  }
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
