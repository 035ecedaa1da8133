// The Win32 front as a program meets it, under Wine: the program's dialog with its bindings,
// messages routed to the message log hook or answered unattended once the session ends, the
// close rules (close box, the session's end through WM_QUERYENDSESSION / WM_ENDSESSION), the
// tick, the tray icon's hook, the about dialog, the single-instance flag and the autostart
// check box's Run value.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/App.h"
#include "runtime/Maker.h"
#include "win/WinBindings.h"
#include "win/WinFront.h"
#include "win/WinResources.h"

namespace {

using zk::win::Utf8;
using zk::win::Wide;
using zk::win::WindowText;

constexpr const char* kTitle = "ZkFrontTest";

// What the test program's logic saw, and what it does when asked to close.
struct Record {
  // Unload modes in the order Form_QueryUnload received them; the tests expect 0 for the close box
  // and 2 for the session's end.
  std::vector<int> queryReasons;
  int unloads = 0;
  // Read on every QueryUnload, so a test may flip it between two close requests and get a refusal
  // first, then a close.
  bool cancelClose = false;
  bool askOnClose = false;  // shows a Yes/No question in its close request
  // The answers the message port gave to the askOnClose question, so a test can see what an
  // unattended port answered without any box.
  std::vector<int> answers;
};

// One object serves as both the program logic and its form events, which is why Events returns
// itself; the tick is a timer model that the front drives.
class TestLogic : public zk::ProgramLogic, public zk::FormEvents {
 public:
  TestLogic(const zk::FrontPorts& ports, Record& record) : ports_(ports), record_(record) {}
  zk::FormEvents& Events() override { return *this; }
  zk::Timer& Tick() override { return tick_; }
  bool Running() const override { return true; }
  // Showing the window is left to the logic once it has started; the first test checks that the
  // dialog is visible after Load.
  void Started() override { ports_.window.Show(); }

  // The caption has non-ASCII text so the test can check that it survives the UTF-8 to UTF-16
  // conversion into the window title.
  void Form_Load() override { ports_.window.SetCaption("Testprogramm – Größe"); }
  void Form_QueryUnload(bool& cancel, int unloadMode) override {
    record_.queryReasons.push_back(unloadMode);
    if (record_.askOnClose) {
      record_.answers.push_back(ports_.messages.Show("Die Anwendung ist noch aktiv! Abbrechen?",
                                                     zk::kMsgYesNoQuestionNo));
    }
    // Assigned on every call, so the current cancelClose decides; true keeps the window and
    // Form_Unload does not run.
    cancel = record_.cancelClose;
  }
  // back() needs at least one recorded reason; in these tests each unload follows a QueryUnload,
  // so "Ende" holds the last request's reason, e.g. "2" after a session end.
  void Form_Unload() override {
    ++record_.unloads;
    ports_.settings.SaveSetting(kTitle, "Test", "Ende",
                                std::to_string(record_.queryReasons.back()));
  }

  // Public so that TestForm::Bind can reach the models and the tests can connect to their events
  // through TestProgram::logic_.
  zk::CheckBox autostart{"&Autostart"};
  zk::Button quit{"&Beenden"};
  zk::FrontPorts ports_;

 private:
  Record& record_;
  zk::Timer tick_;
};

// Dialog resource 200 with controls 201 and 202; the one-panel status bar is the one the first
// test finds at the dialog's foot.
class TestForm : public zk::win::WinForm {
 public:
  int DialogId() const override { return 200; }
  bool ThreePanelStatusBar() const override { return false; }
  void Bind(HWND dialog, zk::ProgramLogic& logic) override {
    // The cast holds because TestProgram::MakeLogic creates only TestLogic objects.
    auto& l = static_cast<TestLogic&>(logic);
    bindings.push_back(zk::win::Bind(l.autostart, GetDlgItem(dialog, 201)));
    bindings.push_back(zk::win::Bind(l.quit, GetDlgItem(dialog, 202)));
  }
  // The bindings are kept for the form's lifetime; a destroyed binding no longer passes its
  // control's commands to the model.
  std::vector<zk::win::WinBinding> bindings;
};

class TestProgram : public zk::win::WinProgram {
 public:
  // Same version as the fixture's application; the about dialog shows it as "V1.2".
  explicit TestProgram(Record& record) : record_(record) {
    spec_.command = "zkfronttest";
    spec_.title = kTitle;
    spec_.version = {1, 2, 3};
  }
  const zk::CommandLineSpec& Spec() const override { return spec_; }
  // Accepts any command line and leaves the error text untouched.
  bool ReadOptions(const zk::CommandLine&, std::string&) override { return true; }
  zk::DesktopSettings Desktop() const override {
    zk::DesktopSettings settings;
    settings.description = "Ein Test des Fensters";
    // With kLeftPress the tray hook shows the window on a left press only; the tray test checks
    // that a right press is ignored.
    settings.trayShows = zk::TrayShows::kLeftPress;
    return settings;
  }
  std::unique_ptr<zk::ProgramLogic> MakeLogic(const zk::FrontPorts& ports) override {
    auto logic = std::make_unique<TestLogic>(ports, record_);
    // The caller takes ownership of the logic; logic_ does not own it and only lets the tests
    // reach its models.
    logic_ = logic.get();
    return logic;
  }
  std::unique_ptr<zk::win::WinForm> MakeForm() override { return std::make_unique<TestForm>(); }
  TestLogic* logic_ = nullptr;

