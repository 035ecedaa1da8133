#pragma once
// The local file an upload step reads, opened the one way every client of the upload opens it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "InetFailure.h"

namespace telvira {

// Opens path for reading; null with failure set when it does not exist (kFileNotFound), cannot
// be opened or is no regular file (kAccessDenied); size gets its length. The caller closes the
// file.
inline std::FILE* OpenLocalUploadFile(const std::string& path, InetFailure& failure,
                                      long long* size = nullptr) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    failure = errno == ENOENT || errno == ENOTDIR ? InetFailure::kFileNotFound
                                                  : InetFailure::kAccessDenied;
    return nullptr;
  }
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    failure = InetFailure::kAccessDenied;
    return nullptr;
  }
  if (size) *size = static_cast<long long>(st.st_size);
  return file;
}

}  // namespace telvira
