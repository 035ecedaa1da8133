/*
 * Checks QtStatusBar, which fills a QMainWindow's QStatusBar either with one text label or with
 * three labels for time, date and text. SetClock lets a test fix the time the bar reads and then
 * move it, and Panels lists the visible labels ordered by their x position so tests can index them
 * from left to right. The tests cover text replacement, time and date refreshing without any call,
 * the real clock, and use of the bar after its window was deleted.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QStatusBar>
#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/QtStatusBar.h"
#include "runtime/DateTime.h"

namespace zk::qt {
namespace {

// A clock whose time the test sets.
class SetClock : public ClockPort {
 public:
  // Public so a test can move time while the bar runs; the bar reads it through Now.
  DateTime now{2026, 12, 12, 21, 9, 49};
  DateTime Now() const override { return now; }
  std::string SystemTimeText(const DateTime& dt) const override {
    // A fixed format makes the time panel's text known in advance, for example 21:09:49 for the
    // initial now.
    return FormatDateTime(dt, "hh:mm:ss");
  }
};

// The bar's labels from left to right.
std::vector<QLabel*> Panels(QStatusBar* bar) {
  std::vector<QLabel*> labels;
  for (QLabel* l : bar->findChildren<QLabel*>()) {
    // Only visible labels count, so hidden children of the status bar add no panel.
    if (l->isVisible()) labels.push_back(l);
  }
  // Sorting by x gives the on-screen order, whatever order findChildren returns.
  std::sort(labels.begin(), labels.end(),
            [](QLabel* a, QLabel* b) { return a->geometry().x() < b->geometry().x(); });
  return labels;
}

// In one-text mode there is exactly one visible panel after every SetStatusText, empty text
// included, and StatusText returns the last text set.
TEST(QtStatusBarTest, PublisherBarShowsOneTextThatEachNewOneReplaces) {
  QMainWindow window;
  QtStatusBar bar(window.statusBar(), QtStatusBar::Mode::kOneText);
  window.show();
  for (const std::string text :
       {"Offline", "Die aktuelle IP lautet 192.0.2.7 ... starte FTP-Upload ...",
        "Bitte Login-Angaben prüfen!", ""}) {
    bar.SetStatusText(text);
    const auto panels = Panels(window.statusBar());
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->text().toStdString(), text);
    EXPECT_EQ(bar.StatusText(), text);
  }
}

TEST(QtStatusBarTest, ObserverBarShowsTimeDateAndTextAndKeepsTimeAndDateCurrent) {
  QMainWindow window;
  SetClock clock;
  // The de_DE locale gives the day.month.year form expected below, 12.12.2026.
  QtStatusBar bar(window.statusBar(), QtStatusBar::Mode::kThreePanels, &clock,
                  QLocale(QStringLiteral("de_DE")));
  window.resize(600, 200);
  window.show();
  bar.SetStatusText("Server online");
  auto panels = Panels(window.statusBar());
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0]->text(), QStringLiteral("21:09:49"));
  EXPECT_EQ(panels[1]->text(), QStringLiteral("12.12.2026"));
  EXPECT_EQ(panels[2]->text(), QStringLiteral("Server online"));
  EXPECT_EQ(bar.StatusText(), "Server online");

  // Midnight passes: nobody tells the bar, it shows the new time and date by itself.
  clock.now = {2026, 12, 13, 0, 0, 1};
  // No call tells the bar about the new time; RunUntil waits until the bar's own refresh shows it.
  EXPECT_TRUE(test::RunUntil([&] { return panels[0]->text() == QStringLiteral("00:00:01"); }));
  EXPECT_TRUE(test::RunUntil([&] { return panels[1]->text() == QStringLiteral("13.12.2026"); }));
  EXPECT_EQ(panels[2]->text(), QStringLiteral("Server online"));

  bar.SetStatusText("Server nicht erreichbar");
  EXPECT_EQ(panels[2]->text(), QStringLiteral("Server nicht erreichbar"));
  EXPECT_EQ(panels[0]->text(), QStringLiteral("00:00:01"));
}

TEST(QtStatusBarTest, ObserverBarOnTheRealClockShowsTheTimeOfDay) {
  QMainWindow window;
  QtStatusBar bar(window.statusBar(), QtStatusBar::Mode::kThreePanels);
  window.show();
  const auto panels = Panels(window.statusBar());
  ASSERT_EQ(panels.size(), 3u);
  // The panel always shows one of the seconds around now.
  const QtClock clock;
  // The expected text is taken afresh from the clock at every check, so a passing second does not
  // matter once the refresh and the check agree.
  EXPECT_TRUE(test::RunUntil([&] {
    const QString now = QString::fromStdString(clock.SystemTimeText(clock.Now()));
    return panels[0]->text() == now;
  }));
  const std::string before = clock.SystemDateText(clock.Now());
  const std::string shown = panels[1]->text().toStdString();
  const std::string after = clock.SystemDateText(clock.Now());
  // The date is read before and after the panel so that a day change in between still passes.
  EXPECT_TRUE(shown == before || shown == after) << shown;
}

// The window, and with it the QStatusBar, is deleted while QtStatusBar lives on; SetStatusText and
// StatusText must keep working without it.
TEST(QtStatusBarTest, BarThatGoesFirstLeavesTheStatusTextUsable) {
  auto* window = new QMainWindow;
  SetClock clock;
  QtStatusBar bar(window->statusBar(), QtStatusBar::Mode::kThreePanels, &clock);
  delete window;
  bar.SetStatusText("nach dem Fenster");
  EXPECT_EQ(bar.StatusText(), "nach dem Fenster");
}

}  // namespace
}  // namespace zk::qt
