// The result log's lines and its file.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "Form1.h"
#include "ZKSAMMLUNG2DIVFU/FileWriter.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"

namespace hostorix {

void Form1::WriteLogLine(const std::string& text, std::uint32_t colour) {
  TB.Append(clock_.Now(), text, colour);
}

std::string Form1::LogFileName() const {
  return "Protokoll vom " + zk::FormatDateTime(clock_.Now(), "dd.mm.yyyy hh-mm-ss") + ".rtf";
}

std::string Form1::SaveLogFile(const std::string& folder) {
  const std::string path =
      folder.empty() ? LogFileName() : zk::AddBackslash(folder) + LogFileName();
  zk::WriteStringToFile(path, TB.Rtf(), 0);
  return path;
}

std::string Form1::LogSavedElsewhereText(const std::string& path, const std::string& reason) {
  return "Das Protokoll konnte im aktuellen Ordner nicht gespeichert werden (" + reason +
         ").\nEs wurde stattdessen hier gespeichert:\n" + path;
}

std::string Form1::LogNotSavedText(const std::string& path, const std::string& reason) {
  return "Das Protokoll konnte nicht gespeichert werden:\n" + path + "\n(" + reason + ")";
}

void Form1::SaveLogAtEnd() {
  std::string reason;
  try {
    const std::string path = SaveLogFile();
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
  if (!options_.logFallbackFolder.empty()) {
    try {
      const std::string path = SaveLogFile(options_.logFallbackFolder);
      text = LogSavedElsewhereText(path, reason);
      if (options_.onLogSaved) options_.onLogSaved(path);
    } catch (const std::system_error&) {
      // the first failure is the one to tell
    }
  }
  // One line on the error output (a journal or a console reads it line by line).
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::cerr << kAppTitle << ": " << line << '\n';
  if (ask) messageBox_.Show(text, zk::kMsgOkExclamation);
}

}  // namespace hostorix
