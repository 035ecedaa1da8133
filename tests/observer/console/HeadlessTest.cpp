// The real `hostorix --headless` on a machine without a display: it logs at once, writes every
// log line with its time stamp to standard output (no colours on a pipe), ends with SIGTERM the
// regular way and saves the RTF log in the working folder, else in the home folder. Its own
// options are stored at once, in both fronts; a command line it does not understand gets a
// message and exit code 2; --help and --version need no display.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Sandbox.h"

// Qt's "emit" keyword would break the reader, which uses the word as a name.
#pragma push_macro("emit")
#undef emit
#include "RtfReader.h"
#pragma pop_macro("emit")

namespace hostorix::test {
namespace {

constexpr std::uint32_t kBlack = 0x000000, kBlue = 0xFF0000, kRed = 0x0000FF;
const std::string kStarted = "Hostorix (V1.0.11) gestartet.";
const std::string kEnded = "Hostorix (V1.0.11) beendet.";
const std::string kLogging = "Protokollierung gestartet.";
const std::string kOnline = "OK: 127.0.0.1 ist online.";
const std::string kOffline = "ERROR: 127.0.0.1 ist nicht erreichbar!";
const std::string kSaved = "Protokoll gespeichert: ";

TEST(HostorixHeadlessTest, LogsAListenerThatGoesAwayAndSavesTheLogOnSigterm) {
  Listener listener;
  ASSERT_TRUE(listener.Listen()) << listener.Error().toStdString();
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));

  HostorixRun run(sandbox, {"--headless", "--host", "127.0.0.1", "--interval=10"}, env);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForLine(kOnline)) << run.out.toStdString() << run.err.toStdString();
  listener.Stop();
  ASSERT_TRUE(run.WaitForLine(kOffline)) << run.out.toStdString() << run.err.toStdString();
  ASSERT_TRUE(run.Terminate()) << "still running after SIGTERM";
  EXPECT_TRUE(run.NormalExit());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
  EXPECT_GE(listener.accepted, 1);

  // Standard output: the log lines with their time stamps, plain on a pipe, then the file.
  EXPECT_FALSE(run.out.contains('\x1b')) << run.out.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  const std::vector<std::string> lines = Lines(run.out);
  const struct {
    std::string text;
    std::uint32_t colour;
  } expected[] = {
      {kStarted, kBlack}, {kLogging, kBlack}, {kOnline, kBlue}, {kOffline, kRed}, {kEnded, kBlack}};
  ASSERT_EQ(lines.size(), std::size(expected) + 1) << run.out.toStdString();
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_TRUE(Stamped(lines[i]));
    EXPECT_EQ(lines[i].substr(20), expected[i].text);
  }
  ASSERT_EQ(lines.back().rfind(kSaved, 0), 0u) << lines.back();
  const std::string savedPath = lines.back().substr(kSaved.size());
  EXPECT_EQ(savedPath.front(), '/') << "an absolute path";

  // The file in the working folder, named as told, holding the same lines in their colours.
  const QString logFile = LogFileIn(sandbox.Path("work"));
  ASSERT_FALSE(logFile.isEmpty()) << QDir(sandbox.Path("work")).entryList().join(',').toStdString();
  EXPECT_EQ(Canonical(savedPath), Canonical(logFile.toStdString()));
  QFile file(logFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const RtfDocument doc = ReadRtf(file.readAll().toStdString());
  ASSERT_TRUE(doc.ok) << doc.error;
  ASSERT_EQ(doc.paragraphs.size(), std::size(expected));
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(doc.paragraphs[i].text, lines[i]);
    EXPECT_EQ(doc.paragraphs[i].colours, std::set<std::uint32_t>{expected[i].colour});
  }
  EXPECT_TRUE(QDir(sandbox.Path("home")).entryList({QStringLiteral("*.rtf")}).isEmpty());
}

