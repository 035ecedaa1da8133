// The IP-echo scripts of extras/echo (the Perl CGI script and its PHP twin), each behind a real
// web server (lighttpd, tests/fixtures/WebServer.h) in a private network namespace whose
// loopback holds the server's and the clients' addresses: every client is answered with its
// own address as plain text, which Telvira's reader takes where the address is public; other
// methods than GET and HEAD are refused. And each script run directly as a CGI program with
// the environment a web server would give it, with forged client addresses: no raw value is
// ever echoed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "DynIpMod.h"
#include "EchoAnswer.h"
#include "PrivateNetwork.h"
#include "ServerProcess.h"
#include "WebServer.h"

namespace telvira {
namespace {

using zk::fixtures::TempDir;
using zk::fixtures::WebServer;

// The addresses of the private network, all on its loopback: the web server's, and the
// clients' (documentation ranges, which Telvira counts as public; 10.x is private).
constexpr const char* kServer4 = "198.51.100.1";
constexpr const char* kServer6 = "2001:db8::1";
constexpr const char* kClientA = "198.51.100.7";
constexpr const char* kClientB = "203.0.113.9";
constexpr const char* kClient6 = "2001:db8::7";
constexpr const char* kPrivateClient = "10.1.2.3";

// The text both scripts answer when the client's address is no address.
constexpr const char* kNoAddressBody = "no valid client address";

struct Script {
  const char* name;
  const char* file;      // in extras/echo
  const char* folder;    // where it lies in the web space: "cgi-bin/" or the top ("")
  const char* runsWith;  // the interpreter the web server runs it with
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.file; }

const Script kScripts[] = {
    {"Perl", "tlv_tell_ip.pl", "cgi-bin/", zk::fixtures::kPerl},
    {"Php", "tlv_tell_ip.php", "", zk::fixtures::kPhpCgi},
};

std::string ScriptSource(const Script& s) { return std::string(ECHO_SCRIPTS_DIR "/") + s.file; }

// An HTTP answer or a CGI program's output: the status, the header fields (names in lower
// case), the body.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> fields;
  std::string body;
  std::string raw;  // everything as it came

  std::string Field(const std::string& name) const {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string{} : it->second;
  }
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Splits header lines (CRLF or LF) from the body at the first empty line. With a status line
// ("HTTP/1.0 200 OK") the status comes from it, else from a CGI "Status:" field (200 without
// one).
Answer Parse(const std::string& raw, bool statusLine) {
  Answer a;
  a.raw = raw;
  std::size_t pos = 0;
  bool first = true;
  a.status = statusLine ? 0 : 200;
  while (pos < raw.size()) {
    const auto eol = raw.find('\n', pos);
    if (eol == std::string::npos) return a;  // no end of the header: no body either
    std::string line = raw.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (first && statusLine) {
      const auto blank = line.find(' ');
      if (blank != std::string::npos) a.status = std::atoi(line.c_str() + blank + 1);
      first = false;
      continue;
    }
    first = false;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    a.fields[Lower(line.substr(0, colon))] = value;
  }
  a.body = raw.substr(std::min(pos, raw.size()));
  if (!statusLine && a.fields.count("status")) a.status = std::atoi(a.Field("status").c_str());
  return a;
}

sockaddr_storage Endpoint(const std::string& address, int port, socklen_t& length) {
  sockaddr_storage s{};
  if (address.find(':') != std::string::npos) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&s);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&s);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a->sin_addr);
    length = sizeof(sockaddr_in);
  }
  return s;
}

