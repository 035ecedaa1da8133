/*
 * Builds a call-link document from its template, writes it to local disk and deletes it again.
 * WriteIpDocument tries the program folder first and, when that fails, creates the per-user cache
 * folder and writes there, collecting each reason in error. TryWrite turns a throwing write into
 * false and removes any partial file through DeleteIpDocument.
 */
#include "IpDocument.h"

#include <filesystem>
#include <system_error>

#include "Program.h"
#include "ZKSAMMLUNG2DIVFU/FileWriter.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "ZKSAMMLUNG2DIVFU/Template.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "runtime/App.h"
#include "runtime/Maker.h"

namespace telvira {
namespace {

// Writes one file; on failure a partly written file is removed and the reason returned.
bool TryWrite(const std::string& path, const std::string& text, std::string& error) {
  try {
    zk::WriteStringToFile(path, text, 0);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    DeleteIpDocument(path);
    return false;
  }
}

}  // namespace

std::string VisitLine() {
  return std::string("Visit ") + zk::maker::kWebSite + " - Your Freeware Source";
}

IpDocument BuildIpDocument(bool conferenceShortcut, const std::string& ip) {
  const std::string_view tmpl =
      conferenceShortcut ? kConferenceShortcutTemplate : kSsiSnippetTemplate;
  // The template's %1 to %4 take, in order, the address, program name, short version text and
  // visit line.
  return {conferenceShortcut ? kConferenceShortcutFile : kSsiSnippetFile,
          zk::FormatTemplate(
              tmpl, {ip, kProgramName, zk::VersionString(kShortVersionFlags, kProgramVersion),
                     VisitLine()})};
}

std::string IpDocumentCacheFolder(const zk::UserFolders& folders) {
  // With no cache folder, WriteIpDocument gives up after the program folder fails.
  if (folders.cache.empty()) return {};
  return zk::AddBackslash(folders.cache) + kProgramName + "/";
}

std::string WriteIpDocument(const IpDocument& document, std::string& error) {
  const std::string programPath = zk::AppFolder() + document.fileName;
  std::string programError;
  if (TryWrite(programPath, document.text, programError)) return programPath;
  // error keeps this reason even when the cache write then succeeds; only an empty return means
  // failure.
  error = programError;

  const std::string folder = IpDocumentCacheFolder(zk::App().Folders());
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    // Each further reason is joined with CR LF.
    error += "\r\nDer Ordner \"" + folder + "\" kann nicht angelegt werden: " + ec.message();
    return {};
  }
  const std::string cachePath = folder + document.fileName;
  std::string cacheError;
  if (TryWrite(cachePath, document.text, cacheError)) return cachePath;
  error += "\r\n" + cacheError;
  return {};
}

void DeleteIpDocument(const std::string& path) {
  std::error_code ec;
  // Only a file of that name goes, never a folder that happens to carry it.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  // The error_code overload reports a missing file in ec instead of throwing.
  std::filesystem::remove(path, ec);
}

}  // namespace telvira
