#pragma once
// Fakes of the publisher's three ports, journal-keeping variants of the runtime fakes, and a
// rig that builds Main on all of them with the program file in a temporary folder.

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Fakes.h"
#include "Main.h"
#include "PublisherPorts.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "fakes/Portable.h"

namespace telvira::test {

// The calls of several fakes in the order they happened.
struct Journal {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

inline void Log(Journal* journal, std::string line) {
  if (journal) journal->Add(std::move(line));
}

// ---- The publisher's ports ----------------------------------------------------------------

class FakeInetTransfer : public InetTransferPort {
 public:
  Journal* journal = nullptr;
  std::vector<std::string> executed;
  bool executing = false;
  bool cancelStops = true;  // Cancel makes the control idle at once
  int cancels = 0;
  std::string body;  // handed out by GetChunk in pieces of at most the asked size
  std::size_t readPos = 0;
  std::deque<Chunk> scripted;  // when not empty, handed out first, one per read
  std::vector<int> chunkSizes;
  InetError failure;  // what the last request reports as gone wrong

  std::string caFile;  // the last SetCaFile
  void SetCaFile(const std::string& file) override { caFile = file; }
  void Execute(const std::string& url) override {
    Log(journal, "Inet.Execute");
    executed.push_back(url);
    executing = true;
  }
  bool StillExecuting() const override { return executing; }
  void Cancel() override {
    Log(journal, "Inet.Cancel");
    ++cancels;
    if (cancelStops) executing = false;
  }
  Chunk GetChunk(int maxChars) override {
    chunkSizes.push_back(maxChars);
    if (!scripted.empty()) {
      Chunk c = scripted.front();
      scripted.pop_front();
      return c;
    }
    Chunk c;
    if (readPos < body.size()) {
      c.data = body.substr(readPos, static_cast<std::size_t>(maxChars));
      readPos += c.data.size();
    }
    return c;
  }
  InetError LastFailure() const override { return failure; }

  // The running request completes with this body (state 12). The control is idle while the
  // body is read unless told otherwise.
  void Complete(std::string answer, bool stillExecutingWhileRead = false) {
    body = std::move(answer);
    readPos = 0;
    executing = stillExecutingWhileRead;
    onStateChanged.Raise(kInetStateResponseCompleted);
  }
  // The running request fails (state 11).
  void Fail(InetError error) {
    failure = std::move(error);
    onStateChanged.Raise(kInetStateError);
  }
};

class FakeFtpClient : public FtpClientPort {
 public:
  struct Upload {
    std::string localFile;
    std::string remoteFile;
    std::string bytes;  // the local file's content at the time of the upload
    bool binary = false;
  };

  Journal* journal = nullptr;
  std::vector<std::string> calls;
  // The step that fails: "Open", "Connect", "SetCurrentDirectory", "PutFile", "RenameFile" or
  // "DeleteFile".
  std::string failAt;
  // More failing steps: name → which of its calls fails (counting from 1; 0: every call).
  std::map<std::string, int> failing;
  InetFailure failure = InetFailure::kServerRefused;  // what the failing step reports
  std::string lastResponse;
  std::vector<Upload> uploads;
  std::map<std::string, std::string> stored;  // what the "server" holds, by name
  bool aborted = false;
  // The caller's result text, looked at on every step.
  const std::string* watchedResult = nullptr;
  std::vector<std::string> resultAtStep;
  std::function<void(const Upload&)> onPutFile;
  FtpLogin lastLogin;  // what the last Connect was given

