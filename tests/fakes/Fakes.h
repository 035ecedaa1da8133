#pragma once
// Fakes of the runtime's ports for the deterministic logic tests: each records what the logic
// did and answers as the test scripted it.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/App.h"
#include "runtime/Ports.h"

namespace zk::fake {

// Records the form events as "load", "query:<reason>", "unload"; onQuery decides the cancel
// flag (default: let the close go ahead).
class RecordingEvents : public FormEvents {
 public:
  std::vector<std::string> log;
  std::function<void(bool& cancel, int reason)> onQuery;
  std::function<void()> onUnload;
  void Form_Load() override { log.push_back("load"); }
  void Form_QueryUnload(bool& cancel, int reason) override {
    log.push_back("query:" + std::to_string(reason));
    if (onQuery) onQuery(cancel, reason);
  }
  void Form_Unload() override {
    log.push_back("unload");
    if (onUnload) onUnload();
  }
};

struct ShownMessage {
  std::string text;
  int style;
};

class MessageBox : public MessageBoxPort {
 public:
  std::vector<ShownMessage> shown;
  std::deque<int> answers;          // answers to give, in order; empty: the default button
  std::function<void()> whileOpen;  // runs while the box is "open" (ticks may come in)
  int Show(const std::string& text, int style) override {
    shown.push_back({text, style});
    if (whileOpen) whileOpen();
    if (!answers.empty()) {
      const int a = answers.front();
      answers.pop_front();
      return a;
    }
    switch (style) {
      case kMsgYesNoQuestionNo:
        return kAnswerNo;
      default:
        return kAnswerOk;
    }
  }
};

class StatusBar : public StatusBarPort {
 public:
  std::vector<std::string> history;
  void SetStatusText(const std::string& text) override { history.push_back(text); }
  std::string StatusText() const override {
    return history.empty() ? std::string{} : history.back();
  }
};

class Window : public WindowPort {
 public:
  explicit Window(FormEvents* events = nullptr) : events_(events) {}
  void Attach(FormEvents* events) { events_ = events; }
  std::string caption;
  bool visible = false;
  bool unloaded = false;
  std::vector<std::string> calls;  // "show", "hide", "unload"
  void SetCaption(const std::string& c) override { caption = c; }
  std::string Caption() const override { return caption; }
  void Show() override {
    calls.push_back("show");
    visible = true;
  }
  void Hide() override {
    calls.push_back("hide");
    visible = false;
  }
  bool IsVisible() const override { return visible; }
  void Unload() override { RequestClose(kUnloadCode); }
  // Raises the close request with the reason, and the unload when it is not cancelled.
  // Returns true when the window was unloaded.
  bool RequestClose(int reason) {
    calls.push_back("close:" + std::to_string(reason));
    if (unloaded || !events_) return false;
    bool cancel = false;
    events_->Form_QueryUnload(cancel, reason);
    if (cancel) return false;
    events_->Form_Unload();
    unloaded = true;
    visible = false;
    return true;
  }

 private:
  FormEvents* events_;
};

class EventPump : public EventPumpPort {
 public:
  int calls = 0;
  std::function<void()> onDoEvents;
  void DoEvents() override {
    ++calls;
    if (onDoEvents) onDoEvents();
  }
  // A wait for events: counted apart; runs onWait (else onDoEvents), where a test lets
  // something happen that the program waits for.
  int waits = 0;
  std::function<void()> onWait;
  void WaitForEvents() override {
    ++waits;
    if (onWait) {
      onWait();
    } else if (onDoEvents) {
      onDoEvents();
    }
  }
};

// (Named Beeper: a member function cannot share its class's name.)
class Beeper : public BeepPort {
 public:
  int count = 0;
  void Beep() override { ++count; }
};

class Clock : public ClockPort {
 public:
  DateTime now{2026, 12, 12, 21, 9, 49};
  DateTime Now() const override { return now; }
  std::string SystemTimeText(const DateTime& dt) const override {
    return FormatDateTime(dt, "hh:mm:ss");
  }
};

class Screen : public ScreenPort {
 public:
  int widthTwips = 1024 * 15, heightTwips = 768 * 15, tppX = 15, tppY = 15;
  int WidthTwips() const override { return widthTwips; }
  int HeightTwips() const override { return heightTwips; }
  int TwipsPerPixelX() const override { return tppX; }
  int TwipsPerPixelY() const override { return tppY; }
};

class SettingsStore : public SettingsStorePort {
 public:
  std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
  int writes = 0;
  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& def) override {
    auto it = values.find({app, section, key});
    return it == values.end() ? def : it->second;
  }
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override {
    ++writes;
    values[{app, section, key}] = value;
  }
};