 private:
  zk::CommandLineSpec spec_;
  Record& record_;
};

// Messages that a test answers (and counts) instead of a box.
class FakeMessages : public zk::MessageBoxPort {
 public:
  // Records "style text" and answers No whatever the style, so a Yes seen by the logic shows that
  // this port was not asked.
  int Show(const std::string& text, int style) override {
    shown.push_back(std::to_string(style) + " " + text);
    return zk::kAnswerNo;
  }
  std::vector<std::string> shown;
};

class FakeLauncher : public zk::LauncherPort {
 public:
  void OpenUrl(const std::string& url, int showCommand) override {
    // Stores "url showCommand" so a test can check both the address and the show command that were
    // passed on.
    opened.push_back(url + " " + std::to_string(showCommand));
  }
  std::vector<std::string> opened;
};

std::string ReadSetting(const char* key) {
  wchar_t data[64] = {};
  // RegGetValueW takes the buffer size in bytes, here 128 for 64 wide characters.
  DWORD size = sizeof data;
  const std::wstring path = L"Software\\VB and VBA Program Settings\\ZkFrontTest\\Test";
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), Wide(key).c_str(), RRF_RT_REG_SZ, nullptr, data,
                   &size) != ERROR_SUCCESS) {
    return "<none>";
  }
  return Utf8(data);
}

// Lets the thread's messages through until the condition holds or two seconds have passed.
template <class Condition>
bool PumpUntil(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before each wait, so one that already holds returns at once; each
  // WaitForEvents call lets pending messages, timer ticks included, be handled.
  while (!condition() && std::chrono::steady_clock::now() < end) {
    zk::win::WinEventPump().WaitForEvents();
  }
  return condition();
}

class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the program's settings so that ReadSetting sees only what this test's unload wrote.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\ZkFrontTest");
    // Makes the fixture's application the current one before any front is made; TearDown clears it
    // again before the members are destroyed.
    zk::SetApp(&app);
  }
  void TearDown() override {
    zk::SetApp(nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VB and VBA Program Settings\\ZkFrontTest");
  }
  // Same title and version as TestProgram's spec, with an empty command line and default user
  // folders.
  zk::win::WinApplication app{kTitle, {1, 2, 3}, "", {}};
  Record record;
  // Declared after record because the program keeps a reference to it, and members are built in
  // declaration order.
  TestProgram program{record};
};

TEST_F(FrontTest, DialogIsBoundAndShownWithTheCaptionTheLogicGives) {
  zk::win::WinFront front(program);
  front.Load();
  HWND dialog = front.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_EQ(Utf8(WindowText(dialog)), "Testprogramm – Größe");
  int clicks = 0;
  // BM_CLICK goes through the bound dialog control, so clicks counts events that reach the model
  // from the real button.
  auto listener = program.logic_->autostart.onClick.Connect([&] { ++clicks; });
  SendMessageW(GetDlgItem(dialog, 201), BM_CLICK, 0, 0);
  EXPECT_EQ(program.logic_->autostart.Value(), 1);
  EXPECT_EQ(clicks, 1);
  // The status bar's one text at the dialog's foot.
  front.StatusBar().SetStatusText("Bereit");
  EXPECT_EQ(front.StatusBar().PanelText(0), "Bereit");
  EXPECT_EQ(GetParent(front.StatusBar().Handle()), dialog);
}