  bool Open(const std::string& agent) override { return Step("Open", "Open(" + agent + ")"); }
  bool Connect(const FtpLogin& login) override {
    lastLogin = login;
    return Step("Connect", "Connect(" + login.host + "," + std::to_string(login.port) + "," +
                               login.user + "," + login.password +
                               ",passive=" + (login.passive ? "1" : "0") + ")");
  }
  bool SetCurrentDirectory(const std::string& dir) override {
    return Step("SetCurrentDirectory", "SetCurrentDirectory(" + dir + ")");
  }
  bool PutFile(const std::string& localFile, const std::string& remoteFile, bool binary) override {
    Upload upload{localFile, remoteFile, ReadFile(localFile), binary};
    const bool ok =
        Step("PutFile", "PutFile(" + remoteFile + ",binary=" + (binary ? "1" : "0") + ")");
    if (ok) {
      uploads.push_back(upload);
      stored[remoteFile] = upload.bytes;
    }
    if (onPutFile) onPutFile(upload);
    return ok;
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    const bool ok = Step("RenameFile", "RenameFile(" + from + "," + to + ")");
    if (ok && stored.count(from) != 0) {
      stored[to] = stored[from];
      stored.erase(from);
    }
    return ok;
  }
  bool DeleteFile(const std::string& name) override {
    const bool ok = Step("DeleteFile", "DeleteFile(" + name + ")");
    if (ok) stored.erase(name);
    return ok;
  }
  void Abort() override { aborted = true; }
  void CloseConnection() override { Step("", "CloseConnection"); }
  void CloseInternet() override { Step("", "CloseInternet"); }
  InetFailure LastFailure() const override { return failure; }
  std::string LastResponseInfo() const override { return lastResponse; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  bool Step(const std::string& name, const std::string& call) {
    calls.push_back(call);
    Log(journal, "Ftp." + call);
    if (watchedResult) resultAtStep.push_back(*watchedResult);
    if (name.empty()) return true;
    const int n = ++stepCalls_[name];
    if (name == failAt) return false;
    const auto it = failing.find(name);
    return it == failing.end() || (it->second != 0 && it->second != n);
  }
  std::map<std::string, int> stepCalls_;
};

// The FTP worker on the fake client: a job runs at once inside Start (the upload then takes no
// time), or with waitsPerJob > 0 only once the event pump has waited that often, so that a test
// sees what goes on while an upload runs.
class FakeFtpWorker : public FtpWorkerPort {
 public:
  explicit FakeFtpWorker(FakeFtpClient& client) : client_(client) {}
  int waitsPerJob = 0;
  int starts = 0;
  int cancels = 0;

  bool Start(Job job) override {
    if (pending_) return false;
    ++starts;
    if (waitsPerJob <= 0) {
      job(client_);
      return true;
    }
    pending_ = std::move(job);
    waitsLeft_ = waitsPerJob;
    return true;
  }
  bool Running() const override { return static_cast<bool>(pending_); }
  void Cancel() override {
    if (!pending_) return;
    ++cancels;
    client_.Abort();
    pending_ = nullptr;
  }
  // One wait of the event pump: the pending job runs when its turn has come.
  void Advance() {
    if (!pending_ || --waitsLeft_ > 0) return;
    Job job = std::move(pending_);
    pending_ = nullptr;
    job(client_);
  }

 private:
  FakeFtpClient& client_;
  Job pending_;
  int waitsLeft_ = 0;
};

class FakeAddressSource : public AddressSourcePort {
 public:
  bool startOk = true;
  int cleanRc = 0;
  bool nameOk = true;
  std::string hostName = "telvira-pc";
  int nameError = 0;
  std::vector<std::string> addresses;  // dotted texts, turned into 4-byte entries
  std::vector<std::string> calls;
  std::function<void()> onStart;  // runs at every start of the socket layer

