/*
 * Gives the runtime's ports their Win32 forms: the message box, the clock and its texts, the event
 * pump, the beep, the registry settings, the URL launcher, the status bar and the application
 * object. Each one turns UTF-8 into wide text with Wide and back with Utf8 around a Win32 call.
 * The status bar's clock relies on the dialog procedure routing the kClockTimer WM_TIMER back to
 * UpdateClock. WinApplication holds a named mutex for its whole lifetime, and that mutex tells a
 * second instance that a first one runs.
 */
#include "win/WinPorts.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "win/WinBindings.h"

namespace zk::win {

// Turns every lone CR, lone LF and CR LF into CR LF; for example "a\rb\r\nc\nd" becomes
// "a\r\nb\r\nc\r\nd".
std::wstring WindowsLineBreaks(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      out += L"\r\n";
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else if (text[i] == L'\n') {
      out += L"\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

int WinMessageBox::Show(const std::string& text, int style) {
  const std::wstring title = Wide(App().Title());
  const std::wstring body = WindowsLineBreaks(Wide(text));
  // A hidden owner is not used; without an owner the box is task-modal, so the thread's top-level
  // windows are disabled while it is open.
  HWND owner = owner_ != nullptr && IsWindowVisible(owner_) ? owner_ : nullptr;
  UINT flags = static_cast<UINT>(style) | MB_SETFOREGROUND;
  if (owner == nullptr) flags |= MB_TASKMODAL;
  const int answer = MessageBoxW(owner, body.c_str(), title.c_str(), flags);
  if (answer == 0) {
    // The box could not be shown (or was closed with the program): the answer of its escape.
    return style == kMsgYesNoQuestionNo ? kAnswerNo
           : style == kMsgOkCancelStop  ? kAnswerCancel
                                        : kAnswerOk;
  }
  return answer;
}

namespace {

// An enumeration callback: a visible window of the dialog class with a Yes, OK or Cancel button
// and the static 0xFFFF; returning FALSE stops the enumeration at the first match. A longer class
// name is cut to 15 characters and does not match.
BOOL CALLBACK FindBox(HWND window, LPARAM result) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(window) &&
      (GetDlgItem(window, IDYES) != nullptr || GetDlgItem(window, IDOK) != nullptr ||
       GetDlgItem(window, IDCANCEL) != nullptr) &&
      GetDlgItem(window, 0xFFFF) != nullptr) {
    // A message box: its text is the static control 0xFFFF.
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The buttons are tried in the order Yes, Cancel, OK, so a yes/no box is answered Yes, an
// OK/Cancel box Cancel and an OK box OK. The click is posted, so the box closes when its own loop
// runs; the result only says whether a click was posted.
bool WinMessageBox::AnswerOpenBox() {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return false;
  for (const int id : {IDYES, IDCANCEL, IDOK}) {
    HWND button = GetDlgItem(box, id);
    if (button != nullptr) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
      return true;
    }
  }
  return false;
}

DateTime WinClock::Now() const {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  // Local time to the second; the milliseconds are dropped.
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

namespace {

SYSTEMTIME SystemTimeOf(const DateTime& dt) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(dt.year);
  st.wMonth = static_cast<WORD>(dt.month);
  st.wDay = static_cast<WORD>(dt.day);
  st.wHour = static_cast<WORD>(dt.hour);
  st.wMinute = static_cast<WORD>(dt.minute);
  st.wSecond = static_cast<WORD>(dt.second);
  return st;
}

}  // namespace

std::string WinClock::SystemTimeText(const DateTime& dt) const {
  const SYSTEMTIME st = SystemTimeOf(dt);
  wchar_t text[96] = {};
  // The user's time format; if that fails, the invariant 24-hour HH:mm:ss.
  if (GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, text, 96) <= 0) {
    GetTimeFormatEx(LOCALE_NAME_INVARIANT, 0, &st, L"HH':'mm':'ss", text, 96);
  }
  return Utf8(text);
}

std::string WinClock::SystemDateText(const DateTime& dt) const {
  const SYSTEMTIME st = SystemTimeOf(dt);
  wchar_t format[96] = {};
  // The pattern used when the locale's short date cannot be read.
  std::wstring pattern = L"dd.MM.yyyy";
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, format, 96) > 0) {
    pattern = format;
    // The year in four digits, as on the other platform.
    if (pattern.find(L"yyyy") == std::wstring::npos) {
      const auto yy = pattern.find(L"yy");
      if (yy != std::wstring::npos) pattern.replace(yy, 2, L"yyyy");
    }
  }
  wchar_t text[96] = {};
  // The result is not checked: a failed call leaves the text empty.
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, pattern.c_str(), text, 96, nullptr);
  return Utf8(text);
}

bool WinEventPump::PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit is posted again so that the outer loop (Run's) meets it too; pumping stops at
      // once, and true reports it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return true;
    }
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return false;
}

void WinEventPump::DoEvents() { PumpMessages(); }

