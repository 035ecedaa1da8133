/*
 * Checks WriteStringToFile. The text goes to disk converted to Windows-1252, with one "?" for each
 * character outside it. In modes 0, 2 and -1 an existing file, link or read-only file at the path
 * is replaced by a new ordinary file. In mode 1 an existing file stays, and the text goes under
 * the first free name with "(n)" before the last extension. Failures come as std::system_error.
 * FailureOf turns them into their message, which must name the path and, outside Windows, the
 * system's reason.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <system_error>

#include "TempFolder.h"
#include "ZKSAMMLUNG2DIVFU/FileWriter.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// symlink_status does not follow links, so a dangling link counts as present. The error_code form
// gives not_found for a missing path instead of throwing.
bool IsPresent(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

#ifndef _WIN32
// lstat reports a link itself, not its target. st is zeroed, so a failed call (flagged by the
// EXPECT) returns 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}
#endif

// The message of the error WriteStringToFile raises, or "" when it raises none.
std::string FailureOf(const std::string& path, std::string_view content, int mode) {
  // Only std::system_error is caught. Any other exception leaves the helper and fails the test.
  try {
    WriteStringToFile(path, content, mode);
  } catch (const std::system_error& e) {
    return e.what();
  }
  return {};
}

class FileWriterTest : public ::testing::Test {
 protected:
  test::TempFolder dir;
};

TEST_F(FileWriterTest, WritesWindows1252BytesOnly) {
  // The last case has 3 bytes with a NUL in the middle. The content is written by its length, not
  // cut at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain\r\nlines", "plain\r\nlines"},
      {"Grüße € „x“",
       "Gr\xFC\xDF"
       "e \x80 \x84x\x93"},
      {"ł日", "??"},  // outside the code page
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  const std::string path = dir / "doc.txt";
  for (const auto& [content, bytes] : cases) {
    // All cases reuse one path in mode 0. ReadBytes compares the whole file, so a longer old
    // content left behind would fail the check.
    WriteStringToFile(path, content, 0);
    EXPECT_EQ(test::ReadBytes(path), bytes) << content;
  }
}

#ifdef _WIN32
TEST_F(FileWriterTest, ReplacesExistingFilesOfAnyKind) {
  struct Case {
    const char* what;
    DWORD attributes;
  };
  const Case cases[] = {
      {"ordinary", FILE_ATTRIBUTE_NORMAL},
      {"read-only", FILE_ATTRIBUTE_READONLY},
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"hidden, system and read-only",
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "netmeeting.cnf";
    // The old content is longer than "new", so writing over it in place without cutting the file
    // short would leave a tail and fail the check.
    test::WriteBytes(path, "old content that is much longer than the new one");
    ASSERT_TRUE(::SetFileAttributesW(test::PathOf(path).c_str(), c.attributes)) << c.what;
    // Mode 1 keeps existing files, so it is left out here.
    for (int mode : {0, 2, -1}) {  // every mode but 1 replaces
      WriteStringToFile(path, "new", mode);
      EXPECT_EQ(test::ReadBytes(path), "new") << c.what << " mode " << mode;
    }
    // After replacing, none of the read-only, hidden or system flags stay: the path holds a new
    // file.
    const DWORD now = ::GetFileAttributesW(test::PathOf(path).c_str());
    EXPECT_EQ(now & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u)
        << c.what;  // a new, normal file
    // Replacing makes no numbered copy.
    EXPECT_FALSE(IsPresent(path + "(1)")) << c.what;
  }
  // A hidden file is not found, so mode 1 takes its name as free and replaces it.
  const std::string hidden = dir / "bericht.rtf";
  test::WriteBytes(hidden, "old");
  ASSERT_TRUE(::SetFileAttributesW(test::PathOf(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
  // Mode 1 treats the hidden file's name as free and writes over it instead of making
  // "bericht(1).rtf".
  WriteStringToFile(hidden, "new", 1);
  EXPECT_EQ(test::ReadBytes(hidden), "new");
  EXPECT_FALSE(IsPresent(dir / "bericht(1).rtf"));
}
#else
TEST_F(FileWriterTest, ReplacesExistingFilesOfAnyKind) {
  struct Case {
    const char* what;
    std::string name;
    bool readOnly;
  };
  const Case cases[] = {
      {"ordinary", "netmeeting.cnf", false},
      {"read-only", "readonly.cnf", true},
      {"hidden", ".hidden.cnf", false},
      {"hidden and read-only", ".both.cnf", true},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    test::WriteBytes(path, "old content that is much longer than the new one");
    if (c.readOnly) test::MakeReadOnly(path);
    for (int mode : {0, 2, -1}) {  // every mode but 1 replaces
      WriteStringToFile(path, "new", mode);
      EXPECT_EQ(test::ReadBytes(path), "new") << c.what << " mode " << mode;
    }
    // The owner's write bit is back, even for the files that were read-only.
    EXPECT_TRUE(ModeOf(path) & S_IWUSR) << c.what;  // a new, normal file
    EXPECT_FALSE(IsPresent(path + "(1)")) << c.what;
  }
}

#endif

TEST_F(FileWriterTest, ModeOneWritesUnderTheFirstFreeNumber) {
  const std::string report = dir / "bericht.rtf";
  // The path is free, so mode 1 uses it without a number.
  WriteStringToFile(report, "first", 1);  // nothing there yet: the path itself
  EXPECT_EQ(test::ReadBytes(report), "first");
  WriteStringToFile(report, "second", 1);
  WriteStringToFile(report, "third", 1);
  EXPECT_EQ(test::ReadBytes(report), "first");
  // Numbers start at 1 with no space: "bericht(1).rtf", then "bericht(2).rtf".
  EXPECT_EQ(test::ReadBytes(dir / "bericht(1).rtf"), "second");
  EXPECT_EQ(test::ReadBytes(dir / "bericht(2).rtf"), "third");

  // A gap is filled first.
  fs::remove(dir / "bericht(1).rtf");
  // With "(1)" removed, the next write fills that gap, and "(3)" is never made.
  WriteStringToFile(report, "fourth", 1);
  EXPECT_EQ(test::ReadBytes(dir / "bericht(1).rtf"), "fourth");
  EXPECT_FALSE(IsPresent(dir / "bericht(3).rtf"));
}

TEST_F(FileWriterTest, ModeOneNumbersNamesWithoutOrWithSeveralDots) {
  struct Case {
    std::string name, numbered;
  };
  fs::create_directory(dir / "ordner.d");
  // The number goes before the last dot of the last path part: "log.2024.rtf" becomes
  // "log.2024(1).rtf" and "trailing." becomes "trailing(1).". With no dot in the file name, it
  // goes at the end, even when a folder in the path has a dot.
  const Case cases[] = {
      {"bericht", "bericht(1)"},
      {"log.2024.rtf", "log.2024(1).rtf"},
      {"ordner.d/bericht", "ordner.d/bericht(1)"},  // the dot of a folder is not the name's
      {"trailing.", "trailing(1)."},
  };
  for (const auto& c : cases) {
    test::WriteBytes(dir / c.name, "old");
    WriteStringToFile(dir / c.name, "new", 1);
    EXPECT_EQ(test::ReadBytes(dir / c.name), "old") << c.name;
    EXPECT_EQ(test::ReadBytes(dir / c.numbered), "new") << c.numbered;
  }
}

#ifndef _WIN32
TEST_F(FileWriterTest, ModeOneOverAHiddenFileReplacesIt) {
  // A hidden file is not found, so mode 1 takes its name as free.
  const std::string path = dir / ".bericht.rtf";
  test::WriteBytes(path, "old");
  WriteStringToFile(path, "new", 1);
  EXPECT_EQ(test::ReadBytes(path), "new");
}

#endif

TEST_F(FileWriterTest, MissingFolderIsRaisedWithPathAndReason) {
  const std::string path = dir / "no-such-folder/doc.txt";
  const std::string failure = FailureOf(path, "x", 0);
  EXPECT_NE(failure.find(path), std::string::npos) << failure;
#ifndef _WIN32  // Windows words it its own way ("path not found")
  EXPECT_NE(failure.find(std::make_error_code(std::errc::no_such_file_or_directory).message()),
            std::string::npos)
      << failure;
#endif
  // Mode 1 fails the same way for a missing folder.
  EXPECT_NE(FailureOf(path, "x", 1), "");
}

TEST_F(FileWriterTest, InvalidPathsAreRaised) {
  EXPECT_NE(FailureOf("", "x", 0), "");
  EXPECT_NE(FailureOf(std::string("a\0b", 3), "x", 0), "");
  // An empty path, a path with an embedded NUL and a path ending in a separator all raise.
  EXPECT_NE(FailureOf(dir.Path().string() + "/", "x", 0), "");
}

// A folder with content sits at the target path. The write fails, the error names the path, and
// the folder and its file stay.
TEST_F(FileWriterTest, AFolderInTheWayIsNotRemoved) {
  const std::string path = dir / "doc.txt";
  fs::create_directory(path);
  test::WriteBytes(dir / "doc.txt/inside", "keep");
  const std::string failure = FailureOf(path, "x", 0);
  EXPECT_NE(failure.find(path), std::string::npos) << failure;
  EXPECT_EQ(test::ReadBytes(dir / "doc.txt/inside"), "keep");
}

#ifndef _WIN32
// The path is a link to a read-only file. Writing turns the path into an ordinary file and leaves
// the target's content and mode as they were.
TEST_F(FileWriterTest, ALinkAtThePathIsReplacedNotFollowed) {
  const std::string elsewhere = dir / "elsewhere.txt";
  test::WriteBytes(elsewhere, "precious");
  test::MakeReadOnly(elsewhere);
  const std::string path = dir / "doc.txt";
  fs::create_symlink(elsewhere, path);
  WriteStringToFile(path, "new", 0);
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(test::ReadBytes(path), "new");
  EXPECT_EQ(test::ReadBytes(elsewhere), "precious");
  EXPECT_FALSE(ModeOf(elsewhere) & S_IWUSR);  // its attributes were not touched either

  // For a dangling link, the write does not create the link's target "nowhere".
  fs::create_symlink(dir / "nowhere", dir / "dangling.txt");
  WriteStringToFile(dir / "dangling.txt", "new", 0);
  EXPECT_EQ(test::ReadBytes(dir / "dangling.txt"), "new");
  EXPECT_FALSE(IsPresent(dir / "nowhere"));
}

// Mode 0555 lets the folder be read but takes away the rights to make or remove entries in it.
TEST_F(FileWriterTest, UnwritableFolderIsRaisedAndKeepsTheOldFile) {
  const fs::path locked = dir.Path() / "locked";
  test::AsOrdinaryUser(dir.Path(), [&] {
    ASSERT_TRUE(fs::create_directory(locked));
    const std::string old = (locked / "old.rtf").string();
    test::WriteBytes(old, "old");
    test::MakeReadOnly(old);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    const std::string fresh = (locked / "new.rtf").string();
    const std::string denied = std::make_error_code(std::errc::permission_denied).message();
    std::string failure = FailureOf(fresh, "x", 0);
    EXPECT_NE(failure.find(fresh), std::string::npos) << failure;
    EXPECT_NE(failure.find(denied), std::string::npos) << failure;
    // The failed write leaves no file at the new path.
    EXPECT_FALSE(IsPresent(fresh));

    // The old file cannot be deleted: the error says so, and the file stays as it was.
    failure = FailureOf(old, "new", 0);
    EXPECT_NE(failure.find(old), std::string::npos) << failure;
    EXPECT_NE(failure.find(denied), std::string::npos) << failure;
    EXPECT_EQ(test::ReadBytes(old), "old");
    // Masking with 07777 keeps only the permission bits, which must still be read-only for all.
    EXPECT_EQ(ModeOf(old) & 07777, 0444u);

    // Mode 1 gets as far as the numbered name and fails there.
    failure = FailureOf(old, "new", 1);
    // The error names "old(1).rtf", showing that mode 1 skipped the taken name before failing.
    EXPECT_NE(failure.find((locked / "old(1).rtf").string()), std::string::npos) << failure;
  });
}

// The file is read-only but the folder is writable, so mode 0 can replace it.
TEST_F(FileWriterTest, ReadOnlyFileOfAnOrdinaryUserIsReplaced) {
  // Replacing needs only the folder's permission; a read-only file of an ordinary user goes.
  test::AsOrdinaryUser(dir.Path(), [&] {
    const std::string path = dir / "mine.cnf";
    test::WriteBytes(path, "old and long");
    test::MakeReadOnly(path);
    WriteStringToFile(path, "new", 0);
    EXPECT_EQ(test::ReadBytes(path), "new");
  });
}

#endif

}  // namespace
}  // namespace zk
