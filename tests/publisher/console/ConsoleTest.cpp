// The real `telvira --headless`, with a home of its own, against a real FTP server (pyftpdlib)
// and a real IP-echo service on loopback. Status texts are lines on standard output, messages
// lines on standard error, each behind a time stamp; the end signals end it the regular way.
// The tests that publish run in a private network namespace (the FTP server on port 21 there).
#include <gtest/gtest.h>

#include <regex>

#include "TelviraProgram.h"

namespace telvira {
namespace {

using namespace e2e;  // NOLINT(google-build-using-namespace): the tests' own helpers

const std::string kIncompleteLogin =
    "Telvira: Die Angaben über den Server, Ihre Kennung und das Passwort sind nicht vollständig "
    "- bitte überprüfen.";
const std::string kUploadProblem =
    "Telvira: Beim FTP-Upload der IP-Daten kam es zu folgendem Problem: ";
const std::string kEnded = "Telvira beendet.";
const std::string kHint = "\u201Etelvira --help\u201C zeigt alle Optionen.";

// The texts of the lines of an output, each without its time stamp ("yyyy.mm.dd hh:mm:ss ").
// A line without a stamp comes back marked, so that no comparison with it can pass.
std::vector<std::string> Texts(const std::string& output) {
  static const std::regex kStamp(R"(^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> texts;
  for (const std::string& line : Lines(output)) {
    std::smatch m;
    texts.push_back(std::regex_search(line, m, kStamp) ? m.suffix().str()
                                                       : "<without time stamp> " + line);
  }
  return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::size_t CountStartingWith(const std::vector<std::string>& texts, const std::string& start) {
  return static_cast<std::size_t>(std::count_if(
      texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; }));
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

std::string StartLine(const Home& home) {
  return "Telvira (V1.99.7) ohne Fenster gestartet; Einstellungen: " + home.SettingsFile();
}

std::string PasswordFile(const Home& home, const std::string& content) {
  const std::string path = home / "passwort.txt";
  zk::fixtures::WriteFileBytes(path, content);
  return path;
}

// Ends the program with the signal and expects the regular end: exit code 0, the end line last.
void EndRegularly(Program& telvira, const Home& home, int signo = SIGTERM) {
  telvira.Signal(signo);
  ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  const std::vector<std::string> out = Texts(telvira.Output());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), kEnded) << Diagnosis(home, telvira);
}

// Behind a router, in timer mode, with the login given on the command line (the password from
// the first line of a file): the echo service's answer is published as the conference shortcut,
// the status texts are time-stamped lines on standard output, nothing is asked or reported on
// standard error. The end stores the options, the login scrambled; the next start without
// options works from them.
TEST(TelviraConsoleTest, RouterTimerModePublishesWithTheLoginOfTheOptionsAndKeepsIt) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10"});
  fs::create_directories(home.ftpRoot + "/htdocs");
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  ServerProcess echo("echo_server.py",
                     {"--body", " 198.51.100.7\r\n", "--request-log", home / "echo.log"});
  const std::string echoHost = "127.0.0.1:" + std::to_string(echo.port());
  home.StoreSetting("EchoHost", echoHost);  // no login stored: a first start
  const std::string password = PasswordFile(home, "geheim\r\nnicht das Passwort\r\n");

