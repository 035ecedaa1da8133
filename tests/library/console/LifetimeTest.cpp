// The end signals as events of the event loop, and the life of a console front: a signal ends
// the session at the window with reason 2, the message box goes unattended, Run() returns 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Fakes.h"
#include "QtTestSupport.h"
#include "console/Console.h"
#include "console/ConsoleLifetime.h"
#include "console/ConsoleWindow.h"
#include "console/SignalPipe.h"

namespace zk::qt {
namespace {

using test::RunUntil;
using Log = std::vector<std::string>;

struct SignalCase {
  const char* name;
  std::function<int()> send;
};

const SignalCase kSignals[] = {
    {"raise(SIGTERM)", [] { return ::raise(SIGTERM); }},
    {"kill(SIGHUP)", [] { return ::kill(::getpid(), SIGHUP); }},
    {"raise(SIGINT)", [] { return ::raise(SIGINT); }},
};

TEST(SignalPipeTest, EachEndSignalArrivesThroughTheEventLoop) {
  for (const SignalCase& s : kSignals) {
    SCOPED_TRACE(s.name);
    SignalPipe pipe;
    ASSERT_TRUE(pipe.Installed());
    int received = 0;
    QObject::connect(&pipe, &SignalPipe::received, [&received] { ++received; });
    ASSERT_EQ(s.send(), 0);
    // The handler only wrote a byte: nothing has happened yet.
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(RunUntil([&] { return received > 0; }));
    EXPECT_EQ(received, 1);
  }
}

TEST(SignalPipeTest, SignalsThatComeTogetherAreReportedOnce) {
  SignalPipe pipe;
  ASSERT_TRUE(pipe.Installed());
  int received = 0;
  QObject::connect(&pipe, &SignalPipe::received, [&received] { ++received; });
  ::raise(SIGTERM);
  ::raise(SIGINT);
  ::raise(SIGHUP);
  ASSERT_TRUE(RunUntil([&] { return received > 0; }));
  // Every waiting byte was read at once: nothing more comes of them.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(received, 1);
  // A later signal is reported again.
  ::raise(SIGTERM);
  EXPECT_TRUE(RunUntil([&] { return received > 1; }));
  EXPECT_EQ(received, 2);
}

volatile sig_atomic_t g_ownHandlerCalls = 0;
extern "C" void OwnHandler(int) { g_ownHandlerCalls = g_ownHandlerCalls + 1; }

TEST(SignalPipeTest, OnePipeAtATimeAndTheHandlersBeforeComeBack) {
  struct sigaction own = {};
  own.sa_handler = OwnHandler;
  sigemptyset(&own.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(::sigaction(SIGHUP, &own, &before), 0);
  {
    SignalPipe first;
    ASSERT_TRUE(first.Installed());
    SignalPipe second;
    EXPECT_FALSE(second.Installed());
    int received = 0;
    QObject::connect(&first, &SignalPipe::received, [&received] { ++received; });
    ::raise(SIGHUP);
    EXPECT_TRUE(RunUntil([&] { return received > 0; }));
    EXPECT_EQ(g_ownHandlerCalls, 0);
  }
  // Both gone: the handler from before is back, and a new pipe may take the signals.
  ::raise(SIGHUP);
  EXPECT_EQ(g_ownHandlerCalls, 1);
  {
    SignalPipe again;
    EXPECT_TRUE(again.Installed());
  }
  ::sigaction(SIGHUP, &before, nullptr);
}

// The logic of a program: asks before it ends (a Yes/No question whose "No" keeps it running)
// and records what it was told.
struct AskingEvents : FormEvents {
  MessageBoxPort* messages = nullptr;
  Log log;
  int refusals = 0;  // requests to refuse first
  std::function<void()> onQuery;
  void Form_Load() override { log.push_back("load"); }
  void Form_QueryUnload(bool& cancel, int reason) override {
    const int answer = messages->Show("Wirklich beenden?", kMsgYesNoQuestionNo);
    log.push_back("query:" + std::to_string(reason) + ":" + std::to_string(answer));
    if (refusals > 0) {
      --refusals;
      cancel = true;
    } else {
      cancel = answer != kAnswerYes;
    }
    if (onQuery) onQuery();
  }
  void Form_Unload() override { log.push_back("unload"); }
};

// A console front's parts, writing into a file the test reads.
class ConsoleFixture : public ::testing::Test {
 protected:
  ConsoleFixture()
      : out_(std::tmpfile()),
        output_(out_, out_, false),
        messages_(output_, clock_),
        window_(events_),
        scopedApp_(app_) {
    app_.title = "Hostorix";
    events_.messages = &messages_;
    window_.Sequence().SetMessages(&messages_.Routed());
    // A broken lifetime ends the loop with 99 instead of hanging the suite.
    guard_.setSingleShot(true);
    guard_.setInterval(test::kPatienceMs);
    QObject::connect(&guard_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  }
  ~ConsoleFixture() override {
    if (out_ != nullptr) std::fclose(out_);
  }
  std::string Written() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  int RunLifetime(ConsoleLifetime& lifetime) {
    guard_.start();
    const int code = lifetime.Run();
    guard_.stop();
    return code;
  }

  std::FILE* out_;
  fake::Clock clock_;
  ConsoleOutput output_;
  ConsoleMessages messages_;
  AskingEvents events_;
  ConsoleWindow window_;
  fake::Application app_;
  fake::ScopedApp scopedApp_;
  QTimer guard_;
};

TEST_F(ConsoleFixture, EachSignalEndsTheSessionAtTheWindowUnattended) {
  for (const SignalCase& s : kSignals) {
    SCOPED_TRACE(s.name);
    AskingEvents events;
    ConsoleMessages messages(output_, clock_);
    events.messages = &messages;
    ConsoleWindow window(events);
    window.Sequence().SetMessages(&messages.Routed());
    ConsoleLifetime lifetime(window);
    window.Load();
    // Before the signal a question takes "No": the program keeps running.
    EXPECT_EQ(messages.Show("Frage", kMsgYesNoQuestionNo), kAnswerNo);
    ASSERT_EQ(s.send(), 0);
    EXPECT_EQ(RunLifetime(lifetime), 0);
    EXPECT_TRUE(window.IsUnloaded());
    EXPECT_TRUE(messages.Routed().Unattended());
    EXPECT_EQ(events.log, (Log{"load", "query:2:6", "unload"}));
  }
  EXPECT_NE(Written().find("Hostorix: Wirklich beenden? [Antwort: Ja]"), std::string::npos)
      << Written();
}

TEST_F(ConsoleFixture, ARefusedEndKeepsTheProgramRunningUntilTheNextSignal) {
  ConsoleLifetime lifetime(window_);
  events_.refusals = 1;
  int queries = 0;
  events_.onQuery = [&queries] {
    // The second signal comes while the program runs on.
    if (++queries == 1) QTimer::singleShot(0, [] { ::raise(SIGTERM); });
  };
  window_.Load();
  ::raise(SIGHUP);
  EXPECT_EQ(RunLifetime(lifetime), 0);
  EXPECT_EQ(events_.log, (Log{"load", "query:2:6", "query:2:6", "unload"}));
}

TEST_F(ConsoleFixture, TheProgramsOwnUnloadEndsTheLoop) {
  ConsoleLifetime lifetime(window_);
  window_.Load();
  events_.refusals = 0;
  messages_.Routed().GoUnattended();  // so that the question lets it end
  QTimer::singleShot(0, [this] { window_.Unload(); });
  EXPECT_EQ(RunLifetime(lifetime), 0);
  EXPECT_EQ(events_.log, (Log{"load", "query:1:6", "unload"}));
}

TEST_F(ConsoleFixture, EndAtOnceBeforeRunReturnsAtOnceWithoutTheEndSequence) {
  ConsoleLifetime lifetime(window_);
  window_.Load();
  lifetime.EndAtOnce();
  EXPECT_EQ(RunLifetime(lifetime), 0);
  EXPECT_FALSE(window_.IsUnloaded());
  EXPECT_EQ(events_.log, Log{"load"});
}

TEST_F(ConsoleFixture, EndAtOnceWhileRunningLeavesTheLoop) {
  ConsoleLifetime lifetime(window_);
  window_.Load();
  QTimer::singleShot(0, [&lifetime] { lifetime.EndAtOnce(); });
  EXPECT_EQ(RunLifetime(lifetime), 0);
  EXPECT_FALSE(window_.IsUnloaded());
  EXPECT_EQ(events_.log, Log{"load"});
}

TEST_F(ConsoleFixture, AWindowUnloadedBeforeRunReturnsAtOnce) {
  ConsoleLifetime lifetime(window_);
  messages_.Routed().GoUnattended();
  window_.Unload();
  ASSERT_TRUE(window_.IsUnloaded());
  EXPECT_EQ(RunLifetime(lifetime), 0);
  EXPECT_EQ(events_.log, (Log{"query:1:6", "unload"}));
}

}  // namespace
}  // namespace zk::qt
