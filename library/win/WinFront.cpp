/*
 * Builds and runs the Win32 front of a program. The constructor creates the main dialog with this
 * object as its init parameter, then the status bar, the desktop and the logic, all wired together
 * through FrontPorts. Load raises the load event through the UnloadSequence and starts the logic.
 * Run pumps messages until the sequence has unloaded and the about dialog is closed, or until the
 * program ended at once. Procedure finds the front through DWLP_USER and hands every message to
 * Handle, where a session end is held back until Load has armed the front. RunWinProgram parses
 * the command line, installs the App for the front's lifetime and runs it.
 */
#include "win/WinFront.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "ZKSAMMLUNG/Shell.h"
#include "ZKSAMMLUNG2DIVFU/Scrambler.h"
#include "console/CommandLine.h"
#include "runtime/App.h"
#include "runtime/UserFolders.h"
#include "win/WinBindings.h"
#include "win/WinResources.h"

namespace zk::win {

// The main dialog as the logic's window.
class WinFront::DialogWindow : public WindowPort {
 public:
  // Each member reads front_.dialog_ at call time, so the window can be built before the dialog
  // exists.
  DialogWindow(WinFront& front) : front_(front) {}
  void SetCaption(const std::string& caption) override {
    SetWindowTextW(front_.dialog_, Wide(caption).c_str());
  }
  std::string Caption() const override { return Utf8(WindowText(front_.dialog_)); }
  void Show() override {
    // After the unload a tray click does not bring back the dialog.
    if (front_.sequence_.IsUnloaded()) return;
    ShowWindow(front_.dialog_, IsIconic(front_.dialog_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(front_.dialog_);
  }
  void Hide() override { ShowWindow(front_.dialog_, SW_HIDE); }
  bool IsVisible() const override { return IsWindowVisible(front_.dialog_) != FALSE; }
  // The window is not destroyed here: the sequence decides, and its onUnloaded handler hides the
  // dialog.
  void Unload() override { front_.sequence_.RequestClose(kUnloadCode); }

 private:
  WinFront& front_;
};

namespace {

// A test's port goes first, then the message log when the hooks name one, else the real box.
MessageBoxPort& ChosenMessages(MessageBoxPort* given, qt::MessageLog* log, WinMessageBox& box) {
  if (given != nullptr) return *given;
  if (log != nullptr) return *log;
  return box;
}

}  // namespace

// The initializers depend on the header's member order: ownClock_ comes before clock_, and
// messageLog_ and box_ come before messages_.
WinFront::WinFront(WinProgram& program, WinFrontOptions options)
    : program_(program),
      options_(std::move(options)),
      sequence_(events_),
      clock_(options_.clock != nullptr ? *options_.clock : ownClock_),
      random_(std::make_unique<StdRandom>()),
      messageLog_(options_.hooks.messageLog.empty()
                      ? nullptr
                      : std::make_unique<qt::MessageLog>(options_.hooks.messageLog)),
      messages_(ChosenMessages(options_.messages, messageLog_.get(), box_)) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  // Registers the RICHEDIT50W window class before the dialog template that uses it is created.
  LoadLibraryW(L"Msftedit.dll");  // the rich-text box of a dialog template (RICHEDIT50W)

  window_ = std::make_unique<DialogWindow>(*this);
  form_ = program_.MakeForm();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // WM_INITDIALOG stores this in DWLP_USER and sets dialog_ before CreateDialogParamW returns; the
  // assignment here sets dialog_ again, to null if creation failed.
  dialog_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(form_->DialogId()), nullptr, Procedure,
                               reinterpret_cast<LPARAM>(this));
  box_.SetOwner(dialog_);
  icon_ =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ZK_PROGRAM_ICON), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ZK_PROGRAM_ICON),
                                             IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  // Without a dialog no icon is set, but the rest is still built around a null window.
  if (dialog_ != nullptr) {
    if (icon_) SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    if (smallIcon_)
      SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  }

  // Built after the dialog, whose child it is; with the trace hook the logic gets the traced
  // wrapper instead.
  statusBar_ = std::make_unique<WinStatusBar>(dialog_, form_->ThreePanelStatusBar(), &clock_);
  StatusBarPort* status = statusBar_.get();
  if (options_.hooks.trace) {
    tracedStatus_ = std::make_unique<qt::TracedStatusBar>(*statusBar_, trace_);
    status = tracedStatus_.get();
  }

  const DesktopSettings settings = program_.Desktop();
  WinDesktopConfig config;
  config.productName = program_.Spec().title;
  config.description = settings.description;
  config.icon = smallIcon_ != nullptr ? smallIcon_ : icon_;
  // A left button press always shows the window; kEveryAction adds the other three mouse hooks,
  // otherwise they stay empty and do nothing.
  auto showWindow = [this] { window_->Show(); };
  config.trayLeftDown = showWindow;
  if (settings.trayShows == TrayShows::kEveryAction) {
    config.trayLeftDoubleClick = showWindow;
    config.trayRightDown = showWindow;
    config.trayRightDoubleClick = showWindow;
  }
  desktop_ = std::make_unique<WinDesktop>(dialog_, messages_, std::move(config), options_.launcher,
                                          &clock_);

  SettingsStorePort& store = options_.settings != nullptr ? *options_.settings : ownSettings_;
  logic_ = program_.MakeLogic(FrontPorts{
      FrontKind::kWindow, *window_, messages_, *status, *desktop_, clock_, pump_, beep_, store,
      *random_, [this] { EndAtOnce(); }, nullptr, options_.hooks.trace ? &trace_ : nullptr});
  // The sequence was built on events_ earlier, and its events reach the logic only from here on.
  events_.target = &logic_->Events();
  if (options_.hooks.tickMs > 0) logic_->Tick().SetInterval(options_.hooks.tickMs);
  trace_.SetTick(&logic_->Tick());
  form_->Bind(dialog_, *logic_);

  sequence_.SetMessages(&messages_);
  // Once messages become unattended (the session ends), the box open on this thread is answered so
  // that its loop returns.
  listeners_ += messages_.onUnattended.Connect([] { WinMessageBox::AnswerOpenBox(); });
  // Stops the tick and hides the dialog; Run's loop ends once the about dialog is closed as well.
  listeners_ += sequence_.onUnloaded.Connect([this] {
    KillTimer(dialog_, kTickTimer);
    ShowWindow(dialog_, SW_HIDE);
  });
}

