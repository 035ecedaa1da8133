// Time of one whole publication upload against a local FTP server: the program's own client
// driven through its steps, and `curl -T` of the same file for comparison. Argument 0 is passive
// mode, 1 active mode. Run: build/bench/publisher_upload/bench_publisher_upload
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CurlFtpClient.h"
#include "InetFailure.h"
#include "ServerProcess.h"

// The process environment, passed to posix_spawnp so each curl child runs with the benchmark's own
// variables.
extern char** environ;

namespace {

// The test server's plain FTP login.
telvira::FtpLogin TestLogin(int port, bool passive) {
  telvira::FtpLogin login;
  login.host = "127.0.0.1";
  login.port = port;
  login.user = "tester";
  login.password = "geheim";
  // Connect gets the negation of each benchmark's active flag, so argument 0 uses passive mode and
  // 1 active mode.
  login.passive = passive;
  return login;
}

using zk::fixtures::ServerProcess;
using zk::fixtures::TempDir;

// The call-link document of a publication (seven lines, CR LF between them).
const char* kDocument =
    "[ConferenceShortcut]\r\nConfName = 203.0.113.5\r\nAddress = 203.0.113.5\r\n"
    "CallFlags = 65551\r\nTransport = 1\r\nComment1 = Made with Telvira 1.99\r\n"
    "Comment2 = Visit http://www.example.com - Your Freeware Source";

// One server setup shared by every benchmark: a temporary root with an htdocs directory served by
// the Python FTP server, the local document to upload, and a curl config file holding the
// credentials.
struct Site {
  TempDir tmp;
  std::unique_ptr<ServerProcess> server;
  std::string localFile;
  std::string curlConfig;  // keeps the login off the command line
  Site() {
    // The root and htdocs must exist before the server starts, because every timed upload changes
    // into htdocs.
    std::filesystem::create_directories(tmp / "root/htdocs");
    server = std::make_unique<ServerProcess>(
        "ftp_server.py", std::vector<std::string>{"--root", tmp / "root", "--user", "tester",
                                                  "--password", "geheim"});
    // The remote name matches the local one, so each iteration of either benchmark overwrites the
    // same remote file.
    localFile = tmp / "netmeeting.cnf";
    zk::fixtures::WriteFileBytes(localFile, kDocument);
    curlConfig = tmp / "curl.conf";
    zk::fixtures::WriteFileBytes(curlConfig, "user = \"tester:geheim\"\n");
  }
};

// The function-local static starts the server on the first call, in main's warm-up, and keeps it
// until exit, so every benchmark and both modes use one server on one port.
Site& TheSite() {
  static Site site;
  return site;
}

void BM_CurlFtpClientPublication(benchmark::State& state) {
  Site& site = TheSite();
  const bool active = state.range(0) != 0;
  for (auto _ : state) {
    telvira::CurlFtpClient client;
    // Each iteration is a whole session. Because of &&, the chain stops at the first step that
    // fails, and LastFailure is then read for that step.
    const bool ok = client.Open("ZKFTPSingleFileUpload") &&
                    client.Connect(TestLogin(site.server->port(), !active)) &&
                    client.SetCurrentDirectory("htdocs") &&
                    client.PutFile(site.localFile, "netmeeting.cnf", true);
    const int error = telvira::InetFailureNumber(client.LastFailure());
    // Both closes run whether the chain succeeded or not, so a failed iteration leaves no session
    // open when the loop breaks.
    client.CloseConnection();
    client.CloseInternet();
    // A failure marks the run as skipped with the failure number and ends the loop instead of
    // timing repeated failures.
    if (!ok) {
      state.SkipWithError(("upload failed with " + std::to_string(error)).c_str());
      break;
    }
  }
}
// Real time is used because most of an upload is spent waiting on the server and the network,
// which CPU time does not count.
BENCHMARK(BM_CurlFtpClientPublication)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CurlCommandUpload(benchmark::State& state) {
  Site& site = TheSite();
  const bool active = state.range(0) != 0;
  const std::string url =
      "ftp://127.0.0.1:" + std::to_string(site.server->port()) + "/htdocs/netmeeting.cnf";
  // -s silences progress, -S still prints errors, -K reads the credentials from the config file,
  // and -T uploads the local file to the URL.
  std::vector<std::string> args{"curl",          "-s", "-S",           "-K",
                                site.curlConfig, "-T", site.localFile, url};
  if (active) {
    // With "-P -", curl uses active mode on the address of its control connection. Without it,
    // curl transfers passively.
    args.push_back("-P");
    args.push_back("-");
  }
  std::vector<char*> argv;
  // argv points into the strings in args, which live as long as this function, so every spawn sees
  // valid arguments.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    // posix_spawnp looks up curl on PATH. A non-zero result means the child could not be started
    // at all.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("curl cannot be started");
      break;
    }
    int status = 0;
    // The iteration waits for curl to exit. A signal or a non-zero exit status counts as a failed
    // upload.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
}
BENCHMARK(BM_CurlCommandUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Start the server and let it take one upload before anything is timed.
  Site& site = TheSite();
  // The warm-up sends one passive upload to the server root under another name. If it fails, the
  // program exits with 1 before any benchmark runs.
  telvira::CurlFtpClient warmUp;
  if (!(warmUp.Open("ZKFTPSingleFileUpload") &&
        warmUp.Connect(TestLogin(site.server->port(), true)) &&
        warmUp.PutFile(site.localFile, "warm-up.cnf", true))) {
    return 1;
  }
  warmUp.CloseInternet();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
