// The observer's probe schedule on the real socket: a listener gives the success line at once,
// everything else the failure line on the eighth tick after the probe started, not earlier.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "Form1.h"
#include "QtProbeSocket.h"
#include "SocketTestSupport.h"
#include "ZKSAMMLUNG/Profile.h"
#include "fakes/Fakes.h"

namespace hostorix::test {
namespace {

struct LoggedLine {
  std::string text;
  std::uint32_t colour;
};

class ProbeWithLogicTest : public ::testing::Test {
 protected:
  // A Form1 on fake window ports and the real socket (its probes go to port instead of 80),
  // loaded from a settings file with the shortest interval, logging switched on by the user.
  void Start(int port, const std::string& host) {
    ASSERT_TRUE(dir_.isValid());
    zk::ResetCurrentIniFile();
    Form1Options options;
    options.settingsFile = dir_.filePath(QStringLiteral("Hostorix.ini")).toStdString();
    options.logFallbackFolder.clear();
    zk::WriteIniValue("Options", "Interval", "0", options.settingsFile);
    socket_ = std::make_unique<QtProbeSocket>(port);
    form_ = std::make_unique<Form1>(
        Form1Ports{window_, statusBar_, clock_, desktop_, messageBox_, *socket_}, options);
    window_.Attach(form_.get());
    form_->Form_Load();
    form_->ServerNameTB.SetText(host);  // as the user types it
    form_->DoPinkChk.SetValue(1);
    ASSERT_TRUE(form_->common.LoggingActive);
    ASSERT_EQ(form_->common.IntervalSecs, 10);
  }
  void TearDown() override {
    form_.reset();
    socket_.reset();
    zk::ResetCurrentIniFile();
  }
  // The lines after the program's start line and the logging line.
  std::vector<LoggedLine> ResultLines() const {
    std::vector<LoggedLine> lines;
    for (std::size_t i = 2; i < form_->TB.LineCount(); ++i) {
      const LogLine l = form_->TB.Line(i);
      lines.push_back({std::string(l.text), l.colour});
    }
    return lines;
  }
  void Tick() {
    form_->Tick.Fire();
    DrainEvents();
  }

  QTemporaryDir dir_;
  zk::fake::Window window_;
  zk::fake::StatusBar statusBar_;
  zk::fake::Clock clock_;
  zk::fake::Desktop desktop_;
  zk::fake::MessageBox messageBox_;
  std::unique_ptr<QtProbeSocket> socket_;
  std::unique_ptr<Form1> form_;
};

TEST_F(ProbeWithLogicTest, AListenerIsOnlineAsSoonAsTheConnectionIsMade) {
  Listener listener;
  ASSERT_TRUE(listener.listening);
  ASSERT_NO_FATAL_FAILURE(Start(listener.port, "127.0.0.1"));
  Tick();  // the first probe starts on the first tick
  EXPECT_EQ(statusBar_.history.at(0).rfind("Rufe 127.0.0.1 ", 0), 0u) << statusBar_.history[0];
  ASSERT_TRUE(RunUntil([&] { return !ResultLines().empty(); }));
  const auto lines = ResultLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "OK: 127.0.0.1 ist online.");
  EXPECT_EQ(lines[0].colour, 0xFF0000u);
  EXPECT_EQ(statusBar_.StatusText(), "OK: 127.0.0.1 ist online.");
  EXPECT_FALSE(form_->common.ProbePending);
  // The logic closed the connection.
  EXPECT_TRUE(RunUntil([&] { return listener.gone == 1; }));
}

TEST_F(ProbeWithLogicTest, WithoutAConnectionTheFailureComesOnTheEighthTickAfterTheStart) {
  const int closedPort = ClosedPort();
  ASSERT_NE(closedPort, 0);
  // (An empty host is no entry at all and never probed: the logic's tests cover it.)
  for (const std::string host : {"127.0.0.1", "nohost.invalid", "www.ihr server.invalid"}) {
    SCOPED_TRACE("host \"" + host + "\"");
    TearDown();
    ASSERT_NO_FATAL_FAILURE(Start(closedPort, host));
    bool attemptEnded = false;
    QObject::connect(socket_.get(), &QtProbeSocket::attemptFailed, [&] { attemptEnded = true; });
    Tick();
    // The refusal or the failed lookup comes and goes without a word.
    ASSERT_TRUE(RunUntil([&] { return attemptEnded; }));
    for (int tick = 2; tick <= 8; ++tick) {
      Tick();
      ASSERT_TRUE(ResultLines().empty()) << "a result on tick " << tick;
      ASSERT_TRUE(form_->common.ProbePending);
    }
    Tick();  // the ninth tick of the probe: the eighth after the one that started it
    const auto lines = ResultLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "ERROR: " + host + " ist nicht erreichbar!");
    EXPECT_EQ(lines[0].colour, 0x0000FFu);
    EXPECT_EQ(statusBar_.StatusText(), lines[0].text);
    EXPECT_FALSE(form_->common.ProbePending);
  }
}

}  // namespace
}  // namespace hostorix::test
