// Drives a running program's main dialog from a test script, as a user or Windows would:
//   win_drive find  <control id> <caption>   waits (10 s) until a dialog with the control whose
//                                             caption this is exists; prints "visible" or "hidden"
//   win_drive click <control id> <caption>   BM_CLICK on the control
//   win_drive check <control id> <caption>   prints the box's state (0, 1, 2)
//   win_drive text  <control id> <caption>   prints the control's text (UTF-8)
//   win_drive end-session <control id> <caption>
//                                             WM_QUERYENDSESSION, then WM_ENDSESSION with the
//                                             answer; prints the answer (1 agreed, 0 refused)
// The dialog is the top-level window that has a control of that id with that caption. Exit code
// 0 on success, 1 when there is no such dialog, 2 on wrong arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Search {
  int id;
  std::wstring caption;
  HWND found = nullptr;
};

std::wstring Wide(const char* utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), size);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);
  return utf8;
}

std::wstring Text(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

BOOL CALLBACK Visit(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  HWND control = GetDlgItem(window, search->id);
  if (control != nullptr && Text(control) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindDialog(int id, const std::wstring& caption, int waitMs) {
  for (int waited = 0;; waited += 100) {
    Search search{id, caption};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr || waited >= waitMs) return search.found;
    Sleep(100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: win_drive find|click|check|text|end-session <id> <caption>\n");
    return 2;
  }
  const std::string command = argv[1];
  const int id = std::atoi(argv[2]);
  HWND dialog = FindDialog(id, Wide(argv[3]), command == "find" ? 10000 : 2000);
  if (dialog == nullptr) {
    std::fprintf(stderr, "win_drive: no dialog with control %d \"%s\"\n", id, argv[3]);
    return 1;
  }
  HWND control = GetDlgItem(dialog, id);
  if (command == "find") {
    std::printf("%s\n", IsWindowVisible(dialog) ? "visible" : "hidden");
  } else if (command == "click") {
    SendMessageW(control, BM_CLICK, 0, 0);
  } else if (command == "check") {
    std::printf("%d\n", static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0)));
  } else if (command == "text") {
    std::printf("%s\n", Utf8(Text(control)).c_str());
  } else if (command == "end-session") {
    const LRESULT agreed = SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(dialog, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF);
    std::printf("%d\n", agreed ? 1 : 0);
  } else {
    return 2;
  }
  return 0;
}