  bool StartSockets() override {
    calls.push_back("StartSockets");
    if (onStart) onStart();
    return startOk;
  }
  int CleanSockets() override {
    calls.push_back("CleanSockets");
    return cleanRc;
  }
  bool GetHostName(std::string& name, int& errorCode) override {
    calls.push_back("GetHostName");
    if (!nameOk) {
      errorCode = nameError;
      return false;
    }
    name = hostName;
    return true;
  }
  std::vector<std::vector<unsigned char>> HostAddresses(const std::string& host) override {
    calls.push_back("HostAddresses(" + host + ")");
    std::vector<std::vector<unsigned char>> list;
    for (const auto& text : addresses) {
      std::vector<unsigned char> entry;
      std::istringstream in(text);
      std::string part;
      while (std::getline(in, part, '.'))
        entry.push_back(static_cast<unsigned char>(std::stoi(part)));
      list.push_back(entry);
    }
    return list;
  }
  int Starts() const {
    int n = 0;
    for (const auto& c : calls) n += c == "StartSockets" ? 1 : 0;
    return n;
  }
};

// ---- Journal-keeping runtime fakes -------------------------------------------------------

class JWindow : public zk::fake::Window {
 public:
  explicit JWindow(Journal& j) : j_(j) {}
  void SetCaption(const std::string& c) override {
    j_.Add("Caption(" + c + ")");
    Window::SetCaption(c);
  }
  void Show() override {
    j_.Add("Show");
    Window::Show();
  }
  void Hide() override {
    j_.Add("Hide");
    Window::Hide();
  }

 private:
  Journal& j_;
};

class JMessageBox : public zk::fake::MessageBox {
 public:
  explicit JMessageBox(Journal& j) : j_(j) {}
  int Show(const std::string& text, int style) override {
    j_.Add("MsgBox(" + std::to_string(style) + ")");
    return MessageBox::Show(text, style);
  }

 private:
  Journal& j_;
};

class JEventPump : public zk::fake::EventPump {
 public:
  explicit JEventPump(Journal& j) : j_(j) {}
  void DoEvents() override {
    j_.Add("DoEvents");
    EventPump::DoEvents();
  }

 private:
  Journal& j_;
};

class JSettings : public zk::fake::SettingsStore {
 public:
  explicit JSettings(Journal& j) : j_(j) {}
  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& def) override {
    j_.Add("Get(" + app + "," + section + "," + key + ")");
    return SettingsStore::GetSetting(app, section, key, def);
  }
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override {
    j_.Add("Save(" + app + "," + section + "," + key + ")");
    SettingsStore::SaveSetting(app, section, key, value);
  }
  void Set(const std::string& key, const std::string& value) {
    values[{"Telvira", "Common", key}] = value;
  }
  std::optional<std::string> Stored(const std::string& key) const {
    auto it = values.find({"Telvira", "Common", key});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }

 private:
  Journal& j_;
};

class JDesktop : public zk::fake::Desktop {
 public:
  explicit JDesktop(Journal& j) : j_(j) {}
  void InitAutostartCheckBox(zk::CheckBox& box) override {
    Desktop::InitAutostartCheckBox(box);
    j_.Add(calls.back());
  }
  void NotifyIconHook() override {
    Desktop::NotifyIconHook();
    j_.Add(calls.back());
  }
  void NotifyIconAdd(int id, const std::string& tip) override {
    Desktop::NotifyIconAdd(id, tip);
    j_.Add(calls.back());
  }
  void NotifyIconDelete(int id) override {
    Desktop::NotifyIconDelete(id);
    j_.Add(calls.back());
  }
  void NotifyIconUnhook() override {
    Desktop::NotifyIconUnhook();
    j_.Add(calls.back());
  }
  void ShellOpen(const std::string& target, int show) override {
    Desktop::ShellOpen(target, show);
    j_.Add(calls.back());
  }

