// The result log's lines, its journal and its file.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "Form1.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"

namespace hostorix {

void Form1::WriteLogLine(const std::string& text, std::uint32_t colour) {
  const zk::DateTime now = clock_.Now();
  // The journal first: a line anybody saw (the view, the console) is in it.
  if (journal_) journal_->Append(now, text, colour);
  TB.Append(now, text, colour);
}

std::string Form1::LogFileName() const { return LogFileStem(clock_.Now()) + ".rtf"; }

std::string Form1::SaveLogFile(const std::string& folder) {
  return SaveRtfLog(folder, clock_.Now(), TB.Rtf());
}

std::string Form1::LogSavedElsewhereText(const std::string& path, const std::string& reason) {
  return "Das Protokoll konnte im aktuellen Ordner nicht gespeichert werden (" + reason +
         ").\nEs wurde stattdessen hier gespeichert:\n" + path;
}

std::string Form1::LogNotSavedText(const std::string& path, const std::string& reason) {
  return "Das Protokoll konnte nicht gespeichert werden:\n" + path + "\n(" + reason + ")";
}

std::string Form1::LogKeptInJournalText(const std::string& journal) {
  return "\nEs bleibt hier erhalten und wird beim n\u00E4chsten Start als RTF-Datei "
         "gespeichert:\n" +
         journal;
}

std::string Form1::LogRecoveredText(const std::string& path) {
  return "Protokoll eines nicht regul\u00E4r beendeten Laufs wiederhergestellt: " + path;
}

std::string Form1::LogNotRecoveredText(const std::string& journal, const std::string& reason) {
  return "Protokoll eines nicht regul\u00E4r beendeten Laufs konnte nicht gespeichert werden (" +
         reason + "); es bleibt hier erhalten: " + journal;
}

std::vector<RecoveredJournal> Form1::RecoverAndOpenJournal() {
  if (options_.journalFolder.empty()) return {};
  std::vector<RecoveredJournal> recoveries =
      RecoverJournals(options_.journalFolder, options_.logFallbackFolder);
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  std::string error;
  journal_ = RunJournal::Create(options_.journalFolder, ec ? std::string() : cwd.string(),
                                clock_.Now(), error);
  if (!journal_) {
    // The run goes on as it would without a state folder; only a crash would cost its log.
    std::cerr << kAppTitle << ": Kein Journal des Protokolls (" << error << ")\n";
  }
  return recoveries;
}

void Form1::ReportRecoveries(const std::vector<RecoveredJournal>& recoveries) {
  // Lines of the new run's log (a console writes them out) and the status text, never a
  // message box: an unattended start must not wait for anybody.
  for (const RecoveredJournal& r : recoveries) {
    std::string text;
    if (r.outcome == JournalOutcome::kRecovered) {
      std::error_code ec;
      const auto absolute = std::filesystem::absolute(r.logPath, ec);
      text = LogRecoveredText(ec ? r.logPath : absolute.string());
      WriteLogLine(text, kColourBlack);
    } else if (r.outcome == JournalOutcome::kNotSaved) {
      text = LogNotRecoveredText(r.journal, r.reason);
      WriteLogLine(text, kColourRed);
    } else {
      continue;
    }
    SetStatusText(text);
  }
}

void Form1::SaveLogAtEnd() {
  std::string reason;
  try {
    const std::string path = SaveLogFile();
    if (journal_) journal_->Remove();
    if (options_.onLogSaved) options_.onLogSaved(path);
    return;
  } catch (const std::system_error& e) {
    reason = e.code().message();
  }
  std::string failedPath = LogFileName();
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) failedPath = (cwd / failedPath).string();

  // During a logout nobody could answer a message box: the program then only leaves a line on
  // its error output.
  const bool ask = unloadMode_ != zk::kUnloadSessionEnd;
  std::string text = LogNotSavedText(failedPath, reason);
  bool saved = false;
  if (!options_.logFallbackFolder.empty()) {
    try {
      const std::string path = SaveLogFile(options_.logFallbackFolder);
      saved = true;
      text = LogSavedElsewhereText(path, reason);
      if (journal_) journal_->Remove();
      if (options_.onLogSaved) options_.onLogSaved(path);
    } catch (const std::system_error&) {
      // the first failure is the one to tell
    }
  }
  // No RTF anywhere: the journal keeps the whole log until a later start saves it.
  if (!saved && journal_) text += LogKeptInJournalText(journal_->Path());
  // One line on the error output (a journal or a console reads it line by line).
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::cerr << kAppTitle << ": " << line << '\n';
  if (ask) messageBox_.Show(text, zk::kMsgOkExclamation);
}

}  // namespace hostorix
