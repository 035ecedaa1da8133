/*
 * Tests for whole-file reading, atomic replacement, lock files and locked read-modify-write
 * cycles. ReadWholeFile reports a status of ok, missing or error with a size bound.
 * WriteFileAtomically either replaces the whole content or leaves the old file byte for byte, with
 * no temporary file left beside it. FileLock takes a lock on path + ".lock", and UpdateFileLocked
 * reads under that lock and writes only what its callback returns. Cases that drop privileges,
 * limit file size or contend for a lock run in child processes via RunInChild, so the test process
 * itself keeps its rights and limits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "ZKSAMMLUNG/AtomicFile.h"

namespace zk {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Every byte value 0 to 255 once, so NUL and high bytes must survive a round trip unchanged.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(ReadWholeFile, ReadsEveryByteOfARegularFile) {
  TempDir dir;
  const std::string path = dir.File("data");
  // 256 + 70000 + 256 = 70512 bytes, with the unusual bytes at both ends of a long file.
  const std::string bytes = AllBytes() + std::string(70000, 'x') + AllBytes();
  WriteBytes(path, bytes);
  const FileContent content = ReadWholeFile(path);
  EXPECT_EQ(content.status, FileReadStatus::kOk);
  EXPECT_EQ(content.bytes, bytes);

  // An empty file is kOk with empty bytes, not kMissing.
  WriteBytes(path, "");
  EXPECT_EQ(ReadWholeFile(path).status, FileReadStatus::kOk);
  EXPECT_EQ(ReadWholeFile(path).bytes, "");
}

TEST(ReadWholeFile, TellsAMissingFileFromOneThatCannotBeRead) {
  TempDir dir;
  WriteBytes(dir.File("big"), std::string(101, 'b'));
  ::mkdir(dir.File("folder").c_str(), 0755);
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);  // must not block the reader
  WriteBytes(dir.File("plain"), "x");

  struct Case {
    std::string path;
    std::size_t maxBytes;
    FileReadStatus expected;
  };
  // The size bound is inclusive: "big" holds 101 bytes, so a maximum of 100 gives kError and a
  // maximum of 101 gives kOk.
  const std::vector<Case> cases = {
      {dir.File("nothing"), 100, FileReadStatus::kMissing},
      {dir.File("no-folder/file"), 100, FileReadStatus::kMissing},
      {dir.File("plain/file"), 100, FileReadStatus::kMissing},  // a file where a folder is
      {dir.File("folder"), 100, FileReadStatus::kError},
      {dir.File("fifo"), 100, FileReadStatus::kError},
      {dir.File("big"), 100, FileReadStatus::kError},
      {dir.File("big"), 101, FileReadStatus::kOk},
  };
  for (const auto& c : cases) {
    const FileContent content = ReadWholeFile(c.path, c.maxBytes);
    EXPECT_EQ(content.status, c.expected) << c.path << " max " << c.maxBytes;
    // Any failed read must also hand back no bytes.
    if (c.expected != FileReadStatus::kOk) {
      EXPECT_EQ(content.bytes, "") << c.path;
    }
  }
}

TEST(ReadWholeFile, AFileWithoutReadPermissionIsAnErrorNotMissing) {
  TempDir dir;
  const std::string path = dir.File("secret");
  WriteBytes(path, "geheim");
  ::chmod(path.c_str(), 0200);
  // Mode 0200 lets the owner write but not read. The child returns 90 when it cannot drop
  // privileges, 1 when the file was taken as missing and 2 for any other status, so only 0 passes.
  const int outcome = test::RunInChild([&] {
    if (!test::ActAsUnprivilegedUser()) return 90;
    const FileContent content = ReadWholeFile(path);
    if (content.status == FileReadStatus::kError) return 0;
    return content.status == FileReadStatus::kMissing ? 1 : 2;
  });
  EXPECT_EQ(outcome, 0);
}

TEST(WriteFileAtomically, NewFileGetsTheContentAndTheAskedModeLessTheUmask) {
  struct Case {
    mode_t umask;
    mode_t asked;
    mode_t expected;
  };
  // Expected is asked with the umask bits cleared, e.g. 0644 & ~077 = 0600.
  const std::vector<Case> cases = {
      {022, 0600, 0600}, {022, 0644, 0644}, {077, 0644, 0600}, {0, 0640, 0640}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.File("new.ini");
    const test::ScopedUmask mask(c.umask);
    ASSERT_TRUE(WriteFileAtomically(path, AllBytes(), c.asked));
    EXPECT_EQ(ReadBytes(path), AllBytes());
    EXPECT_EQ(test::ModeOf(path), c.expected) << std::oct << c.umask << " " << c.asked;
    // Only the target is left in the folder, so no temporary file remains.
    EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"new.ini"});
  }
}

TEST(WriteFileAtomically, ReplacingKeepsThePermissionBitsAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("store");
  WriteBytes(path, std::string(5000, 'o'));
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(path, "neu", 0600));
  EXPECT_EQ(ReadBytes(path), "neu");
  // The existing 0640 survives although 0600 was asked, so the mode argument only shapes a new
  // file.
  EXPECT_EQ(test::ModeOf(path), 0640u);
  // Replacing with empty content is a real write too.
  ASSERT_TRUE(WriteFileAtomically(path, "", 0600));
  EXPECT_EQ(ReadBytes(path), "");
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"store"});
}

TEST(WriteFileAtomically, ASymbolicLinkStaysAndTheFileItNamesIsReplaced) {
  TempDir dir;
  ::mkdir(dir.File("real").c_str(), 0755);
  WriteBytes(dir.File("real/Hostorix.ini"), "alt");
  // The relative target resolves against the link's folder, so the write must follow it to
  // real/Hostorix.ini.
  ASSERT_EQ(::symlink("real/Hostorix.ini", dir.File("link.ini").c_str()), 0);
  ASSERT_TRUE(WriteFileAtomically(dir.File("link.ini"), "neu", 0644));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.File("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(dir.File("real/Hostorix.ini")), "neu");
}

// Each way a write can fail leaves the old file byte for byte and no temporary file behind.
TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFileIntact) {
  const std::string old = "[Options]\r\nInterval=30\r\n" + AllBytes();
  const std::string big(64 * 1024, 'n');
  struct Case {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    bool unprivileged;
    rlim_t sizeLimit;  // 0: none
  };
  // The first two cases need an unprivileged child, because a privileged process passes permission
  // bits. The third caps files at 4096 bytes, below the 65536-byte content, so the write fails
  // partway.
  const std::vector<Case> cases = {
      {"read-only file in a writable folder", 0777, 0444, true, 0},
      {"writable file in a read-only folder", 0555, 0666, true, 0},
      {"file size limit reached midway", 0755, 0644, false, 4096},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("f");
    ::mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/Hostorix.ini";
    WriteBytes(path, old);
    ::chmod(path.c_str(), c.fileMode);
    ::chmod(folder.c_str(), c.folderMode);
    // 1 means the write claimed success; 90 and 91 mark a setup step that failed in the child.
    const int outcome = test::RunInChild([&] {
      if (c.unprivileged && !test::ActAsUnprivilegedUser()) return 90;
      if (c.sizeLimit != 0 && !test::LimitFileSize(c.sizeLimit, false)) return 91;
      return WriteFileAtomically(path, big, 0644) ? 1 : 0;
    });
    EXPECT_EQ(outcome, 0) << c.name;
    // Permissions are changed only after the old content was written, and the parent can still
    // read it back.
    EXPECT_EQ(ReadBytes(path), old) << c.name;
    EXPECT_EQ(test::Listing(folder), std::vector<std::string>{"Hostorix.ini"}) << c.name;
  }
}

TEST(WriteFileAtomically, AWriterKilledMidwayLeavesTheOldFileIntact) {
  TempDir dir;
  const std::string path = dir.File("registry.reg");
  const std::string old(3000, 'r');
  WriteBytes(path, old);
  const int outcome = test::RunInChild([&] {
    if (!test::LimitFileSize(8192, true)) return 91;
    WriteFileAtomically(path, std::string(100000, 'n'), 0600);
    return 0;  // not reached: SIGXFSZ ends the process inside the write
  });
  // RunInChild reports a death by signal as 1000 plus the signal number, so this expects the child
  // to be ended by SIGXFSZ while writing 100000 bytes past the 8192-byte cap.
  EXPECT_EQ(outcome, 1000 + SIGXFSZ);
  EXPECT_EQ(ReadBytes(path), old);
}

TEST(WriteFileAtomically, FailsWithoutAFolderOrOnAFolder) {
  TempDir dir;
  ::mkdir(dir.File("folder").c_str(), 0755);
  EXPECT_FALSE(WriteFileAtomically(dir.File("missing/file"), "x", 0644));
  EXPECT_FALSE(WriteFileAtomically(dir.File("folder"), "x", 0644));
  // An empty path fails as well, and none of the three calls leaves a file behind.
  EXPECT_FALSE(WriteFileAtomically("", "x", 0644));
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"folder"});
  EXPECT_EQ(test::Listing(dir.File("folder")), std::vector<std::string>{});
}

TEST(FileLock, ASecondHolderWaitsForTheFirst) {
  TempDir dir;
  const std::string path = dir.File("Hostorix.ini");
  {
    const FileLock first(path);
    ASSERT_TRUE(first.Locked());
    EXPECT_EQ(FileLock::LockPathFor(path), path + ".lock");
    // With 0 as its last argument the constructor returns unlocked while the first lock is held,
    // even from the same process.
    const FileLock second(path, 0644, 0);  // another open file: flock keeps it out
    EXPECT_FALSE(second.Locked());
    // Another process is kept out as well.
    EXPECT_EQ(test::RunInChild([&] { return FileLock(path, 0644, 0).Locked() ? 1 : 0; }), 0);
  }
  // The first two locks ended with their scope, so the lock is free again.
  const FileLock third(path, 0644, 0);
  EXPECT_TRUE(third.Locked());
  // Only the ".lock" file is made; the target itself stays absent.
  EXPECT_FALSE(ReadBytes(path).has_value());  // locking does not create the target
}

TEST(FileLock, WithoutAFolderThereIsNoLockAndNoCrash) {
  TempDir dir;
  // A lock file cannot be created in a missing folder, and an empty path also yields no lock.
  const FileLock lock(dir.File("missing/Hostorix.ini"), 0644, 0);
  EXPECT_FALSE(lock.Locked());
  const FileLock none("", 0644, 0);
  EXPECT_FALSE(none.Locked());
}

TEST(UpdateFileLocked, AFileThatCannotBeReadIsNeverReplaced) {
  TempDir dir;
  ::mkdir(dir.File("f").c_str(), 0777);
  const std::string path = dir.File("f/store");
  WriteBytes(path, "alt");
  ::chmod(path.c_str(), 0222);  // writable, not readable
  const int outcome = test::RunInChild([&] {
    if (!test::ActAsUnprivilegedUser()) return 90;
    bool called = false;
    // A read that ends in kError must stop the update before the callback runs, so the child
    // reports 1 if either the call succeeded or the callback was reached.
    const bool ok = UpdateFileLocked(path, 0644, [&](const FileContent&) {
      called = true;
      return std::optional<std::string>("neu");
    });
    return ok || called ? 1 : 0;
  });
  EXPECT_EQ(outcome, 0);
  EXPECT_EQ(ReadBytes(path), "alt");
}

TEST(UpdateFileLocked, NoChangeLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = dir.File("store");
  WriteBytes(path, "alt");
  // An unchanged inode shows that no new file was put in place.
  const ino_t before = test::InodeOf(path);
  std::string seen;
  EXPECT_TRUE(UpdateFileLocked(path, 0644, [&](const FileContent& c) {
    seen = c.bytes;
    // An empty optional means no change is to be written.
    return std::optional<std::string>();
  }));
  EXPECT_EQ(seen, "alt");
  EXPECT_EQ(test::InodeOf(path), before);
  EXPECT_EQ(ReadBytes(path), "alt");
}

// Two programs that each count up in the same file lose no step.
TEST(UpdateFileLocked, ConcurrentReadModifyWriteCyclesLoseNothing) {
  TempDir dir;
  const std::string path = dir.File("counter");
  constexpr int kSteps = 100;
  const auto countUp = [&] {
    for (int i = 0; i < kSteps; ++i) {
      const bool ok = UpdateFileLocked(path, 0644, [](const FileContent& c) {
        // Prefixing "0" lets an empty file parse as 0 instead of making std::stol throw; a missing
        // file also counts from 0.
        const long n = c.status == FileReadStatus::kOk ? std::stol("0" + c.bytes) : 0;
        return std::optional<std::string>(std::to_string(n + 1));
      });
      if (!ok) return 1;
    }
    return 0;
  };
  // Two children each add 100, so the total is 200 only if no increment was lost between read and
  // write.
  EXPECT_EQ(test::RunInChildren({countUp, countUp}), (std::vector<int>{0, 0}));
  EXPECT_EQ(ReadBytes(path), std::to_string(2 * kSteps));
}

}  // namespace
}  // namespace zk
