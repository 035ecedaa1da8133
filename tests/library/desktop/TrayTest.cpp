// The tray icon: each activation of the real QSystemTrayIcon reaches its hook, the two programs'
// hook sets, the tooltip, the hook's lifetime, and the main window that minimises instead of
// hiding where the desktop has no notification area (the offscreen platform has none).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "NI_Private/NI_Private.h"
#include "NI_Public/NI_Public.h"
#include "TestSupport.h"
#include "fakes/Fakes.h"
#include "platform/FormWindow.h"
#include "platform/desktop/QtDesktop.h"

namespace zk::qt {
namespace {

using Reason = QSystemTrayIcon::ActivationReason;
using test::ColourIcon;
using test::HidingEvents;
using test::RecordingLauncher;

// Hooks that write "<hook>(<id>)" into calls.
TrayHooks RecordingHooks(std::vector<std::string>& calls) {
  auto record = [&calls](const char* name) {
    return [&calls, name](int id) {
      calls.push_back(std::string(name) + "(" + std::to_string(id) + ")");
    };
  };
  return {record("TrayLeftDown"), record("TrayLeftDoubleClick"), record("TrayRightDown"),
          record("TrayRightDoubleClick")};
}

// As the desktop does: the icon reports the activation.
void Activate(QSystemTrayIcon* icon, Reason reason) {
  ASSERT_NE(icon, nullptr);
  emit icon->activated(reason);
}

TEST(NotifyIconTest, EachActivationOfTheIconReachesItsHook) {
  struct Case {
    std::vector<Reason> reasons;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{QSystemTrayIcon::Trigger}, {"TrayLeftDown(5)"}},
      {{QSystemTrayIcon::DoubleClick}, {"TrayLeftDoubleClick(5)"}},
      {{QSystemTrayIcon::Context}, {"TrayRightDown(5)"}},
      {{QSystemTrayIcon::MiddleClick}, {}},
      {{QSystemTrayIcon::Unknown}, {}},
      // A double click: the press, then the double click in place of the second press.
      {{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick},
       {"TrayLeftDown(5)", "TrayLeftDoubleClick(5)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.calls));
    std::vector<std::string> calls;
    NotifyIcon tray(RecordingHooks(calls));
    QWidget window;
    tray.NotifyIconHook(window);
    tray.NotifyIconAdd(5, ColourIcon(Qt::red), "Telvira");
    for (Reason r : c.reasons) Activate(tray.Icon(5), r);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST(NotifyIconTest, MouseActionsReachTheHooksOnlyWhileAWindowIsHooked) {
  std::vector<std::string> calls;
  NotifyIcon tray(RecordingHooks(calls));
  QWidget window;
  tray.NotifyIconAdd(0, ColourIcon(Qt::red), "Telvira");
  Activate(tray.Icon(0), QSystemTrayIcon::Trigger);
  EXPECT_TRUE(calls.empty()) << "no window hooked yet";

  tray.NotifyIconHook(window);
  EXPECT_EQ(tray.HookedWindow(), &window);
  Activate(tray.Icon(0), QSystemTrayIcon::Context);
  EXPECT_EQ(calls, std::vector<std::string>{"TrayRightDown(0)"});

  tray.NotifyIconUnhook();
  Activate(tray.Icon(0), QSystemTrayIcon::Trigger);
  EXPECT_EQ(calls, std::vector<std::string>{"TrayRightDown(0)"});
}

TEST(NotifyIconTest, AddKeepsAnExistingIconAndDeleteRemovesIt) {
  std::vector<std::string> calls;
  NotifyIcon tray(RecordingHooks(calls));
  tray.NotifyIconAdd(0, ColourIcon(Qt::red), "erstes");
  tray.NotifyIconAdd(0, ColourIcon(Qt::blue), "zweites");
  ASSERT_NE(tray.Icon(0), nullptr);
  EXPECT_EQ(tray.Icon(0)->toolTip(), "erstes");
  EXPECT_TRUE(tray.Icon(0)->isVisible());

  tray.NotifyIconDelete(1);  // not there: nothing changes
  EXPECT_NE(tray.Icon(0), nullptr);
  tray.NotifyIconDelete(0);
  EXPECT_EQ(tray.Icon(0), nullptr);
  tray.NotifyIconAdd(0, ColourIcon(Qt::blue), "neues");
  ASSERT_NE(tray.Icon(0), nullptr);
  EXPECT_EQ(tray.Icon(0)->toolTip(), "neues");
}

TEST(NotifyIconTest, AHookMayRemoveTheIconItWasCalledFor) {
  std::unique_ptr<NotifyIcon> tray;
  int calls = 0;
  TrayHooks hooks;
  hooks.TrayLeftDown = [&](int id) {
    ++calls;
    tray->NotifyIconDelete(id);
    tray->NotifyIconUnhook();
  };
  tray = std::make_unique<NotifyIcon>(hooks);
  QWidget window;
  tray->NotifyIconHook(window);
  tray->NotifyIconAdd(0, ColourIcon(Qt::red), "Telvira");
  Activate(tray->Icon(0), QSystemTrayIcon::Trigger);
  test::RunDeferredDeletes();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(tray->Icon(0), nullptr);
}

TEST(NotifyIconTest, TooltipIsTheTextBeforeANulCutTo63Characters) {
  const std::string a62(62, 'a');
  const std::string a63(63, 'a');
  struct Case {
    std::string text;
    QString tip;
  };
  const Case cases[] = {
      {"Telvira", "Telvira"},
      {"Hostorix: Klicken für Dialog", QString::fromUtf8("Hostorix: Klicken für Dialog")},
      {a63, QString::fromStdString(a63)},
      {a63 + "b", QString::fromStdString(a63)},
      {a63 + std::string(200, 'c'), QString::fromStdString(a63)},
      // An umlaut is one character, not the two bytes of its UTF-8 form.
      {a62 + "üx", QString::fromUtf8(a62 + "ü")},
      // A character outside the basic plane is one character and is never split.
      {a62 + "\U0001F600b", QString::fromUtf8(a62 + "\U0001F600")},
      {std::string("Tele\0fon", 8), "Tele"},
      {"", ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(NotifyIconToolTip(cases[i].text), cases[i].tip);
  }
  // The real icon shows exactly that text.
  std::vector<std::string> calls;
  NotifyIcon tray(RecordingHooks(calls));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int id = static_cast<int>(i);
    tray.NotifyIconAdd(id, ColourIcon(Qt::red), cases[i].text);
    ASSERT_NE(tray.Icon(id), nullptr);
    EXPECT_EQ(tray.Icon(id)->toolTip(), cases[i].tip) << cases[i].text;
  }
}

// A main window with the desktop around it, as the programs build them.
struct ProgramWindow {
  explicit ProgramWindow(bool telvira)
      : window(events), tip(telvira ? "Telvira" : "Hostorix: Klicken für Dialog") {
    events.hide = [this] { window.Hide(); };
    window.resize(300, 200);
    DesktopConfig config;
    config.productName = telvira ? "Telvira" : "Hostorix";
    config.icon = ColourIcon(Qt::darkGreen);
    auto show = [this] {
      ++shows;
      window.Show();
    };
    // Telvira shows its window on every mouse action, Hostorix on the left press only.
    config.trayLeftDown = show;
    if (telvira) {
      config.trayLeftDoubleClick = show;
      config.trayRightDown = show;
      config.trayRightDoubleClick = show;
    }
    desktop = std::make_unique<QtDesktop>(window, messages, config,
                                          DesktopPorts{&launcher, &screen, &clock});
  }
  HidingEvents events;
  FormWindow window;
  std::string tip;
  fake::MessageBox messages;
  RecordingLauncher launcher;
  fake::Screen screen;
  fake::Clock clock;
  int shows = 0;
  std::unique_ptr<QtDesktop> desktop;
};

TEST(TrayHooksTest, TelviraShowsItsWindowOnEveryMouseActionHostorixOnTheLeftPressOnly) {
  struct Case {
    bool telvira;
    std::vector<Reason> reasons;
    int shows;
  };
  const Case cases[] = {
      {true, {QSystemTrayIcon::Trigger}, 1},
      {true, {QSystemTrayIcon::DoubleClick}, 1},
      {true, {QSystemTrayIcon::Context}, 1},
      {true, {QSystemTrayIcon::MiddleClick}, 0},
      // Shown twice by a double click; showing a visible window changes nothing.
      {true, {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, 2},
      {false, {QSystemTrayIcon::Trigger}, 1},
      {false, {QSystemTrayIcon::DoubleClick}, 0},
      {false, {QSystemTrayIcon::Context}, 0},
      {false, {QSystemTrayIcon::MiddleClick}, 0},
      // Hostorix: a double click shows the window through its first press only.
      {false, {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.telvira ? "Telvira" : "Hostorix") + " " +
                 testing::PrintToString(c.reasons));
    ProgramWindow p(c.telvira);
    p.desktop->NotifyIconHook();
    p.desktop->NotifyIconAdd(0, p.tip);
    ASSERT_FALSE(p.window.isVisible());
    for (Reason r : c.reasons) Activate(p.desktop->TrayIcon(0), r);
    EXPECT_EQ(p.shows, c.shows);
    EXPECT_EQ(p.window.isVisible(), c.shows > 0);
    EXPECT_FALSE(p.window.isMinimized());
  }
}

TEST(TrayHooksTest, TheIconIsTheWindowsIconWithTheProgramsTooltip) {
  for (bool telvira : {true, false}) {
    ProgramWindow p(telvira);
    p.desktop->NotifyIconHook();
    p.desktop->NotifyIconAdd(0, p.tip);
    QSystemTrayIcon* icon = p.desktop->TrayIcon(0);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QString::fromStdString(p.tip));
    const QImage shown = icon->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::darkGreen));
    EXPECT_EQ(p.window.windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8),
              QColor(Qt::darkGreen));

    p.desktop->NotifyIconDelete(0);
    p.desktop->NotifyIconUnhook();
    EXPECT_EQ(p.desktop->TrayIcon(0), nullptr);
  }
}

// How a program hides its main window.
enum class HideBy { kHideCall, kCloseBox, kHideBeforeFirstShow };

TEST(NoNotificationAreaTest, AHiddenWindowIsMinimisedAndComesBackFromIt) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    GTEST_SKIP() << "this platform has a notification area";
  }
  for (HideBy how : {HideBy::kHideCall, HideBy::kCloseBox, HideBy::kHideBeforeFirstShow}) {
    SCOPED_TRACE(static_cast<int>(how));
    ProgramWindow p(true);
    EXPECT_FALSE(p.desktop->HasNotificationArea());
    if (how != HideBy::kHideBeforeFirstShow) p.window.Show();
    // Hostorix hides its window at an automatic start before it adds the icon.
    if (how == HideBy::kHideBeforeFirstShow) p.window.Hide();
    p.desktop->NotifyIconHook();
    p.desktop->NotifyIconAdd(0, p.tip);
    if (how == HideBy::kHideCall) p.window.Hide();
    if (how == HideBy::kCloseBox) {
      p.window.close();
      EXPECT_EQ(p.events.log, (std::vector<std::string>{"query:0"}));
    }
    EXPECT_TRUE(p.window.isVisible()) << "never unreachable";
    EXPECT_TRUE(p.window.isMinimized());
    EXPECT_FALSE(p.window.IsUnloaded());

    p.window.Show();  // what the tray hooks and the taskbar do
    EXPECT_TRUE(p.window.isVisible());
    EXPECT_FALSE(p.window.isMinimized());
  }
}

TEST(NoNotificationAreaTest, UnloadStillHidesAndWithoutTheDesktopHideHides) {
  {
    ProgramWindow p(true);
    p.window.Show();
    p.window.Unload();
    EXPECT_TRUE(p.window.IsUnloaded());
    EXPECT_FALSE(p.window.isVisible());
  }
  {
    ProgramWindow p(true);
    p.window.Show();
    p.desktop.reset();  // the window lives on without its desktop
    p.window.Hide();
    EXPECT_FALSE(p.window.isVisible());
  }
}

}  // namespace
}  // namespace zk::qt
