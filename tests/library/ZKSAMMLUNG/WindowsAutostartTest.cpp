// Autostart on Windows: the run key of the registry of the Wine prefix, and the migration of
// the old start-up link. Each test uses a program name of its own and puts the start-up
// folder's value back as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <random>
#include <string>

#include "StoreTestSupport.h"
#include "ZKSAMMLUNG/Autostart.h"
#include "ZKSAMMLUNG/Registry.h"
#include "fakes/Fakes.h"

namespace zk {
namespace {

const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The run key's value as the system keeps it (the wide function: no code page in between).
std::optional<std::wstring> RawRunValue(const std::string& name, const std::string& key = kRun) {
  const std::wstring wideKey(key.begin(), key.end()), wideName(name.begin(), name.end());
  wchar_t data[1024] = {};
  DWORD size = sizeof data, type = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, wideKey.c_str(), wideName.c_str(), RRF_RT_ANY, &type, data,
                     &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  return std::wstring(data);
}

class WindowsAutostartTest : public ::testing::Test {
 protected:
  WindowsAutostartTest() : scopedApp_(app_) {
    std::random_device random;
    app_.title = "Telvira-Test-" + std::to_string(random());
    app_.exePath = "C:\\Programme\\Mein Ordner\\Telvira.exe";
    oldStartup_ = RegReadString(kHkeyCurrentUser, kShellFoldersKey, kStartupValue);
    hadStartup_ = RegValueExists(kHkeyCurrentUser, kShellFoldersKey, kStartupValue);
    boxClick_ = box_.onClick.Connect([this] { AutostartCheckBoxClicked(box_); });
  }
  ~WindowsAutostartTest() override {
    for (bool runOnce : {false, true}) RemoveAutostartEntry(app_.title, false, runOnce);
    if (hadStartup_) {
      RegWriteValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue, oldStartup_, kRegSz);
    } else {
      RegRemoveValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue);
    }
  }
  std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

  fake::Application app_;
  fake::ScopedApp scopedApp_;
  fake::MessageBox messages_;
  CheckBox box_{"&Autostart"};
  Connection boxClick_;
  std::string oldStartup_;
  bool hadStartup_ = false;
  test::TempDir dir_;
};

TEST(RunEntryData, APathWithABlankIsQuotedOneWithoutIsNot) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"C:\\Programme\\Tools\\Telvira.exe", "/AUTOSTART"},
       "C:\\Programme\\Tools\\Telvira.exe /AUTOSTART"},
      {{"C:\\Program Files\\Brisolde\\Hostorix.exe", "/AUTOSTART"},
       "\"C:\\Program Files\\Brisolde\\Hostorix.exe\" /AUTOSTART"},
      {{"C:\\Tools\\Telvira.exe"}, "C:\\Tools\\Telvira.exe"},
  };
  for (const auto& [commandLine, data] : cases) EXPECT_EQ(RunEntryData(commandLine), data);
}

// The program's run entry: value name = program name, type REG_SZ, data = its path (quoted
// when it holds a blank) and the switch.
TEST_F(WindowsAutostartTest, TheRunEntryIsAValueOfTheRunKey) {
  EXPECT_EQ(RunKeyPath(false), kRun);
  EXPECT_EQ(RunKeyPath(true), kRun + "Once");
  EXPECT_FALSE(AutostartEntryExists(app_.title, false, false));
  ASSERT_TRUE(SetAutostartEntry(app_.title, AutostartCommandLine(), false, false));
  EXPECT_EQ(RawRunValue(app_.title),
            std::optional<std::wstring>(L"\"C:\\Programme\\Mein Ordner\\Telvira.exe\" /AUTOSTART"));
  EXPECT_TRUE(AutostartEntryExists(app_.title, false, false));
  EXPECT_FALSE(AutostartEntryExists(app_.title, false, true));

  // Run once: the RunOnce key.
  ASSERT_TRUE(SetAutostartEntry(app_.title, {"C:\\Tools\\Telvira.exe", "/AUTOSTART"}, false, true));
  EXPECT_EQ(RawRunValue(app_.title, kRun + "Once"),
            std::optional<std::wstring>(L"C:\\Tools\\Telvira.exe /AUTOSTART"));
  RemoveAutostartEntry(app_.title, false, true);
  EXPECT_FALSE(RawRunValue(app_.title, kRun + "Once"));

  RemoveAutostartEntry(app_.title, false, false);
  EXPECT_FALSE(RawRunValue(app_.title));
  EXPECT_FALSE(AutostartEntryExists(app_.title, false, false));
  RemoveAutostartEntry(app_.title, false, false);  // no entry: nothing happens
}

