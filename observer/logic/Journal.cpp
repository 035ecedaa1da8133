/*
 * Writes and reads the journal's line format, keeps the running program's journal file, and turns
 * journals of runs that are gone into RTF logs at the next start. RunJournal::Create makes the
 * file under a hidden ".part" name, locks it, writes and flushes the header, and only then renames
 * it to its ".journal" name. Append writes each line built by JournalLogLine and
 * EscapeJournalText, and counts only whole lines in size_ so that a failed write can be cut back.
 * RecoverJournals removes abandoned part files and hands each journal to RecoverOne, which parses
 * it, rebuilds a ResultLog and deletes the journal only once its RTF is saved or it has no lines.
 */
#include "Journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "Common.h"
#include "JournalFile.h"
#include "ResultLog.h"
#include "ZKSAMMLUNG2DIVFU/NewFile.h"

namespace hostorix {
namespace {

// Upper-case digits for the "\xHH" escapes; HexValue reads both cases back.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr const char* kPartExtension = ".journal.part";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers check the digits first; here no field has more than four digits.
int Number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// "yyyymmddhhmmss".
bool ParseStamp(std::string_view s, zk::DateTime& t) {
  if (s.size() != 14 || !AllDigits(s)) return false;
  t.year = Number(s.substr(0, 4));
  t.month = Number(s.substr(4, 2));
  t.day = Number(s.substr(6, 2));
  t.hour = Number(s.substr(8, 2));
  t.minute = Number(s.substr(10, 2));
  t.second = Number(s.substr(12, 2));
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour <= 23 &&
         t.minute <= 59 && t.second <= 59;
}

// "RRGGBB" to 0x00BBGGRR.
bool ParseColour(std::string_view s, std::uint32_t& colour) {
  if (s.size() != 6) return false;
  std::uint32_t rgb = 0;
  for (char c : s) {
    const int v = HexValue(c);
    if (v < 0) return false;
    rgb = rgb << 4 | static_cast<std::uint32_t>(v);
  }
  // The text is RRGGBB, but colour is kept as 0x00BBGGRR, so red and blue swap places: "FF8000"
  // gives 0x000080FF.
  colour = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
  return true;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // A field runs from the tab to the next one, or to the end when npos is passed as length.
    // "a\t\tb" gives "a", "" and "b", and a line without a tab gives one field.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

RecoveredJournal RecoverOne(const std::string& path, const std::string& fallbackFolder) {
  RecoveredJournal r;
  r.journal = path;
  // A journal still locked by its run keeps the default kLive with zero lines and is not touched.
  const journal::FileId file = journal::OpenAbandoned(path);
  if (file == journal::kNoFile) return r;  // kLive
  std::string bytes;
  const bool read = journal::ReadAll(file, bytes);
  const JournalContent content = ParseJournal(bytes);
  r.lines = content.lines.size();
  // A read failure, or a whole first line that is not a valid header, makes it kUnreadable and it
  // is kept. Bytes with no line feed at all, such as a header torn mid-write, fall through to
  // kEmpty and are removed.
  if (!read || (!content.header && !bytes.empty() && bytes.find('\n') != std::string::npos)) {
    r.outcome = JournalOutcome::kUnreadable;
  } else if (content.lines.empty()) {
    r.outcome = JournalOutcome::kEmpty;
    journal::Remove(path);
  } else {
    ResultLog log;
    // The closing line gets the time of the last line, and so does the file name, because
    // SaveRtfLog is given that same time.
    for (const JournalEntry& line : content.lines) log.Append(line.time, line.text, line.colour);
    const zk::DateTime last = content.lines.back().time;
    log.Append(last, kRecoveredClosingLine, kColourBlack);
    const std::string rtf = log.Rtf();
    std::vector<std::string> folders;
    if (!content.saveFolder.empty()) folders.push_back(content.saveFolder);
    if (!fallbackFolder.empty()) folders.push_back(fallbackFolder);
    // These hold until a folder takes the log; with neither folder set, the reason stays "kein
    // Ordner".
    r.outcome = JournalOutcome::kNotSaved;
    r.reason = "kein Ordner";
    bool first = true;
    for (const std::string& folder : folders) {
      try {
        r.logPath = SaveRtfLog(folder, last, rtf);
        r.outcome = JournalOutcome::kRecovered;
        break;
      } catch (const std::system_error& e) {
        if (first) r.reason = e.code().message();  // the first failure is the one to tell
        first = false;
      }
    }
    // Deleted only after the RTF is written, so a kNotSaved journal is tried again at the next
    // start.
    if (r.outcome == JournalOutcome::kRecovered) journal::Remove(path);
  }
  journal::Close(file);
  return r;
}

}  // namespace

std::string EscapeJournalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 stays readable. Byte 0x01 becomes "\x01", and a
    // backslash is doubled so that it can be told apart from an escape.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool UnescapeJournalText(std::string_view escaped, std::string& text) {
  text.clear();
  text.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c != '\\') {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) return false;  // never written unescaped
      text += c;
      continue;
    }
    // A lone backslash at the end is no escape.
    if (++i >= escaped.size()) return false;
    switch (escaped[i]) {
      case '\\':
        text += '\\';
        break;
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 'x': {
        // Both hex digits must exist: "\x4" at the end fails because i + 2 reaches the size.
        if (i + 2 >= escaped.size()) return false;
        const int hi = HexValue(escaped[i + 1]);
        const int lo = HexValue(escaped[i + 2]);
        if (hi < 0 || lo < 0) return false;
        text += static_cast<char>(hi << 4 | lo);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

std::string JournalHeaderLine(long pid, const std::string& saveFolder) {
  return std::string(kJournalMagic) + "\t" + std::to_string(kJournalVersion) + "\t" +
         std::to_string(pid) + "\t" + EscapeJournalText(saveFolder) + "\n";
}

std::string JournalLogLine(const zk::DateTime& time, std::uint32_t colour, std::string_view text) {
  char head[40];
  // This is the inverse of ParseColour. The head takes 14 digits, a tab, 6 hex digits, a tab and
  // the NUL, which is 23 bytes for four-digit years.
  const std::uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  std::snprintf(head, sizeof head, "%04d%02d%02d%02d%02d%02d\t%06X\t", time.year, time.month,
                time.day, time.hour, time.minute, time.second, rgb);
  std::string line = head;
  line += EscapeJournalText(text);
  line += '\n';
  return line;
}

JournalContent ParseJournal(std::string_view bytes) {
  JournalContent content;
  std::size_t start = 0;
  bool first = true;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    // Bytes after the last line feed are a line cut off mid-write; they are flagged and never
    // parsed.
    if (end == std::string_view::npos) {
      content.tornEnd = true;
      break;
    }
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (first) {
      first = false;
      // The header needs exactly four fields, the magic, the version as text, and a pid of 1 to 10
      // digits. If any of this fails, header stays false and no line is read, which RecoverOne
      // treats as unreadable.
      if (fields.size() != 4 || fields[0] != kJournalMagic ||
          fields[1] != std::to_string(kJournalVersion) || fields[2].empty() ||
          fields[2].size() > 10 || !AllDigits(fields[2]) ||
          !UnescapeJournalText(fields[3], content.saveFolder)) {
        content.saveFolder.clear();
        return content;  // not this format: nothing of it is taken
      }
      content.header = true;
      content.pid = std::stol(std::string(fields[2]));
      continue;
    }
    JournalEntry entry;
    // A bad line is counted and skipped; the lines after it are still read.
    if (fields.size() != 3 || !ParseStamp(fields[0], entry.time) ||
        !ParseColour(fields[1], entry.colour) || !UnescapeJournalText(fields[2], entry.text)) {
      ++content.badLines;
      continue;
    }
    content.lines.push_back(std::move(entry));
  }
  return content;
}

std::string LogFileStem(const zk::DateTime& time) {
  return "Protokoll vom " + zk::FormatDateTime(time, "dd.mm.yyyy hh-mm-ss");
}

std::string SaveRtfLog(const std::string& folder, const zk::DateTime& time, std::string_view rtf) {
  return zk::WriteNewFileSafely(folder, LogFileStem(time), ".rtf", rtf, 0644);
}

// ---- RunJournal

RunJournal::RunJournal(journal::FileId file, std::string path, std::size_t size)
    : file_(file),
      path_(std::move(path)),
      size_(size),
      lastSync_(std::chrono::steady_clock::now()) {}

// Lines not yet flushed go to disk before the close, and the close drops the lock.
RunJournal::~RunJournal() {
  if (file_ != journal::kNoFile) {
    if (unsynced_) journal::SyncData(file_);
    journal::Close(file_);
  }
}

std::unique_ptr<RunJournal> RunJournal::Create(const std::string& folder,
                                               const std::string& saveFolder,
                                               const zk::DateTime& now, std::string& error) {
  const auto fail = [&error](std::error_code code, const std::string& what) {
    error = what + ": " + code.message();
    return nullptr;
  };
  if (const std::error_code code = journal::MakeFolders(folder)) return fail(code, folder);
  const long pid = journal::CurrentProcessId();
  char stem[64];
  std::snprintf(stem, sizeof stem, "run-%04d%02d%02d-%02d%02d%02d-%ld", now.year, now.month,
                now.day, now.hour, now.minute, now.second, pid);
  // Made and locked under a hidden name first, so that no other start takes a journal for
  // abandoned in the moment before its lock is held.
  journal::FileId file = journal::kNoFile;
  std::string part, path;
  // Names are tried in order from the stem through stem-2 up to stem-99. A name is skipped when
  // its journal exists or its part file is taken, and any other creation error ends the attempt.
  for (int n = 1; n < 100 && file == journal::kNoFile; ++n) {
    const std::string name = std::string(stem) + (n > 1 ? "-" + std::to_string(n) : "");
    part = journal::Join(folder, "." + name + kPartExtension);
    path = journal::Join(folder, name + kJournalExtension);
    if (journal::Exists(path)) continue;
    std::error_code code;
    file = journal::CreateNew(part, code);
    if (file == journal::kNoFile && code != std::errc::file_exists) return fail(code, part);
  }
  if (file == journal::kNoFile) return fail(std::make_error_code(std::errc::file_exists), path);
  const std::string header = JournalHeaderLine(pid, saveFolder);
  std::error_code code;
  // Lock, header and flush come before the rename. A ".journal" name therefore never shows an
  // unlocked or headerless file, and on any failure the part file is removed.
  if (!journal::LockNow(file) || !journal::WriteAll(file, header) || !journal::SyncData(file)) {
    code = journal::LastError();
  } else {
    code = journal::Rename(part, path);
  }
  if (code) {
    journal::Remove(part);
    journal::Close(file);
    return fail(code, path);
  }
  // size_ starts at the header's length, so a failed first Append cuts back to just the header.
  return std::unique_ptr<RunJournal>(new RunJournal(file, path, header.size()));
}

void RunJournal::Append(const zk::DateTime& time, std::string_view text, std::uint32_t colour) {
  if (file_ == journal::kNoFile) return;
  const std::string line = JournalLogLine(time, colour, text);
  if (!journal::WriteAll(file_, line)) {
    // Whatever part of it got in goes again, so that the next line starts a line of its own.
    // When not even that works, the reader drops the one malformed line.
    journal::Truncate(file_, size_);
    return;
  }
  // Counted only after a full write, so Truncate in the failure branch cuts back exactly to the
  // end of the last whole line.
  size_ += line.size();
  unsynced_ = true;
  SyncIfDue();
}

void RunJournal::SyncIfDue() {
  if (file_ == journal::kNoFile || !unsynced_) return;
  // A line appended 0.4 s after the last flush is not flushed; the next call from the second
  // onward flushes it.
  if (std::chrono::steady_clock::now() - lastSync_ >= kSyncInterval) Sync();
}

void RunJournal::Sync() {
  journal::SyncData(file_);
  unsynced_ = false;
  lastSync_ = std::chrono::steady_clock::now();
}

void RunJournal::Remove() {
  // Repeat calls do nothing. The file is removed before it is closed, so the lock is held until
  // the name is gone.
  if (file_ == journal::kNoFile) return;
  journal::Remove(path_);
  journal::Close(file_);
  file_ = journal::kNoFile;
  unsynced_ = false;
}

// ---- Recovery

std::vector<RecoveredJournal> RecoverJournals(const std::string& folder,
                                              const std::string& fallbackFolder) {
  std::vector<RecoveredJournal> results;
  if (folder.empty()) return results;
  std::vector<std::string> journals, parts;
  for (const std::string& name : journal::ListNames(folder)) {
    if (name.empty()) continue;
    // Only hidden part files and visible journal files count; every other name is ignored.
    if (name[0] == '.') {
      if (EndsWith(name, kPartExtension)) parts.push_back(journal::Join(folder, name));
    } else if (EndsWith(name, kJournalExtension)) {
      journals.push_back(journal::Join(folder, name));
    }
  }
  // Names start with "run-" and the start time, so this order follows start times.
  std::sort(journals.begin(), journals.end());
  for (const std::string& part : parts) {
    // A part file that a start still holds is kNoFile here and is left in place.
    const journal::FileId file = journal::OpenAbandoned(part);
    if (file == journal::kNoFile) continue;
    journal::Remove(part);
    journal::Close(file);
  }
  for (const std::string& journal : journals) {
    results.push_back(RecoverOne(journal, fallbackFolder));
  }
  return results;
}

}  // namespace hostorix
