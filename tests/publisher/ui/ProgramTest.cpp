// The real `telvira` program, run offscreen with a home of its own, against a real FTP server
// (pyftpdlib) and a real IP-echo service on loopback. The tests that publish run in a private
// network namespace: the FTP server can listen on the standard port 21 there (the program
// always connects to it), and the adapters hold exactly the addresses a test gives them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "platform/QtSettingsStore.h"

extern char** environ;

namespace telvira {
namespace {

namespace fs = std::filesystem;
using zk::fixtures::ReadFileBytes;
using zk::fixtures::ServerProcess;

// Only a broken behaviour ever gets near it.
constexpr auto kPatience = std::chrono::seconds(60);

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The documents as they must arrive on the server, byte for byte.
std::string ConferenceShortcut(const std::string& ip) {
  return "[ConferenceShortcut]\r\nConfName = " + ip + "\r\nAddress = " + ip +
         "\r\nCallFlags = 65551\r\nTransport = 1\r\nComment1 = Made with Telvira 1.99\r\n"
         "Comment2 = Visit www.brisolde.example - Your Freeware Source";
}
std::string SsiSnippet(const std::string& ip) {
  return "<a href='callto:" + ip +
         "'><!-- Link auto-generated with Telvira 1.99 - Visit www.brisolde.example - Your "
         "Freeware Source -->";
}

// Moves this test process into a network namespace of its own (children inherit it) with the
// loopback up. Returns why that is not possible here, or "" when it worked.
std::string EnterPrivateNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) {
    const int first = errno;
    // Without the right to do so, a user namespace of our own may give it.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      return std::string("no private network namespace (unshare: ") + std::strerror(first) +
             ", with a user namespace: " + std::strerror(errno) + ")";
    }
    const auto write = [](const char* path, const std::string& text) {
      FILE* f = std::fopen(path, "w");
      if (!f) return false;
      const bool ok = std::fputs(text.c_str(), f) >= 0;
      return std::fclose(f) == 0 && ok;
    };
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "no private network namespace (user namespace without an id map)";
    }
  }
  if (Sh("ip link set lo up") != 0) return "no private network namespace (ip link set lo up)";
  return {};
}

// One more adapter in the namespace, holding the addresses in this order.
void AddAdapter(const std::vector<std::string>& addresses) {
  ASSERT_EQ(Sh("ip link add d0 type dummy 2>/dev/null || ip link add d0 type veth peer name d1"),
            0);
  for (const auto& a : addresses) ASSERT_EQ(Sh("ip addr add " + a + "/24 dev d0"), 0) << a;
  ASSERT_EQ(Sh("ip link set d0 up"), 0);
}

// A home of the program's own: config, cache and runtime folders, a program folder with a copy
// of the program (the documents are written next to it, so runs never share them), an FTP
// root. The settings store of this process writes into the same config folder.
class Home {
 public:
  Home() {
    home = dir_ / "home";
    config = dir_ / "config";
    cache = dir_ / "cache";
    runtime = dir_ / "runtime";
    programDir = dir_ / "program";
    ftpRoot = dir_ / "ftp";
    for (const auto& d : {home, config, cache, runtime, programDir, ftpRoot}) {
      fs::create_directories(d);
    }
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    program = programDir + "/telvira";
    std::error_code ec;
    fs::create_hard_link(TELVIRA_PROGRAM, program, ec);
    if (ec) fs::copy_file(TELVIRA_PROGRAM, program);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }

  std::string operator/(const std::string& name) const { return dir_ / name; }

  std::string SettingsFile() const { return config + "/Telvira/Telvira.conf"; }

