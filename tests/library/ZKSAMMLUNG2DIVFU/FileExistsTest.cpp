/*
 * Checks FileExists and FolderAcceptsFiles against a temporary folder that each test's fixture
 * fills with files, folders and attributes. On Windows, files marked hidden or system count as
 * absent, while read-only and archive files count; on other systems, a leading dot counts as
 * hidden, links count by their target, and devices and dangling links do not count. A wildcard in
 * the last part of a path gives true when at least one normal file matches; a folder never counts.
 * Relative paths are tried by switching the process's current folder and switching back before any
 * check.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>

#include "TempFolder.h"
#include "ZKSAMMLUNG/FileExists.h"

namespace zk {
namespace {

#ifdef _WIN32
// Windows: the filter for normal files of a directory listing.
class FileExistsTest : public ::testing::Test {
 protected:
  // Every folder built here holds only entries that a wildcard can match but that are not normal
  // files: a hidden file, a subfolder, or a folder named like "*.htm". So a wildcard check that
  // accepts any match fails on them.
  void SetUp() override {
    test::WriteBytes(dir / "hilfe.htm", "<html></html>");
    test::WriteBytes(dir / "readonly.txt", "r");
    SetAttributes("readonly.txt", FILE_ATTRIBUTE_READONLY);
    test::WriteBytes(dir / "archiv.txt", "a");
    // Archive plus read-only shows that flags other than hidden and system do not make a file
    // count as absent.
    SetAttributes("archiv.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
    test::WriteBytes(dir / "versteckt.htm", "h");
    SetAttributes("versteckt.htm", FILE_ATTRIBUTE_HIDDEN);
    test::WriteBytes(dir / "system.htm", "s");
    SetAttributes("system.htm", FILE_ATTRIBUTE_SYSTEM);
    std::filesystem::create_directory(dir.Path() / "folder");
    std::filesystem::create_directory(dir.Path() / "folder.htm");
    std::filesystem::create_directory(dir.Path() / "only-hidden");
    test::WriteBytes(dir / "only-hidden\\a.htm", "h");
    SetAttributes("only-hidden\\a.htm", FILE_ATTRIBUTE_HIDDEN);
    std::filesystem::create_directory(dir.Path() / "only-folders");
    std::filesystem::create_directory(dir.Path() / "only-folders" / "sub.htm");
    // A name with a non-ASCII letter, to check that it reaches the file system unchanged.
    test::WriteBytes(dir / "\u00DCbersicht.htm", "u");
  }
  // TearDown runs before dir is destroyed. It clears the read-only, hidden and system flags so the
  // files can be removed with the folder.
  void TearDown() override {
    for (const char* name :
         {"readonly.txt", "archiv.txt", "versteckt.htm", "system.htm", "only-hidden\\a.htm"}) {
      SetAttributes(name, FILE_ATTRIBUTE_NORMAL);
    }
  }
  // An ASSERT in a void helper only returns from the helper, so SetUp goes on after a failed
  // attribute change. The file name in the message shows which one failed.
  void SetAttributes(const std::string& name, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesW((dir.Path() / test::PathOf(name)).c_str(), attributes))
        << name;
  }
  test::TempFolder dir;
};

TEST_F(FileExistsTest, NormalFilesOnly) {
  // The last case is 11 characters long, with an embedded NUL followed by "x". FileExists must
  // reject it rather than cut it at the NUL.
  const std::pair<std::string, bool> cases[] = {
      {dir / "hilfe.htm", true},
      {dir / "HILFE.HTM", true},  // names compare as the file system compares them
      {dir / "readonly.txt", true},
      {dir / "archiv.txt", true},
      {dir / "\u00DCbersicht.htm", true},
      {dir / "missing.htm", false},
      {dir / "versteckt.htm", false},
      {dir / "system.htm", false},
      {dir / "folder", false},
      {dir / "folder\\", false},
      {dir / "hilfe.htm\\", false},
      {dir / "no-such-folder\\hilfe.htm", false},
      {"Q:\\no-such-drive\\hilfe.htm", false},
      {"", false},
      {std::string("hilfe.htm\0x", 11), false},
  };
  // Streaming the path makes a failed case name itself.
  for (const auto& [path, expected] : cases) EXPECT_EQ(FileExists(path), expected) << path;
}

TEST_F(FileExistsTest, WildcardsInTheLastPart) {
  const std::pair<std::string, bool> cases[] = {
      {dir / "*.htm", true},
      {dir / "*", true},
      {dir / "hilf?.htm", true},
      {dir / "*.txt", true},    // read-only counts
      {dir / "v*.htm", false},  // only a hidden file matches
      {dir / "s*.htm", false},  // only a system file matches
      {dir / "*.pdf", false},
      {dir / "only-hidden\\*", false},
      {dir / "only-folders\\*", false},
      {dir / "only-folders\\*.htm", false},
      {dir / "folder\\*", false},
      {dir / "no-such-folder\\*.htm", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FileExists(path), expected) << path;
}

// A folder takes new files when one can be made there; the probe leaves nothing behind.
TEST_F(FileExistsTest, FolderAcceptsFilesWhereOneCanBeMade) {
  // The folder's entries are counted before and after, to show that the probe in
  // FolderAcceptsFiles leaves no file behind.
  const auto before = std::distance(std::filesystem::directory_iterator(dir.Path()),
                                    std::filesystem::directory_iterator());
  EXPECT_TRUE(FolderAcceptsFiles(dir / "folder"));
  EXPECT_TRUE(FolderAcceptsFiles(dir / "folder\\"));
  // The probe's file does not stay inside the checked folder either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "folder"));
  EXPECT_FALSE(FolderAcceptsFiles(dir / "no-such-folder"));
  // An existing file is not a folder, so it takes no files.
  EXPECT_FALSE(FolderAcceptsFiles(dir / "hilfe.htm"));  // a file, no folder
  EXPECT_FALSE(FolderAcceptsFiles(""));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            before);
}

TEST_F(FileExistsTest, RelativePathsAgainstTheCurrentFolder) {
  const auto before = std::filesystem::current_path();
  // Each result goes into a local first and the old current folder comes back before any check.
  // Later code then never runs inside the temporary folder.
  std::filesystem::current_path(dir.Path());
  const bool plain = FileExists("hilfe.htm");
  const bool wildcard = FileExists("*.htm");
  const bool dotted = FileExists(".\\readonly.txt");
  const bool hidden = FileExists("versteckt.htm");
  std::filesystem::current_path(before);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(wildcard);
  EXPECT_TRUE(dotted);
  EXPECT_FALSE(hidden);
}
#else
class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(dir / "hilfe.htm", "<html></html>");
    test::WriteBytes(dir / "readonly.txt", "r");
    test::MakeReadOnly(dir / "readonly.txt");
    test::WriteBytes(dir / ".hidden.htm", "h");
    test::WriteBytes(dir / "empty", "");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "folder.htm");
    std::filesystem::create_directory(dir / "only-hidden");
    test::WriteBytes(dir / "only-hidden/.a.htm", "h");
    std::filesystem::create_directory(dir / "only-folders");
    std::filesystem::create_directory(dir / "only-folders/sub.htm");
    // create_symlink takes the target first and the link second.
    std::filesystem::create_symlink(dir / "hilfe.htm", dir / "link.htm");
    std::filesystem::create_symlink(dir / "gone.htm", dir / "dangling.htm");
  }
  test::TempFolder dir;
};

TEST_F(FileExistsTest, NormalFilesOnly) {
  // The first group counts; the rest do not. This covers links, which count by their target, and a
  // file used as a folder.
  const std::pair<std::string, bool> cases[] = {
      {dir / "hilfe.htm", true},
      {dir / "readonly.txt", true},
      {dir / "empty", true},
      {dir / "link.htm", true},  // a link to a normal file
      {dir / "missing.htm", false},
      {dir / ".hidden.htm", false},
      {dir / "folder", false},
      {dir / "folder/", false},
      {dir / "dangling.htm", false},
      {dir / "no-such-folder/hilfe.htm", false},
      {dir / "hilfe.htm/", false},
      {dir / "hilfe.htm/x", false},  // a file used as a folder
      {"/no-such-root-folder/x/hilfe.htm", false},
      {"", false},
      {std::string("hilfe.htm\0x", 11), false},
      {"/dev/null", false},        // a device is no normal file
      {dir / "HILFE.HTM", false},  // names compare case-sensitively here
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FileExists(path), expected) << path;
}

TEST_F(FileExistsTest, WildcardsInTheLastPart) {
  const std::pair<std::string, bool> cases[] = {
      {dir / "*.htm", true},
      {dir / "*", true},
      {dir / "hilfe.???", true},
      {dir / "hilf?.htm", true},
      {dir / "h*e.h*", true},
      {dir / "*.txt", true},  // read-only counts
      {dir / "*.pdf", false},
      {dir / "hilfe.??", false},  // "?" is exactly one character
      {dir / "hilfe.????", false},
      {dir / "only-hidden/*.htm", false},
      {dir / "only-hidden/*", false},
      {dir / "only-folders/*", false},
      {dir / "only-folders/*.htm", false},
      {dir / "no-such-folder/*.htm", false},
      {dir / "folder/*", false},     // empty folder
      {dir / "[h]ilfe.htm", false},  // brackets are plain characters
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FileExists(path), expected) << path;
}

TEST_F(FileExistsTest, BracketsAndMultiByteNamesArePlainCharacters) {
  test::WriteBytes(dir / "[h]ilfe.htm", "b");
  test::WriteBytes(dir / "Übersicht.htm", "u");
  EXPECT_TRUE(FileExists(dir / "[h]ilfe.htm"));
  EXPECT_TRUE(FileExists(dir / "[h]*"));
  // "Ü" takes two bytes in UTF-8, yet one "?" matches it and two do not, so matching counts
  // characters, not bytes.
  EXPECT_TRUE(FileExists(dir / "?bersicht.htm"));  // one character, two bytes
  EXPECT_FALSE(FileExists(dir / "??bersicht.htm"));
}

TEST_F(FileExistsTest, RelativePathsAgainstTheCurrentFolder) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const bool plain = FileExists("hilfe.htm");
  const bool wildcard = FileExists("*.htm");
  const bool dotted = FileExists("./readonly.txt");
  const bool sub = FileExists("folder/*");
  const bool missing = FileExists("missing.htm");
  std::filesystem::current_path(before);
  EXPECT_TRUE(plain);
  EXPECT_TRUE(wildcard);
  EXPECT_TRUE(dotted);
  // "folder" is empty, so a wildcard inside it finds nothing.
  EXPECT_FALSE(sub);
  EXPECT_FALSE(missing);
}

// With mode 0 the folder can be neither listed nor searched, so both a wildcard and a plain name
// inside it give false even though a.htm is there.
TEST_F(FileExistsTest, UnreadableFolderGivesFalse) {
  const std::filesystem::path locked = dir.Path() / "locked";
  std::filesystem::create_directory(locked);
  test::WriteBytes((locked / "a.htm").string(), "a");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  test::AsOrdinaryUser(dir.Path(), [&] {
    EXPECT_FALSE(FileExists((locked / "*.htm").string()));
    EXPECT_FALSE(FileExists((locked / "a.htm").string()));
  });
}

#endif

}  // namespace
}  // namespace zk