  const std::string uploaded = home.ftpRoot + "/htdocs/netmeeting.cnf";
  const std::string expected = ConferenceShortcut("198.51.100.7");
  const std::string published = "Die aktuelle IP lautet 198.51.100.7, IP-Daten hochgeladen [";
  {
    Program telvira(
        home, {"TELVIRA_TICK_MS=20"},
        {"--headless", "--ftp-server", "127.0.0.1", "--ftp-dir=htdocs", "--ftp-user", "tester",
         "--ftp-password-file", password, "--update", "timer", "--access", "router", "--link=cnf"});
    ASSERT_TRUE(telvira.Started());
    ASSERT_TRUE(WaitFor([&] {
      return ReadFileBytes(uploaded) == expected &&
             CountStartingWith(Texts(telvira.Output()), published) > 0;
    })) << "uploaded: \""
        << ReadFileBytes(uploaded) << "\"" << Diagnosis(home, telvira);

    const std::vector<std::string> out = Texts(telvira.Output());
    EXPECT_EQ(out.at(0), StartLine(home));
    const auto starting = std::find(
        out.begin(), out.end(), "Die aktuelle IP lautet 198.51.100.7 ... starte FTP-Upload ...");
    const auto done = std::find_if(
        out.begin(), out.end(), [&](const std::string& t) { return t.rfind(published, 0) == 0; });
    ASSERT_NE(done, out.end());
    EXPECT_NE(starting, out.end()) << telvira.Output();
    EXPECT_LT(starting, done) << "the upload is announced before it is reported";
    EXPECT_TRUE(std::regex_match(*done, std::regex(R"(.*\[\d{1,2}:\d{2}(:\d{2})?( .+)?\])")))
        << *done;
    for (const std::string& text : out) {
      EXPECT_EQ(text.rfind("<without time stamp>", 0), std::string::npos) << text;
    }

    const std::vector<std::string> commands = Lines(ReadFileBytes(home / "ftp.log"));
    for (const char* command : {"USER tester", "CWD htdocs", "TYPE I", "STOR .netmeeting.cnf.part",
                                "RNTO netmeeting.cnf"}) {
      EXPECT_TRUE(HasLineStartingWith(commands, command)) << command;
    }
    ASSERT_NO_FATAL_FAILURE(EndRegularly(telvira, home));
    EXPECT_EQ(telvira.Errors(), "") << "no message, no question, no beta report";
  }

  EXPECT_EQ(home.Login(), "127.0.0.1\thtdocs\ttester\tgeheim\t");
  EXPECT_EQ(home.Setting("UpdateType"), "1");
  EXPECT_EQ(home.Setting("AccessType"), "1");
  EXPECT_EQ(home.Setting("LinkType"), "0");
  EXPECT_EQ(home.Setting("EchoHost"), echoHost);
  struct stat st {};
  ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string bytes = ReadFileBytes(home.SettingsFile());
  EXPECT_EQ(bytes.find("geheim"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("nicht das Passwort"), std::string::npos) << bytes;
  EXPECT_TRUE(DocumentsIn(home.programDir).empty()) << "nothing of the document stays behind";

  // The next start, without options, publishes from what was stored.
  fs::remove(uploaded);
  Program again(home, {"TELVIRA_TICK_MS=20"}, {"--headless"});
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == expected; }))
      << Diagnosis(home, again);
  ASSERT_NO_FATAL_FAILURE(EndRegularly(again, home));
  EXPECT_EQ(again.Errors(), "") << "no word about missing FTP data";
  EXPECT_EQ(home.Login(), "127.0.0.1\thtdocs\ttester\tgeheim\t");
}

// Dialling in, watching the adapters: the options choose the other way round from what is
// stored, and they win; at the end they are what is stored, next to the login from before.
TEST(TelviraConsoleTest, OptionsOverrideTheStoredChoices) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10", "80.1.2.3"});
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  // Taken as stored, these would ask an echo service that is not there.
  home.WriteSettings(
      {"127.0.0.1", "", "tester", "geheim"},
      {{"AccessType", "1"}, {"UpdateType", "1"}, {"LinkType", "0"}, {"EchoHost", "127.0.0.1:9"}});

  Program telvira(home, {"TELVIRA_TICK_MS=20"},
                  {"--headless", "--access", "einwahl", "--update=auto", "--link", "txt"});
  const std::string uploaded = home.ftpRoot + "/netmeeting.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("80.1.2.3"); }))
      << Diagnosis(home, telvira);
  EXPECT_TRUE(Contains(Texts(telvira.Output()),
                       "Die aktuelle IP lautet 80.1.2.3 ... starte FTP-Upload ..."));
  EXPECT_FALSE(fs::exists(home.ftpRoot + "/netmeeting.cnf"));
  ASSERT_NO_FATAL_FAILURE(EndRegularly(telvira, home));
  EXPECT_EQ(telvira.Errors(), "");

  EXPECT_EQ(home.Setting("AccessType"), "0");
  EXPECT_EQ(home.Setting("UpdateType"), "0");
  EXPECT_EQ(home.Setting("LinkType"), "1");
  EXPECT_EQ(home.Login(), "127.0.0.1\t\ttester\tgeheim\t");
}