  // Stores the login scrambled, as the program does, and the other values as they are.
  void WriteSettings(const std::vector<std::string>& login,
                     const std::map<std::string, std::string>& values) const {
    zk::qt::QtSettingsStore store;
    zk::StdRandom random;
    std::string text;
    for (const auto& field : login) text += field + "\t";
    store.SaveSetting("Telvira", "Common", "FTP", zk::ScrambleUnscrambleString(text, true, random));
    for (const auto& [key, value] : values) store.SaveSetting("Telvira", "Common", key, value);
  }
  std::string Setting(const std::string& key) const {
    zk::qt::QtSettingsStore store;
    return store.GetSetting("Telvira", "Common", key, "<none>");
  }
  std::string Login() const {
    zk::StdRandom random;
    return zk::ScrambleUnscrambleString(Setting("FTP"), false, random);
  }

  std::vector<std::string> Environment(const std::vector<std::string>& extra) const {
    const std::map<std::string, std::string> mine = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", config},
        {"XDG_CACHE_HOME", cache},
        {"XDG_RUNTIME_DIR", runtime},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"TELVIRA_TEST_MESSAGE_LOG", MessageLog()},
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (mine.count(name) || name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
          name == "DBUS_SESSION_BUS_ADDRESS" || name.rfind("TELVIRA_", 0) == 0) {
        continue;
      }
      env.push_back(entry);
    }
    for (const auto& [name, value] : mine) env.push_back(name + "=" + value);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  std::string MessageLog() const { return dir_ / "messages.log"; }

  std::string home, config, cache, runtime, programDir, program, ftpRoot;

 private:
  zk::fixtures::TempDir dir_;
};

// One run of the program; killed when the test leaves it running.
class Program {
 public:
  Program(const Home& home, const std::vector<std::string>& extraEnv,
          std::vector<std::string> args = {})
      : output_(home / ("output-" + std::to_string(++runs_) + ".txt")) {
    std::vector<std::string> argv{home.program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> env = home.Environment(extraEnv);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc =
        posix_spawn(&pid_, home.program.c_str(), &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // True once the program watches the end of the session (its start-up is done); false when
  // it ended before.
  bool WaitUntilRunning() {
    WaitFor([this] { return Ended() || CatchesSignal(SIGTERM); });
    return !Ended() && CatchesSignal(SIGTERM);
  }
  bool Ended() {
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  // The exit code after a normal end; -1 while it runs or after a death by a signal.
  int WaitForExitCode() {
    WaitFor([this] { return Ended(); });
    if (!status_ || !WIFEXITED(*status_)) return -1;
    return WEXITSTATUS(*status_);
  }
  void Signal(int signo) const { ::kill(pid_, signo); }
  std::string Output() const { return ReadFileBytes(output_); }

 private:
  // The caught-signals mask in /proc/<pid>/status.
  bool CatchesSignal(int signo) const {
    for (const std::string& line :
         Lines(ReadFileBytes("/proc/" + std::to_string(pid_) + "/status"))) {
      if (line.rfind("SigCgt:", 0) == 0) {
        const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
        return (mask & (1ULL << (signo - 1))) != 0;
      }
    }
    return false;
  }

  static inline int runs_ = 0;
  std::string output_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// What a test shows when it fails: the program's output and messages.
std::string Diagnosis(const Home& home, const Program& program) {
  return "\n--- program output:\n" + program.Output() + "\n--- messages:\n" +
         ReadFileBytes(home.MessageLog());
}

bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

std::vector<std::string> DocumentsIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("netmeeting", 0) == 0) found.push_back(name);
  }
  return found;
}

// Behind a router: every 30 ticks (fast here) the program asks the echo service, takes its
// answer without the surrounding white space and publishes it as the conference shortcut in
// the remote directory, in active mode and binary type.
TEST(TelviraProgramTest, RouterModePublishesTheEchoServicesAnswer) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10"});
  fs::create_directories(home.ftpRoot + "/htdocs");
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  ServerProcess echo("echo_server.py",
                     {"--body", " 198.51.100.7\r\n", "--request-log", home / "echo.log"});
  home.WriteSettings({"127.0.0.1", "htdocs", "tester", "geheim"},
                     {{"AccessType", "1"},
                      {"UpdateType", "1"},
                      {"LinkType", "0"},
                      {"EchoHost", "127.0.0.1:" + std::to_string(echo.port())}});

  Program telvira(home, {"TELVIRA_TICK_MS=20"});
  ASSERT_TRUE(telvira.Started());
  const std::string uploaded = home.ftpRoot + "/htdocs/netmeeting.cnf";
  const std::string expected = ConferenceShortcut("198.51.100.7");
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == expected; }))
      << "uploaded: \"" << ReadFileBytes(uploaded) << "\"" << Diagnosis(home, telvira);

  EXPECT_EQ(Lines(ReadFileBytes(home / "echo.log")).at(0),
            "GET /cgi-bin/tlv_tell_ip.pl?tlv2 HTTP/1.1");
  const std::vector<std::string> commands = Lines(ReadFileBytes(home / "ftp.log"));
  for (const char* command : {"USER tester", "CWD htdocs", "TYPE I", "STOR netmeeting.cnf"}) {
    EXPECT_TRUE(HasLineStartingWith(commands, command)) << command;
  }
  EXPECT_TRUE(HasLineStartingWith(commands, "EPRT ") || HasLineStartingWith(commands, "PORT "))
      << "active mode";
  EXPECT_FALSE(HasLineStartingWith(commands, "PASV") || HasLineStartingWith(commands, "EPSV"));

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "") << "no message came up";
  EXPECT_TRUE(DocumentsIn(home.programDir).empty()) << "nothing of the document stays behind";
}

