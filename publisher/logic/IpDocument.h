#pragma once
// The call-link documents: a NetMeeting conference shortcut ("netmeeting.cnf") or a
// server-side-include snippet with a callto: link ("netmeeting.txt"), and where the document
// stays on the local disk until it is uploaded.
#include <string>
#include <string_view>

#include "runtime/UserFolders.h"

namespace telvira {

// %1 address, %2 program name, %3 short version text, %4 visit line; "\n\l" is CR LF.
inline constexpr std::string_view kConferenceShortcutTemplate =
    "[ConferenceShortcut]\\n\\lConfName = %1\\n\\lAddress = %1\\n\\lCallFlags = 65551\\n\\l"
    "Transport = 1\\n\\lComment1 = Made with %2 %3\\n\\lComment2 = %4";
inline constexpr std::string_view kSsiSnippetTemplate =
    "<a href='callto:%1'><!-- Link auto-generated with %2 %3 - %4 -->";
static_assert(kConferenceShortcutTemplate.size() == 138);
static_assert(kSsiSnippetTemplate.size() == 64);

inline constexpr const char* kConferenceShortcutFile = "netmeeting.cnf";
inline constexpr const char* kSsiSnippetFile = "netmeeting.txt";

// "Visit " + the maker's web site + " - Your Freeware Source".
std::string VisitLine();

struct IpDocument {
  std::string fileName;
  std::string text;  // UTF-8; written as Windows-1252 bytes
};

// The document for the address: the conference shortcut, or else the SSI snippet.
IpDocument BuildIpDocument(bool conferenceShortcut, const std::string& ip);

// The per-user cache folder of the program, ending in "/": the user's cache folder
// (UserFolders::cache: $XDG_CACHE_HOME when that is an absolute path, else ~/.cache) +
// "/Telvira/"; "" when the user has no cache folder.
std::string IpDocumentCacheFolder(const zk::UserFolders& folders);

// Writes the document into the program folder, or where that fails into the cache folder of
// the running program's folders (App().Folders(), created as needed). Returns the path written,
// or "" with a readable reason in error.
std::string WriteIpDocument(const IpDocument& document, std::string& error);

// Deletes the local file; a file that is already gone is no failure.
void DeleteIpDocument(const std::string& path);

}  // namespace telvira
