// The front, with a small program of the test's own whose logic writes down what reaches it:
// the order of the start (load, Started, tick, session end), an end at once during the start,
// signals that come while the program still starts, the messages of a session that ends by a
// signal, the console's lines and the test hooks.
#include <gtest/gtest.h>
#include <signal.h>

#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "QtTestSupport.h"
#include "console/Console.h"
#include "front/ConsoleFront.h"
#include "front/Program.h"
#include "front/TestHooks.h"
#include "front/WindowFront.h"
#include "platform/QtStatusBar.h"
#include "platform/SessionEnd.h"

namespace zk::qt {
namespace {

using Log = std::vector<std::string>;
using test::RunUntil;

// What the test's program does; the logic writes down every event that reaches it.
struct Script {
  Log log;
  bool endAtLoad = false;            // ends at once in its load event (a second instance)
  bool askBeforeEnd = false;         // asks a Yes/No question before it lets itself end
  std::function<void()> duringLoad;  // runs inside the load event
  std::function<void()> onTick;
};

// The program's logic and its form events are one object: Events() returns this object, so load,
// query and unload reach the same log as the tick and Started.
class TestLogic : public ProgramLogic, public FormEvents {
 public:
  // The tick's connection is kept in listeners_. Each tick is logged before onTick runs, so
  // anything that hook causes shows up after its "tick".
  TestLogic(const FrontPorts& ports, Script& script) : ports_(ports), script_(script) {
    listeners_ += tick_.onTick.Connect([this] {
      script_.log.push_back("tick");
      if (script_.onTick) script_.onTick();
    });
  }
  FormEvents& Events() override { return *this; }
  Timer& Tick() override { return tick_; }
  // Only Form_Load sets ended_, and only when endAtLoad is set.
  bool Running() const override { return !ended_; }
  void Started() override {
    script_.log.push_back("started");
    // The window tests read this text back from the status bar. The console tests find it as a
    // written line, but only when consoleStatusLines is set.
    ports_.statusBar.SetStatusText("gestartet");
  }
  void Unloaded() override { script_.log.push_back("unloaded"); }

  void Form_Load() override {
    script_.log.push_back("load");
    if (script_.duringLoad) script_.duringLoad();
    // ended_ is set before endAtOnce is called, so Running() already returns false while that call
    // runs.
    if (script_.endAtLoad) {
      ended_ = true;
      ports_.endAtOnce();
    }
  }
  void Form_QueryUnload(bool& cancel, int reason) override {
    // The reason is logged as a number. The window's own Unload gives "query:1" and a signal gives
    // "query:2".
    script_.log.push_back("query:" + std::to_string(reason));
    if (!script_.askBeforeEnd) return;
    // In the window tests this goes to the fake box unless realBoxes is set. When a signal ends
    // the program, the answer is logged as "yes".
    const int answer = ports_.messages.Show("Wirklich beenden?", kMsgYesNoQuestionNo);
    script_.log.push_back(answer == kAnswerYes ? "yes" : "no");
    // Any answer but Yes cancels the end and keeps the program running.
    cancel = answer != kAnswerYes;
  }
  void Form_Unload() override { script_.log.push_back("unload"); }

 private:
  FrontPorts ports_;
  // This holds a reference: each test's Script must outlive the front and the logic it owns.
  Script& script_;
  Timer tick_;
  Connections listeners_;
  bool ended_ = false;
};

class TestForm : public WindowForm {
 public:
  // The status bar is parented to the window, so the window deletes it.
  explicit TestForm(FormWindow& window) : bar_(new QStatusBar(&window)) {
    window.setStatusBar(bar_);
  }
  QStatusBar* StatusBarWidget() override { return bar_; }
  bool ThreePanelStatusBar() const override { return false; }
  void Bind(ProgramLogic& /*logic*/) override {}