TEST(HostorixHeadlessTest, AWorkingFolderWithoutRoomSavesTheLogInTheHomeFolder) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  Listener closed;  // a port where nobody listens any more
  ASSERT_TRUE(closed.Listen());
  const int port = closed.Port();
  closed.Stop();
  QProcessEnvironment env = sandbox.Environment();
  env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(port));

  const QString work = sandbox.Path("work");
  Sandbox::SetReadOnly(work, true);
  // Permissions do not bind root: then the folder goes away under the running program.
  QFile probe(QDir(work).filePath(QStringLiteral("probe")));
  const bool permissionsBind = !probe.open(QIODevice::WriteOnly);
  if (!permissionsBind) probe.remove();

  HostorixRun run(sandbox, {"--headless", "--host", "127.0.0.1"}, env);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForLine(kLogging)) << run.out.toStdString() << run.err.toStdString();
  if (!permissionsBind) {
    Sandbox::SetReadOnly(work, false);
    ASSERT_TRUE(QDir(work).removeRecursively());
  }
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();

  const QString logFile = LogFileIn(sandbox.Path("home"));
  ASSERT_FALSE(logFile.isEmpty()) << run.out.toStdString() << run.err.toStdString();
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kSaved + logFile.toStdString());
  // The reason and the place on standard error.
  const std::string err = run.err.toStdString();
  EXPECT_NE(err.find("im aktuellen Ordner nicht gespeichert"), std::string::npos) << err;
  EXPECT_NE(err.find(logFile.toStdString()), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
  if (permissionsBind) {
    EXPECT_TRUE(QDir(work).entryList(QDir::Files).isEmpty());
  }
}

TEST(HostorixHeadlessTest, AHostNameWithEscapeSequencesIsShownNotObeyed) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  // Reset the terminal, save the cursor, ring the bell: as text on the line, never as commands.
  // (Brackets would make a malformed host entry, which is never probed.)
  HostorixRun run(sandbox,
                  {"--headless", "--host",
                   "x\x1b"
                   "c\x1b"
                   "7Titel\a.invalid"},
                  sandbox.Environment());
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForLine("ist nicht erreichbar!")) << run.out.toStdString();
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(run.ExitCode(), 0);
  for (const char c : run.out + run.err) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
  }
  EXPECT_NE(run.out.indexOf("ERROR: x c 7Titel .invalid ist nicht erreichbar!"), -1)
      << run.out.toStdString();
}

TEST(HostorixHeadlessTest, AReaderThatGoesAwayDoesNotCostTheLog) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  // `hostorix --headless | head -n 2`: the reader ends after the first two lines.
  QProcess head;
  head.setStandardOutputFile(QProcess::nullDevice());
  HostorixRun run(sandbox, {"--headless", "--host", "127.0.0.1"}, sandbox.Environment(), &head);
  head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("2")});
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(head.waitForStarted(kPatienceMs));
  ASSERT_TRUE(RunUntil([&] { return head.state() == QProcess::NotRunning; }));
  // The end line and the saved line now go into a pipe nobody reads.
  ASSERT_TRUE(run.Running()) << "ended when its reader went away";
  ASSERT_TRUE(run.Terminate());
  EXPECT_TRUE(run.NormalExit()) << "ended by a signal";
  EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
  const QString logFile = LogFileIn(sandbox.Path("work"));
  ASSERT_FALSE(logFile.isEmpty());
  QFile file(logFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const RtfDocument doc = ReadRtf(file.readAll().toStdString());
  ASSERT_TRUE(doc.ok) << doc.error;
  ASSERT_GE(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs.front().text.substr(20), kStarted);
  EXPECT_EQ(doc.paragraphs.back().text.substr(20), kEnded);
}

struct Front {
  const char* name;
  QStringList extraArgs;
  const char* platform;  // QT_QPA_PLATFORM, or nullptr for none
};

TEST(HostorixHeadlessTest, HostIntervalAndCsvFromTheCommandLineAreStoredAtOnceInBothFronts) {
  const Front fronts[] = {{"console", {"--headless"}, nullptr}, {"window", {}, "offscreen"}};
  for (const Front& front : fronts) {
    SCOPED_TRACE(front.name);
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    // Stored settings that the command line overrides; NoteAll stays as it was.
    const QString ini = sandbox.SettingsFile();
    ASSERT_TRUE(QFileInfo(ini).dir().mkpath(QStringLiteral(".")));
    {
      QFile f(ini);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("[Options]\nInterval=3\nServer=alt.example\nNoteAll=1\n");
    }
    QProcessEnvironment env = sandbox.Environment();
    if (front.platform != nullptr) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(front.platform));
    }
    Listener listener;  // the probes may go somewhere
    ASSERT_TRUE(listener.Listen());
    env.insert(QStringLiteral("HOSTORIX_PROBE_PORT"), QString::number(listener.Port()));
    QStringList args = front.extraArgs;
    args << "--host=127.0.0.1"
         << "--interval"
         << "30"
         << "--csv";

    HostorixRun run(sandbox, args, env);
    ASSERT_TRUE(run.Started());
    const QList<QByteArray> expected = {"[Options]", "Interval=2", "Server=127.0.0.1", "NoteAll=1",
                                        "CsvLog=1"};
    // Stored while the program runs, not only at its end.
    EXPECT_TRUE(run.WaitUntil([&] { return IniLines(ini) == expected; }))
        << IniLines(ini).join('|').toStdString() << run.err.toStdString();
    ASSERT_TRUE(run.Terminate());
    EXPECT_EQ(run.ExitCode(), 0) << run.err.toStdString();
    EXPECT_EQ(IniLines(ini), expected);
  }
}