// Without a server name the program says at the start what is missing, and every due update
// repeats the incomplete-login message; no address is asked for, nothing is published. It
// still ends the regular way and stores the choices it was given.
TEST(TelviraConsoleTest, WithoutLoginDataItSaysSoAndPublishesNothing) {
  EnterPrivateNetwork();  // not needed; where it can be had, nothing leaves this machine
  Home home;
  ServerProcess echo("echo_server.py", {"--request-log", home / "echo.log"});
  home.StoreSetting("EchoHost", "127.0.0.1:" + std::to_string(echo.port()));

  Program telvira(home, {"TELVIRA_TICK_MS=10"},
                  {"--headless", "--update", "timer", "--access", "router"});
  ASSERT_TRUE(WaitFor([&] {
    return CountStartingWith(Texts(telvira.Errors()), kIncompleteLogin) >= 2 || telvira.Ended();
  })) << Diagnosis(home, telvira);
  ASSERT_FALSE(telvira.Ended()) << Diagnosis(home, telvira);

  const std::vector<std::string> err = Texts(telvira.Errors());
  ASSERT_GE(err.size(), 3u);
  EXPECT_EQ(err.at(0),
            "Telvira: Es sind keine FTP-Angaben gespeichert. Bitte im Fenster eintragen oder beim "
            "Start mit --ftp-server, --ftp-user und --ftp-password-file angeben (telvira --help).");
  for (std::size_t i = 1; i < err.size(); ++i) EXPECT_EQ(err[i], kIncompleteLogin) << i;
  const std::vector<std::string> out = Texts(telvira.Output());
  EXPECT_EQ(out.at(0), StartLine(home));
  EXPECT_TRUE(Contains(out, "Bitte Login-Angaben prüfen!")) << telvira.Output();
  EXPECT_FALSE(AnyContains(out, "IP lautet")) << telvira.Output();

  ASSERT_NO_FATAL_FAILURE(EndRegularly(telvira, home));
  EXPECT_EQ(ReadFileBytes(home / "echo.log"), "") << "no address is asked for";
  EXPECT_EQ(home.Setting("UpdateType"), "1");
  EXPECT_EQ(home.Setting("AccessType"), "1");
  EXPECT_EQ(home.Login(), "\t\t\t\t");
  EXPECT_TRUE(DocumentsIn(home.programDir).empty());
}

// A refused login: the failure message is one line on standard error, and the program goes
// on (in timer mode it tries again at the next due tick and fails the same way).
TEST(TelviraConsoleTest, AFailedUploadIsOneLineOnStandardErrorAndTheProgramGoesOn) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10"});
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  ServerProcess echo("echo_server.py", {"--body", "198.51.100.7"});
  home.StoreSetting("EchoHost", "127.0.0.1:" + std::to_string(echo.port()));
  const std::string password = PasswordFile(home, "falsch\n");

  Program telvira(home, {"TELVIRA_TICK_MS=20"},
                  {"--headless", "--ftp-server", "127.0.0.1", "--ftp-user", "tester",
                   "--ftp-password-file", password, "--update", "timer", "--access", "router"});
  ASSERT_TRUE(WaitFor([&] {
    return CountStartingWith(Texts(telvira.Errors()), kUploadProblem) >= 2 || telvira.Ended();
  })) << Diagnosis(home, telvira);
  ASSERT_FALSE(telvira.Ended()) << Diagnosis(home, telvira);

  const std::string errors = telvira.Errors();
  EXPECT_EQ(errors.find('\r'), std::string::npos) << "the message's line breaks are folded";
  for (const std::string& text : Texts(errors)) {
    EXPECT_EQ(text.rfind(kUploadProblem +
                             "InternetConnect error code: 12003 Message: Es wurden erweiterte "
                             "Fehlerinformationen zurückgegeben. 530 ",
                         0),
              0u)
        << text;
  }
  const std::vector<std::string> out = Texts(telvira.Output());
  EXPECT_GE(CountStartingWith(out, "Die aktuelle IP lautet 198.51.100.7 ... starte FTP-Upload"),
            2u);
  EXPECT_FALSE(AnyContains(out, "hochgeladen")) << telvira.Output();
  EXPECT_FALSE(fs::exists(home.ftpRoot + "/netmeeting.cnf"));

  ASSERT_NO_FATAL_FAILURE(EndRegularly(telvira, home));
  EXPECT_TRUE(DocumentsIn(home.programDir).empty()) << "also a failed upload leaves nothing";
}

