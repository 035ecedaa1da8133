// Hostorix's Windows dialog under Wine, with the real front and a probe socket of the test's:
// the log box shows each log line as it is appended, in its colour; the statistics follow the
// probes; the controls carry Form1.ui's captions; the log box grows with the window.
#include <windows.h>
// <windows.h> first: the rich-text box builds on it.
#include <gtest/gtest.h>
#include <richedit.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common.h"
#include "Form1Dialog.h"
#include "HostorixResources.h"
#include "HostorixWin.h"
#include "runtime/App.h"
#include "win/WinBindings.h"
#include "win/WinFront.h"

namespace {

using zk::win::Utf8;
using zk::win::WindowText;

// Probe socket whose state the tests read: Connect marks it open and records "host:port", Close
// marks it closed, and ConnectMs always reports 12, which the statistics test expects to see as
// "12 ms".
class TestSocket : public hostorix::ProbeSocketPort {
 public:
  void Close() override { open = false; }
  void ResetLocalPort() override {}
  void Connect(const std::string& host, int port) override {
    open = true;
    connects.push_back(host + ":" + std::to_string(port));
  }
  std::int64_t ConnectMs() const override { return 12; }
  bool open = false;
  std::vector<std::string> connects;
};

class Form1DialogTest : public ::testing::Test {
 protected:
  // The test folder is emptied and recreated before the front is made, so each test starts without
  // a settings file left by an earlier run; Load then builds the dialog whose log box handle is
  // kept for LogBox.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / "zk_hostorix_dialog_test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    zk::SetApp(&app);
    front = std::make_unique<zk::win::WinFront>(program);
    front->Load();
    dialog = front->Dialog();
    log = GetDlgItem(dialog, IDC_TB);
  }
  void TearDown() override {
    // The front is destroyed while the app is still registered, the reverse of the order in SetUp.
    front.reset();
    zk::SetApp(nullptr);
    std::filesystem::remove_all(folder);
  }
  hostorix::Form1& Form() { return hostorix::Form1Of(front->Logic()); }
  // The log box's lines and the colour of each line's first character.
  std::vector<std::pair<std::string, COLORREF>> LogBox() const {
    std::vector<std::pair<std::string, COLORREF>> lines;
    const int count = static_cast<int>(SendMessageW(log, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // EM_GETLINE reads the buffer's capacity from its first WORD, which the next line sets to
      // 511; the copied text has no terminating null, so the returned length bounds the string.
      wchar_t text[512] = {};
      *reinterpret_cast<WORD*>(text) = 511;
      const auto length =
          SendMessageW(log, EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      // Empty lines, such as the one after a final line break, are left out, so the result counts
      // only lines with text.
      if (length == 0) continue;
      std::wstring line(text, static_cast<std::size_t>(length));
      while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();
      // Selecting just the line's first character, from EM_LINEINDEX's start to start + 1, makes
      // EM_GETCHARFORMAT with SCF_SELECTION report that character's colour and face; this moves
      // the box's selection as a side effect.
      const auto start = SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
      CHARRANGE one{static_cast<LONG>(start), static_cast<LONG>(start + 1)};
      SendMessageW(log, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
      CHARFORMAT2W format{};
      format.cbSize = sizeof format;
      format.dwMask = CFM_COLOR | CFM_FACE;
      SendMessageW(log, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
      lines.emplace_back(Utf8(line), format.crTextColor);
      // Each non-empty line read is also checked to be in Courier New.
      EXPECT_EQ(std::wstring(format.szFaceName), L"Courier New");
    }
    return lines;
  }

  std::filesystem::path folder;
  // The version {1, 0, 11} matches the "V1.0.11" that the first test expects in the start line.
  zk::win::WinApplication app{"Hostorix", {1, 0, 11}, "", {}};
  // Set by the socket factory below: null until the program first asks for a socket, then the most
  // recent one made. The program owns the object; the test only watches it.
  TestSocket* socket = nullptr;
  hostorix::HostorixWinProgram program{[this](int) {
                                         auto made = std::make_unique<TestSocket>();
                                         socket = made.get();
                                         return made;
                                       },
                                       [this](hostorix::Form1Options& options) {
                                         options.settingsFile = (folder / "Hostorix.ini").string();
                                         options.journalFolder.clear();
                                         options.logFallbackFolder.clear();
                                       }};
  std::unique_ptr<zk::win::WinFront> front;
  HWND dialog = nullptr;
  HWND log = nullptr;
};

TEST_F(Form1DialogTest, LogBoxShowsEachLineInItsColourAsItIsAppended) {
  auto lines = LogBox();
  // Right after Load, the box holds only the start line, in black.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].first.find("Hostorix (V1.0.11) gestartet."), std::string::npos);
  EXPECT_EQ(lines[0].second, static_cast<COLORREF>(hostorix::kColourBlack));

  // The host name is set before logging starts, so the first probe goes to server.example; the
  // expected port 80 is the program's choice.
  SetWindowTextW(GetDlgItem(dialog, IDC_SERVERNAMETB), L"server.example");
  SendMessageW(GetDlgItem(dialog, IDC_DOPINKCHK), BM_CLICK, 0, 0);  // the user starts logging
  ASSERT_TRUE(Form().common.LoggingActive);
  Form().Tick.Fire();
  ASSERT_NE(socket, nullptr);
  ASSERT_EQ(socket->connects, std::vector<std::string>{"server.example:80"});
  // Raising onConnect answers the first probe, which becomes the blue OK line checked below.
  socket->onConnect.Raise();
  // The next probe (after the interval) gets no answer: it fails after eight ticks.
  for (int i = 0; i < 4000 && Form().common.LastResult; ++i) Form().Tick.Fire();

  // The loop stops once LastResult turns false, or after 4000 ticks, so the box then holds four
  // lines: start, logging started, the blue OK and the red error.
  lines = LogBox();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].first.find("Protokollierung gestartet."), std::string::npos);
  EXPECT_NE(lines[2].first.find("OK: server.example ist online."), std::string::npos);
  EXPECT_EQ(lines[2].second, static_cast<COLORREF>(hostorix::kColourBlue));
  EXPECT_NE(lines[3].first.find("ERROR: server.example ist nicht erreichbar!"), std::string::npos);
  EXPECT_EQ(lines[3].second, static_cast<COLORREF>(hostorix::kColourRed));
  // The box shows the log's own lines, time stamp included.
  EXPECT_EQ(lines[2].first, Form().TB.Line(2).Text());
}

TEST_F(Form1DialogTest, StatisticsFollowEveryProbe) {
  const auto text = [this](int id) { return Utf8(WindowText(GetDlgItem(dialog, id))); };
  // rfind at position 0 tests for a prefix: the label already carries its caption before any probe
  // has run.
  EXPECT_EQ(text(IDC_STATAVAILABILITY).rfind("Verfügbarkeit: ", 0), 0u);
  SendMessageW(GetDlgItem(dialog, IDC_DOPINKCHK), BM_CLICK, 0, 0);
  Form().Tick.Fire();
  ASSERT_NE(socket, nullptr);
  socket->onConnect.Raise();
  // One answered probe out of one gives 100 %, written with a decimal comma.
  EXPECT_EQ(text(IDC_STATAVAILABILITY), "Verfügbarkeit: 100,0 %");
  EXPECT_NE(text(IDC_STATCONNECT).find("12 ms"), std::string::npos) << text(IDC_STATCONNECT);
}

TEST_F(Form1DialogTest, ControlsCarryTheFormsCaptionsAndTheWindowGrowsWithItsLogBox) {
  const struct {
    int id;
    const char* caption;
  } captions[] = {{IDC_DOPINKCHK, "&Start / Stopp"},
                  {IDC_AUTOSTARTCHK, "&Autostart"},
                  {IDC_FRAME4, "Aktuelle Statistik"},
                  {IDC_NOTEALLCHK, "Alle &Testergebnisse protokollieren"},
                  {IDC_CSVLOGCHK, "&CSV-Protokoll"},
                  {IDC_NOTIFYCHK, "Be&nachrichtigen"},
                  {IDC_TEXT1_0, "Timing:"},
                  {IDC_TEXT1_1, "min:sek"},
                  {IDC_TEXT1_2, "Host:"}};
  for (const auto& c : captions) {
    EXPECT_EQ(Utf8(WindowText(GetDlgItem(dialog, c.id))), c.caption) << c.id;
  }
  // The dialog's combo box holds as many entries as the form's IntervalList.
  EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_INTERVALLIST, CB_GETCOUNT, 0, 0),
            Form().IntervalList.ListCount());

  RECT before{};
  GetWindowRect(log, &before);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + 100, frame.bottom - frame.top + 80,
               SWP_NOMOVE | SWP_NOZORDER);
  RECT after{};
  GetWindowRect(log, &after);
  // Width and height of the log box grow by exactly the 100 and 80 pixels added to the window, so
  // it follows the window's right and bottom edges.
  EXPECT_EQ((after.right - after.left) - (before.right - before.left), 100);
  EXPECT_EQ((after.bottom - after.top) - (before.bottom - before.top), 80);
  // Never smaller than 500 x 400 pixels.
  SetWindowPos(dialog, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  // After the request for 200 x 150, the frame is read back to check the minimum size held.
  GetWindowRect(dialog, &frame);
  EXPECT_GE(frame.right - frame.left, 500);
  EXPECT_GE(frame.bottom - frame.top, 400);
}

}  // namespace
