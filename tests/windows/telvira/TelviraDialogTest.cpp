// Telvira's dialog Main on the Win32 front, under Wine: the real dialog of telvira.rc, the real
// front and bindings around the real logic, with fakes for the network, the settings store, the
// messages and the launcher. The controls, captions, mnemonics and tab order are those of the
// Linux form; clicks and typing reach the logic, the logic's changes show in the controls, and
// the command line sets the controls after the stored settings.
#include <windows.h>
// <windows.h> first: the common controls build on it.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fakes.h"
#include "Program.h"
#include "PublisherFakes.h"
#include "TelviraResources.h"
#include "TelviraWin.h"
#include "win/WinBindings.h"
#include "win/WinFront.h"
#include "win/WinPorts.h"

namespace telvira::win {
namespace {

using zk::win::Utf8;
using zk::win::WindowText;

class FakeMessages : public zk::MessageBoxPort {
 public:
  int Show(const std::string& text, int style) override {
    shown.push_back(std::to_string(style) + " " + text);
    return zk::kAnswerNo;
  }
  std::vector<std::string> shown;
};

class FakeLauncher : public zk::LauncherPort {
 public:
  void OpenUrl(const std::string& url, int) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

std::string ClassOf(HWND control) {
  wchar_t name[64] = {};
  GetClassNameW(control, name, 64);
  return Utf8(name);
}

LONG_PTR StyleOf(HWND control) { return GetWindowLongPtrW(control, GWL_STYLE); }

// The text that a tool tip control of the dialog holds for the control; "" when none has one.
std::string ToolTipOf(HWND dialog, HWND control) {
  struct Search {
    HWND dialog, control;
    std::string text;
  } search{dialog, control, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        if (ClassOf(window) != "tooltips_class32") return TRUE;
        wchar_t text[256] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = s.dialog;
        tool.uId = reinterpret_cast<UINT_PTR>(s.control);
        tool.lpszText = text;
        SendMessageW(window, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
        if (text[0] == 0) return TRUE;
        s.text = Utf8(text);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.text;
}

bool Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

class TelviraDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { zk::SetApp(&app); }
  void TearDown() override {
    front.reset();
    zk::SetApp(nullptr);
  }

  // Starts the program with these words on its command line (after the program's name).
  void Start(std::vector<const char*> words = {}) {
    words.insert(words.begin(), "telvira");
    const zk::CommandLine line =
        zk::ParseCommandLine(program.Spec(), static_cast<int>(words.size()), words.data());
    std::string error;
    ASSERT_TRUE(program.ReadOptions(line, error)) << error;
    zk::win::WinFrontOptions options;
    options.settings = &settings;
    options.messages = &messages;
    options.launcher = &launcher;
    front = std::make_unique<zk::win::WinFront>(program, options);
    front->Load();
    dialog = front->Dialog();
    ASSERT_NE(dialog, nullptr);
  }
  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  Main& main() { return MainOf(front->Logic()); }

  zk::win::WinApplication app{kProgramName, kProgramVersion, "", {}};
  test::FakeInetTransfer inet;
  test::FakeFtpClient client;
  test::FakeFtpWorker worker{client};
  test::FakeAddressSource addresses;
  zk::fake::SettingsStore settings;
  FakeMessages messages;
  FakeLauncher launcher;
  TelviraWinProgram program{{inet, worker, addresses}};
  std::unique_ptr<zk::win::WinFront> front;
  HWND dialog = nullptr;
};

TEST_F(TelviraDialogTest, TheControlsHaveTheCaptionsAndKindsOfTheWindow) {
  Start();
  EXPECT_EQ(Utf8(WindowText(dialog)), "Telvira (V2 Beta 1)");
  struct Case {
    int id;
    const char* kind;  // window class
    LONG_PTR type;     // button type, or -1
    const char* caption;
  };
  const Case cases[] = {
      {IDC_CONFIGFRAME, "Button", BS_GROUPBOX, "Konfiguration"},
      {IDC_UPDATETYPLBL, "Static", -1, "IP-Update-Intervalle: "},
      {IDC_UPDATETYPOPT_0, "Button", BS_AUTORADIOBUTTON, "A&utomatisch"},
      {IDC_UPDATETYPOPT_1, "Button", BS_AUTORADIOBUTTON, "Fest über Timer"},
      {IDC_ACCESSTYPLBL, "Static", -1, "Internetzugang: "},
      {IDC_ACCESSTYPOPT_0, "Button", BS_AUTORADIOBUTTON, "Normale Einwahl"},
      {IDC_ACCESSTYPOPT_1, "Button", BS_AUTORADIOBUTTON, "(DSL) Router"},
      {IDC_LINKTYPLBL, "Static", -1, "Einbindung in Web-Seite: "},
      {IDC_LINKTYPOPT_0, "Button", BS_AUTORADIOBUTTON, "Link auf .&CNF-Datei"},
      {IDC_LINKTYPOPT_1, "Button", BS_AUTORADIOBUTTON, "SSI auf .&TXT-Datei"},
      {IDC_FTPLBL_0, "Static", -1, "Name des FTP-Servers: "},
      {IDC_FTPLBL_1, "Static", -1, "FTP-Verzeichnis (opt.): "},
      {IDC_FTPLBL_2, "Static", -1, "FTP-Benutzername: "},
      {IDC_FTPLBL_3, "Static", -1, "FTP-Passwort: "},
      {IDC_FTPTB_0, "Edit", -1, ""},
      {IDC_FTPTB_1, "Edit", -1, ""},
      {IDC_FTPTB_2, "Edit", -1, ""},
      {IDC_FTPTB_3, "Edit", -1, ""},
      {IDC_FTPTRANSPORTLST, "ComboBox", -1, "FTP"},
      {IDC_CONTROLFRAME, "Button", BS_GROUPBOX, "Steuerung"},
      {IDC_COMMAND1_0, "Button", BS_PUSHBUTTON, "&Ausblenden"},
      {IDC_COMMAND1_1, "Button", BS_PUSHBUTTON, "&Ende"},
      {IDC_COMMAND1_2, "Button", BS_PUSHBUTTON, "&Info"},
      {IDC_COMMAND1_3, "Button", BS_PUSHBUTTON, "&Hilfe"},
      {IDC_COMMAND1_4, "Button", BS_PUSHBUTTON, "Man. Update"},
      {IDC_AUTOSTARTCHK, "Button", BS_CHECKBOX, "&AutoStart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    HWND control = Item(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(ClassOf(control), c.kind);
    if (c.type >= 0) {
      EXPECT_EQ(StyleOf(control) & BS_TYPEMASK, c.type);
    }
    EXPECT_EQ(Utf8(WindowText(control)), c.caption);
  }

  // Only the password is masked, with "*".
  for (int id : {IDC_FTPTB_0, IDC_FTPTB_1, IDC_FTPTB_2}) {
    EXPECT_EQ(StyleOf(Item(id)) & ES_PASSWORD, 0) << id;
  }
  EXPECT_NE(StyleOf(Item(IDC_FTPTB_3)) & ES_PASSWORD, 0);
  EXPECT_EQ(SendMessageW(Item(IDC_FTPTB_3), EM_GETPASSWORDCHAR, 0, 0), L'*');

  // The transport: a list to choose from, not to type into.
  HWND transport = Item(IDC_FTPTRANSPORTLST);
  EXPECT_EQ(StyleOf(transport) & 3, CBS_DROPDOWNLIST);
  ASSERT_EQ(SendMessageW(transport, CB_GETCOUNT, 0, 0), 3);
  const char* const entries[] = {"FTP", "FTPS (FTP mit TLS)", "SFTP (SSH)"};
  for (int i = 0; i < 3; ++i) {
    wchar_t text[64] = {};
    SendMessageW(transport, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(Utf8(text), entries[i]);
  }

  // The transport's tool tip is the Linux form's.
  EXPECT_EQ(ToolTipOf(dialog, transport),
            "Übertragung zum Server: FTP (unverschlüsselt), FTPS (FTP mit TLS) oder SFTP (SSH)");

  // The maker's banner takes clicks; the partner's is hidden.
  EXPECT_TRUE(IsWindowVisible(Item(IDC_IMAGE1)));
  EXPECT_NE(StyleOf(Item(IDC_IMAGE1)) & SS_NOTIFY, 0);
  EXPECT_FALSE(IsWindowVisible(Item(IDC_IMAGE2)));
}

TEST_F(TelviraDialogTest, TheTabKeyGoesThroughTheControlsInTheOrderOfTheWindow) {
  Start();
  std::vector<int> order;
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  for (HWND control = first; control != nullptr && order.size() < 40;) {
    order.push_back(GetDlgCtrlID(control));
    control = GetNextDlgTabItem(dialog, control, FALSE);
    if (control == first) break;
  }
  // Each option group is one stop (at its selected button; the arrow keys move inside it).
  const std::vector<int> expected{
      IDC_UPDATETYPOPT_0, IDC_ACCESSTYPOPT_0, IDC_LINKTYPOPT_0, IDC_FTPTRANSPORTLST, IDC_FTPTB_0,
      IDC_FTPTB_1,        IDC_FTPTB_2,        IDC_FTPTB_3,      IDC_COMMAND1_4,      IDC_COMMAND1_0,
      IDC_COMMAND1_2,     IDC_COMMAND1_3,     IDC_COMMAND1_1,   IDC_AUTOSTARTCHK};
  EXPECT_EQ(order, expected);
  // The option buttons of a group belong together; the group ends before the next label.
  for (int id : {IDC_UPDATETYPOPT_0, IDC_ACCESSTYPOPT_0, IDC_LINKTYPOPT_0}) {
    EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(id), FALSE), Item(id + 1)) << id;
    EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(id + 1), FALSE), Item(id)) << id;
  }
}

TEST_F(TelviraDialogTest, ClicksAndTypingReachTheLogicAndItsChangesShowInTheControls) {
  Start();
  Main& m = main();

  SendMessageW(Item(IDC_ACCESSTYPOPT_1), BM_CLICK, 0, 0);
  EXPECT_TRUE(m.AccessTypOpt.Value(1));
  EXPECT_TRUE(Checked(Item(IDC_ACCESSTYPOPT_1)));
  EXPECT_FALSE(Checked(Item(IDC_ACCESSTYPOPT_0)));

  m.UpdateTypOpt.Select(1);
  EXPECT_TRUE(Checked(Item(IDC_UPDATETYPOPT_1)));
  EXPECT_FALSE(Checked(Item(IDC_UPDATETYPOPT_0)));

  // A scheme typed before the server's name moves into the transport drop-down.
  SetWindowTextW(Item(IDC_FTPTB_0), L"sftp://web.example");
  EXPECT_EQ(m.FtpTB[0].Text(), "web.example");
  EXPECT_EQ(Utf8(WindowText(Item(IDC_FTPTB_0))), "web.example");
  EXPECT_EQ(SendMessageW(Item(IDC_FTPTRANSPORTLST), CB_GETCURSEL, 0, 0), 2);

  SetWindowTextW(Item(IDC_FTPTB_3), L"gehe\u00EFm");
  EXPECT_EQ(m.FtpTB[3].Text(), "gehe\u00EFm");
  m.FtpTB[2].SetText("anna");
  EXPECT_EQ(Utf8(WindowText(Item(IDC_FTPTB_2))), "anna");
}

// Alt and the underlined letter, as the dialog manager takes them from the message loop.
void PressAlt(HWND dialog, wchar_t letter) {
  HWND focus = GetFocus();
  PostMessageW(focus != nullptr ? focus : dialog, WM_SYSCHAR, letter, 1 << 29);
  zk::win::WinEventPump pump;
  for (int i = 0; i < 5; ++i) pump.DoEvents();
}

TEST_F(TelviraDialogTest, TheUnderlinedLettersWorkTheirControls) {
  Start();
  Main& m = main();
  m.UpdateTypOpt.Select(1);
  PressAlt(dialog, L'u');
  EXPECT_TRUE(m.UpdateTypOpt.Value(0)) << "A&utomatisch";
  PressAlt(dialog, L't');
  EXPECT_TRUE(m.LinkTypOpt.Value(1)) << "SSI auf .&TXT-Datei";
  PressAlt(dialog, L'c');
  EXPECT_TRUE(m.LinkTypOpt.Value(0)) << "Link auf .&CNF-Datei";
  PressAlt(dialog, L'e');
  ASSERT_EQ(messages.shown.size(), 1u) << "&Ende";
  EXPECT_EQ(messages.shown[0].rfind("292 ", 0), 0u) << messages.shown[0];
}

TEST_F(TelviraDialogTest, TheButtonsRunTheirCommands) {
  Start();
  // "Man. Update" without a server name: the login is incomplete.
  SendMessageW(Item(IDC_COMMAND1_4), BM_CLICK, 0, 0);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0],
            "16 Die Angaben über den Server, Ihre Kennung und das Passwort sind nicht "
            "vollständig - bitte überprüfen.");
  // "&Ende" asks first; No keeps the program.
  SendMessageW(Item(IDC_COMMAND1_1), BM_CLICK, 0, 0);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].rfind("292 Wenn Sie Telvira jetzt beenden", 0), 0u)
      << messages.shown[1];
  EXPECT_FALSE(front->Unloaded());
  // The banner opens the maker's web site.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_IMAGE1, STN_CLICKED),
               reinterpret_cast<LPARAM>(Item(IDC_IMAGE1)));
  EXPECT_EQ(launcher.opened.size(), 1u);
  // "&Ausblenden" hides the window; the program goes on.
  SendMessageW(Item(IDC_COMMAND1_0), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(dialog));
  EXPECT_FALSE(front->Unloaded());
}

TEST_F(TelviraDialogTest, TheCommandLineSetsTheControlsAfterTheStoredSettings) {
  settings.values[{"Telvira", "Common", "UpdateType"}] = "1";
  settings.values[{"Telvira", "Common", "LinkType"}] = "0";
  Start({"--ftp-server", "ftp.example", "--access", "router", "--link", "txt"});
  EXPECT_TRUE(Checked(Item(IDC_UPDATETYPOPT_1))) << "stored";
  EXPECT_TRUE(Checked(Item(IDC_ACCESSTYPOPT_1))) << "--access router";
  EXPECT_TRUE(Checked(Item(IDC_LINKTYPOPT_1))) << "--link txt over the stored .CNF link";
  EXPECT_EQ(Utf8(WindowText(Item(IDC_FTPTB_0))), "ftp.example");
}

}  // namespace
}  // namespace telvira::win
