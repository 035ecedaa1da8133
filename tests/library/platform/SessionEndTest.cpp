/*
 * Checks that SessionEnd turns SIGTERM, SIGHUP and SIGINT into a session-end request on a
 * FormWindow, delivered later through the Qt event loop rather than inside the signal handler.
 * Each test builds RecordingEvents, a FormWindow over them and a SessionEnd over the window,
 * raises signals with ::raise, then spins the loop with RunUntil until the expected effect shows.
 * The events log records each query with the number passed to it and each unload, so tests compare
 * the exact sequence, and onQuery lets a test cancel. Several tests count sessionEndRequested
 * emissions with QSignalSpy.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <csignal>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/FormWindow.h"
#include "platform/QtMessageBox.h"
#include "platform/SessionEnd.h"

namespace zk::qt {
namespace {

using test::RecordingEvents;
using test::RunUntil;
using test::ScopedTitle;
using test::WhenMessageBoxOpens;
using Log = std::vector<std::string>;

// Pairs a signal number with its name for SCOPED_TRACE and failure messages.
struct SignalCase {
  int signo;
  const char* name;
};
// HandlersAreRestoredWhenItEnds indexes exactly these three entries.
constexpr SignalCase kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

// Each signal gets a fresh window and SessionEnd, and must end an unrefused session with one
// query, then an unload, leaving the window hidden.
TEST(SessionEndTest, EachSignalReachesTheWindowAsSessionEndThroughTheEventLoop) {
  for (const SignalCase& s : kSignals) {
    SCOPED_TRACE(s.name);
    RecordingEvents events;
    FormWindow window(events);
    SessionEnd sessionEnd(window);
    // Stops this iteration if installing failed, since raising one of these signals under its
    // default disposition would terminate the test program.
    ASSERT_TRUE(sessionEnd.SignalsInstalled());
    window.Show();
    ASSERT_EQ(::raise(s.signo), 0);
    // The handler only wrote a byte: nothing has reached the window yet.
    EXPECT_TRUE(events.log.empty());
    // RunUntil gives false once its patience bound runs out, so a request that never arrives fails
    // here.
    EXPECT_TRUE(RunUntil([&] { return window.IsUnloaded(); }));
    EXPECT_EQ(events.log, (Log{"query:2", "unload"}));
    EXPECT_FALSE(window.IsVisible());
  }
}

// Three signals raised before the loop runs must produce a single request, and a fourth raised
// after that request was handled must produce exactly one more.
TEST(SessionEndTest, SignalsThatComeTogetherAskOnce) {
  RecordingEvents events;
  // Every query is cancelled, so the window stays loaded and the later signal still finds a window
  // to ask.
  events.onQuery = [](bool& cancel, int) { cancel = true; };
  FormWindow window(events);
  SessionEnd sessionEnd(window);
  QSignalSpy requests(&sessionEnd, &SessionEnd::sessionEndRequested);
  ::raise(SIGTERM);
  ::raise(SIGHUP);
  ::raise(SIGTERM);
  EXPECT_TRUE(RunUntil([&] { return requests.count() >= 1; }));
  // Everything that was waiting has been read: a later signal asks again, once.
  ::raise(SIGINT);
  EXPECT_TRUE(RunUntil([&] { return requests.count() >= 2; }));
  EXPECT_EQ(events.log, (Log{"query:2", "query:2"}));
  EXPECT_FALSE(window.IsUnloaded());
}

// A refused query must leave the window loaded and visible without disarming SessionEnd, so the
// next SIGTERM asks again and, with refusals used up, unloads.
TEST(SessionEndTest, RefusedSessionEndKeepsTheProgramAndTheNextSignalAsksAgain) {
  RecordingEvents events;
  int refusals = 1;
  events.onQuery = [&refusals](bool& cancel, int) {
    if (refusals > 0) {
      --refusals;
      cancel = true;
    }
  };
  FormWindow window(events);
  SessionEnd sessionEnd(window);
  window.Show();
  ::raise(SIGTERM);
  // Waiting for the first log entry makes sure the first request was handled before the second
  // signal is raised.
  ASSERT_TRUE(RunUntil([&] { return events.log.size() == 1; }));
  EXPECT_FALSE(window.IsUnloaded());
  EXPECT_TRUE(window.IsVisible());
  ::raise(SIGTERM);
  EXPECT_TRUE(RunUntil([&] { return window.IsUnloaded(); }));
  EXPECT_EQ(events.log, (Log{"query:2", "query:2", "unload"}));
}

// While the query handler has a message box open in a nested loop, a second SIGTERM still emits
// sessionEndRequested but must not start a second query. The answers are No, then Yes: the first
// keeps the program, and a later SIGTERM asks again and unloads.
TEST(SessionEndTest, SecondSignalWhileTheQuestionIsOpenIsIgnoredWithoutHarm) {
  ScopedTitle app("Telvira");
  RecordingEvents events;
  QtMessageBox messageBox;
  FormWindow window(events);
  SessionEnd sessionEnd(window);
  QSignalSpy requests(&sessionEnd, &SessionEnd::sessionEndRequested);
  // The logic asks before it lets the session end, as the publisher does while a request runs.
  std::vector<QMessageBox::StandardButton> answers = {QMessageBox::No, QMessageBox::Yes};
  int questions = 0;
  events.onQuery = [&](bool& cancel, int reason) {
    // Queries with reason kUnloadCloseBox pass without a question and use up no answer.
    if (reason == kUnloadCloseBox) return;
    // at throws if a third question is asked, which fails the test.
    const QMessageBox::StandardButton answer = answers.at(static_cast<std::size_t>(questions++));
    WhenMessageBoxOpens([&requests, answer](QMessageBox* box) {
      const int before = static_cast<int>(requests.count());
      ::raise(SIGTERM);  // the session manager insists while the question is open
      // Waiting on the spy shows that the nested signal was read while the box is still open.
      RunUntil([&] { return requests.count() > before; });
      box->button(answer)->click();
    });
    cancel = messageBox.Show("Die Anwendung ist noch aktiv! Wollen Sie wirklich jetzt abbrechen?",
                             kMsgYesNoQuestionNo) == kAnswerNo;
  };
  window.Show();
  ::raise(SIGTERM);
  // Two requests but only one question: the request raised inside the box started no query of its
  // own.
  ASSERT_TRUE(RunUntil([&] { return questions == 1 && requests.count() == 2; }));
  // The nested request was ignored; "No" keeps the program.
  EXPECT_EQ(events.log, (Log{"query:2"}));
  EXPECT_FALSE(window.IsUnloaded());
  EXPECT_EQ(questions, 1);

  ::raise(SIGTERM);
  EXPECT_TRUE(RunUntil([&] { return window.IsUnloaded(); }));
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(events.log, (Log{"query:2", "query:2", "unload"}));
}

// A signal after a direct Unload still closes remaining top-level widgets such as a parentless
// dialog. The log holds only the entries from Unload itself, so no further query is made.
TEST(SessionEndTest, SignalAfterTheUnloadClosesTheRemainingWindows) {
  RecordingEvents events;
  FormWindow window(events);
  SessionEnd sessionEnd(window);
  QDialog about;  // an about dialog that belongs to no window
  about.show();
  window.Unload();
  ASSERT_TRUE(about.isVisible());
  ::raise(SIGTERM);
  EXPECT_TRUE(RunUntil([&] { return !about.isVisible(); }));
  EXPECT_EQ(events.log, (Log{"query:1", "unload"}));
}

// EndSession called directly returns whether the session may end; a refusal leaves other windows
// open, and an acceptance closes them.
TEST(SessionEndTest, RefusedSessionEndLeavesTheOtherWindowsOpen) {
  RecordingEvents events;
  events.onQuery = [](bool& cancel, int) { cancel = true; };
  FormWindow window(events);
  SessionEnd sessionEnd(window);
  QDialog about;
  about.show();
  EXPECT_FALSE(sessionEnd.EndSession());
  EXPECT_TRUE(about.isVisible());
  // With no handler, nothing cancels, so the second call is accepted.
  events.onQuery = nullptr;
  EXPECT_TRUE(sessionEnd.EndSession());
  EXPECT_FALSE(about.isVisible());
}

TEST(SessionEndTest, HandlersAreRestoredWhenItEnds) {
  // Dispositions in force before SessionEnd, compared after it is destroyed.
  struct sigaction before[3] = {};
  for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i].signo, nullptr, &before[i]);
  {
    RecordingEvents events;
    FormWindow window(events);
    SessionEnd sessionEnd(window);
    // While SessionEnd lives, each signal has a handler of its own, neither default nor ignored.
    for (const SignalCase& s : kSignals) {
      struct sigaction now = {};
      ::sigaction(s.signo, nullptr, &now);
      EXPECT_NE(now.sa_handler, SIG_DFL) << s.name;
      EXPECT_NE(now.sa_handler, SIG_IGN) << s.name;
    }
  }
  for (int i = 0; i < 3; ++i) {
    struct sigaction after = {};
    ::sigaction(kSignals[i].signo, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << kSignals[i].name;
  }
  // A second SessionEnd installs them afresh and works.
  RecordingEvents events;
  FormWindow window(events);
  // The second SessionEnd must install its handlers again; otherwise SIGHUP would hit the restored
  // disposition.
  SessionEnd sessionEnd(window);
  ::raise(SIGHUP);
  EXPECT_TRUE(RunUntil([&] { return window.IsUnloaded(); }));
}

}  // namespace
}  // namespace zk::qt
