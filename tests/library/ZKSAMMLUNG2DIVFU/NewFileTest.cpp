// Saving under a name of its own: the first free numbered name, claimed without replacing
// anything, and nothing torn left behind when the write fails.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "ZKSAMMLUNG2DIVFU/NewFile.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// The stem holds dots and spaces. The expected names below show " (n)" placed between the whole
// stem and the extension, counting from 2.
const std::string kStem = "Protokoll vom 05.01.2027 03-04-05";

// Every entry of the folder (hidden ones included) with its content ("<dir>" for a folder).
std::map<std::string, std::string> Entries(const fs::path& folder) {
  // A std::map makes comparisons independent of listing order. directory_iterator lists hidden
  // entries but not "." or "..".
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::directory_iterator(folder)) {
    entries[e.path().filename().string()] =
        e.is_directory() ? std::string("<dir>") : ReadBytes(e.path().string());
  }
  return entries;
}

TEST(NewFile, TakesTheFirstFreeNumberedNameAndLeavesEveryOtherEntryAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> taken;  // names that exist ("/" at the end: a folder)
    std::string expected;
  };
  // Only the exact name with this extension counts as taken. A folder with the name blocks it too,
  // and a gap like a free " (2)" is filled before " (4)".
  const Case cases[] = {
      {"free", {}, kStem + ".rtf"},
      {"taken once", {kStem + ".rtf"}, kStem + " (2).rtf"},
      {"taken twice", {kStem + ".rtf", kStem + " (2).rtf"}, kStem + " (3).rtf"},
      {"a gap is filled", {kStem + ".rtf", kStem + " (3).rtf"}, kStem + " (2).rtf"},
      {"only a numbered one", {kStem + " (2).rtf"}, kStem + ".rtf"},
      {"taken by a folder", {kStem + ".rtf/"}, kStem + " (2).rtf"},
      {"another extension", {kStem + ".txt"}, kStem + ".rtf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    for (const std::string& name : c.taken) {
      if (name.back() == '/') {
        fs::create_directory(dir / name.substr(0, name.size() - 1));
      } else {
        WriteBytes(dir / name, "older " + name);
        // Existing files get distinct content and are made read-only, so the before/after
        // comparison shows any that was changed.
        MakeReadOnly(dir / name);
      }
    }
    const auto before = Entries(dir.Path());
    // The result is the full path of the file that was written.
    const std::string path = WriteNewFileSafely(dir.Path().string(), kStem, ".rtf", "{\\rtf1 neu}");
    EXPECT_EQ(path, dir / c.expected);
    auto after = Entries(dir.Path());
    ASSERT_EQ(after.count(c.expected), 1u);
    EXPECT_EQ(after[c.expected], "{\\rtf1 neu}");
    after.erase(c.expected);
    // With the new file removed from the listing, the rest must equal the earlier one: nothing
    // changed and no temporary file stayed.
    EXPECT_EQ(after, before) << "another entry changed, or a temporary file stayed";
  }
}

TEST(NewFile, TheCurrentFolderGivesABareName) {
  TempFolder dir;
  const fs::path old = fs::current_path();
  fs::current_path(dir.Path());
  // An empty folder gives a bare name, relative to the current folder.
  EXPECT_EQ(WriteNewFileSafely("", "log", ".rtf", "a"), "log.rtf");
  EXPECT_EQ(WriteNewFileSafely("", "log", ".rtf", "b"), "log (2).rtf");
  fs::current_path(old);
  EXPECT_EQ(ReadBytes(dir / "log.rtf"), "a");
  EXPECT_EQ(ReadBytes(dir / "log (2).rtf"), "b");
}

// The folder holds exactly the writers' files under the first free numbered names, each whole.
void ExpectOneWholeFilePerWriter(const fs::path& folder, int writers, std::size_t size) {
  std::set<std::string> names, contents, expectedNames, expectedContents;
  for (const auto& [name, content] : Entries(folder)) {
    names.insert(name);
    contents.insert(content.substr(0, content.find('.')));
    EXPECT_EQ(content.size(), size) << name;
  }
  for (int n = 1; n <= writers; ++n) {
    expectedNames.insert(NumberedFileName(kStem, ".rtf", static_cast<unsigned>(n)));
    expectedContents.insert("writer " + std::to_string(n - 1));
  }
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(contents, expectedContents);
}