// A second start while the console front runs, in either front, says so and ends at once with
// 0; it stores nothing, not even the options it was given, and the first one goes on.
TEST(TelviraConsoleTest, ASecondInstanceEndsAtOnceAndStoresNothing) {
  const bool isolated = EnterPrivateNetwork().empty();
  Home home;
  home.WriteSettings({"ftp.example.org", "", "hans", "geheim123"}, {{"LinkType", "1"}});
  const std::string settingsBefore = ReadFileBytes(home.SettingsFile());
  Program first(home, {}, {"--headless"});
  ASSERT_TRUE(first.WaitUntilRunning()) << Diagnosis(home, first);

  Program second(home, {},
                 {"--headless", "--ftp-server", "andere.example.org", "--update", "timer"});
  EXPECT_EQ(second.WaitForExitCode(), 0) << Diagnosis(home, second);
  EXPECT_EQ(Texts(second.Errors()),
            (std::vector<std::string>{"Telvira: Telvira wird bereits ausgeführt."}));
  EXPECT_EQ(Texts(second.Output()), (std::vector<std::string>{StartLine(home)}))
      << "no status, no end line";

  Program window(home, {}, {"--ftp-server", "andere.example.org"});
  EXPECT_EQ(window.WaitForExitCode(), 0) << Diagnosis(home, window);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "48\tTelvira wird bereits ausgeführt.\n");

  EXPECT_FALSE(first.Ended());
  EXPECT_EQ(ReadFileBytes(home.SettingsFile()), settingsBefore);
  ASSERT_NO_FATAL_FAILURE(EndRegularly(first, home));
  EXPECT_EQ(home.Login(), "ftp.example.org\t\thans\tgeheim123\t");
  EXPECT_EQ(home.Setting("UpdateType"), "0");
  if (isolated) {
    EXPECT_EQ(first.Errors(), "");
  }
}

// An end signal while the echo service keeps the request hanging: the question whether to
// break off is answered Yes, so the program ends the regular way, settings stored.
TEST(TelviraConsoleTest, AnEndSignalDuringAHangingRequestBreaksItOff) {
  const std::pair<int, const char*> endings[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  EnterPrivateNetwork();  // not needed; where it can be had, nothing leaves this machine
  for (const auto& [signo, name] : endings) {
    SCOPED_TRACE(name);
    Home home;
    ServerProcess echo("echo_server.py", {"--mode", "stall", "--request-log", home / "echo.log"});
    home.StoreSetting("EchoHost", "127.0.0.1:" + std::to_string(echo.port()));
    Program telvira(home, {"TELVIRA_TICK_MS=10"},
                    {"--headless", "--ftp-server", "127.0.0.1", "--ftp-user", "hans", "--update",
                     "timer", "--access", "router"});
    ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(home / "echo.log").empty(); }))
        << Diagnosis(home, telvira);
    ASSERT_FALSE(telvira.Ended()) << Diagnosis(home, telvira);

    ASSERT_NO_FATAL_FAILURE(EndRegularly(telvira, home, signo));
    EXPECT_EQ(Texts(telvira.Errors()),
              (std::vector<std::string>{"Telvira: Die Anwendung ist noch aktiv! Wollen Sie "
                                        "wirklich jetzt abbrechen? [Antwort: Ja]"}));
    EXPECT_EQ(home.Login(), "127.0.0.1\t\thans\t\t");
    EXPECT_EQ(home.Setting("AccessType"), "1");
    EXPECT_EQ(home.Setting("UpdateType"), "1");
    EXPECT_EQ(Lines(ReadFileBytes(home / "echo.log")).size(), 1u) << "one request at a time";
  }
}