WinFront::~WinFront() {
  // The tick, the bindings and the watchers go first: nothing may reach the logic while it goes.
  if (dialog_ != nullptr) KillTimer(dialog_, kTickTimer);
  listeners_.Clear();
  form_.reset();
  events_.target = nullptr;
  logic_.reset();
  desktop_.reset();
  statusBar_.reset();
  if (dialog_ != nullptr) {
    // Cleared before DestroyWindow, so messages sent during the destruction find no front and
    // Procedure returns FALSE.
    SetWindowLongPtrW(dialog_, DWLP_USER, 0);
    DestroyWindow(dialog_);
  }
  if (icon_) DestroyIcon(icon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

WindowPort& WinFront::Window() { return *window_; }

void WinFront::Load() {
  sequence_.Load();
  // When the load ended the program, started_ stays false and Run returns 0 without a loop.
  if (endedAtOnce_ || !logic_->Running()) return;
  started_ = true;
  logic_->Started();
  if (endedAtOnce_ || sequence_.IsUnloaded()) return;
  // Connected only after Started: every later change of the interval re-arms the timer.
  listeners_ += logic_->Tick().onViewChanged.Connect([this] { ApplyTick(); });
  ApplyTick();
  armed_ = true;
  // A session end that arrived while loading is taken up now.
  if (sessionEndPending_) EndSession();
}

void WinFront::ApplyTick() {
  if (sequence_.IsUnloaded() || endedAtOnce_) return;
  const int interval = logic_->Tick().Interval();
  // An interval of zero or less stops the tick; SetTimer with the same identifier replaces a
  // running timer.
  if (interval <= 0) {
    KillTimer(dialog_, kTickTimer);
  } else {
    SetTimer(dialog_, kTickTimer, static_cast<UINT>(interval), nullptr);
  }
}

int WinFront::Run() {
  if (!started_) return 0;
  MSG msg;
  int code = 0;
  // The loop goes on after the unload while the about dialog is still open.
  while (!endedAtOnce_ && !(sequence_.IsUnloaded() && desktop_->InfoDialog() == nullptr)) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // WM_QUIT carries the exit code in wParam.
    if (got == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    // GetMessageW returns -1 on an error.
    if (got < 0) break;
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    // IsDialogMessageW on the root window gives Tab, Enter and Escape handling to the main dialog
    // and to the about dialog.
    if (root != nullptr && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Finish();
  if (quitPosted_) {
    // The loop may have ended before it met the end's own quit message: it goes now.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    quitPosted_ = false;
  }
  return code;
}

// Runs Unloaded at most once, and only after the unload; both Run and WM_ENDSESSION call it.
void WinFront::Finish() {
  if (finished_ || !sequence_.IsUnloaded()) return;
  finished_ = true;
  logic_->Unloaded();
}

bool WinFront::EndSession() {
  if (!armed_) {
    // Taken up once the program has started: nothing is asked or stored before it has loaded
    // what it would store.
    sessionEndPending_ = true;
    return true;
  }
  // From here on the sequence decides whether the session may end.
  sessionEndPending_ = false;
  return sequence_.EndSession(false);
}

void WinFront::EndAtOnce() {
  // Set first, so that Load, ApplyTick and Run all see the end at once.
  endedAtOnce_ = true;
  if (dialog_ != nullptr) {
    KillTimer(dialog_, kTickTimer);
    ShowWindow(dialog_, SW_HIDE);
  }
  // Leaves every running message loop (an open message box's too).
  PostQuitMessage(0);
  quitPosted_ = true;
}

// Messages that come before WM_INITDIALOG find a null DWLP_USER and get the default handling.
INT_PTR CALLBACK WinFront::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    reinterpret_cast<WinFront*>(lParam)->dialog_ = dialog;
    return TRUE;
  }
  auto* front = reinterpret_cast<WinFront*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (front == nullptr) return FALSE;
  return front->Handle(message, wParam, lParam);
}

INT_PTR WinFront::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = 0;
  // A new notification area (Explorer restarted) takes the icons again.
  static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  // RegisterWindowMessageW returns 0 on failure; the check keeps a zero message from matching.
  if (message == taskbarCreated && taskbarCreated != 0) {
    if (desktop_) desktop_->AddIconsAgain();
    return TRUE;
  }
  switch (message) {
    case WM_COMMAND:
      // A command from a control (lParam is its window) goes to the bindings first, then to the
      // form.
      if (lParam != 0 && DispatchCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam))) {
        return TRUE;
      }
      if (form_ && form_->HandleMessage(dialog_, message, wParam, lParam, result)) return result;
      // Escape and Enter without a button of their own do not close the window.
      return TRUE;
    case WM_TIMER:
      if (wParam == kTickTimer) {
        // The tick stops firing once the sequence has unloaded.
        if (logic_ && !sequence_.IsUnloaded()) logic_->Tick().Fire();
        return TRUE;
      }
      if (wParam == WinStatusBar::kClockTimer) {
        // The clock timer is one-shot: UpdateClock sets it again, just after the next full second.
        KillTimer(dialog_, WinStatusBar::kClockTimer);
        if (statusBar_) statusBar_->UpdateClock();
        return TRUE;
      }
      break;
    case kTrayMessage:
      if (desktop_) desktop_->HandleTrayMessage(wParam, lParam);
      return TRUE;
    case WM_CLOSE:
      // The close box does not destroy the dialog; it asks the sequence with kUnloadCloseBox.
      if (!sequence_.IsUnloaded()) sequence_.RequestClose(kUnloadCloseBox);
      return TRUE;
    case WM_QUERYENDSESSION: {
      const bool agreed = logic_ == nullptr || EndSession();
      // A dialog procedure returns its answer through DWLP_MSGRESULT: TRUE lets the session end,
      // FALSE refuses.
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, agreed ? TRUE : FALSE);
      return TRUE;
    }
    case WM_ENDSESSION:
      // wParam FALSE means the session goes on, and nothing is done.
      if (wParam != FALSE && logic_ != nullptr) {
        // The session ends now: the unload has run (or runs now) and everything is stored
        // before Windows ends the process.
        if (!sequence_.IsUnloaded()) EndSession();
        if (sequence_.IsUnloaded()) {
          Finish();
          // Leaves a message loop that runs below this one (an open message box's).
          PostQuitMessage(0);
          quitPosted_ = true;
        }
      }
      SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_SIZE:
      if (statusBar_) statusBar_->Resized();
      break;
    default:
      break;
  }
  // Every message not answered above goes to the form's own handler.
  if (form_ && form_->HandleMessage(dialog_, message, wParam, lParam, result)) return result;
  return FALSE;
}

