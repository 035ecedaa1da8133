// The window without a screen: the form events it raises and its close rules.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fakes.h"
#include "console/ConsoleWindow.h"

namespace zk::qt {
namespace {

using Log = std::vector<std::string>;

using fake::RecordingEvents;

// Counts the window's unloaded signals through a lambda capturing this, so a Counted must stay
// alive as long as its window can emit.
struct Counted {
  int unloaded = 0;
  explicit Counted(ConsoleWindow& window) {
    QObject::connect(&window, &ConsoleWindow::unloaded, [this] { ++unloaded; });
  }
};

// Load raises only Form_Load; Show, Hide and SetCaption change state without raising any event.
TEST(ConsoleWindowTest, LoadRaisesFormLoadAndShowingOnlyChangesAFlag) {
  RecordingEvents events;
  ConsoleWindow window(events);
  window.Load();
  EXPECT_EQ(events.log, Log{"load"});
  EXPECT_FALSE(window.IsVisible());
  window.Show();
  EXPECT_TRUE(window.IsVisible());
  window.Hide();
  EXPECT_FALSE(window.IsVisible());
  window.SetCaption("Hostorix");
  EXPECT_EQ(window.Caption(), "Hostorix");
  EXPECT_EQ(events.log, Log{"load"});
}

TEST(ConsoleWindowTest, ACancelledRequestKeepsTheWindowAndTheNextOneIsAskedAgain) {
  RecordingEvents events;
  int refusals = 1;
  // Refuses only the first query: the close-box request is cancelled and the window stays, while
  // the session-end request that follows goes through.
  events.onQuery = [&refusals](bool& cancel, int) {
    if (refusals > 0) {
      --refusals;
      cancel = true;
    }
  };
  ConsoleWindow window(events);
  Counted counted(window);
  window.Show();
  EXPECT_FALSE(window.RequestClose(kUnloadCloseBox));
  EXPECT_FALSE(window.IsUnloaded());
  EXPECT_TRUE(window.IsVisible());
  EXPECT_EQ(counted.unloaded, 0);

  EXPECT_TRUE(window.RequestClose(kUnloadSessionEnd));
  EXPECT_TRUE(window.IsUnloaded());
  EXPECT_FALSE(window.IsVisible());
  EXPECT_EQ(counted.unloaded, 1);
  // Reasons are logged as numbers: 0 for the close box, 2 for the end of the session.
  EXPECT_EQ(events.log, (Log{"query:0", "query:2", "unload"}));
}

TEST(ConsoleWindowTest, NothingReachesTheLogicAfterTheUnload) {
  RecordingEvents events;
  ConsoleWindow window(events);
  Counted counted(window);
  window.Unload();  // the program's own unload: reason 1
  ASSERT_TRUE(window.IsUnloaded());
  EXPECT_FALSE(window.RequestClose(kUnloadSessionEnd));
  EXPECT_FALSE(window.RequestClose(kUnloadCloseBox));
  // A second Unload, and Show after the unload, change nothing and raise nothing.
  window.Unload();
  window.Show();
  EXPECT_FALSE(window.IsVisible());
  EXPECT_EQ(events.log, (Log{"query:1", "unload"}));
  EXPECT_EQ(counted.unloaded, 1);
}

TEST(ConsoleWindowTest, RequestsWhileOneIsBeingDecidedAreIgnored) {
  RecordingEvents events;
  ConsoleWindow window(events);
  Counted counted(window);
  bool nestedQuery = true, nestedUnload = true;
  // A signal handled while the logic decides, and the logic's own unload inside its unload.
  events.onQuery = [&](bool&, int) { nestedQuery = window.RequestClose(kUnloadSessionEnd); };
  events.onUnload = [&] {
    nestedUnload = window.RequestClose(kUnloadSessionEnd);
    window.Unload();
  };
  // Each nested request returns false and logs nothing, so unload runs once.
  EXPECT_TRUE(window.RequestClose(kUnloadCloseBox));
  EXPECT_FALSE(nestedQuery);
  EXPECT_FALSE(nestedUnload);
  EXPECT_EQ(events.log, (Log{"query:0", "unload"}));
  EXPECT_EQ(counted.unloaded, 1);
}

TEST(ConsoleWindowTest, AFailedDecisionLeavesTheWindowAbleToBeAskedAgain) {
  RecordingEvents events;
  bool fail = true;
  // The exception leaves the window undecided rather than stuck, so the next request is asked
  // again.
  events.onQuery = [&fail](bool&, int) {
    if (fail) throw std::runtime_error("kaputt");
  };
  ConsoleWindow window(events);
  Counted counted(window);
  EXPECT_THROW(window.RequestClose(kUnloadSessionEnd), std::runtime_error);
  EXPECT_FALSE(window.IsUnloaded());
  fail = false;
  EXPECT_TRUE(window.RequestClose(kUnloadSessionEnd));
  EXPECT_EQ(events.log, (Log{"query:2", "query:2", "unload"}));
  EXPECT_EQ(counted.unloaded, 1);
}

}  // namespace
}  // namespace zk::qt