// One HTTP/1.0 request from the client address `from` to server:port, the whole answer read
// until the server closes. An empty answer (status 0) with what failed in its body when the
// request could not be made.
Answer Request(const std::string& method, const std::string& from, const std::string& server,
               int port, const std::string& target) {
  Answer failed;
  socklen_t localLength = 0, remoteLength = 0;
  const sockaddr_storage local = Endpoint(from, 0, localLength);
  const sockaddr_storage remote = Endpoint(server, port, remoteLength);
  const int fd = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failed;
  const auto fail = [&](const std::string& what) {
    failed.body = what + ": " + std::strerror(errno);
    close(fd);
    return failed;
  };
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), localLength) != 0)
    return fail("bind " + from);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&remote), remoteLength) != 0)
    return fail("connect " + server);
  const std::string host = server.find(':') != std::string::npos ? "[" + server + "]" : server;
  std::string request = method + " " + target + " HTTP/1.0\r\nHost: " + host + ":" +
                        std::to_string(port) + "\r\nConnection: close\r\n";
  if (method != "GET" && method != "HEAD") request += "Content-Length: 0\r\n";
  request += "\r\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size()))
    return fail("send");
  std::string raw;
  // The guard only keeps a broken server from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return Parse(raw, true);
}

// What Telvira publishes from an echo answer in router mode: the well-formed IPv4 address of
// the answer (EchoAnswerAddress) unless it is in a private or special range, else nothing.
std::string AddressTelviraTakes(const std::string& body) {
  const std::string address = EchoAnswerAddress(body);
  return !address.empty() && !DynIpMod::IsExcludedAddress(address) ? address : std::string{};
}

class EchoScriptTest : public ::testing::TestWithParam<Script> {};