 private:
  QStatusBar* bar_;
};

class TestProgram : public Program {
 public:
  explicit TestProgram(Script& script, TrayShows trayShows = TrayShows::kEveryAction,
                       bool statusLines = true)
      : script_(script), trayShows_(trayShows), statusLines_(statusLines) {
    spec_.command = "prufling";
    spec_.title = "Prüfling";
    spec_.version = {1, 2, 3};
  }
  const CommandLineSpec& Spec() const override { return spec_; }
  bool ReadOptions(const CommandLine& /*line*/, std::string& /*error*/) override { return true; }
  // trayShows decides which tray hooks bring the window back. kEveryAction sets all four,
  // kLeftPress only the left press (see TheTrayHooksThatBringTheWindowBack).
  DesktopSettings Desktop() const override {
    DesktopSettings settings;
    settings.description = "Ein Programm zum Prüfen";
    settings.iconFile = "prufling.png";
    settings.trayShows = trayShows_;
    settings.consoleStatusLines = statusLines_;
    return settings;
  }
  std::unique_ptr<ProgramLogic> MakeLogic(const FrontPorts& ports) override {
    // The logged kind shows which front built the logic. The console tests expect "logic:console"
    // first, with no "form" before it.
    script_.log.push_back(ports.kind == FrontKind::kWindow ? "logic:window" : "logic:console");
    return std::make_unique<TestLogic>(ports, script_);
  }
  std::unique_ptr<WindowForm> MakeForm(FormWindow& window) override {
    script_.log.push_back("form");
    return std::make_unique<TestForm>(window);
  }

 private:
  Script& script_;
  CommandLineSpec spec_;
  TrayShows trayShows_;
  bool statusLines_;
};

// The window front on fakes; the program's messages go to a fake box unless a test wants the
// real ones.
class WindowFrontTest : public ::testing::Test {
 protected:
  void SetUp() override { app_.title = "Prüfling"; }
  std::unique_ptr<WindowFront> Make(TestProgram& program, int tickMs = 0, bool realBoxes = false) {
    WindowFrontOptions options;
    // A tickMs of 0 leaves the tick at the logic's own interval; a value such as 10 overrides it,
    // which the first test reads back from Tick().Interval().
    options.hooks.tickMs = tickMs;
    // Without a fake box, the front keeps its own message boxes. The signal test needs those to
    // see messages().Unattended().
    if (!realBoxes) options.messages = &box_;
    options.services = {nullptr, &beep_, &clock_, &settings_, &random_};
    // The front owns the returned desktop; desktop_ only points at it and is valid while that
    // front lives.
    options.makeDesktop = [this](FormWindow&, MessageBoxPort&, std::function<void()>) {
      auto desktop = std::make_unique<fake::Desktop>();
      desktop_ = desktop.get();
      return desktop;
    };
    return std::make_unique<WindowFront>(program, std::move(options));
  }