TEST_F(FrontTest, MessagesGoToTheMessageLogHookWithTheAnswerOfAClosedBox) {
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / "zk_front_test_messages.log";
  std::filesystem::remove(log);
  zk::win::WinFrontOptions options;
  // Show writes each message to this file and returns an answer without waiting for a user.
  options.hooks.messageLog = log.string();
  zk::win::WinFront front(program, options);
  front.Load();
  // Each log line is the style number, a tab and the text with its newline written as backslash-n,
  // so a message stays on one line; the answers are Cancel, No and Ok.
  EXPECT_EQ(front.Messages().Show("Erste Zeile\nzweite Zeile", zk::kMsgOkCancelStop),
            zk::kAnswerCancel);
  EXPECT_EQ(front.Messages().Show("Frage?", zk::kMsgYesNoQuestionNo), zk::kAnswerNo);
  EXPECT_EQ(front.Messages().Show("Größe", zk::kMsgOkInformation), zk::kAnswerOk);
  // Binary mode keeps the file's bytes as written, so the expected "\n" line ends are compared
  // exactly.
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "17\tErste Zeile\\nzweite Zeile\n292\tFrage?\n64\tGröße\n");
  // Closed before remove, as Windows does not delete a file that is still open.
  in.close();
  std::filesystem::remove(log);
}

TEST_F(FrontTest, CloseBoxAsksTheLogicWithReason0AndItMayRefuse) {
  zk::win::WinFront front(program);
  front.Load();
  record.cancelClose = true;
  // SendMessageW runs the dialog procedure before it returns, so the record is up to date on the
  // next line.
  SendMessageW(front.Dialog(), WM_CLOSE, 0, 0);
  EXPECT_EQ(record.queryReasons, std::vector<int>{0});
  EXPECT_EQ(record.unloads, 0);
  EXPECT_FALSE(front.Unloaded());
  record.cancelClose = false;
  SendMessageW(front.Dialog(), WM_CLOSE, 0, 0);
  EXPECT_EQ(record.queryReasons, (std::vector<int>{0, 0}));
  EXPECT_EQ(record.unloads, 1);
  EXPECT_TRUE(front.Unloaded());
  EXPECT_FALSE(IsWindowVisible(front.Dialog()));
  EXPECT_EQ(front.Run(), 0);  // unloaded, no other window: the program ends
}

