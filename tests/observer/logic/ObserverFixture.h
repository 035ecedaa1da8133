#pragma once
// A Form1 on fake ports, in a temporary folder that is also the current folder (the log file
// lands there), with its settings file in that folder and its journals in "state/hostorix".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Form1.h"
#include "ZKSAMMLUNG/Profile.h"
#include "fakes/Fakes.h"
#include "fakes/Portable.h"

namespace hostorix::test {

namespace fs = std::filesystem;

// The probe socket: records its calls; the test raises the connection event with Answer().
class FakeSocket : public ProbeSocketPort {
 public:
  std::vector<std::string> calls;
  std::set<std::string> rejected;       // hosts whose Connect throws at once
  std::function<void()> duringConnect;  // runs inside Connect (events let through)
  std::int64_t connectMs = -1;          // what ConnectMs reports
  void Close() override { calls.push_back("Close"); }
  void ResetLocalPort() override { calls.push_back("ResetLocalPort"); }
  void Connect(const std::string& host, int port) override {
    calls.push_back("Connect(" + host + "," + std::to_string(port) + ")");
    if (duringConnect) duringConnect();
    if (rejected.count(host)) throw std::invalid_argument("host name not usable: " + host);
  }
  std::int64_t ConnectMs() const override { return connectMs; }
  int Connects() const {
    int n = 0;
    for (const auto& c : calls) n += c.rfind("Connect(", 0) == 0 ? 1 : 0;
    return n;
  }
  void Answer() { onConnect.Raise(); }
  // The connection after ms milliseconds of set-up.
  void Answer(std::int64_t ms) {
    connectMs = ms;
    onConnect.Raise();
  }
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// The desktop notices: records each as "title|text".
class RecordingNotifier : public NotifierPort {
 public:
  std::vector<std::string> notices;
  void Notify(const std::string& title, const std::string& text) override {
    notices.push_back(title + "|" + text);
  }
};

class ObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = zk::test::MakeTempFolder("hostorix-logic");
    ASSERT_FALSE(dir.empty());
    home = dir / "home";
    fs::create_directories(home);
    work = dir / "work";
    fs::create_directories(work);
    oldCwd = fs::current_path();
    fs::current_path(work);
    iniFile = dir / "Hostorix.ini";
    journals = dir / "state" / "hostorix";
    zk::ResetCurrentIniFile();
  }

  void TearDown() override {
    form.reset();
    zk::ResetCurrentIniFile();
    fs::current_path(oldCwd);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Creates the window (not yet loaded).
  Form1& Make() {
    form.reset();  // the old window lets go of the socket first
    Form1Options options;
    options.settingsFile = iniFile.string();
    options.logFallbackFolder = home.string();
    options.journalFolder = journals.string();
    options.chooseBannerByAge = chooseBanner;
    options.notifier = &notifier;
    form = std::make_unique<Form1>(
        Form1Ports{window, statusBar, clock, desktop, messageBox, socket}, std::move(options));
    window.Attach(form.get());
    return *form;
  }

  // Creates and loads the window; autostart on or off.
  Form1& Start(bool autostart = false) {
    desktop.autostartEntry = autostart;
    Make();
    form->Form_Load();
    return *form;
  }

  void Ticks(int n) {
    for (int k = 0; k < n; ++k) form->Tick.Fire();
  }

  // The texts of the log's lines, without time stamps.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < form->TB.LineCount(); ++i) {
      out.emplace_back(form->TB.Line(i).text);
    }
    return out;
  }

  // The probe results in the log, without the program's own lines.
  std::vector<std::string> ResultLines() const {
    std::vector<std::string> out;
    for (const auto& t : LogTexts()) {
      if (t.rfind("OK: ", 0) == 0 || t.rfind("ERROR: ", 0) == 0) out.push_back(t);
    }
    return out;
  }

  std::string IniValue(const std::string& key) {
    return zk::ReadIniValue("Options", key, "<missing>", iniFile.string());
  }

  fs::path dir, home, work, oldCwd, iniFile, journals;
  zk::fake::Window window;
  zk::fake::StatusBar statusBar;
  zk::fake::Clock clock;
  zk::fake::Desktop desktop;
  zk::fake::MessageBox messageBox;
  FakeSocket socket;
  RecordingNotifier notifier;
  std::function<void(zk::Picture&, zk::Picture&)> chooseBanner;
  std::unique_ptr<Form1> form;
};

inline const std::string kHost = "www.ihr-server.example";
inline const std::string kOk = "OK: www.ihr-server.example ist online.";
inline const std::string kError = "ERROR: www.ihr-server.example ist nicht erreichbar!";

}  // namespace hostorix::test
