// The real program, end to end: `hostorix` runs offscreen in a folder of its own with its
// settings next to it and its autostart entry in a private configuration folder, so that it
// switches logging on by itself. It probes a listener that this test starts, stops and starts
// again, and ends with SIGTERM as at the end of a session. The log must hold the start line, the
// logging line, one success, one failure eight ticks after the start of its probe, the next
// success and the end line, and the saved RTF file exactly those lines in their colours.
//
// Test hooks of the program (see observer/ui/main.cpp): HOSTORIX_TICK_MS=100 makes a tick last
// 100 ms, so the ten-second interval passes in a second; HOSTORIX_TRACE=1 writes every log line
// and status text with its tick number to standard output, which the test follows. The listener
// takes port 80 on a loopback address of its own (127.x.y.z, so that runs in parallel do not
// meet) where it may (root, or the right to bind low ports); otherwise it takes a free port and
// tells the program through the test hook HOSTORIX_PROBE_PORT.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

// Qt's "emit" keyword would break the reader, which uses the word as a name.
#pragma push_macro("emit")
#undef emit
#include "../Listener.h"
#include "RtfReader.h"
#pragma pop_macro("emit")

namespace hostorix::test {
namespace {

constexpr int kPatienceMs = 60000;  // only a broken program gets near it

bool RunUntil(const std::function<bool()>& done, int patienceMs = kPatienceMs) {
  QDeadlineTimer deadline(patienceMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// One line of the program's trace.
struct TraceLine {
  long tick = 0;
  std::string kind;    // "log" or "status"
  std::string colour;  // of a log line: "BBGGRR"
  std::string text;    // a log line with its time stamp
};

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(HostorixProgramTest, ProbesAListenerThatGoesAndComesBackAndSavesTheLogAtTheSessionEnd) {
  // The listener: port 80 where allowed, else a free port and the test hook.
  QRandomGenerator* random = QRandomGenerator::global();
  const QString host = QStringLiteral("127.%1.%2.%3")
                           .arg(random->bounded(1, 255))
                           .arg(random->bounded(0, 256))
                           .arg(random->bounded(1, 255));
  const QHostAddress address(host);
  Listener listener;
  bool portOverride = false;
  if (!listener.Listen(address, 80)) {
    portOverride = true;
    if (!listener.Listen(address, 0)) {
      GTEST_SKIP() << "no listener on loopback: " << listener.Error().toStdString();
    }
  }
  const int port = listener.Port();
  std::cout << "[   NOTE   ] listener on " << host.toStdString() << ":" << port
            << (portOverride ? " (port 80 not allowed: HOSTORIX_PROBE_PORT tells the program)" : "")
            << "\n";

  // The program's folder with a copy of the program and its settings; home, configuration and
  // runtime folders of its own; a working folder for the log file.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir root(dir.path());
  for (const char* sub : {"program", "home", "config/autostart", "cache", "runtime", "work"}) {
    ASSERT_TRUE(root.mkpath(QLatin1String(sub)));
  }
  QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString program = root.filePath(QStringLiteral("program/hostorix"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZK_HOSTORIX_PATH), program));
  // Interval position 0 (10 s; written as "00", which the start writes back as "0"), the
  // listener's address, only changes of state logged.
  const QString ini = root.filePath(QStringLiteral("program/Hostorix.ini"));
  ASSERT_NO_FATAL_FAILURE(
      WriteFile(ini, "[Options]\nInterval=00\nServer=" + host.toUtf8() + "\nNoteAll=0\n"));
  ASSERT_NO_FATAL_FAILURE(
      WriteFile(root.filePath(QStringLiteral("config/autostart/Hostorix.desktop")),
                "[Desktop Entry]\nType=Application\nName=Hostorix\nExec=" + program.toUtf8() +
                    " /AUTOSTART\n"));

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
  env.remove(QStringLiteral("XDG_CONFIG_DIRS"));
  env.insert(QStringLiteral("HOSTORIX_TICK_MS"), QStringLiteral("100"));
  env.insert(QStringLiteral("HOSTORIX_TRACE"), QStringLiteral("1"));
  if (portOverride)
    env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(port));
  else
    env.remove(QStringLiteral("HOSTORIX_PROBE_PORT"));
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(root.filePath(QStringLiteral("work")));
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setReadChannel(QProcess::StandardOutput);
  process.setInputChannelMode(QProcess::ManagedInputChannel);

  // Follow the trace; the listener goes after the first success and comes back after the
  // failure; the session ends after the next success.
  std::vector<TraceLine> trace;
  std::vector<TraceLine> logLines;
  QByteArray pending;
  QByteArray errors;
  auto countLogged = [&](const char* prefix) {
    int n = 0;
    for (const TraceLine& l : logLines) n += l.text.find(prefix) == 20 ? 1 : 0;
    return n;
  };
  QObject::connect(&process, &QProcess::readyReadStandardError,
                   [&] { errors += process.readAllStandardError(); });
  QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
    pending += process.readAllStandardOutput();
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QList<QByteArray> parts = pending.left(end).split('\t');
      pending.remove(0, end + 1);
      TraceLine line;
      line.tick = parts.value(0).toLong();
      line.kind = parts.value(1).toStdString();
      if (line.kind == "log") {
        line.colour = parts.value(2).toStdString();
        line.text = parts.value(3).toStdString();
        logLines.push_back(line);
      } else {
        line.text = parts.value(2).toStdString();
      }
      trace.push_back(line);
    }
  });

  process.start(program, {});
  ASSERT_TRUE(process.waitForStarted(kPatienceMs)) << process.errorString().toStdString();
  auto running = [&] { return process.state() == QProcess::Running; };
  auto stopProgram = [&] {
    if (running()) {
      process.kill();
      process.waitForFinished(kPatienceMs);
    }
  };

  const bool firstSuccess = RunUntil([&] { return countLogged("OK: ") >= 1 || !running(); });
  if (!firstSuccess || !running()) stopProgram();
  ASSERT_TRUE(running()) << "the program ended: " << errors.toStdString();
  ASSERT_EQ(countLogged("OK: "), 1) << "no success within the patience";
  listener.Stop();

  RunUntil([&] { return countLogged("ERROR: ") >= 1 || !running(); });
  if (countLogged("ERROR: ") < 1) stopProgram();
  ASSERT_EQ(countLogged("ERROR: "), 1) << errors.toStdString();
  ASSERT_TRUE(listener.Listen(address, port)) << listener.Error().toStdString();

  RunUntil([&] { return countLogged("OK: ") >= 2 || !running(); });
  if (countLogged("OK: ") < 2) stopProgram();
  ASSERT_EQ(countLogged("OK: "), 2) << errors.toStdString();

  // The end of the session.
  ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
  const bool ended = RunUntil([&] { return !running(); });
  if (!ended) stopProgram();
  ASSERT_TRUE(ended) << "still running after SIGTERM";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
  process.waitForReadyRead(0);
  pending += process.readAllStandardOutput();
  EXPECT_GE(listener.accepted, 2);

  // The log: exactly these lines, in this order and colour.
  const std::string ok = "OK: " + host.toStdString() + " ist online.";
  const std::string error = "ERROR: " + host.toStdString() + " ist nicht erreichbar!";
  const struct {
    std::string text;
    std::string traceColour;  // BBGGRR
    std::uint32_t colour;
  } expected[] = {
      {"Hostorix (V1.0.11) gestartet.", "000000", 0x000000},
      {"Protokollierung per Autostart gestartet.", "000000", 0x000000},
      {ok, "FF0000", 0xFF0000},
      {error, "0000FF", 0x0000FF},
      {ok, "FF0000", 0xFF0000},
      {"Hostorix (V1.0.11) beendet.", "000000", 0x000000},
  };
  const QRegularExpression stamp(QStringLiteral(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d $)"));
  ASSERT_EQ(logLines.size(), std::size(expected));
  for (std::size_t i = 0; i < logLines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(stamp.match(QString::fromStdString(logLines[i].text.substr(0, 20))).hasMatch())
        << logLines[i].text;
    EXPECT_EQ(logLines[i].text.substr(20), expected[i].text);
    EXPECT_EQ(logLines[i].colour, expected[i].traceColour);
  }

  // The first probe starts on the first tick; the failure comes on the eighth tick after the
  // tick that started its probe.
  long lastProbeStart = -1, firstProbeStart = -1, failureTick = -1;
  for (const TraceLine& l : trace) {
    if (l.kind == "status" && l.text.rfind("Rufe " + host.toStdString() + " ", 0) == 0) {
      if (firstProbeStart < 0) firstProbeStart = l.tick;
      if (failureTick < 0) lastProbeStart = l.tick;
    }
    if (l.kind == "log" && l.text.find("ERROR: ") == 20) failureTick = l.tick;
  }
  EXPECT_EQ(firstProbeStart, 1);
  ASSERT_GE(lastProbeStart, 1);
  EXPECT_EQ(failureTick, lastProbeStart + 8);

  // The saved file: "Protokoll vom dd.mm.yyyy hh-mm-ss.rtf" in the working folder, holding the
  // same lines in their colours.
  const QDir work(root.filePath(QStringLiteral("work")));
  const QStringList files = work.entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral(R"(^Protokoll vom \d\d\.\d\d\.\d{4} \d\d-\d\d-\d\d\.rtf$)"))
          .match(files[0])
          .hasMatch())
      << files[0].toStdString();
  const QString rtfPath = work.filePath(files[0]);
  QFile rtfFile(rtfPath);
  ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
  const RtfDocument doc = ReadRtf(rtfFile.readAll().toStdString());
  ASSERT_TRUE(doc.ok) << doc.error;
  ASSERT_EQ(doc.paragraphs.size(), std::size(expected));
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc.paragraphs[i].text, logLines[i].text);
    EXPECT_EQ(doc.paragraphs[i].colours, std::set<std::uint32_t>{expected[i].colour});
  }

  // A word processor's view of it: unrtf finds the same lines in the same order.
  const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
  if (unrtf.isEmpty()) {
    std::cout << "[   NOTE   ] unrtf is not installed: its view of the file was not checked\n";
  } else {
    QProcess view;
    view.start(unrtf, {QStringLiteral("--text"), rtfPath});
    ASSERT_TRUE(view.waitForFinished(kPatienceMs));
    // Its lines of text that start with a time stamp are the log's lines.
    const QRegularExpression stamped(QStringLiteral(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d )"));
    QStringList shown;
    for (const QString& line : QString::fromUtf8(view.readAllStandardOutput()).split('\n')) {
      if (stamped.match(line.trimmed()).hasMatch()) shown << line.trimmed();
    }
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(std::size(expected)))
        << shown.join('|').toStdString();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      EXPECT_EQ(shown[static_cast<qsizetype>(i)].toStdString(), logLines[i].text);
    }
  }

  // "Interval" was written back at the start, the rest is as it was.
  QFile settings(ini);
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  const QList<QByteArray> settingsLines = settings.readAll().trimmed().split('\n');
  const QList<QByteArray> expectedSettings = {"[Options]", "Interval=0", "Server=" + host.toUtf8(),
                                              "NoteAll=0"};
  EXPECT_EQ(settingsLines, expectedSettings);
}

}  // namespace
}  // namespace hostorix::test