void WinEventPump::WaitForEvents() {
  // Waits at most 100 ms, and only while the queue is empty, then pumps what came.
  if (GetQueueStatus(QS_ALLINPUT) == 0) {
    MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  PumpMessages();
}

void WinBeep::Beep() { MessageBeep(MB_OK); }

std::wstring RegistrySettingsStore::KeyPath(const std::string& app, const std::string& section) {
  // For example app "App" with section "Main" gives Software\VB and VBA Program Settings\App\Main
  // under HKEY_CURRENT_USER; an empty section names the app's key itself.
  std::wstring path = L"Software\\VB and VBA Program Settings\\" + Wide(app);
  if (!section.empty()) path += L"\\" + Wide(section);
  return path;
}

std::string RegistrySettingsStore::GetSetting(const std::string& app, const std::string& section,
                                              const std::string& key,
                                              const std::string& defaultValue) {
  // An empty app name reads nothing and gives the default; SaveSetting stores nothing for it
  // either.
  if (app.empty()) return defaultValue;
  const std::wstring path = KeyPath(app, section);
  const std::wstring name = Wide(key);
  // The first call only asks for the size in bytes; the buffer gets one character more, and the
  // value is cut at its first NUL afterwards.
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS) {
    return defaultValue;
  }
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                   value.data(), &size) != ERROR_SUCCESS) {
    return defaultValue;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return Utf8(value);
}

void RegistrySettingsStore::SaveSetting(const std::string& app, const std::string& section,
                                        const std::string& key, const std::string& value) {
  if (app.empty()) return;
  HKEY handle = nullptr;
  // Missing keys are created; a failure to create one or to set the value is silently dropped.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(app, section).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring data = Wide(value);
  RegSetValueExW(handle, Wide(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

void WinLauncher::OpenUrl(const std::string& url, int showCommand) {
  if (url.empty()) return;
  // A show command of zero or less opens the target normally.
  ShellExecuteW(nullptr, L"open", Wide(url).c_str(), nullptr, nullptr,
                showCommand > 0 ? showCommand : SW_SHOWNORMAL);
}

WinStatusBar::WinStatusBar(HWND dialog, bool threePanels, const ClockPort* clock)
    : dialog_(dialog), threePanels_(threePanels), clock_(clock ? clock : &formats_) {
  // Created with zero size; the WM_SIZE in Resized lets the control fit itself to the dialog's
  // foot.
  bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
  Resized();
  if (threePanels_) UpdateClock();
}

WinStatusBar::~WinStatusBar() {
  // The clock timer exists only with three panels.
  if (threePanels_ && IsWindow(dialog_)) KillTimer(dialog_, kClockTimer);
}

int WinStatusBar::Height() const {
  RECT r{};
  if (bar_ != nullptr) GetWindowRect(bar_, &r);
  return r.bottom - r.top;
}

void WinStatusBar::Resized() {
  if (bar_ == nullptr) return;
  SendMessageW(bar_, WM_SIZE, 0, 0);
  if (!threePanels_) {
    // A right edge of -1 stretches the single panel to the border.
    int whole = -1;
    SendMessageW(bar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&whole));
    return;
  }
  // Time and date as wide as their texts need, the status text takes the rest.
  HDC dc = GetDC(bar_);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(bar_, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE time{}, date{};
  GetTextExtentPoint32W(dc, L"00:00:00 MM", 11, &time);
  GetTextExtentPoint32W(dc, L"00.00.0000 M", 12, &date);
  if (old) SelectObject(dc, old);
  ReleaseDC(bar_, dc);
  // The sample texts are the widest ones expected, with room for an AM or PM mark; for example
  // widths 60 and 70 end the panels at 72 and 154, and the status text takes the rest.
  int parts[3] = {time.cx + 12, time.cx + date.cx + 24, -1};
  SendMessageW(bar_, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
}

void WinStatusBar::SetStatusText(const std::string& text) {
  text_ = text;
  if (bar_ == nullptr) return;
  const std::wstring wide = Wide(text);
  // The text is kept in text_ even without a bar; it goes to panel 2 with three panels, else to
  // panel 0.
  SendMessageW(bar_, SB_SETTEXTW, threePanels_ ? 2 : 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string WinStatusBar::PanelText(int panel) const {
  if (bar_ == nullptr) return {};
  const auto length = LOWORD(SendMessageW(bar_, SB_GETTEXTLENGTHW, static_cast<WPARAM>(panel), 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(bar_, SB_GETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return Utf8(text);
}

void WinStatusBar::UpdateClock() {
  if (!threePanels_ || bar_ == nullptr) return;
  const DateTime now = clock_->Now();
  const std::wstring time = Wide(clock_->SystemTimeText(now));
  // The time text comes from clock_, which a test may replace; the date text always comes from
  // formats_.
  const std::wstring date = Wide(formats_.SystemDateText(now));
  SendMessageW(bar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(time.c_str()));
  SendMessageW(bar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(date.c_str()));
  // The next update just after the next full second of the real clock.
  SYSTEMTIME st{};
  GetLocalTime(&st);
  // For example at 12:00:00.300 the timer waits 705 ms and fires at 12:00:01.005, just after the
  // second has turned.
  SetTimer(dialog_, kClockTimer, 1000u - st.wMilliseconds + 5u, nullptr);
}

WinApplication::WinApplication(std::string title, AppVersion version, std::string commandLine,
                               UserFolders folders)
    : title_(std::move(title)),
      version_(version),
      commandLine_(std::move(commandLine)),
      folders_(std::move(folders)) {
  // A name in the Local namespace, built from the title, so the check is per session.
  const std::wstring name = L"Local\\" + Wide(title_) + L".Instance";
  mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
  // GetLastError is read right after the create; the handle is kept either way, so the mutex lives
  // as long as this object.
  prevInstance_ = mutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

WinApplication::~WinApplication() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

std::string WinApplication::ExePath() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    // A result as long as the buffer means the path was cut, so the buffer doubles (260 to 520 and
    // so on) until it fits.
    if (got < path.size()) {
      path.resize(got);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace zk::win