// An entry written by hand or by an older version, unquoted with a blank: present as well,
// and not rewritten at the start.
TEST_F(WindowsAutostartTest, AnUnquotedEntryCountsAsPresentAndStays) {
  const std::string old = "C:\\Programme\\Alter Ordner\\Telvira.exe /AUTOSTART";
  RegWriteValue(kHkeyCurrentUser, kRun, app_.title, old, kRegSz);
  RegRemoveValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue);
  InitAutostartCheckBox(box_, messages_);
  EXPECT_EQ(box_.Value(), 1);
  EXPECT_EQ(box_.tag, "OK");
  EXPECT_EQ(RawRunValue(app_.title), std::optional<std::wstring>(Wide(old)));
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(WindowsAutostartTest, CheckBoxClicksWriteAndRemoveTheEntry) {
  app_.exePath = "C:\\Tools\\Telvira.exe";
  RegRemoveValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue);
  box_.SetValue(1);  // before the initialisation: nothing
  EXPECT_FALSE(RawRunValue(app_.title));
  box_.SetValue(0);
  InitAutostartCheckBox(box_, messages_);
  EXPECT_EQ(box_.Value(), 0);
  box_.SetValue(1);
  EXPECT_EQ(RawRunValue(app_.title),
            std::optional<std::wstring>(L"C:\\Tools\\Telvira.exe /AUTOSTART"));
  box_.SetValue(0);
  EXPECT_FALSE(RawRunValue(app_.title));
}

// The old start-up link goes (a read-only one too), and the run entry takes its place.
TEST_F(WindowsAutostartTest, TheOldStartupLinkIsReplacedByTheRunEntry) {
  const std::string startup = dir_.File("Autostart");
  std::filesystem::create_directory(test::PathOf(startup));
  const std::string link = startup + "\\" + app_.title + ".lnk";
  test::WriteBytes(link, "L\0\0\0 a shell link");
  ASSERT_TRUE(::SetFileAttributesW(test::PathOf(link).c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  RegWriteValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue, startup, kRegSz);

  InitAutostartCheckBox(box_, messages_);
  EXPECT_FALSE(std::filesystem::exists(test::PathOf(link)));
  EXPECT_EQ(box_.Value(), 1);
  EXPECT_EQ(box_.tag, "OK");
  EXPECT_EQ(RawRunValue(app_.title),
            std::optional<std::wstring>(L"\"C:\\Programme\\Mein Ordner\\Telvira.exe\" /AUTOSTART"));
  EXPECT_TRUE(messages_.shown.empty());
}

// A link that cannot be deleted (another program holds it open): the message names it, and
// the run entry is written all the same.
TEST_F(WindowsAutostartTest, ALinkThatCannotBeDeletedIsReportedAndTheEntryWritten) {
  const std::string startup = dir_.File("Autostart") + "\\";  // ends in a backslash already
  std::filesystem::create_directory(test::PathOf(startup));
  const std::string link = startup + app_.title + ".lnk";
  test::WriteBytes(link, "link");
  const HANDLE held = ::CreateFileW(test::PathOf(link).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RegWriteValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue, startup, kRegSz);

  InitAutostartCheckBox(box_, messages_);
  ::CloseHandle(held);
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, "Datei nicht löschbar: " + link);
  EXPECT_EQ(messages_.shown[0].style, kMsgOkInformation);
  EXPECT_EQ(box_.Value(), 1);
  EXPECT_TRUE(RawRunValue(app_.title));
}

// A hidden link is not found: the box follows the run entry, and the link stays.
TEST_F(WindowsAutostartTest, AHiddenLinkIsNotFound) {
  const std::string startup = dir_.File("Autostart");
  std::filesystem::create_directory(test::PathOf(startup));
  const std::string link = startup + "\\" + app_.title + ".lnk";
  test::WriteBytes(link, "link");
  ASSERT_TRUE(::SetFileAttributesW(test::PathOf(link).c_str(), FILE_ATTRIBUTE_HIDDEN));
  RegWriteValue(kHkeyCurrentUser, kShellFoldersKey, kStartupValue, startup, kRegSz);
  InitAutostartCheckBox(box_, messages_);
  EXPECT_EQ(box_.Value(), 0);
  EXPECT_FALSE(RawRunValue(app_.title));
  EXPECT_TRUE(std::filesystem::exists(test::PathOf(link)));
  ::SetFileAttributesW(test::PathOf(link).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace zk
