#pragma once
// The run's journal: every log line is also written, as it is logged, to a file of this run
// under <state>/hostorix/, so that a run that never reaches its regular end (a crash, the OOM
// killer, SIGKILL, a power cut) loses nothing: the next start turns the journal into that run's
// RTF log.
//
// The file "run-yyyymmdd-hhmmss-<pid>.journal" (mode 0600, its folder 0700) is UTF-8 text:
//   Hostorix-Journal<TAB>1<TAB><pid><TAB><folder the log is saved into, absolute>
//   yyyymmddhhmmss<TAB>RRGGBB<TAB><text>          one line per log line
// Text and folder are escaped so that nothing breaks a line: "\" -> \\, TAB -> \t, LF -> \n,
// CR -> \r, other C0 controls and DEL -> \xHH. A line without its line feed (the run was killed
// in the middle of a write) is no line.
//
// Every line goes to the file with one write(2), straight from the caller (no buffer in the
// program), so a crash of the program loses nothing that was logged. Against a power cut the
// file is flushed to disk (fdatasync) as soon as a second has passed since the last flush: by
// the next line or, when no line comes, by the next tick, so a line reaches the disk within
// about a second plus one tick (two seconds at the normal tick). The running program holds an
// exclusive lock (flock) on its journal as long as it lives; a journal whose lock can be taken
// belongs to a run that is gone. The regular end writes the RTF log and then removes the
// journal.
//
// Windows keeps the same file and the same rules; there the flush is FlushFileBuffers, the lock
// LockFileEx, and the file is opened so that it can be renamed and deleted while open
// (JournalFile.h). The modes 0600/0700 are Linux's; on Windows the folder's rights are inherited.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/DateTime.h"

namespace hostorix {

inline constexpr const char* kJournalMagic = "Hostorix-Journal";
inline constexpr int kJournalVersion = 1;
inline constexpr const char* kJournalExtension = ".journal";
// The black line that closes a log recovered from a journal.
inline constexpr const char* kRecoveredClosingLine =
    "Hostorix wurde nicht regul\u00E4r beendet; das Protokoll wurde beim n\u00E4chsten Start "
    "wiederhergestellt.";

// ---- The format

std::string EscapeJournalText(std::string_view text);
// False for an escape that was never written (the line is then not taken).
bool UnescapeJournalText(std::string_view escaped, std::string& text);

// The header line and a log line, each with its line feed. colour is 0x00BBGGRR.
std::string JournalHeaderLine(long pid, const std::string& saveFolder);
std::string JournalLogLine(const zk::DateTime& time, std::uint32_t colour, std::string_view text);

struct JournalEntry {
  zk::DateTime time;
  std::uint32_t colour = 0;  // 0x00BBGGRR
  std::string text;
  bool operator==(const JournalEntry&) const = default;
};

struct JournalContent {
  bool header = false;  // a whole header line of this format and version
  long pid = 0;
  std::string saveFolder;
  std::vector<JournalEntry> lines;  // every whole, well-formed line, in order
  bool tornEnd = false;             // the bytes ended inside a line, which was dropped
  std::size_t badLines = 0;         // whole lines that could not be read, dropped
};

JournalContent ParseJournal(std::string_view bytes);

// ---- The journal of the running program

class RunJournal {
 public:
  // Creates folder (and its missing parents, mode 0700) and in it the locked journal of this
  // run, whose log is saved into saveFolder. Null, with the reason in error, when that fails.
  static std::unique_ptr<RunJournal> Create(const std::string& folder,
                                            const std::string& saveFolder, const zk::DateTime& now,
                                            std::string& error);
  ~RunJournal();  // lets go of the file and its lock; the file stays
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  const std::string& Path() const { return path_; }
  // Writes the line through to the file (flushed to disk when a second has passed since the
  // last flush). A line the file system refuses (full disk) is taken back whole.
  void Append(const zk::DateTime& time, std::string_view text, std::uint32_t colour);
  // The tick's part: flushes lines not yet on disk once a second has passed since the last
  // flush.
  void SyncIfDue();
  // Removes the journal (its log is saved) and lets go of it.
  void Remove();

  static constexpr std::chrono::milliseconds kSyncInterval{1000};

 private:
  RunJournal(std::intptr_t file, std::string path, std::size_t size);
  void Sync();

  std::intptr_t file_ = -1;  // journal::FileId (JournalFile.h)
  std::string path_;
  std::size_t size_ = 0;  // bytes of whole lines in the file
  bool unsynced_ = false;
  std::chrono::steady_clock::time_point lastSync_;
};

// ---- The log file

// "Protokoll vom dd.mm.yyyy hh-mm-ss" for the time (without ".rtf").
std::string LogFileStem(const zk::DateTime& time);
// Saves the RTF document as "<stem>.rtf", else "<stem> (2).rtf", ... in folder ("": the
// current folder), never replacing a file and never leaving a torn one (WriteNewFileSafely);
// returns the path. A failure throws std::system_error.
std::string SaveRtfLog(const std::string& folder, const zk::DateTime& time, std::string_view rtf);

// ---- Recovery at the start

enum class JournalOutcome {
  kLive,        // its run still holds the lock: left alone
  kRecovered,   // saved as an RTF log, journal removed
  kEmpty,       // no line to save: removed
  kUnreadable,  // not a journal of this format: left alone
  kNotSaved,    // no folder took the log: the journal stays for the next start
};

struct RecoveredJournal {
  std::string journal;  // its path
  JournalOutcome outcome = JournalOutcome::kLive;
  std::string logPath;  // the RTF log written (kRecovered)
  std::string reason;   // why it could not be saved (kNotSaved)
  std::size_t lines = 0;
};

// Every journal in folder whose run is gone becomes "Protokoll vom <time of its last line>.rtf"
// (the name rule of WriteNewFileSafely) in the folder its run would have saved into, else in
// fallbackFolder (when not empty): all its lines and the black closing line, stamped with the
// time of the last line. Hidden files a start left before it named its journal are removed
// when their run is gone.
std::vector<RecoveredJournal> RecoverJournals(const std::string& folder,
                                              const std::string& fallbackFolder);

}  // namespace hostorix