struct BadLine {
  QStringList args;
  const char* named;  // what the message must name
};

TEST(HostorixHeadlessTest, ACommandLineItDoesNotUnderstandEndsWithAMessageAndCode2) {
  const BadLine cases[] = {
      {{"--bogus"}, "\u201E--bogus\u201C"},
      {{"--headless", "-x"}, "\u201E-x\u201C"},
      {{"--headless", "--host"}, "\u201E--host\u201C"},
      {{"--headless", "--interval", "7"}, "\u201E7\u201C"},
      {{"--interval=zehn"}, "\u201Ezehn\u201C"},
      {{"--headless", "--host", " "}, "Servername"},
      {{"--host", "zwei namen"}, "\u201Ezwei namen\u201C"},
      {{"--headless", "--host", "127.0.0.1:0"}, "Ung\u00FCltige Host-Angabe: 127.0.0.1:0"},
      {{"--host=[::1"}, "Ung\u00FCltige Host-Angabe: [::1"},
  };
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Answer answer = RunToEnd(sandbox, c.args);
    ASSERT_TRUE(answer.finished);
    EXPECT_EQ(answer.exitCode, 2);
    EXPECT_TRUE(answer.out.isEmpty()) << answer.out.toStdString();
    const std::string err = answer.err.toStdString();
    EXPECT_EQ(err.rfind("hostorix: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_NE(err.find("\u201Ehostorix --help\u201C"), std::string::npos) << err;
  }
  // Nothing was started, nothing stored, nothing saved.
  EXPECT_FALSE(QFile::exists(sandbox.SettingsFile()));
  EXPECT_TRUE(QDir(sandbox.Path("work")).entryList(QDir::Files).isEmpty());
}

TEST(HostorixHeadlessTest, VersionAndHelpNeedNoDisplay) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.Valid());
  const Answer version = RunToEnd(sandbox, {"--version"});
  ASSERT_TRUE(version.finished);
  EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
  EXPECT_EQ(version.out, "Hostorix 1.0.11\n");
  EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();

  const Answer help = RunToEnd(sandbox, {"--help"});
  ASSERT_TRUE(help.finished);
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
  const std::vector<std::string> lines = Lines(help.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Aufruf: hostorix [OPTION]...");
  const std::string page =
      QFileInfo(sandbox.Path("program/hilfe.htm")).canonicalFilePath().toStdString();
  EXPECT_EQ(lines.back(), "Hilfe: " + page);
  // Wrapped at blanks: read as one line.
  const std::string text = QString::fromUtf8(help.out).simplified().toStdString();
  for (const char* part : {"--headless", "--host NAME", "--interval SEK", "--version",
                           "10, 15, 30, 45, 60, 90, 120, 180, 240, 300, 600, 900, 1800, 3600"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  for (const std::string& line : lines) {
    EXPECT_LE(QString::fromStdString(line).size(), 100) << line;
  }
  EXPECT_FALSE(QFile::exists(sandbox.SettingsFile()));
}

TEST(HostorixHeadlessTest, HelpWithoutItsPageNamesNone) {
  Sandbox sandbox(false);
  ASSERT_TRUE(sandbox.Valid());
  const Answer help = RunToEnd(sandbox, {"--help", "--headless"});
  ASSERT_TRUE(help.finished);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.indexOf("Hilfe:"), -1) << help.out.toStdString();
  EXPECT_NE(help.out.indexOf("--headless"), -1);
}

}  // namespace
}  // namespace hostorix::test
