// The end-to-end test's hands on Windows (run under Wine beside telvira.exe):
//
//   telvira_test_helper scramble SERVER DIR USER PASSWORD
//       the stored login as Telvira keeps it ("FTP"): the four fields, each closed by a TAB,
//       scrambled by the library's scrambler
//   telvira_test_helper unscramble TEXT
//       the plain text of a stored login (TABs as they are)
//   telvira_test_helper checked TITLE CONTROL
//       waits for the window TITLE to show and prints the check state (0, 1, 2) of its control
//       CONTROL
//   telvira_test_helper click TITLE CONTROL
//       waits for the window TITLE to show, clicks its control CONTROL as the mouse would
//       (BM_CLICK) and prints the check state afterwards
//   telvira_test_helper visible TITLE
//       waits for the window TITLE and prints 1 when it is visible, else 0
//   telvira_test_helper end-session TITLE
//       ends the session for the program of the window TITLE as Windows does at a log-off: every
//       top-level window of its process is asked (WM_QUERYENDSESSION); when none refuses, each
//       is told (WM_ENDSESSION), and the process is given 20 s to end before it is terminated,
//       as Windows would. Prints "ended" or "terminated", or "refused" (exit code 3).
//
// Output goes to standard output without line-end translation. Exit code 2: the window did not
// show within 30 s (or the arguments were wrong).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZKSAMMLUNG2DIVFU/Scrambler.h"

namespace {

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return wide;
}

// The window of that title; shown: once it is visible (the program shows its window in its load
// handler, so a message sent to it then is answered after the load).
HWND WaitForWindow(const std::wstring& title, bool shown = false) {
  for (int i = 0; i < 300; ++i) {
    HWND window = FindWindowW(nullptr, title.c_str());
    if (window != nullptr && (!shown || IsWindowVisible(window))) return window;
    Sleep(100);
  }
  return nullptr;
}

std::vector<HWND> TopLevelWindowsOf(DWORD process) {
  struct Search {
    DWORD process;
    std::vector<HWND> windows;
  } search{process, {}};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s.process) s.windows.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.windows;
}

int EndSession(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process);
  const std::vector<HWND> windows = TopLevelWindowsOf(process);
  for (HWND w : windows) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000,
                            &answer) != 0 &&
        answer == FALSE) {
      for (HWND told : windows) {
        SendMessageTimeoutW(told, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                            nullptr);
      }
      Print("refused");
      return 3;
    }
  }
  for (HWND w : windows) {
    SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, nullptr);
  }
  if (handle == nullptr) {
    Print("ended");
    return 0;
  }
  const bool ended = WaitForSingleObject(handle, 20000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(handle, 1);
  CloseHandle(handle);
  Print(ended ? "ended" : "terminated");
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  _setmode(_fileno(stdout), _O_BINARY);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "scramble") {
    zk::StdRandom random;
    random.Randomize();
    Print(zk::ScrambleUnscrambleString(
        args[1] + "\t" + args[2] + "\t" + args[3] + "\t" + args[4] + "\t", true, random));
    return 0;
  }
  if (args.size() == 2 && args[0] == "unscramble") {
    zk::StdRandom random;
    Print(zk::ScrambleUnscrambleString(args[1], false, random));
    return 0;
  }
  if (args.size() == 3 && (args[0] == "checked" || args[0] == "click")) {
    HWND window = WaitForWindow(Wide(args[1]), true);
    HWND control = window != nullptr ? GetDlgItem(window, std::stoi(args[2])) : nullptr;
    if (control == nullptr) return 2;
    if (args[0] == "click") SendMessageW(control, BM_CLICK, 0, 0);
    Print(std::to_string(SendMessageW(control, BM_GETCHECK, 0, 0)));
    return 0;
  }
  if (args.size() == 2 && args[0] == "visible") {
    HWND window = WaitForWindow(Wide(args[1]));
    if (window == nullptr) return 2;
    Print(IsWindowVisible(window) ? "1" : "0");
    return 0;
  }
  if (args.size() == 2 && args[0] == "end-session") {
    HWND window = WaitForWindow(Wide(args[1]));
    if (window == nullptr) return 2;
    return EndSession(window);
  }
  return 2;
}