// A value that does not fit, or a password file that cannot be read: exit code 2 and the hint
// to --help before anything starts (no display needed, in either front); nothing is stored.
TEST(TelviraConsoleTest, BadOptionsEndWithCode2AndStoreNothing) {
  Home home;
  home.WriteSettings({"ftp.example.org", "", "hans", "geheim123"}, {{"LinkType", "1"}});
  const std::string settingsBefore = ReadFileBytes(home.SettingsFile());
  const std::string missing = home / "fehlt.txt";
  const std::string tooLong = home / "zu-lang.txt";
  zk::fixtures::WriteFileBytes(tooLong, std::string(4097, 'x') + "\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line without "telvira: "
  };
  const Case cases[] = {
      {{"--update", "sometimes"}, "Unbekannter Wert \u201Esometimes\u201C für --update."},
      {{"--access=dsl"}, "Unbekannter Wert \u201Edsl\u201C für --access."},
      {{"--link", "pdf"}, "Unbekannter Wert \u201Epdf\u201C für --link."},
      {{"--link", ""}, "Unbekannter Wert \u201E\u201C für --link."},
      {{"--ftp-password-file", missing},
       "Die Passwortdatei \u201E" + missing + "\u201C kann nicht gelesen werden."},
      {{"--ftp-password-file", home.home},
       "Die Passwortdatei \u201E" + home.home + "\u201C kann nicht gelesen werden."},
      // No line end in sight: no password file, and not read without end.
      {{"--ftp-password-file", "/dev/zero"},
       "Die erste Zeile der Passwortdatei \u201E/dev/zero\u201C ist länger als 4096 Bytes."},
      {{"--ftp-password-file", tooLong},
       "Die erste Zeile der Passwortdatei \u201E" + tooLong + "\u201C ist länger als 4096 Bytes."},
      {{"--update"}, "Option \u201E--update\u201C braucht einen Wert (auto|timer)."},
  };
  for (const bool headless : {true, false}) {
    for (const Case& c : cases) {
      std::vector<std::string> args{"--ftp-server", "andere.example.org"};
      if (headless) args.insert(args.begin(), "--headless");
      args.insert(args.end(), c.args.begin(), c.args.end());
      std::string trace = headless ? "headless" : "window";
      for (const std::string& a : c.args) trace += " " + a;
      SCOPED_TRACE(trace);
      Program telvira(home, {"QT_QPA_PLATFORM"}, args);
      EXPECT_EQ(telvira.WaitForExitCode(), 2) << Diagnosis(home, telvira);
      EXPECT_EQ(telvira.Errors(), "telvira: " + c.error + "\n" + kHint + "\n");
      EXPECT_EQ(telvira.Output(), "");
    }
  }
  EXPECT_EQ(ReadFileBytes(home.SettingsFile()), settingsBefore);
  EXPECT_TRUE(fs::is_empty(home.runtime)) << "no instance lock was taken";
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
}

// The password is the file's first line as it stands, without its line end; a file of one
// line without a line end, or an empty one, serves too.
TEST(TelviraConsoleTest, ThePasswordIsTheFirstLineOfItsFile) {
  EnterPrivateNetwork();  // not needed; where it can be had, nothing leaves this machine
  const std::string longest(4096, 'p');
  const std::pair<std::string, std::string> cases[] = {
      {"Geh3im!", "Geh3im!"},
      {"Pass wört\nzweite Zeile", "Pass wört"},
      {"", ""},
      {"\r\nzweite Zeile", ""},
      {longest + "\r\n", longest},
  };
  for (const auto& [content, password] : cases) {
    SCOPED_TRACE(content.substr(0, 40));
    Home home;
    Program telvira(home, {},
                    {"--headless", "--ftp-server", "127.0.0.1", "--ftp-user", "hans",
                     "--ftp-password-file", PasswordFile(home, content)});
    ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
    ASSERT_NO_FATAL_FAILURE(EndRegularly(telvira, home));
    EXPECT_EQ(home.Login(), "127.0.0.1\t\thans\t" + password + "\t");
  }
}

// --help and --version answer without a display and without Qt's platform: on standard
// output, exit code 0, nothing started or stored.
TEST(TelviraConsoleTest, HelpAndVersionNeedNoDisplay) {
  Home home;
  {
    Program help(home, {"QT_QPA_PLATFORM"}, {"--headless", "--help"});
    ASSERT_EQ(help.WaitForExitCode(), 0) << Diagnosis(home, help);
    const std::string text = help.Output();
    EXPECT_EQ(text.rfind("Aufruf: telvira [OPTION]...\n", 0), 0u) << text;
    for (const char* option :
         {"--headless", "--ftp-server NAME", "--ftp-dir VERZ", "--ftp-user NAME",
          "--ftp-password-file DATEI", "--update auto|timer", "--access einwahl|router",
          "--link cnf|txt", "-h, --help", "--version", "/AUTOSTART"}) {
      EXPECT_NE(text.find(std::string("\n  ") + option), std::string::npos) << option;
    }
    EXPECT_EQ(help.Errors(), "");
  }
  {
    Program version(home, {"QT_QPA_PLATFORM"}, {"--version"});
    ASSERT_EQ(version.WaitForExitCode(), 0) << Diagnosis(home, version);
    EXPECT_EQ(version.Output(), "Telvira 1.99.7\n");
    EXPECT_EQ(version.Errors(), "");
  }
  EXPECT_FALSE(fs::exists(home.SettingsFile()));
  EXPECT_TRUE(fs::is_empty(home.runtime));
}

}  // namespace
}  // namespace telvira