// Threads of one program claim names as well as programs do: the claim is the file system's.
TEST(NewFile, ThreadsRacingForOneNameEachKeepAFileOfTheirOwn) {
  constexpr int kWriters = 8;
  TempFolder dir;
  // Each thread counts itself in and spins until all have, so the writes start as close together
  // as possible.
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kWriters) std::this_thread::yield();  // all start together
      try {
        WriteNewFileSafely(dir.Path().string(), kStem, ".rtf",
                           "writer " + std::to_string(i) + std::string(200000, '.'));
      } catch (...) {
        // Exceptions are counted inside the thread, because one leaving the thread function would
        // end the program.
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Each writer's index is one digit, so every file's size is the length of "writer 0" plus
  // 200000.
  ExpectOneWholeFilePerWriter(dir.Path(), kWriters, std::string("writer 0").size() + 200000);
}

#ifdef _WIN32
// A missing folder gives ERROR_PATH_NOT_FOUND. The message holds the full path of the name asked
// for, and the temporary folder stays empty.
TEST(NewFile, AMissingFolderLeavesNothingBehindAndNamesThePath) {
  TempFolder dir;
  try {
    WriteNewFileSafely(dir / "fehlt", kStem, ".rtf", "x");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ERROR_PATH_NOT_FOUND);
    EXPECT_NE(std::string(e.what()).find(dir / ("fehlt\\" + kStem + ".rtf")), std::string::npos)
        << e.what();
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}
#else
// Separate processes race here instead of threads. Each child blocks reading the pipe; read
// returns 0 only when every write end is closed. That happens once each child has closed its copy
// and the parent has closed its own after forking all of them.
TEST(NewFile, WritersRacingForOneNameEachKeepAFileOfTheirOwn) {
  constexpr int kWriters = 8;
  TempFolder dir;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so the test framework's copied state and exit handlers do
    // not run a second time. Exit code 1 means the pipe gave data instead of end-of-file, and 2
    // means the write threw.
    if (child == 0) {
      ::close(go[1]);
      char byte;
      // All start writing together, when the parent closes the pipe.
      const bool ok = ::read(go[0], &byte, 1) == 0;
      try {
        WriteNewFileSafely(dir.Path().string(), kStem, ".rtf",
                           "writer " + std::to_string(i) + std::string(200000, '.'));
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Each child must exit normally with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const auto entries = Entries(dir.Path());
  std::set<std::string> names, writers;
  for (const auto& [name, content] : entries) {
    names.insert(name);
    writers.insert(content.substr(0, content.find('.')));
    // Each file must have the full size, so none was cut short or overwritten by another writer.
    EXPECT_EQ(content.size(), std::string("writer 0").size() + 200000) << name;
  }
  std::set<std::string> expectedNames, expectedWriters;
  for (int n = 1; n <= kWriters; ++n) {
    expectedNames.insert(NumberedFileName(kStem, ".rtf", static_cast<unsigned>(n)));
    expectedWriters.insert("writer " + std::to_string(n - 1));
  }
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(writers, expectedWriters);
}

// The taken name forces WriteNewFileSafely onto a numbered one before the write fails.
TEST(NewFile, AFailedWriteLeavesNothingBehindAndNamesThePath) {
  TempFolder dir;
  WriteBytes(dir / (kStem + ".rtf"), "older");
  // A file size limit makes the file system refuse the rest of the document (as a full disk
  // would), in a child so that the limit stays there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit makes writes past 4096 bytes fail. With SIGXFSZ ignored (line above), the failure
    // comes back as EFBIG instead of killing the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteNewFileSafely(dir.Path().string(), kStem, ".rtf", std::string(100000, 'x'));
    } catch (const std::system_error& e) {
      // The child exits 0 only when the error is EFBIG and its message contains the folder joined
      // with stem and extension, 3 for any other system_error, and 1 when no error came.
      const std::string what = e.what();
      ::_exit(e.code().value() == EFBIG && what.find(dir / (kStem + ".rtf")) != std::string::npos
                  ? 0
                  : 3);
    }
    ::_exit(1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Afterwards only the older file remains, with its content unchanged: the partly written
  // document is gone.
  EXPECT_EQ(Entries(dir.Path()), (std::map<std::string, std::string>{{kStem + ".rtf", "older"}}));

  // A folder that is not there.
  try {
    WriteNewFileSafely(dir / "fehlt", kStem, ".rtf", "x");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    // A missing folder gives ENOENT, and the message contains the path that was asked for.
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_NE(std::string(e.what()).find(dir / ("fehlt/" + kStem + ".rtf")), std::string::npos)
        << e.what();
  }
}

#endif

}  // namespace
}  // namespace zk::test
