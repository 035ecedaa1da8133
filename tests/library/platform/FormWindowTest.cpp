/*
 * Checks that FormWindow turns every way of closing into the same sequence of logic events that
 * RecordingEvents logs: a "query:<reason>" call that may cancel, then "unload". The Ways table
 * pairs each close path with the reason code its query must carry, and the first tests run every
 * row through the accepted, cancelled and asked-again cases. Further tests cover hiding instead of
 * closing, an unloaded window that ignores every later request, and a request made while another
 * is still being decided.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWindow>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/FormWindow.h"
#include "platform/SessionEnd.h"

namespace zk::qt {
namespace {

using test::RecordingEvents;
using Log = std::vector<std::string>;

// The ways a close request reaches the window, with the reason the logic must see.
struct Way {
  const char* name;
  int reason;
  std::function<void(FormWindow&)> request;
};

// The logs below show the reason values: "query:0" for the close box, "query:1" for Unload and
// "query:2" for session end.
std::vector<Way> Ways() {
  return {
      {"close box of the window system", kUnloadCloseBox,
       [](FormWindow& w) { w.windowHandle()->close(); }},
      {"QWidget::close", kUnloadCloseBox, [](FormWindow& w) { w.close(); }},
      {"the program's own Unload", kUnloadCode, [](FormWindow& w) { w.Unload(); }},
      {"RequestClose with reason 2", kUnloadSessionEnd,
       [](FormWindow& w) { w.RequestClose(kUnloadSessionEnd); }},
  };
}

TEST(FormWindowTest, EveryCloseRequestCarriesItsReasonAndUnloadsTheWindow) {
  for (const Way& way : Ways()) {
    SCOPED_TRACE(way.name);
    RecordingEvents events;
    FormWindow window(events);
    QSignalSpy unloaded(&window, &FormWindow::unloaded);
    window.Load();
    window.Show();
    ASSERT_TRUE(window.IsVisible());
    way.request(window);
    // The "load" entry comes from Load; Show alone records nothing, as CaptionShowAndHide
    // confirms.
    EXPECT_EQ(events.log, (Log{"load", "query:" + std::to_string(way.reason), "unload"}));
    EXPECT_TRUE(window.IsUnloaded());
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(unloaded.count(), 1);
  }
}

TEST(FormWindowTest, CancelledRequestKeepsTheWindowAsItWas) {
  for (const Way& way : Ways()) {
    SCOPED_TRACE(way.name);
    RecordingEvents events;
    // Every query is cancelled, so the window must stay visible and loaded and must not emit
    // unloaded.
    events.onQuery = [](bool& cancel, int) { cancel = true; };
    FormWindow window(events);
    QSignalSpy unloaded(&window, &FormWindow::unloaded);
    window.Show();
    way.request(window);
    EXPECT_EQ(events.log, (Log{"query:" + std::to_string(way.reason)}));
    EXPECT_FALSE(window.IsUnloaded());
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(unloaded.count(), 0);
    // Still alive: the next request is asked again.
    events.onQuery = nullptr;
    way.request(window);
    EXPECT_TRUE(window.IsUnloaded());
  }
}

TEST(FormWindowTest, CloseBoxThatHidesTheWindowKeepsItLoaded) {
  RecordingEvents events;
  FormWindow window(events);
  // Only the close box is cancelled and turned into hiding, so query:0 hides the window while the
  // later Unload, reason 1, goes through.
  events.onQuery = [&window](bool& cancel, int reason) {
    if (reason == kUnloadCloseBox) {
      cancel = true;
      window.Hide();
    }
  };
  window.Show();
  window.windowHandle()->close();
  EXPECT_FALSE(window.IsVisible());
  EXPECT_FALSE(window.IsUnloaded());
  window.Show();
  EXPECT_TRUE(window.IsVisible());
  window.Unload();
  EXPECT_EQ(events.log, (Log{"query:0", "query:1", "unload"}));
  EXPECT_TRUE(window.IsUnloaded());
}

TEST(FormWindowTest, AfterTheUnloadTheWindowIsGoneForGood) {
  RecordingEvents events;
  FormWindow window(events);
  window.Show();
  window.Unload();
  ASSERT_EQ(events.log, (Log{"query:1", "unload"}));
  // None of these may query again or show the window; the log stays as it was after the unload.
  window.Unload();
  window.close();
  window.RequestClose(kUnloadSessionEnd);
  window.Show();
  EXPECT_EQ(events.log, (Log{"query:1", "unload"}));
  EXPECT_FALSE(window.IsVisible());
}

TEST(FormWindowTest, RequestWhileOneIsBeingDecidedIsIgnored) {
  RecordingEvents events;
  FormWindow window(events);
  bool nestedResult = true;
  // The nested RequestClose runs inside the query for Unload; it must return false and add nothing
  // to the log.
  events.onQuery = [&](bool&, int reason) {
    if (reason == kUnloadCode) nestedResult = window.RequestClose(kUnloadSessionEnd);
  };
  events.onUnload = [&] { window.close(); };  // a close inside the unload changes nothing
  window.Show();
  window.Unload();
  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(events.log, (Log{"query:1", "unload"}));
  EXPECT_TRUE(window.IsUnloaded());
}

TEST(FormWindowTest, CaptionShowAndHide) {
  RecordingEvents events;
  FormWindow window(events);
  window.SetCaption("Telvira (V2 Beta 1) – Prüfung");
  EXPECT_EQ(window.Caption(), "Telvira (V2 Beta 1) – Prüfung");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Telvira (V2 Beta 1) – Prüfung"));
  EXPECT_FALSE(window.IsVisible());
  window.Show();
  EXPECT_TRUE(window.IsVisible());
  // showMinimized goes past FormWindow; Show must still bring the window back to normal size.
  window.showMinimized();
  window.Show();  // from the tray: back to normal size
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.IsVisible());
  window.Hide();
  EXPECT_FALSE(window.IsVisible());
  EXPECT_TRUE(events.log.empty());
}

}  // namespace
}  // namespace zk::qt