namespace {

// The words after the program's name, joined by single blanks.
std::string JoinedWords(const std::vector<std::string>& words) {
  std::string line;
  // For example {"a", "b"} gives "a b"; no words give an empty line.
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

namespace {

// A window program has no console of its own: the help, the version and a wrong option are
// written to the console of the program that started it, where there is one.
void UseStartersConsole() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // A stdout that already has a handle (redirected) is kept.
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
  // Without a parent console nothing is attached, and the output is lost.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::FILE* stream = nullptr;
  freopen_s(&stream, "CONOUT$", "w", stdout);
  freopen_s(&stream, "CONOUT$", "w", stderr);
}

}  // namespace

int RunWinProgram(WinProgram& program, int argc, char** argv) {
  // The Windows programs have no console front: --headless is no option of theirs.
  CommandLineSpec spec = program.Spec();
  spec.headlessHelp.clear();
  const CommandLine commandLine = ParseCommandLine(spec, argc, argv);
  // Help, the version and the other actions that are not a run write to the starter's console.
  if (commandLine.action != CommandLine::Action::kRun) UseStartersConsole();
  // A code of zero or more means the command line was answered, and it is the exit code; a
  // negative one means run.
  if (const int code = AnswerCommandLine(spec, commandLine, FindHelpPage({})); code >= 0) {
    return code;
  }
  if (std::string error; !program.ReadOptions(commandLine, error)) {
    UseStartersConsole();
    return AnswerCommandLineError(spec, error);
  }
  const qt::TestHooks hooks =
      qt::ReadTestHooks(spec.command, program.ShortestTickMs(), program.LongestTickMs());
  // Takes the instance mutex; a second instance learns here that the first one runs.
  WinApplication application(spec.title, spec.version, JoinedWords(commandLine.words),
                             UserFoldersOfProcess());
  // Installed before the front, whose constructor needs App(); the block scope destroys the front
  // before the App is removed.
  SetApp(&application);
  int code = 0;
  {
    WinFrontOptions options;
    options.hooks = hooks;
    WinFront front(program, std::move(options));
    front.Load();
    code = front.Run();
  }
  SetApp(nullptr);
  return code;
}

int RunWinProgram(WinProgram& program) {
  int argc = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  std::vector<char*> argv;
  // The pointers point into args, which lives through the call; the null entry ends the list as in
  // main's argv.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return RunWinProgram(program, argc, argv.data());
}

}  // namespace zk::win