 private:
  Journal& j_;
};

// ---- A temporary folder ------------------------------------------------------------------

class TempDir {
 public:
  TempDir() {
    path_ = zk::test::TextOf(zk::test::MakeTempFolder("telvira-logic"));
    if (path_.empty()) throw std::runtime_error("no temporary folder");
  }
  ~TempDir() {
    std::error_code ec;
    // Read-only files left by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path + the separator + name, with the platform's separators throughout.
  std::string operator/(const std::string& name) const {
    return zk::test::TextOf((zk::test::PathOf(path_) / zk::test::PathOf(name)).make_preferred());
  }

 private:
  std::string path_;
};

// Sets an environment variable for a scope and restores it afterwards.
using ScopedEnv = zk::test::ScopedEnvironment;

// ---- The rig -------------------------------------------------------------------------------

inline constexpr const char* kServer = "ftp.example.org";
inline constexpr const char* kUser = "hans";
inline constexpr const char* kPassword = "geheim123";

// Main on fakes; the program file lies in a temporary folder, so the documents are written
// there.
class MainRig {
 public:
  Journal journal;
  JWindow window{journal};
  JMessageBox messageBox{journal};
  zk::fake::StatusBar statusBar;
  JEventPump eventPump{journal};
  zk::fake::Beeper beep;
  zk::fake::Clock clock;
  JSettings settings{journal};
  zk::fake::Random random;
  JDesktop desktop{journal};
  FakeInetTransfer inet;
  FakeFtpClient ftp;
  FakeFtpWorker ftpWorker{ftp};
  FakeAddressSource addresses;
  zk::fake::Application app;
  TempDir dir;
  int ends = 0;
  std::optional<zk::fake::ScopedApp> scopedApp;
  std::optional<Main> main;

  MainRig() {
    random.draws = {0.73, 0.4, 0.9, 0.05};
    inet.journal = &journal;
    ftp.journal = &journal;
    app.exePath = dir / "telvira";
    scopedApp.emplace(app);
    eventPump.onWait = [this] { ftpWorker.Advance(); };
    main.emplace(MainPorts{window, messageBox, statusBar, eventPump, beep, clock, settings, random,
                           desktop, inet, ftpWorker, addresses, [this] { ++ends; }});
    window.Attach(&*main);
  }

  Main& m() { return *main; }

  // Stores a login (server, directory, user, password) the way the program stores it.
  void StoreLogin(const std::string& server, const std::string& remoteDir = "",
                  const std::string& user = kUser, const std::string& password = kPassword) {
    zk::fake::Random rnd;
    settings.Set("FTP",
                 zk::ScrambleUnscrambleString(
                     server + "\t" + remoteDir + "\t" + user + "\t" + password + "\t", true, rnd));
  }
  // Starts the program with a complete login and the given option values.
  void Start(int updateType = 0, int accessType = 0, int linkType = 0,
             const std::string& server = kServer) {
    StoreLogin(server);
    settings.Set("UpdateType", std::to_string(updateType));
    settings.Set("AccessType", std::to_string(accessType));
    settings.Set("LinkType", std::to_string(linkType));
    main->Form_Load();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) main->Tick.Fire();
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messageBox.shown) out.push_back(m.text);
    return out;
  }
  std::vector<int> MessageStyles() const {
    std::vector<int> out;
    for (const auto& m : messageBox.shown) out.push_back(m.style);
    return out;
  }
  bool DocumentLeftInProgramFolder() const {
    return std::filesystem::exists(dir / "netmeeting.cnf") ||
           std::filesystem::exists(dir / "netmeeting.txt");
  }
};

// The texts of the publisher's status bar and messages.
inline const std::string kNoAddressRouter =
    "Die aktuelle IP konnte nicht ermittelt werden (Ggf. ist der Brisolde-IP-Server down. Sind "
    "Sie online?)";
inline const std::string kNoAddressDialIn =
    "Die aktuelle IP konnte nicht ermittelt werden (Ist der PC bereits ins Internet EINGEWÄHLT? "
    "Sind Sie online?)";
inline const std::string kLoginIncompleteMessage =
    "Die Angaben über den Server, Ihre Kennung und das Passwort sind nicht vollständig - bitte "
    "überprüfen.";
inline const std::string kLoginIncompleteStatus = "Bitte Login-Angaben prüfen!";
inline std::string Starting(const std::string& ip) {
  return "Die aktuelle IP lautet " + ip + " ... starte FTP-Upload ...";
}
inline std::string Uploaded(const std::string& ip) {
  return "Die aktuelle IP lautet " + ip + ", IP-Daten hochgeladen [21:09:49]";
}
inline const std::string kEchoUrl = "http://ip.brisolde.example/cgi-bin/tlv_tell_ip.pl?tlv2";

}  // namespace telvira::test
