// The "Info" button of each main window, clicked for real with the mouse again and again: one
// about dialog, never a second one.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "Desktop.h"

namespace zk::e2e {
namespace {

TEST(DesktopEndToEndTest, TheAboutDialogOpensOnceHoweverOftenInfoIsClicked) {
  DesktopSession desktop;
  QString why;
  if (!desktop.Start({}, why)) GTEST_SKIP() << why.toStdString();

  struct Case {
    const char* name;
    const char* built;
    const char* title;       // the main window's title
    const char* button;      // the Info button's name or tooltip
    const char* aboutTitle;  // the about dialog's title as a pattern
  };
  const Case cases[] = {
      {"Telvira", TELVIRA_PROGRAM, "Telvira (V2 Beta 1)", "Info", "^Info über Telvira$"},
      {"Hostorix", HOSTORIX_PROGRAM, "Hostorix", "Info", "^Info über Hostorix$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHome home(c.name, c.built);
    ASSERT_TRUE(home.Ok());
    if (QString(c.name) == "Telvira") {
      home.WriteTelviraSettings({"ftp.example.org", "", "web123", "geheim"}, "127.0.0.1:9");
    } else {
      home.WriteHostorixSettings("127.0.0.1");
    }
    QProcessEnvironment accessible;
    accessible.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    home.Start(desktop, {}, accessible);

    QString mainWindow;
    ASSERT_TRUE(WaitFor([&] {
      const QStringList shown =
          desktop.Windows("^" + QRegularExpression::escape(c.title) + "$", true);
      if (shown.size() == 1) mainWindow = shown[0];
      return shown.size() == 1;
    })) << home.Errors().toStdString();
    QRect button;
    ASSERT_TRUE(WaitFor([&] {
      button = desktop.FindControl(c.title, c.button, why);
      return !button.isEmpty();
    })) << why.toStdString();

    for (int click = 1; click <= 3; ++click) {
      SCOPED_TRACE(click);
      // The main window comes to the front (over the dialog) and takes the focus.
      desktop.Run("xdotool", {"windowraise", mainWindow});
      desktop.Run("xdotool", {desktop.HasWindowManager() ? "windowactivate" : "windowfocus",
                              "--sync", mainWindow});
      ASSERT_TRUE(WaitFor([&] { return desktop.FocusedWindow() == mainWindow; }));
      ASSERT_TRUE(desktop.ClickAt(button));
      // The dialog is shown and takes the focus: the click has been handled.
      QStringList about;
      ASSERT_TRUE(WaitFor([&] {
        about = desktop.Windows(c.aboutTitle, true);
        return about.size() == 1 && desktop.FocusedWindow() == about[0];
      })) << about.join(' ').toStdString();
      EXPECT_EQ(desktop.Windows(c.aboutTitle, false).size(), 1);
    }
    EXPECT_TRUE(home.Running()) << home.Errors().toStdString();
  }
}

}  // namespace
}  // namespace zk::e2e
