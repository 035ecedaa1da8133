#pragma once
// Saving a document under a name of its own that never replaces another file, and never
// leaves a torn one behind.
//
// The bytes go into a hidden temporary file beside the final name (".<name>.tmp-<pid>-<n>"), which
// is flushed to disk (fsync) and then moved to the first free name of stem + extension,
// stem + " (2)" + extension, stem + " (3)" + extension, ... The move claims the name in one
// step that fails when the name exists (Linux: rename with RENAME_NOREPLACE, else a hard link;
// Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING, after FlushFileBuffers), so two
// programs saving under the same name at the same moment keep both documents. Whatever fails
// (missing folder, no permission, full disk), the temporary file is removed and nothing of the
// document stays in the folder.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace zk {

// stem + extension for number 1, else stem + " (number)" + extension.
std::string NumberedFileName(const std::string& stem, const std::string& extension,
                             unsigned number);

// Writes bytes (as they are) as a new file in folder ("" is the current folder) under the
// first free numbered name, with mode less the umask (Linux; Windows gives the folder's
// inherited rights), and returns its path (folder + separator + name, or the bare name for the
// current folder; a folder that ends in a separator gets none added). A failure throws
// std::system_error whose what() names the path and the reason.
std::string WriteNewFileSafely(const std::string& folder, const std::string& stem,
                               const std::string& extension, std::string_view bytes,
                               mode_t mode = 0644);

}  // namespace zk
