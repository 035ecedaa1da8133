// Both programs started hidden as the desktop starts them at log-on, and brought back from the
// tray icon as the panel does; without a notification area the hidden window ends minimised.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "Desktop.h"

namespace zk::e2e {
namespace {

struct Program {
  const char* name;
  const char* built;
  const char* title;  // the main window's title as a pattern of xdotool search
};

const Program kTelvira{"Telvira", TELVIRA_PROGRAM, "^Telvira \\(V2 Beta 1\\)$"};
const Program kHostorix{"Hostorix", HOSTORIX_PROGRAM, "^Hostorix$"};

// Prepares the home as an automatic start finds it and returns the command line's arguments:
// Telvira with complete login data and "/AUTOSTART" (the switch that its autostart entry
// carries); Hostorix with its autostart entry, which ticks its check box and starts logging.
QStringList PrepareAutostart(const Program& program, ProgramHome& home) {
  EXPECT_TRUE(home.WriteAutostartEntry());
  if (QString(program.name) == "Telvira") {
    // The echo host is a closed port on loopback: nothing leaves the machine.
    home.WriteTelviraSettings({"ftp.example.org", "", "web123", "geheim"}, "127.0.0.1:9");
    return {"/AUTOSTART"};
  }
  home.WriteHostorixSettings("127.0.0.1");
  return {};
}

bool Viewable(const DesktopSession& desktop, const Program& program) {
  return desktop.Windows(program.title, true).size() == 1;
}

TEST(DesktopEndToEndTest, StartedHiddenTheWindowComesBackFromTheTrayIcon) {
  DesktopSession desktop;
  QString why;
  if (!desktop.Start({}, why)) GTEST_SKIP() << why.toStdString();

  struct Click {
    const char* method;  // what the panel calls on the icon
    bool shows;          // the window is visible afterwards
  };
  struct Case {
    const Program& program;
    std::vector<Click> clicks;
  };
  // Telvira shows its window on every mouse action on the icon; Hostorix only on a press of the
  // left button (Activate), not on the right one (ContextMenu) nor the middle one.
  const Case cases[] = {
      {kTelvira, {{"Activate", true}}},
      {kTelvira, {{"ContextMenu", true}}},
      {kHostorix, {{"ContextMenu", false}, {"SecondaryActivate", false}, {"Activate", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.clicks.front().method);
    ProgramHome home(c.program.name, c.program.built);
    ASSERT_TRUE(home.Ok());
    home.Start(desktop, PrepareAutostart(c.program, home));

    const QStringList item = desktop.NextTrayItem();
    ASSERT_EQ(item.size(), 2) << "no tray icon registered; " << home.Errors().toStdString();
    // The icon answers: the start-up is through.
    const ToolRun tip =
        desktop.Run("dbus-send", {"--session", "--print-reply", "--dest=" + item[0], item[1],
                                  "org.freedesktop.DBus.Properties.Get",
                                  "string:org.kde.StatusNotifierItem", "string:ToolTip"});
    EXPECT_TRUE(tip.out.contains(
        QString(c.program.name) == "Telvira" ? "\"Telvira\"" : "\"Hostorix: Klicken für Dialog\""))
        << tip.out.toStdString() << tip.err.toStdString();
    // Hidden: Hostorix never showed it, Telvira showed and hid it during the start-up.
    ASSERT_FALSE(Viewable(desktop, c.program))
        << "the window is on the screen after an automatic start";

    for (const Click& click : c.clicks) {
      SCOPED_TRACE(click.method);
      ASSERT_TRUE(desktop.ClickTrayItem(item, click.method, why)) << why.toStdString();
      if (click.shows) {
        EXPECT_TRUE(WaitFor([&] { return Viewable(desktop, c.program); }));
      } else {
        // The panel's call returns after the program's hooks ran.
        EXPECT_FALSE(Viewable(desktop, c.program));
      }
    }
    EXPECT_TRUE(home.Running()) << home.Errors().toStdString();
  }
}

TEST(DesktopEndToEndTest, WithoutANotificationAreaTheHiddenWindowEndsMinimised) {
  DesktopSession desktop;
  QString why;
  if (!desktop.Start({.notificationArea = false}, why)) GTEST_SKIP() << why.toStdString();
  if (!desktop.HasWindowManager()) {
    GTEST_SKIP() << "no window manager (openbox) to keep a minimised window";
  }
  for (const Program* program : {&kTelvira, &kHostorix}) {
    SCOPED_TRACE(program->name);
    ProgramHome home(program->name, program->built);
    ASSERT_TRUE(home.Ok());
    home.Start(desktop, PrepareAutostart(*program, home));

    // The window manager keeps it iconic: the taskbar still shows it.
    QString window;
    const bool iconic = WaitFor([&] {
      const QStringList all = desktop.Windows(program->title, false);
      if (all.size() != 1) return false;
      window = all[0];
      return desktop.Properties(window, {"WM_STATE"}).contains("window state: Iconic");
    });
    ASSERT_TRUE(iconic) << desktop.Properties(window, {"WM_STATE", "_NET_WM_STATE"}).toStdString()
                        << home.Errors().toStdString();
    EXPECT_TRUE(desktop.Properties(window, {"_NET_WM_STATE"}).contains("_NET_WM_STATE_HIDDEN"));

    // And it comes back as a minimised window does, from the taskbar.
    ASSERT_TRUE(desktop.Run("xdotool", {"windowactivate", window}).Ok());
    EXPECT_TRUE(WaitFor([&] { return desktop.MapState(window) == "IsViewable"; }));
    EXPECT_TRUE(desktop.Properties(window, {"WM_STATE"}).contains("window state: Normal"));
    EXPECT_TRUE(home.Running()) << home.Errors().toStdString();
  }
}

}  // namespace
}  // namespace zk::e2e