  fake::Application app_;
  // Declared after app_, so app_ is fully built before the scope takes it.
  fake::ScopedApp scopedApp_{app_};
  fake::MessageBox box_;
  fake::Beeper beep_;
  fake::Clock clock_;
  fake::SettingsStore settings_;
  fake::Random random_;
  fake::Desktop* desktop_ = nullptr;
};

TEST_F(WindowFrontTest, BuildsTheProgramThenStartsItAfterItsLoadWithTheTickAndTheSessionEnd) {
  Script script;
  TestProgram program(script);
  auto front = Make(program, 10);
  // Building the front calls MakeForm and MakeLogic only; the tick and the session end wait for
  // Load.
  EXPECT_EQ(script.log, (Log{"form", "logic:window"})) << "nothing runs while the front is built";
  EXPECT_FALSE(front->tickTimer().isActive());
  EXPECT_EQ(front->sessionEnd(), nullptr);
  EXPECT_EQ(front->logic().Tick().Interval(), 10) << "the tick's test hook";

  front->Load();
  // Only the first four entries are compared, because ticks may already have been appended after
  // "started".
  ASSERT_GE(script.log.size(), 4u);
  EXPECT_EQ(Log(script.log.begin(), script.log.begin() + 4),
            (Log{"form", "logic:window", "load", "started"}));
  EXPECT_TRUE(front->tickTimer().isActive());
  EXPECT_EQ(front->tickTimer().interval(), 10);
  ASSERT_NE(front->sessionEnd(), nullptr);
  EXPECT_TRUE(front->sessionEnd()->SignalsInstalled());
  EXPECT_EQ(front->statusBar().StatusText(), "gestartet");
  // With a 10 ms interval, two ticks are expected well within the patience of RunUntil.
  EXPECT_TRUE(RunUntil([&] { return front->logic().Tick().Fired() >= 2; }));
}

TEST_F(WindowFrontTest, AProgramThatEndsDuringItsStartRunsNothingMoreAndIgnoresSignals) {
  Script script;
  script.endAtLoad = true;
  TestProgram program(script);
  auto front = Make(program, 10);
  front->Load();
  EXPECT_TRUE(front->EndedAtOnce());
  // After an end at once, Run returns 0 without entering a running program.
  EXPECT_EQ(front->Run(), 0);
  EXPECT_FALSE(front->tickTimer().isActive());
  EXPECT_EQ(front->sessionEnd(), nullptr);
  ::raise(SIGTERM);  // caught, and nothing comes of it
  QTest::qWait(50);
  EXPECT_EQ(script.log, (Log{"form", "logic:window", "load"}));
}

// A signal that comes while the program still starts (here: inside its load event) is taken
// up once the start is through: the program ends the regular way, after its Started.
TEST_F(WindowFrontTest, ASignalDuringTheStartEndsTheProgramOnceItHasStarted) {
  Script script;
  script.duringLoad = [] {
    ::raise(SIGTERM);
    // The wait lets the pending signal be seen while the program is still inside Form_Load.
    QTest::qWait(50);  // the event loop runs (as in a message box of the start)
  };
  TestProgram program(script);
  auto front = Make(program);
  // With the tick off, no "tick" entries come between "started" and "query:2", so the whole log
  // can be compared exactly.
  front->logic().Tick().SetEnabled(false);
  front->Load();
  EXPECT_TRUE(RunUntil([&] { return front->window().IsUnloaded(); }));
  EXPECT_EQ(front->Run(), 0);
  EXPECT_EQ(script.log,
            (Log{"form", "logic:window", "load", "started", "query:2", "unload", "unloaded"}));
}

// By a signal nobody is asked: the open question is answered Yes, and the program ends.
TEST_F(WindowFrontTest, ASignalAnswersTheOpenQuestionAndEndsWithoutAsking) {
  Script script;
  script.askBeforeEnd = true;
  TestProgram program(script);
  auto front = Make(program, 0, /*realBoxes=*/true);
  front->logic().Tick().SetEnabled(false);
  front->Load();
  // The program's own end asks; the signal comes while the question is open.
  QTimer::singleShot(0, [&] { front->window().Unload(); });
  QTimer::singleShot(100, [] { ::raise(SIGTERM); });
  EXPECT_TRUE(RunUntil([&] { return front->window().IsUnloaded(); }));
  EXPECT_TRUE(front->messages().Unattended());
  // The first four entries (form, logic, load, started) are skipped. "query:1" is the program's
  // own Unload, answered Yes on the program's behalf.
  EXPECT_EQ(Log(script.log.begin() + 4, script.log.end()), (Log{"query:1", "yes", "unload"}));
}

TEST_F(WindowFrontTest, TheTrayHooksThatBringTheWindowBackAreTheProgramsChoice) {
  Script script;
  struct Case {
    TrayShows shows;
    int hooks;
  };
  // Hooks a TrayShows value leaves unset are empty std::function objects and are skipped by the
  // check below. Every action gives 4 shows, the left press alone 1.
  for (const Case c : {Case{TrayShows::kEveryAction, 4}, Case{TrayShows::kLeftPress, 1}}) {
    TestProgram program(script, c.shows);
    int shown = 0;
    const DesktopConfig config = DesktopConfigOf(
        program, [&shown] { ++shown; }, QIcon());
    EXPECT_EQ(config.productName, "Prüfling");
    EXPECT_EQ(config.description, "Ein Programm zum Prüfen");
    for (const auto* hook : {&config.trayLeftDown, &config.trayLeftDoubleClick,
                             &config.trayRightDown, &config.trayRightDoubleClick}) {
      if (*hook) (*hook)();
    }
    EXPECT_EQ(shown, c.hooks);
  }
}

// The console flavour, writing into a file the test reads.
class ConsoleFrontTest : public ::testing::Test {
 protected:
  // file_ is declared before output_, so the file is open when output_ is built. The same file
  // serves as both of its streams.
  ConsoleFrontTest() : file_(std::tmpfile()), output_(file_, file_, false) {
    app_.title = "Prüfling";
  }
  // A file from std::tmpfile is removed when it is closed.
  ~ConsoleFrontTest() override { std::fclose(file_); }
  int Run(TestProgram& program, int tickMs = 0) {
    ConsoleFrontOptions options;
    options.hooks.tickMs = tickMs;
    options.services = {nullptr, &beep_, &clock_, &settings_, &random_};
    options.output = &output_;
    ConsoleFront front(program, options);
    QTimer patience;  // a broken end leaves the loop with 99 instead of hanging the suite
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    patience.start(test::kPatienceMs);
    // The front's result is the loop's exit code, or 99 when the patience timer fired.
    return front.Run();
  }
  // The whole file is read from the start each time. Text from earlier runs in the same fixture
  // stays in it.
  std::string Written() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  std::FILE* file_;
  ConsoleOutput output_;
  fake::Application app_;
  fake::ScopedApp scopedApp_{app_};
  fake::Beeper beep_;
  fake::Clock clock_;
  fake::SettingsStore settings_;
  fake::Random random_;
};

TEST_F(ConsoleFrontTest, ASignalEndsTheRunUnattendedAndTheAnswerIsWrittenDown) {
  for (const int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    Script script;
    script.askBeforeEnd = true;
    // done lives in the mutable lambda, so the signal is raised on the first tick only; later
    // ticks do nothing more.
    script.onTick = [signo, done = false]() mutable {
      if (!done) ::raise(signo);
      done = true;
    };
    TestProgram program(script);
    EXPECT_EQ(Run(program, 5), 0);
    // The number of ticks before the end varies, so only the last four entries are compared.
    const Log expectedEnd{"query:2", "yes", "unload", "unloaded"};
    ASSERT_GE(script.log.size(), expectedEnd.size());
    EXPECT_EQ(Log(script.log.end() - 4, script.log.end()), expectedEnd);
    EXPECT_EQ(Log(script.log.begin(), script.log.begin() + 3),
              (Log{"logic:console", "load", "started"}));
  }
  const std::string written = Written();
  // The status text appears as a time-stamped line. The question appears with the program's title
  // and the answer it was given.
  EXPECT_NE(written.find("2026.12.12 21:09:49 gestartet\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Prüfling: Wirklich beenden? [Antwort: Ja]"), std::string::npos)
      << written;
}

TEST_F(ConsoleFrontTest, StatusTextsAreLinesOnlyForAProgramThatWantsThem) {
  Script script;
  // The first tick leaves the loop with 0, so each run ends without a signal or a question.
  script.onTick = [] { QCoreApplication::exit(0); };
  TestProgram silent(script, TrayShows::kLeftPress, /*statusLines=*/false);
  EXPECT_EQ(Run(silent, 5), 0);
  // The silent run is checked before the speaking run writes, because Written returns everything
  // written so far.
  EXPECT_EQ(Written().find("gestartet"), std::string::npos);
  TestProgram speaking(script, TrayShows::kLeftPress, /*statusLines=*/true);
  EXPECT_EQ(Run(speaking, 5), 0);
  EXPECT_NE(Written().find("gestartet"), std::string::npos);
}

TEST_F(ConsoleFrontTest, AProgramThatEndsDuringItsStartIsNotStarted) {
  Script script;
  script.endAtLoad = true;
  TestProgram program(script);
  EXPECT_EQ(Run(program, 5), 0);
  // The console front neither logs "started" nor ticks once the program ended in its load.
  EXPECT_EQ(script.log, (Log{"logic:console", "load"}));
}

TEST(TestHooksTest, TheTickHookCountsOnlyWholeMillisecondsInTheProgramsRange) {
  // The accepted range is 5 to 500. "4" and "501" fall outside and give 0, " 7 " is read as 7
  // after trimming, and non-numbers, exponents, negatives, empty and unset all give 0.
  const std::pair<const char*, int> cases[] = {{nullptr, 0}, {"", 0},    {"20", 20},
                                               {" 7 ", 7},   {"4", 0},   {"501", 0},
                                               {"1e2", 0},   {"abc", 0}, {"-5", 0}};
  for (const auto& [value, ms] : cases) {
    // The third argument is true only for the nullptr case, which leaves the variable unset.
    test::ScopedEnv env("PRUFLING_TICK_MS", value ? QByteArray(value) : QByteArray(),
                        value == nullptr);
    EXPECT_EQ(ReadTestHooks("prufling", 5, 500).tickMs, ms) << (value ? value : "(unset)");
  }
  // The other hooks are read from variables named with the same upper-case prefix as the tick.
  test::ScopedEnv trace("PRUFLING_TRACE", "1");
  test::ScopedEnv log("PRUFLING_TEST_MESSAGE_LOG", "/tmp/x.log");
  const TestHooks hooks = ReadTestHooks("prufling", 5, 500);
  EXPECT_TRUE(hooks.trace);
  EXPECT_EQ(hooks.messageLog, "/tmp/x.log");
}

}  // namespace
}  // namespace zk::qt