TEST_F(FrontTest, SessionEndClosesWithReason2UnattendedAndStoresBeforeTheProcessEnds) {
  FakeMessages messages;
  zk::win::WinFrontOptions options;
  // The fake port would answer No and log the box; the checks below show that the logic got Yes
  // and the port was never called.
  options.messages = &messages;
  zk::win::WinFront front(program, options);
  front.Load();
  record.askOnClose = true;
  // TRUE lets the session end; by the time it returns the front has run the close request with
  // reason 2 and the unload.
  EXPECT_EQ(SendMessageW(front.Dialog(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_EQ(record.queryReasons, std::vector<int>{2});
  // Nobody is asked once the session ends: the question takes the answer that lets it end.
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(record.answers, std::vector<int>{zk::kAnswerYes});
  EXPECT_TRUE(front.Messages().Unattended());
  EXPECT_EQ(record.unloads, 1);
  // Form_Unload wrote the reason of the last request, so the store is written before WM_ENDSESSION
  // arrives.
  EXPECT_EQ(ReadSetting("Ende"), "2");

  SendMessageW(front.Dialog(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(record.unloads, 1);  // once only
  EXPECT_EQ(front.Run(), 0);
}

// The session ends while a real message box waits for an answer: the box is answered so that
// the program can end (Yes to the question), and the program's close request runs unattended.
HWND g_dialog = nullptr;
// A thread timer with no window, killed first so that it fires once; SendMessageW reaches the main
// dialog from inside the message box's modal loop.
void CALLBACK EndSessionSoon(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  SendMessageW(g_dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
}

// Should nobody answer the box, the test does so after five seconds, with No.
BOOL CALLBACK AnswerNo(HWND window, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  // #32770 is the dialog class that message boxes use; the main dialog is skipped and only a
  // window with a No button is answered.
  if (window != g_dialog && std::wstring(name) == L"#32770" && GetDlgItem(window, IDNO)) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDNO)));
  }
  // TRUE keeps the enumeration going over the thread's other windows.
  return TRUE;
}
void CALLBACK NobodyAnswered(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // Only this thread's windows are visited, which is where the test's message box lives.
  EnumThreadWindows(GetCurrentThreadId(), AnswerNo, 0);
}

TEST_F(FrontTest, MessageBoxOpenAtTheSessionsEndIsAnsweredSoThatTheProgramCanEnd) {
  zk::win::WinFront front(program);
  front.Load();
  g_dialog = front.Dialog();
  // Fires after 200 ms, while Show below is blocking in its message box.
  const UINT_PTR timer = SetTimer(nullptr, 0, 200, EndSessionSoon);
  ASSERT_NE(timer, 0u);
  // If the box is still open after five seconds it is answered No, so the test fails on the answer
  // instead of hanging.
  const UINT_PTR guard = SetTimer(nullptr, 0, 5000, NobodyAnswered);
  const int answer =
      front.Messages().Show("Die Anwendung ist noch aktiv! Abbrechen?", zk::kMsgYesNoQuestionNo);
  // Killed once Show has returned so that it cannot click a later box.
  KillTimer(nullptr, guard);
  // Yes shows that the session's end answered the box; the guard would have given No.
  EXPECT_EQ(answer, zk::kAnswerYes);
  EXPECT_EQ(record.queryReasons, std::vector<int>{2});
  EXPECT_TRUE(front.Unloaded());
  EXPECT_EQ(ReadSetting("Ende"), "2");
}

TEST_F(FrontTest, EndSessionAloneStillRunsTheUnloadAndStores) {
  zk::win::WinFront front(program);
  front.Load();
  // WM_ENDSESSION with no query before it: the front still runs the close request with reason 2,
  // then the unload.
  SendMessageW(front.Dialog(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(record.queryReasons, std::vector<int>{2});
  EXPECT_EQ(record.unloads, 1);
  EXPECT_EQ(ReadSetting("Ende"), "2");
  EXPECT_EQ(front.Run(), 0);
}

TEST_F(FrontTest, LogicThatRefusesTheSessionEndKeepsItsWindow) {
  FakeMessages messages;
  zk::win::WinFrontOptions options;
  options.messages = &messages;
  zk::win::WinFront front(program, options);
  front.Load();
  record.cancelClose = true;
  // FALSE refuses the session's end because the logic cancelled; nothing is unloaded, so no "Ende"
  // value is written.
  EXPECT_EQ(SendMessageW(front.Dialog(), WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_EQ(record.queryReasons, std::vector<int>{2});
  EXPECT_EQ(record.unloads, 0);
  EXPECT_FALSE(front.Unloaded());
  EXPECT_EQ(ReadSetting("Ende"), "<none>");
}

TEST_F(FrontTest, TickRunsAtTheHooksInterval) {
  zk::win::WinFrontOptions options;
  // Sets the tick to 20 ms, which the model then reports through Interval.
  options.hooks.tickMs = 20;
  zk::win::WinFront front(program, options);
  front.Load();
  EXPECT_EQ(front.Logic().Tick().Interval(), 20);
  // Waits for at least three ticks, bounded by PumpUntil's time limit.
  EXPECT_TRUE(PumpUntil([&] { return front.Logic().Tick().Fired() >= 3; }));
  // Switched off, the model lets its intervals pass without a tick.
  front.Logic().Tick().SetEnabled(false);
  const long fired = front.Logic().Tick().Fired();
  for (int i = 0; i < 3; ++i) zk::win::WinEventPump().WaitForEvents();
  EXPECT_EQ(front.Logic().Tick().Fired(), fired);
}

TEST_F(FrontTest, TrayIconsLeftPressReachesTheHookOnlyWhileHooked) {
  zk::win::WinFront front(program);
  front.Load();
  zk::DesktopPort& desktop = front.Desktop();
  // This tooltip is longer than 63 characters, and the next check expects it clipped to 63 wide
  // characters.
  desktop.NotifyIconAdd(0,
                        "Test – ein sehr langer Tooltip, der über dreiundsechzig Zeichen "
                        "hinausgeht und gekürzt wird");
  EXPECT_TRUE(front.Desktop().HasIcon(0));
  EXPECT_EQ(front.Desktop().IconToolTip(0).size(), 63u);
  desktop.NotifyIconModify(0, "Neu");
  EXPECT_EQ(front.Desktop().IconToolTip(0), L"Neu");

  // Hidden first, so a visible window afterwards can only come from a tray press.
  front.Window().Hide();
  // The mouse message travels in lParam of kTrayMessage.
  SendMessageW(front.Dialog(), zk::win::kTrayMessage, 0, WM_LBUTTONDOWN);
  EXPECT_FALSE(IsWindowVisible(front.Dialog()));  // not hooked yet
  desktop.NotifyIconHook();
  SendMessageW(front.Dialog(), zk::win::kTrayMessage, 0, WM_RBUTTONDOWN);
  EXPECT_FALSE(IsWindowVisible(front.Dialog()));  // this program takes the left press only
  SendMessageW(front.Dialog(), zk::win::kTrayMessage, 0, WM_LBUTTONDOWN);
  EXPECT_TRUE(IsWindowVisible(front.Dialog()));
  // Unhooked and deleted so that no icon is left behind after the test.
  desktop.NotifyIconUnhook();
  desktop.NotifyIconDelete(0);
  EXPECT_FALSE(front.Desktop().HasIcon(0));
}

TEST_F(FrontTest, AboutDialogShowsTheProgramAndItsButtonsOpenTheMakersPages) {
  FakeLauncher launcher;
  zk::win::WinFrontOptions options;
  options.launcher = &launcher;
  zk::win::WinFront front(program, options);
  front.Load();
  // Opens the about dialog; InfoDialog then returns its handle, and nullptr once it has closed.
  front.Desktop().ShowInfoDialog();
  HWND about = front.Desktop().InfoDialog();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(IsWindowVisible(about));
  EXPECT_EQ(Utf8(WindowText(about)), "Info über ZkFrontTest");
  const std::string text = Utf8(WindowText(GetDlgItem(about, ZK_IDC_INFO_LABEL0)));
  // rfind at position 0 checks only the start of the label; the program's name and version come
  // first, then the description from Desktop().
  EXPECT_EQ(text.rfind("ZkFrontTest (V1.2) – Ein Test des Fensters\r\n\r\nEin Programm von ", 0),
            0u)
      << text;
  EXPECT_EQ(Utf8(WindowText(GetDlgItem(about, ZK_IDC_INFO_BTN3))), "Fenster &schliessen");
  // A nonzero STM_GETIMAGE result shows that the picture control holds a bitmap.
  EXPECT_NE(SendDlgItemMessageW(about, ZK_IDC_INFO_IMAGE1, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);

  // The fake launcher catches both openings, so no browser starts; the expected URLs are built
  // from the maker's constants.
  SendMessageW(GetDlgItem(about, ZK_IDC_INFO_BTN0), BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(about, ZK_IDC_INFO_BTN2), BM_CLICK, 0, 0);
  ASSERT_EQ(launcher.opened.size(), 2u);
  EXPECT_EQ(launcher.opened[0], "http://" + std::string(zk::maker::kAboutPage) + " 1");
  EXPECT_EQ(launcher.opened[1], "http://" + std::string(zk::maker::kWebSite) + " 3");

  // Escape does not close it; a second opening shows the same dialog.
  SendMessageW(about, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(front.Desktop().InfoDialog(), about);
  front.Desktop().ShowInfoDialog();
  EXPECT_EQ(front.Desktop().InfoDialog(), about);

  // The program ends only once the about dialog is closed as well.
  SendMessageW(front.Dialog(), WM_CLOSE, 0, 0);
  // The main dialog has closed and unloaded, but the about dialog is still open.
  ASSERT_TRUE(front.Unloaded());
  // Posted rather than sent, so the click is handled inside Run's message loop; closing the about
  // dialog then lets Run return 0.
  PostMessageW(GetDlgItem(about, ZK_IDC_INFO_BTN3), BM_CLICK, 0, 0);
  EXPECT_EQ(front.Run(), 0);
  EXPECT_EQ(front.Desktop().InfoDialog(), nullptr);
}

TEST(InstanceTest, SecondInstanceOfATitleSeesTheFirst) {
  auto first = std::make_unique<zk::win::WinApplication>("ZkInstanceTest", zk::AppVersion{}, "",
                                                         zk::UserFolders{});
  // The first holder of a title sees no earlier instance.
  EXPECT_FALSE(first->PrevInstance());
  zk::win::WinApplication second("ZkInstanceTest", {}, "", {});
  // A second object with the same title finds the first, even in the same process.
  EXPECT_TRUE(second.PrevInstance());
  zk::win::WinApplication other("ZkOtherTitle", {}, "", {});
  // A different title is independent of the first.
  EXPECT_FALSE(other.PrevInstance());
  first.reset();
  // The mutex lives while one instance holds it.
  zk::win::WinApplication third("ZkInstanceTest", {}, "/AUTOSTART", {});
  // second still lives, so third sees a previous instance even though first is gone.
  EXPECT_TRUE(third.PrevInstance());
  // The command line comes back as passed, and ExePath names the running test executable.
  EXPECT_EQ(third.CommandLine(), "/AUTOSTART");
  EXPECT_NE(third.ExePath().find("win_front_test.exe"), std::string::npos) << third.ExePath();
}

}  // namespace