// In a private network (the test runs a copy of itself there), with one web server on an IPv4
// and an IPv6 address, the script where a user would put it. Perl's request is Telvira's own
// (EchoRequestUrl, with its query "?tlv2").
TEST_P(EchoScriptTest, AnswersEachClientWithItsOwnAddressBehindARealWebServer) {
  if (!zk::fixtures::InPrivateNetwork()) {
    const std::string refusal = zk::fixtures::PrivateNetworkRefusal();
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    const auto run = zk::fixtures::RunTestInPrivateNetwork(ZK_CURRENT_TEST_NAME(), {});
    EXPECT_TRUE(zk::fixtures::PassedOneTest(run)) << run.out;
    return;
  }
  const Script& script = GetParam();
  for (const char* a : {kServer4, kClientA, kClientB, kPrivateClient}) {
    const auto r = zk::fixtures::RunShell(std::string("ip addr add ") + a + "/32 dev lo");
    ASSERT_EQ(r.status, 0) << r.out;
  }
  for (const char* a : {kServer6, kClient6}) {
    const auto r = zk::fixtures::RunShell(std::string("ip addr add ") + a + "/128 dev lo nodad");
    ASSERT_EQ(r.status, 0) << r.out;
  }

  TempDir web;
  const std::filesystem::path folder = web.path() / script.folder;
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(ScriptSource(script), folder / script.file);
  std::filesystem::permissions(folder / script.file, std::filesystem::perms(0755));
  WebServer server(web.path().string(), kServer4, 0, {kServer6});
  const std::string path = "/" + std::string(script.folder) + script.file;
  const std::string target = path + "?tlv2";
  if (std::string(script.file) == "tlv_tell_ip.pl") {
    EXPECT_EQ(EchoRequestUrl(std::string(kServer4) + ":" + std::to_string(server.port())),
              server.url(target))
        << "the Perl script answers at Telvira's request path";
  }

  struct Case {
    const char* name;
    std::string method;
    const char* from;
    const char* to;
    int status;
    std::string body;
    std::string published;  // what Telvira makes of the body
  };
  const Case cases[] = {
      {"a client", "GET", kClientA, kServer4, 200, kClientA, kClientA},
      {"another client", "GET", kClientB, kServer4, 200, kClientB, kClientB},
      {"a client over IPv6 (Telvira reads IPv4 only)", "GET", kClient6, kServer6, 200, kClient6,
       ""},
      {"a client with a private address (Telvira passes it over)", "GET", kPrivateClient, kServer4,
       200, kPrivateClient, ""},
      {"HEAD: the header only", "HEAD", kClientA, kServer4, 200, "", ""},
      {"POST", "POST", kClientA, kServer4, 405, "method not allowed", ""},
      {"PUT", "PUT", kClientB, kServer4, 405, "method not allowed", ""},
      {"DELETE over IPv6", "DELETE", kClient6, kServer6, 405, "method not allowed", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = Request(c.method, c.from, c.to, server.port(), target);
    ASSERT_EQ(a.status, c.status) << a.raw << a.body << "\nerror log:\n" << server.errorLog();
    EXPECT_EQ(a.body, c.body) << a.raw;
    EXPECT_EQ(a.Field("content-type"), "text/plain; charset=us-ascii") << a.raw;
    EXPECT_EQ(a.Field("cache-control"), "no-store") << a.raw;
    if (c.method == "GET" || c.method == "HEAD") {
      EXPECT_EQ(a.Field("content-length"), std::to_string(std::string(c.from).size())) << a.raw;
    } else {
      EXPECT_EQ(a.Field("allow"), "GET, HEAD") << a.raw;
    }
    EXPECT_EQ(AddressTelviraTakes(a.body), c.published) << a.raw;
  }
  const std::string log = server.errorLog();
  EXPECT_EQ(log.find(script.file), std::string::npos) << "the script wrote warnings or failed:\n"
                                                      << log;
}

INSTANTIATE_TEST_SUITE_P(Scripts, EchoScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Runs the script as a web server would run it for a request (its interpreter, the CGI
// variables; REMOTE_ADDR only when `address` is given) and reads its output as a CGI answer.
// What it writes on standard error lands in `errors`.
Answer RunCgi(const Script& script, const std::string& method, const std::string* address,
              std::string& errors) {
  TempDir tmp;
  const std::string source = ScriptSource(script);
  std::vector<std::string> argv{script.runsWith};
  if (std::string(script.runsWith) == zk::fixtures::kPerl) argv.push_back(source);
  std::vector<std::string> env{"GATEWAY_INTERFACE=CGI/1.1",
                               "SERVER_PROTOCOL=HTTP/1.1",
                               "SERVER_SOFTWARE=test",
                               "SERVER_NAME=www.example.org",
                               "SERVER_PORT=80",
                               "REQUEST_METHOD=" + method,
                               "SCRIPT_NAME=/cgi-bin/" + std::string(script.file),
                               "SCRIPT_FILENAME=" + source,
                               "QUERY_STRING=tlv2",
                               "REQUEST_URI=/cgi-bin/" + std::string(script.file) + "?tlv2",
                               "REDIRECT_STATUS=200",  // php-cgi runs only what a server sends
                               "PATH=/usr/bin:/bin"};
  if (address) env.push_back("REMOTE_ADDR=" + *address);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const std::string out = tmp / "out", err = tmp / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  Answer a;
  if (rc != 0) {
    errors = std::string("cannot start ") + script.runsWith + ": " + std::strerror(rc);
    return a;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  errors = zk::fixtures::ReadFileBytes(err);
  if (status != 0) errors += "\n(ended with status " + std::to_string(status) + ")";
  return Parse(zk::fixtures::ReadFileBytes(out), false);
}

class EchoScriptCgiTest : public ::testing::TestWithParam<Script> {};

// Values a web server would never give, as a broken or hostile set-up might: never repeated,
// in no header and in no body; the answer is status 500 with a short fixed text.
TEST_P(EchoScriptCgiTest, NeverEchoesAClientAddressThatIsNoAddress) {
  const Script& script = GetParam();
  const std::string forged[] = {
      "<script>alert(1)</script>",
      "1.2.3.4\r\nX-Injected: y",
      "1.2.3.4\nX-Injected: y",
      "1.2.3.4\n",
      " 1.2.3.4",
      "1.2.3.4 ",
      "1.2.3.4, 5.6.7.8",  // a proxy's list
      "01.2.3.4",
      "256.1.2.3",
      "1.2.3",
      "1.2.3.4.5",
      "fe80::1%eth0",
      "2001:db8::7::1",
      "2001:db8:0:0:0:0:0:0:7",
      "::ffff:1.2.3.4\r\nX-Injected: y",
      "::ffff:01.2.3.4",
      "",
  };
  for (const std::string& value : forged) {
    SCOPED_TRACE("REMOTE_ADDR=\"" + value + "\"");
    std::string errors;
    const Answer a = RunCgi(script, "GET", &value, errors);
    EXPECT_EQ(a.status, 500) << a.raw << errors;
    EXPECT_EQ(a.body, kNoAddressBody) << a.raw;
    EXPECT_EQ(a.Field("content-type"), "text/plain; charset=us-ascii") << a.raw;
    EXPECT_EQ(a.Field("cache-control"), "no-store") << a.raw;
    EXPECT_EQ(a.fields.count("x-injected"), 0u) << a.raw;
    if (!value.empty()) {
      EXPECT_EQ(a.raw.find(value), std::string::npos) << a.raw;
    }
    EXPECT_EQ(a.raw.find("<script>"), std::string::npos) << a.raw;
    EXPECT_EQ(a.raw.find("1.2.3"), std::string::npos) << a.raw;
    EXPECT_EQ(errors, "") << "the script complains";
  }
  {
    SCOPED_TRACE("no REMOTE_ADDR");
    std::string errors;
    const Answer a = RunCgi(script, "GET", nullptr, errors);
    EXPECT_EQ(a.status, 500) << a.raw << errors;
    EXPECT_EQ(a.body, kNoAddressBody) << a.raw;
    EXPECT_EQ(errors, "");
  }
}

// Well-formed addresses as web servers write them: IPv4, IPv6 in its forms, and an IPv4
// address in IPv6 form (a server on a dual-stack socket), which is answered as IPv4.
TEST_P(EchoScriptCgiTest, AnswersAWellFormedAddressAsItIs) {
  const Script& script = GetParam();
  struct Case {
    std::string remoteAddr;
    std::string body;
  };
  const Case cases[] = {
      {"203.0.113.5", "203.0.113.5"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"2001:db8::7", "2001:db8::7"},
      {"2001:DB8:0:0:1:0:0:7", "2001:DB8:0:0:1:0:0:7"},
      {"::1", "::1"},
      {"::", "::"},
      {"fe80::1", "fe80::1"},
      {"::ffff:203.0.113.5", "203.0.113.5"},
      {"::FFFF:198.51.100.7", "198.51.100.7"},
      {"64:ff9b::203.0.113.5", "64:ff9b::203.0.113.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("REMOTE_ADDR=" + c.remoteAddr);
    std::string errors;
    const Answer a = RunCgi(script, "GET", &c.remoteAddr, errors);
    EXPECT_EQ(a.status, 200) << a.raw << errors;
    EXPECT_EQ(a.body, c.body) << a.raw;
    EXPECT_EQ(a.Field("content-type"), "text/plain; charset=us-ascii") << a.raw;
    EXPECT_EQ(a.Field("content-length"), std::to_string(c.body.size())) << a.raw;
    EXPECT_EQ(errors, "");
  }
  // Only GET and HEAD; HEAD gets the same header without the body.
  const std::string address = "203.0.113.5";
  for (const std::string method : {"HEAD", "POST", "PUT", "OPTIONS", "get", ""}) {
    SCOPED_TRACE("REQUEST_METHOD=" + method);
    std::string errors;
    const Answer a = RunCgi(script, method, &address, errors);
    EXPECT_EQ(a.status, method == "HEAD" ? 200 : 405) << a.raw << errors;
    EXPECT_EQ(a.body, method == "HEAD" ? "" : "method not allowed") << a.raw;
    EXPECT_EQ(a.Field("content-type"), "text/plain; charset=us-ascii") << a.raw;
    EXPECT_EQ(errors, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, EchoScriptCgiTest, ::testing::ValuesIn(kScripts),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace telvira