// Dialling in: the first adapter address outside the excluded ranges is the one published,
// found by the watch of the automatic mode (its fifth tick, at the real pace).
TEST(TelviraProgramTest, DialInModePublishesTheFirstPublicAdapterAddress) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10", "80.1.2.3"});
  std::vector<std::string> listed;
  {
    FILE* p = ::popen("ip -4 -o addr show | awk '{print $4}'", "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    while (std::fgets(line, sizeof line, p)) listed.push_back(Lines(line).at(0));
    ::pclose(p);
  }
  ASSERT_EQ(listed, (std::vector<std::string>{"127.0.0.1/8", "192.168.1.10/24", "80.1.2.3/24"}))
      << "the namespace holds the addresses in this order";
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "0"}, {"UpdateType", "0"}, {"LinkType", "1"}});

  Program telvira(home, {});
  ASSERT_TRUE(telvira.Started());
  const std::string uploaded = home.ftpRoot + "/netmeeting.txt";
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("80.1.2.3"); }))
      << "uploaded: \"" << ReadFileBytes(uploaded) << "\"" << Diagnosis(home, telvira);
  const std::vector<std::string> commands = Lines(ReadFileBytes(home / "ftp.log"));
  EXPECT_FALSE(HasLineStartingWith(commands, "CWD")) << "no remote directory: the login one";

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
  EXPECT_TRUE(DocumentsIn(home.programDir).empty());
}

// The watch publishes when a public address appears and again when it changes, and only then.
TEST(TelviraProgramTest, TheWatchPublishesEachNewAddress) {
  Home home;
  const std::string refusal = EnterPrivateNetwork();
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  AddAdapter({"192.168.1.10"});
  ServerProcess ftp("ftp_server.py", {"--root", home.ftpRoot, "--port", "21", "--user", "tester",
                                      "--password", "geheim", "--command-log", home / "ftp.log"});
  home.WriteSettings({"127.0.0.1", "", "tester", "geheim"},
                     {{"AccessType", "0"}, {"UpdateType", "0"}, {"LinkType", "1"}});

  Program telvira(home, {"TELVIRA_TICK_MS=50"});
  ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
  const std::string uploaded = home.ftpRoot + "/netmeeting.txt";
  const auto stores = [&] {
    const auto commands = Lines(ReadFileBytes(home / "ftp.log"));
    return std::count(commands.begin(), commands.end(), "STOR netmeeting.txt");
  };

  ASSERT_EQ(Sh("ip addr add 80.1.2.3/24 dev d0"), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("80.1.2.3"); }))
      << Diagnosis(home, telvira);
  ASSERT_EQ(Sh("ip addr del 80.1.2.3/24 dev d0 && ip addr add 81.4.5.6/24 dev d0"), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(uploaded) == SsiSnippet("81.4.5.6"); }))
      << Diagnosis(home, telvira);
  EXPECT_EQ(stores(), 2) << "one upload per new address";

  telvira.Signal(SIGTERM);
  EXPECT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
}

