/*
 * Checks when ProgramLifetime::Run returns. It returns 0 once the main FormWindow has unloaded and
 * no shown window is left, and at once if the window unloaded before Run. A main window hidden to
 * the tray keeps the program running. Each test drives the program from zero-delay timers inside
 * the loop. RunProgram ends a loop that would otherwise run forever with 99, so a wrong rule fails
 * instead of hanging. The RecordingEvents logs show which close requests reached the main window,
 * including the session end that SIGTERM brings about through SessionEnd.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/FormWindow.h"
#include "platform/ProgramLifetime.h"
#include "platform/SessionEnd.h"

namespace zk::qt {
namespace {

using test::RecordingEvents;
using Log = std::vector<std::string>;

// Runs step after everything that is waiting now, and what that posts in turn, has run.
void Later(std::function<void()> step) {
  // Two queued hops and a zero-delay timer put step behind the events that are queued now and
  // behind what those queue in turn, so step sees the state after deferred reactions have run.
  QMetaObject::invokeMethod(
      qApp,
      [step = std::move(step)] {
        QMetaObject::invokeMethod(
            qApp, [step] { QTimer::singleShot(0, qApp, step); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

// Runs the program's loop; a loop that does not end by the lifetime rule ends by the
// patience bound with 99.
int RunProgram(ProgramLifetime& lifetime) {
  QTimer patience;
  patience.setSingleShot(true);
  // 99 from the patience timer tells a hang apart from the 0 or 7 that the tests expect.
  QObject::connect(&patience, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  patience.start(test::kPatienceMs);
  return lifetime.Run();
}

// Hides on the close box, as both programs do.
void HideOnCloseBox(RecordingEvents& events, FormWindow& window) {
  // Cancelling the close-box query and hiding keeps the window loaded, so the program lives on
  // with no visible window.
  events.onQuery = [&window](bool& cancel, int reason) {
    if (reason == kUnloadCloseBox) {
      cancel = true;
      window.Hide();
    }
  };
}

TEST(ProgramLifetimeTest, ProgramEndsWhenItsMainWindowUnloads) {
  RecordingEvents events;
  FormWindow window(events);
  ProgramLifetime lifetime(window);
  window.Show();
  QTimer::singleShot(0, [&] { window.Unload(); });
  EXPECT_EQ(RunProgram(lifetime), 0);
  EXPECT_TRUE(lifetime.Ended());
}

TEST(ProgramLifetimeTest, ProgramThatUnloadsDuringItsStartEndsWithoutEnteringTheLoop) {
  RecordingEvents events;
  FormWindow window(events);
  ProgramLifetime lifetime(window);
  // The window unloads before Run, so Run must return 0 at once; loopRan stays false because the
  // zero timer never fires inside Run.
  window.Unload();  // a second instance ends from its load handler
  bool loopRan = false;
  QTimer::singleShot(0, [&] { loopRan = true; });
  EXPECT_EQ(RunProgram(lifetime), 0);
  EXPECT_FALSE(loopRan);
  // The pending zero timer would otherwise fire in a later test's loop and write to loopRan, which
  // no longer exists.
  QCoreApplication::processEvents();  // leaves nothing behind for later tests
}

TEST(ProgramLifetimeTest, ClosingTheLastVisibleWindowDoesNotEndTheProgram) {
  RecordingEvents events;
  FormWindow window(events);
  HideOnCloseBox(events, window);
  ProgramLifetime lifetime(window);
  QDialog about;
  window.Show();
  about.show();
  bool mainHiddenBeforeAboutClosed = false;
  QTimer::singleShot(0, [&] {
    window.windowHandle()->close();  // to the tray
    mainHiddenBeforeAboutClosed = !window.IsVisible();
    about.close();  // now no window is visible
    // Had the program ended when its last visible window closed, Run would have returned 0, not 7.
    Later([] { QCoreApplication::exit(7); });
  });
  EXPECT_EQ(RunProgram(lifetime), 7);
  EXPECT_TRUE(mainHiddenBeforeAboutClosed);
  // Nothing tried to close the hidden main window behind the program's back.
  EXPECT_EQ(events.log, (Log{"query:0"}));
  EXPECT_FALSE(window.IsUnloaded());
  EXPECT_FALSE(lifetime.Ended());
}

TEST(ProgramLifetimeTest, AnOpenDialogOutlivesTheMainWindowAndEndsTheProgramWhenItCloses) {
  struct Case {
    const char* name;
    std::function<void(QDialog&)> closeDialog;
  } cases[] = {
      {"close box", [](QDialog& d) { d.close(); }},
      {"accept", [](QDialog& d) { d.accept(); }},
      {"hide", [](QDialog& d) { d.hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEvents events;
    FormWindow window(events);
    ProgramLifetime lifetime(window);
    QDialog about;
    window.Show();
    about.show();
    bool runningAfterUnload = false;
    QTimer::singleShot(0, [&] {
      window.Unload();
      // Later lets the unload be fully handled before the check that the open dialog still keeps
      // the program running.
      Later([&] {
        runningAfterUnload = true;
        EXPECT_FALSE(lifetime.Ended());
        c.closeDialog(about);
      });
    });
    EXPECT_EQ(RunProgram(lifetime), 0);
    EXPECT_TRUE(runningAfterUnload);
    EXPECT_EQ(events.log, (Log{"query:1", "unload"}));
  }
}

TEST(ProgramLifetimeTest, HiddenWindowsAndTooltipsDoNotKeepTheProgram) {
  RecordingEvents events;
  FormWindow window(events);
  ProgramLifetime lifetime(window);
  // A dialog that was never shown and a tooltip window must not count as open windows.
  QDialog hiddenDialog;  // created, never shown
  QWidget tooltip(nullptr, Qt::ToolTip);
  tooltip.show();
  window.Show();
  QTimer::singleShot(0, [&] { window.Unload(); });
  EXPECT_EQ(RunProgram(lifetime), 0);
}

TEST(ProgramLifetimeTest, SessionEndTakesTheDialogAlongAndEndsTheProgram) {
  RecordingEvents events;
  FormWindow window(events);
  HideOnCloseBox(events, window);
  ProgramLifetime lifetime(window);
  SessionEnd sessionEnd(window);
  QDialog about;
  window.Show();
  about.show();
  // SIGTERM reaches the main window as a query with reason 2 (query:2). HideOnCloseBox cancels
  // only reason 0, so the window unloads, the dialog is closed with it, and Run returns 0.
  QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  EXPECT_EQ(RunProgram(lifetime), 0);
  EXPECT_EQ(events.log, (Log{"query:2", "unload"}));
  EXPECT_FALSE(about.isVisible());
}

TEST(ProgramLifetimeTest, QuestionDuringTheUnloadDoesNotEndTheProgramEarly) {
  RecordingEvents events;
  FormWindow window(events);
  ProgramLifetime lifetime(window);
  bool questionWasAnswered = false;
  // The unload asks something (the beta report question); the program ends after it.
  events.onUnload = [&] {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Telvira"), QStringLiteral("Bericht?"),
                    QMessageBox::Yes | QMessageBox::No);
    test::WhenMessageBoxOpens([](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); });
    questionWasAnswered = box.exec() == QMessageBox::Yes;
  };
  window.Show();
  QTimer::singleShot(0, [&] { window.Unload(); });
  EXPECT_EQ(RunProgram(lifetime), 0);
  EXPECT_TRUE(questionWasAnswered);
}

}  // namespace
}  // namespace zk::qt
