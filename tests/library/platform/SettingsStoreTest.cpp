/*
 * Tests QtSettingsStore, which keeps per-application sections and keys in an INI file under the
 * configuration folder given to its constructor. The fixture gives each test a fresh temporary
 * folder with a store over it, and Conf builds the expected <folder>/<app>/<app>.conf path. Tests
 * read back through a second store to reach the file itself, inspect the file's bytes and
 * permission bits, and cover missing files, unwritable places, path-like application names and
 * having no folder at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "TestSupport.h"
#include "platform/QtSettingsStore.h"

namespace zk::qt {
namespace {

// Keeps only the permission bits (mask 07777), or returns 0 when stat fails, so a missing path
// fails any mode check.
unsigned ModeOf(const QString& path) {
  struct stat st = {};
  // encodeName gives the local 8-bit form of the path that stat takes.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The configuration folder of a user whose XDG_CONFIG_HOME is dir.
std::string Config(const QTemporaryDir& dir) { return dir.path().toStdString(); }

class SettingsStoreTest : public testing::Test {
 protected:
  QTemporaryDir dir_;
  // dir_ is declared before store_, so the folder exists when store_ is built from its path.
  QtSettingsStore store_{Config(dir_)};
  QString Conf(const QString& app) const { return dir_.path() + "/" + app + "/" + app + ".conf"; }
};

// Each value holds characters that INI syntax treats specially, or is empty, and must come back
// byte for byte.
TEST_F(SettingsStoreTest, TextsComeBackExactlyAsStored) {
  const std::string values[] = {
      "0041F0A30B2C",                      // the scrambled login
      "Grüße aus Köln: äöüÄÖÜß €",         // umlauts and the euro sign
      "ftp.example.org\tuser\tgeheim\t/",  // tab-joined fields
      "a,b, c",                            // commas (a list to the INI reader)
      "@Variant(x)",                       // the INI writer's own markers
      "\"quoted\" 'single'",
      "key=value; [Section] #comment",
      "  leading and trailing  ",
      "back\\slash\\",
      "zwei\nZeilen\r\nund CR\r",
      "",
  };
  for (const std::string& v : values) {
    store_.SaveSetting("Telvira", "Common", "FTP", v);
    // A new store over the same folder must get the value from the file, so a value that only
    // survived in memory fails.
    QtSettingsStore fresh(Config(dir_));  // reads the file, not a cache
    // "missing" as the default tells a lost value apart from a stored empty one.
    EXPECT_EQ(fresh.GetSetting("Telvira", "Common", "FTP", "missing"), v);
  }
}

// The same key in another section or another application is a separate value, a second save
// replaces the first, and an absent key or section gives the default.
TEST_F(SettingsStoreTest, SectionsAndKeysAreSeparateAndStoringReplaces) {
  store_.SaveSetting("Telvira", "Common", "LinkType", "0");
  store_.SaveSetting("Telvira", "Common", "AccessType", "1");
  store_.SaveSetting("Telvira", "Other", "LinkType", "x");
  store_.SaveSetting("Hostorix", "Common", "LinkType", "y");
  store_.SaveSetting("Telvira", "Common", "LinkType", "1");
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "LinkType", "d"), "1");
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "AccessType", "d"), "1");
  EXPECT_EQ(store_.GetSetting("Telvira", "Other", "LinkType", "d"), "x");
  EXPECT_EQ(store_.GetSetting("Hostorix", "Common", "LinkType", "d"), "y");
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "UpdateType", "d"), "d");
  EXPECT_EQ(store_.GetSetting("Telvira", "Nothing", "LinkType", "d"), "d");
}

// Reading with no file returns the given default unchanged, non-ASCII included.
TEST_F(SettingsStoreTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "FTP", "Vorgabe ä"), "Vorgabe ä");
  EXPECT_FALSE(QFile::exists(Conf("Telvira")));  // reading creates nothing
}

// After one save, the file sits at Conf and FilePath reports that path. It holds a [Common]
// section with the key, with mode 0600 on the file and 0700 on the application folder.
TEST_F(SettingsStoreTest, FileIsAnIniFileInTheUsersConfigFolderReadableByTheOwnerOnly) {
  store_.SaveSetting("Telvira", "Common", "UpdateType", "1");
  const QString path = Conf("Telvira");
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(store_.FilePath("Telvira"), path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.contains("[Common]")) << content.constData();
  EXPECT_TRUE(content.contains("UpdateType=1")) << content.constData();
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir_.path() + "/Telvira"), 0700u);
}

// A file created beforehand with mode 0644 is narrowed to 0600 by the next save, and the value
// already in it is kept beside the new one.
TEST_F(SettingsStoreTest, FileThatOthersCouldReadBecomesTheOwnersAlone) {
  ASSERT_TRUE(QDir().mkpath(dir_.path() + "/Telvira"));
  const QString path = Conf("Telvira");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Common]\nLinkType=1\n");
  file.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  store_.SaveSetting("Telvira", "Common", "FTP", "geheim");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "LinkType", "d"), "1");
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "FTP", "d"), "geheim");
}

TEST_F(SettingsStoreTest, NonAsciiIsStoredAsUtf8Text) {
  store_.SaveSetting("Telvira", "Common", "Ort", "Düsseldorf");
  QFile file(Conf("Telvira"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The raw file bytes are searched, so this checks the encoding on disk rather than what the
  // store reads back.
  EXPECT_TRUE(file.readAll().contains("D\xc3\xbcsseldorf"));
}

// A hand-written comma value, which an INI reader may take as a list, must come back as the single
// text "a, b".
TEST_F(SettingsStoreTest, ValueListedByHandAsAListComesBackAsOneText) {
  ASSERT_TRUE(QDir().mkpath(dir_.path() + "/Telvira"));
  QFile file(Conf("Telvira"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Common]\nServer=a, b\n");
  file.close();
  EXPECT_EQ(store_.GetSetting("Telvira", "Common", "Server", "d"), "a, b");
}

// With XDG_CONFIG_HOME empty or relative, the folder derived by FoldersFrom is HOME/.config, and
// the store's file lands there.
TEST(SettingsStoreHomeTest, WithoutXdgConfigHomeTheFileIsInDotConfig) {
  QTemporaryDir home;
  for (const char* xdg : {"", "relative/path"}) {
    SCOPED_TRACE(xdg);
    std::map<std::string, std::string> environment = {{"HOME", home.path().toStdString()}};
    if (*xdg != '\0') environment["XDG_CONFIG_HOME"] = xdg;
    QtSettingsStore store(fake::FoldersFrom(environment).config);
    store.SaveSetting("Telvira", "Common", "LinkType", "1");
    EXPECT_TRUE(QFile::exists(home.path() + "/.config/Telvira/Telvira.conf"));
    EXPECT_EQ(store.GetSetting("Telvira", "Common", "LinkType", "d"), "1");
  }
}

// A plain file stands where the application folder would go. The save fails silently, the read
// gives the default, and the blocking file keeps its content.
TEST(SettingsStoreFailureTest, UnwritablePlaceReportsNothingAndLosesNothingElse) {
  QTemporaryDir dir;
  // A file where the folder would have to be: nothing can be written there.
  QFile blocker(dir.path() + "/Telvira");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.write("kein Ordner");
  blocker.close();
  QtSettingsStore store(Config(dir));
  store.SaveSetting("Telvira", "Common", "FTP", "x");
  EXPECT_EQ(store.GetSetting("Telvira", "Common", "FTP", "d"), "d");
  ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
  EXPECT_EQ(blocker.readAll(), QByteArray("kein Ordner"));
}

// Names containing slashes or dot-dot, or empty, must still map to one folder directly inside the
// configuration folder, and each must still save and read back.
TEST(SettingsStoreNameTest, ApplicationNameStaysOneFolderInsideTheConfigFolder) {
  QTemporaryDir dir;
  for (const char* app : {"../evil", "a/b", "..", ""}) {
    SCOPED_TRACE(app);
    QtSettingsStore store(Config(dir));
    const QString path = store.FilePath(app);
    const QString folder = QFileInfo(path).absolutePath();
    // The grandparent of the file must be the configuration folder itself, which pins the file
    // exactly one level down.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), dir.path());
    store.SaveSetting(app, "S", "K", "v");
    EXPECT_EQ(store.GetSetting(app, "S", "K", "d"), "v");
  }
  // Nothing was written beside the config folder.
  EXPECT_FALSE(QFile::exists(QFileInfo(dir.path()).absolutePath() + "/evil"));
}

// A user without a configuration folder (no home): reads give their defaults, writes leave
// no file anywhere.
TEST(SettingsStoreNoFolderTest, WithoutAConfigurationFolderNothingIsReadOrWritten) {
  QTemporaryDir dir;
  QtSettingsStore withFolder(Config(dir));
  withFolder.SaveSetting("Telvira", "Common", "LinkType", "1");
  // An empty string as the folder, so FilePath is empty and nothing may fall back to the working
  // directory or the root.
  QtSettingsStore store("");
  EXPECT_EQ(store.FilePath("Telvira"), QString());
  EXPECT_EQ(store.GetSetting("Telvira", "Common", "LinkType", "d"), "d");
  store.SaveSetting("Telvira", "Common", "UpdateType", "1");
  EXPECT_EQ(store.GetSetting("Telvira", "Common", "UpdateType", "d"), "d");
  // The store over a real folder does not see the value either, so the save did not land there.
  EXPECT_EQ(withFolder.GetSetting("Telvira", "Common", "UpdateType", "d"), "d");
  EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/Telvira"));
  EXPECT_FALSE(QFile::exists("/Telvira"));
}

}  // namespace
}  // namespace zk::qt
