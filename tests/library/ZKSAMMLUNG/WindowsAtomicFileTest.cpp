// Atomic files and file locks on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "StoreTestSupport.h"
#include "ZKSAMMLUNG/AtomicFile.h"

namespace zk {
namespace {

// The shorter second write must leave no tail of the first, and the listing proves no temporary
// file remains. A path in a missing folder reads as kMissing, and a folder reads as kError.
TEST(WindowsAtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir.File("registry.reg");
  EXPECT_EQ(ReadWholeFile(path).status, FileReadStatus::kMissing);
  // The first content is longer than the second, so any leftover bytes would show up in the
  // read-back.
  ASSERT_TRUE(WriteFileAtomically(path, "erste Fassung, lang genug", 0600));
  ASSERT_TRUE(WriteFileAtomically(path, "zweite", 0600));
  const FileContent content = ReadWholeFile(path);
  EXPECT_EQ(content.status, FileReadStatus::kOk);
  EXPECT_EQ(content.bytes, "zweite");
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"registry.reg"});
  EXPECT_EQ(ReadWholeFile(dir.File("fehlt\\x.reg")).status, FileReadStatus::kMissing);
  EXPECT_EQ(ReadWholeFile(dir.path()).status, FileReadStatus::kError);  // a folder
}

// A read-only target and a missing folder both make the write fail. The old content stays, and the
// listing shows nothing new was created.
TEST(WindowsAtomicFile, AFileThatMayNotBeWrittenOrAMissingFolderStaysAsItWas) {
  test::TempDir dir;
  const std::string path = dir.File("fest.ini");
  test::WriteBytes(path, "alt");
  ASSERT_TRUE(::SetFileAttributesW(test::PathOf(path).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WriteFileAtomically(path, "neu", 0644));
  EXPECT_EQ(test::ReadBytes(path).value_or(""), "alt");
  ::SetFileAttributesW(test::PathOf(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(WriteFileAtomically(dir.File("fehlt\\neu.ini"), "neu", 0644));
  EXPECT_EQ(test::Listing(dir.path()), std::vector<std::string>{"fest.ini"});
}

// Read-modify-write cycles from several threads (each its own lock handle) lose no change.
TEST(WindowsAtomicFile, LockedCyclesOfSeveralThreadsLoseNothing) {
  test::TempDir dir;
  const std::string path = dir.File("zaehler.txt");
  // Four threads of 25 rounds make 100 increments, so any lost update leaves the file below "100".
  constexpr int kThreads = 4, kRounds = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // The callback receives the current content and returns the new one. A missing file in the
        // first round counts as 0.
        const bool ok = UpdateFileLocked(path, 0644, [](const FileContent& c) {
          const int n = c.status == FileReadStatus::kOk ? std::stoi(c.bytes) : 0;
          return std::optional<std::string>(std::to_string(n + 1));
        });
        if (!ok) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(test::ReadBytes(path).value_or(""), std::to_string(kThreads * kRounds));
}

TEST(WindowsAtomicFile, ALockIsHeldUntilItsEnd) {
  test::TempDir dir;
  const std::string path = dir.File("store.reg");
  // Holding the lock in a unique_ptr lets the test end it at a chosen point with reset. The second
  // lock, waiting 50 ms, must fail while the first is alive and succeed once it is gone.
  auto first = std::make_unique<FileLock>(path);
  ASSERT_TRUE(first->Locked());
  EXPECT_FALSE(FileLock(path, 0644, 50).Locked());  // waits 50 ms, then gives up
  first.reset();
  EXPECT_TRUE(FileLock(path, 0644, 50).Locked());
  EXPECT_EQ(FileLock::LockPathFor(path), path + ".lock");
}

}  // namespace
}  // namespace zk
