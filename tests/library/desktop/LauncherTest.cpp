// The launcher hands URLs to the desktop's handler (xdg-open) without a shell and without
// waiting for it (FakeHandler stands in for xdg-open). The offscreen platform has no desktop
// services, so here the launcher starts xdg-open itself; NotificationAreaTest checks the way
// through QDesktopServices on an X display.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeHandler.h"
#include "TestSupport.h"
#include "fakes/Fakes.h"
#include "platform/FormWindow.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/desktop/QtLauncher.h"

namespace zk::qt {
namespace {

using test::RunUntil;
using test::ScopedEnv;

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(handler.Ok());
    path = std::make_unique<ScopedEnv>("PATH", handler.Path().toLocal8Bit());
    handlerDir = std::make_unique<ScopedEnv>("ZK_FAKE_HANDLER_DIR", handler.Dir().toLocal8Bit());
  }
  // Every started handler ends, so that none outlives the test.
  void TearDown() override { EXPECT_TRUE(handler.ReleaseAndWait()); }
  QStringList Files(const QString& pattern) const { return handler.Files(pattern); }
  std::vector<QStringList> Opened() const { return handler.Opened(); }

  test::FakeHandler handler;
  std::unique_ptr<ScopedEnv> path;
  std::unique_ptr<ScopedEnv> handlerDir;
};

TEST_F(LauncherTest, HandsTheUrlAsOneArgumentAndDoesNotWaitForTheHandler) {
  struct Case {
    std::string url;
    int showCommand;
    QString argument;
  };
  const Case cases[] = {
      {"http://www.brisolde.example", 3, "http://www.brisolde.example"},
      {"http://www.netzwelt-magazin.example", 1, "http://www.netzwelt-magazin.example"},
      {"mailto:support@brisolde.example?subject=Telvira (V1.99) unter Windows 6.1.0", 1,
       "mailto:support@brisolde.example?subject=Telvira%20(V1.99)%20unter%20Windows%206.1.0"},
      {"file:///opt/Mein%20Ordner/hilfe.htm", 1, "file:///opt/Mein%20Ordner/hilfe.htm"},
      // Text that a shell would act on is nothing but a part of the one argument.
      {"http://www.brisolde.example/a;b$(touch x)`y`", 1,
       "http://www.brisolde.example/a;b$(touch%20x)%60y%60"},
  };
  QtLauncher launcher;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].url);
    launcher.OpenUrl(cases[i].url, cases[i].showCommand);
    // The handler runs on its own: it has started, and it is still waiting to be released.
    ASSERT_TRUE(RunUntil([&] { return Opened().size() == i + 1; }));
    EXPECT_TRUE(Files("ended.*").isEmpty());
  }
  std::vector<QStringList> opened = Opened();
  std::vector<QString> arguments;
  for (const QStringList& args : opened) {
    ASSERT_EQ(args.size(), 2) << args.join('|').toStdString();
    EXPECT_EQ(args[0], "1");
    arguments.push_back(args[1]);
  }
  std::vector<QString> expected;
  for (const Case& c : cases) expected.push_back(c.argument);
  std::sort(arguments.begin(), arguments.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(arguments, expected);
}

TEST_F(LauncherTest, OpensNothingForATextThatIsNoUrl) {
  QtLauncher launcher;
  for (const char* bad : {"", "--help", "hilfe.htm", "http://[::1"}) {
    launcher.OpenUrl(bad, 1);
  }
  launcher.OpenUrl("http://www.brisolde.example", 1);
  ASSERT_TRUE(RunUntil([&] { return !Opened().empty(); }));
  const std::vector<QStringList> opened = Opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (QStringList{"1", "http://www.brisolde.example"}));
}

TEST_F(LauncherTest, TheDesktopOpensSitesAndHelpThroughTheHandler) {
  QTemporaryDir programDir;
  ASSERT_TRUE(programDir.isValid());
  const QString help = programDir.filePath("Mein Handbuch.htm");
  {
    QFile f(help);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
  }
  test::HidingEvents events;
  FormWindow window(events);
  fake::MessageBox messages;
  DesktopConfig config;
  config.productName = "Telvira";
  QtDesktop desktop(window, messages, config);

  desktop.OpenMakerWebSite();
  ASSERT_TRUE(RunUntil([&] { return Opened().size() == 1; }));
  desktop.OpenPartnerWebSite();
  ASSERT_TRUE(RunUntil([&] { return Opened().size() == 2; }));
  desktop.ShowHelp(help.toStdString(), false);
  ASSERT_TRUE(RunUntil([&] { return Opened().size() == 3; }));
  EXPECT_TRUE(messages.shown.empty());

  std::vector<QString> arguments;
  for (const QStringList& args : Opened()) arguments.push_back(args.value(1));
  std::sort(arguments.begin(), arguments.end());
  const QString helpUrl = "file://" + QString(help).replace(" ", "%20");
  std::vector<QString> expected{"http://www.brisolde.example",
                                "http://www.netzwelt-magazin.example", helpUrl};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(arguments, expected);
}

}  // namespace
}  // namespace zk::qt