// The end of the session stores the settings: the option groups by their rounding rule, the
// login trimmed and scrambled, in a file that only its owner may read and that never holds
// the password in clear. The program asks nothing on the way out.
TEST(TelviraProgramTest, TheEndOfTheSessionStoresTheSettings) {
  const std::pair<int, const char*> endings[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
  // No update may reach the network: a namespace of its own where there is one.
  const bool isolated = EnterPrivateNetwork().empty();
  for (const auto& [signo, name] : endings) {
    SCOPED_TRACE(name);
    Home home;
    home.WriteSettings(
        {" ftp.example.org ", "web ", "hans", "Geh3im!Passwort"},
        {{"LinkType", "3"}, {"AccessType", "1"}, {"UpdateType", "2"}, {"EchoHost", "127.0.0.1:9"}});
    Program telvira(home, {});
    ASSERT_TRUE(telvira.WaitUntilRunning()) << Diagnosis(home, telvira);
    telvira.Signal(signo);
    ASSERT_EQ(telvira.WaitForExitCode(), 0) << Diagnosis(home, telvira);

    EXPECT_EQ(home.Login(), "ftp.example.org\tweb\thans\tGeh3im!Passwort\t");
    EXPECT_EQ(home.Setting("LinkType"), "1");
    EXPECT_EQ(home.Setting("AccessType"), "1");
    EXPECT_EQ(home.Setting("UpdateType"), "0");
    EXPECT_EQ(home.Setting("EchoHost"), "127.0.0.1:9") << "a value the program does not write";
    struct stat st {};
    ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const std::string bytes = ReadFileBytes(home.SettingsFile());
    EXPECT_EQ(bytes.find("Geh3im"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("ftp.example.org"), std::string::npos) << bytes;
    if (isolated) {
      EXPECT_EQ(ReadFileBytes(home.MessageLog()), "");
    }
  }
}

// A second start while the program runs says so and ends; the running one goes on, and its
// settings are not touched by the second.
TEST(TelviraProgramTest, ASecondInstanceRefusesToStart) {
  const bool isolated = EnterPrivateNetwork().empty();
  Home home;
  home.WriteSettings({"ftp.example.org", "", "hans", "geheim123"}, {{"LinkType", "1"}});
  Program first(home, {});
  ASSERT_TRUE(first.WaitUntilRunning()) << Diagnosis(home, first);
  const std::string settingsBefore = ReadFileBytes(home.SettingsFile());

  Program second(home, {});
  EXPECT_EQ(second.WaitForExitCode(), 0) << Diagnosis(home, second);
  EXPECT_EQ(ReadFileBytes(home.MessageLog()), "48\tTelvira wird bereits ausgeführt.\n");
  EXPECT_FALSE(first.Ended());
  EXPECT_EQ(ReadFileBytes(home.SettingsFile()), settingsBefore);

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExitCode(), 0) << Diagnosis(home, first);
  // The lock went with the first instance: the next start runs.
  Program third(home, {});
  ASSERT_TRUE(third.WaitUntilRunning()) << Diagnosis(home, third);
  third.Signal(SIGTERM);
  EXPECT_EQ(third.WaitForExitCode(), 0);
  if (isolated) {
    EXPECT_EQ(Lines(ReadFileBytes(home.MessageLog())).size(), 1u);
  }
}

}  // namespace
}  // namespace telvira
