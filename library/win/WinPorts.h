#pragma once
// The Win32 realisations of the window runtime's ports that the front hands a program's logic:
// message box, status bar, clock, letting events through, beep, the per-user settings store in
// the registry, the desktop's handler of links (ShellExecute) and the running program (App()).
#include <windows.h>

#include <memory>
#include <string>

#include "ZKSAMMLUNG/Shell.h"
#include "runtime/App.h"
#include "runtime/Ports.h"

namespace zk::win {

// MessageBoxW with the program's name as title. The style numbers are the Win32 ones
// (MB_OK, MB_ICONSTOP, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, ...) and so are the answers.
// The box is modal to the program (task-modal while its window is hidden).
class WinMessageBox : public MessageBoxPort {
 public:
  explicit WinMessageBox(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }
  int Show(const std::string& text, int style) override;

  // Answers the message box of this thread that is open now (the one on top), with the answer
  // that lets the program end: Yes, else Cancel, else OK. False when none is open.
  static bool AnswerOpenBox();

 private:
  HWND owner_;
};

// Text in CR, LF or CR LF lines, with CR LF between the lines (as the Win32 controls show them).
std::wstring WindowsLineBreaks(const std::wstring& text);

// The local clock (GetLocalTime) and the user's formats of time and date (GetTimeFormatEx;
// the short date with the year in four digits).
class WinClock : public ClockPort {
 public:
  DateTime Now() const override;
  std::string SystemTimeText(const DateTime& dt) const override;
  std::string SystemDateText(const DateTime& dt) const;
};

// Lets the messages of the thread through (the dialogs' keys included); WaitForEvents waits
// for the next one, at most 100 ms, when none is pending.
class WinEventPump : public EventPumpPort {
 public:
  void DoEvents() override;
  void WaitForEvents() override;
  // Whether a WM_QUIT came through (the program is to end); it is posted again for the loop
  // that waits for it.
  static bool PumpMessages();
};

// The desktop's default sound (MessageBeep).
class WinBeep : public BeepPort {
 public:
  void Beep() override;
};

// The per-user settings store where the platform keeps such settings:
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<app>\<section>, value <key>, REG_SZ.
class RegistrySettingsStore : public SettingsStorePort {
 public:
  std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                         const std::string& defaultValue) override;
  void SaveSetting(const std::string& app, const std::string& section, const std::string& key,
                   const std::string& value) override;
  // The key of a section below HKEY_CURRENT_USER.
  static std::wstring KeyPath(const std::string& app, const std::string& section);
};

// Links, mails and documents to the programs the user chose for them (ShellExecuteW "open").
class WinLauncher : public LauncherPort {
 public:
  void OpenUrl(const std::string& url, int showCommand) override;
};

// The status bar at the foot of a dialog (msctls_statusbar32): one text, or the observer's
// three panels: 1 the current time, 2 the current date (both kept current by the bar itself,
// once a second, with a timer of the dialog), 3 the status text.
class WinStatusBar : public StatusBarPort {
 public:
  // The timer of the dialog that keeps time and date current.
  static constexpr UINT_PTR kClockTimer = 0x5A01;

  WinStatusBar(HWND dialog, bool threePanels, const ClockPort* clock = nullptr);
  ~WinStatusBar() override;
  WinStatusBar(const WinStatusBar&) = delete;
  WinStatusBar& operator=(const WinStatusBar&) = delete;

  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return text_; }

  HWND Handle() const { return bar_; }
  // The panel's text as the bar shows it (0 time, 1 date, 2 text; the only one for one text).
  std::string PanelText(int panel) const;
  // The dialog's size or its clock timer changed: the front hands on WM_SIZE and the timer.
  void Resized();
  void UpdateClock();
  // The height of the bar in pixels.
  int Height() const;

 private:
  HWND dialog_;
  HWND bar_ = nullptr;
  bool threePanels_;
  WinClock formats_;
  const ClockPort* clock_;
  std::string text_;
};

// The running program: name, version, program file (GetModuleFileNameW), its command line's
// words, the user's folders, and whether another instance of it runs in this session (a named
// mutex "Local\<Title>.Instance", held for as long as this object lives).
class WinApplication : public ApplicationPort {
 public:
  WinApplication(std::string title, AppVersion version, std::string commandLine,
                 UserFolders folders);
  ~WinApplication() override;
  WinApplication(const WinApplication&) = delete;
  WinApplication& operator=(const WinApplication&) = delete;

  std::string Title() const override { return title_; }
  AppVersion Version() const override { return version_; }
  std::string ExePath() const override;
  std::string CommandLine() const override { return commandLine_; }
  bool PrevInstance() const override { return prevInstance_; }
  const UserFolders& Folders() const override { return folders_; }

 private:
  std::string title_;
  AppVersion version_;
  std::string commandLine_;
  UserFolders folders_;
  HANDLE mutex_ = nullptr;
  bool prevInstance_ = false;
};

}  // namespace zk::win