// Draws the scripted fractions in order, then repeats the last one.
class Random : public RandomPort {
 public:
  std::vector<double> draws{0.0};
  std::size_t next = 0;
  int seeds = 0;
  void Randomize() override { ++seeds; }
  double Rnd() override {
    const double v = draws[next < draws.size() ? next : draws.size() - 1];
    ++next;
    return v;
  }
};

class Application : public ApplicationPort {
 public:
  std::string title = "Telvira";
  AppVersion version{1, 99, 7};
  std::string exePath = "/opt/telvira/telvira";
  std::string commandLine;
  bool prevInstance = false;
  UserFolders folders;  // none: nothing is read or written in the user's folders
  std::string Title() const override { return title; }
  AppVersion Version() const override { return version; }
  std::string ExePath() const override { return exePath; }
  std::string CommandLine() const override { return commandLine; }
  bool PrevInstance() const override { return prevInstance; }
  const UserFolders& Folders() const override { return folders; }
};

// The folders that a program would find in this environment (a name missing from the map is
// unset) with passwordHome as its user's home in the password database.
inline UserFolders FoldersFrom(const std::map<std::string, std::string>& environment,
                               const std::string& passwordHome = {}) {
  return ResolveUserFolders(
      [&environment](const char* name) -> const char* {
        const auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
      },
      passwordHome);
}

// Installs an application for the lifetime of a test scope.
class ScopedApp {
 public:
  explicit ScopedApp(ApplicationPort& app) { SetApp(&app); }
  ~ScopedApp() { SetApp(nullptr); }
  ScopedApp(const ScopedApp&) = delete;
  ScopedApp& operator=(const ScopedApp&) = delete;
};

}  // namespace zk::fake

#include "runtime/Desktop.h"

namespace zk::fake {

// Records every desktop call as a line, e.g. "ShowHelp(,0)", "NotifyIconAdd(0,Telvira)".
class Desktop : public DesktopPort {
 public:
  std::vector<std::string> calls;
  bool autostartEntry = false;  // what InitAutostartCheckBox finds
  std::string versionText = "6.1.0";
  void InitAutostartCheckBox(CheckBox& box) override {
    calls.push_back("InitAutostartCheckBox");
    box.SetValue(autostartEntry ? 1 : 0);
    box.tag = "OK";
  }
  void AutostartCheckBoxClicked(CheckBox& box) override {
    if (box.tag.empty()) return;
    calls.push_back("AutostartCheckBoxClicked(" + std::to_string(box.Value()) + ")");
    autostartEntry = box.Value() != 0;
  }
  void ShowHelp(const std::string& path, bool confirm) override {
    calls.push_back("ShowHelp(" + path + "," + (confirm ? "1" : "0") + ")");
  }
  void OpenMakerWebSite() override { calls.push_back("OpenMakerWebSite"); }
  void OpenPartnerWebSite() override { calls.push_back("OpenPartnerWebSite"); }
  void ShellOpen(const std::string& target, int show) override {
    calls.push_back("ShellOpen(" + target + "," + std::to_string(show) + ")");
  }
  void ShowInfoDialog() override { calls.push_back("ShowInfoDialog"); }
  void NotifyIconHook() override { calls.push_back("NotifyIconHook"); }
  void NotifyIconAdd(int id, const std::string& tip) override {
    calls.push_back("NotifyIconAdd(" + std::to_string(id) + "," + tip + ")");
  }
  void NotifyIconModify(int id, const std::string& tip) override {
    calls.push_back("NotifyIconModify(" + std::to_string(id) + "," + tip + ")");
  }
  void NotifyIconDelete(int id) override {
    calls.push_back("NotifyIconDelete(" + std::to_string(id) + ")");
  }
  void NotifyIconUnhook() override { calls.push_back("NotifyIconUnhook"); }
  std::string WindowsVersionText() override { return versionText; }
};

}  // namespace zk::fake
