#include "CurlFtpClient.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>

#include "runtime/Cp1252.h"

namespace telvira {

namespace {

// The longest server reply kept for the failure text (the Internet functions' buffer size).
constexpr std::size_t kMaxReplyChars = 2048;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsReplyStart(const std::string& line) {
  if (line.size() < 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(line[static_cast<std::size_t>(i)]))) return false;
  }
  return line.size() == 3 || line[3] == ' ' || line[3] == '-';
}

}  // namespace

// FTP replies arrive here line by line (libcurl hands them to the header function).
size_t CurlFtpClientHeader(char* data, size_t size, size_t count, void* self) {
  const size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  static_cast<CurlFtpClient*>(self)->TakeReplyLine(std::move(line));
  return n;
}

size_t CurlFtpClientRead(char* buffer, size_t size, size_t count, void* self) {
  return static_cast<CurlFtpClient*>(self)->ReadUpload(buffer, size * count);
}

CurlFtpClient::CurlFtpClient() { GlobalInit(); }

CurlFtpClient::~CurlFtpClient() { ResetHandle(false); }

bool CurlFtpClient::IsSafeCommandText(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool CurlFtpClient::Fail(int number) {
  lastError_ = number;
  return false;
}

void CurlFtpClient::ResetHandle(bool reopen) {
  if (handle_) {
    // Closing sends QUIT; its reply must not replace the reply that explains a failure.
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_cleanup(handle_);
    handle_ = nullptr;
  }
  connected_ = false;
  baseUrl_.clear();
  currentDir_.clear();
  if (reopen) handle_ = curl_easy_init();
}

bool CurlFtpClient::Open(const std::string& agent) {
  ResetHandle(true);
  agent_ = agent;
  lastError_ = 0;
  replyLines_.clear();
  replyOpen_ = false;
  lastReply_.clear();
  if (!handle_) return Fail(kErrorInternal);
  return true;
}

void CurlFtpClient::ApplySessionOptions(bool passive) {
  CURL* h = handle_;
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  // No proxy from the environment: the upload goes straight to the user's server.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlFtpClientHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  // One CWD with the directory exactly as given, then the file name; no dot-segment folding.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
  curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // Active mode: the server connects back to the address of the control connection.
  curl_easy_setopt(h, CURLOPT_FTPPORT, passive ? nullptr : "-");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeouts_.connectMs);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts_.responseSeconds);
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, timeouts_.responseSeconds * 1000L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeouts_.lowSpeedSeconds);
}

bool CurlFtpClient::Connect(const std::string& server, int port, const std::string& user,
                            const std::string& password, bool passive) {
  if (!handle_) return Fail(kErrorInvalidHandle);
  if (connected_) ResetHandle(true);
  if (!handle_) return Fail(kErrorInternal);
  if (!IsSafeCommandText(server) || !IsSafeCommandText(user) || !IsSafeCommandText(password)) {
    return Fail(kErrorInvalidParameter);
  }
  if (port < 0 || port > 65535) return Fail(kErrorInvalidParameter);

  // The address holds the host and port only; the login travels in its own options.
  std::string host = server;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  CURLU* url = curl_url();
  if (!url) return Fail(kErrorInternal);
  char* text = nullptr;
  const std::string portText = std::to_string(port == 0 ? 21 : port);
  const bool built = curl_url_set(url, CURLUPART_SCHEME, "ftp", 0) == CURLUE_OK && !host.empty() &&
                     curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
                     curl_url_set(url, CURLUPART_PORT, portText.c_str(), 0) == CURLUE_OK &&
                     curl_url_set(url, CURLUPART_PATH, "/", 0) == CURLUE_OK &&
                     curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
  if (built) baseUrl_ = text;
  curl_free(text);
  curl_url_cleanup(url);
  if (!built) return Fail(kErrorNameNotResolved);

  ApplySessionOptions(passive);
  if (!user.empty()) {
    curl_easy_setopt(handle_, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(handle_, CURLOPT_PASSWORD, password.c_str());
  }
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts_.totalMs);

  // Log in: a transfer without body of the login directory.
  curl_easy_setopt(handle_, CURLOPT_URL, baseUrl_.c_str());
  curl_easy_setopt(handle_, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
  if (!Perform()) return false;
  connected_ = true;
  currentDir_.clear();
  return true;
}

std::string CurlFtpClient::RemotePath(const std::string& file) const {
  auto escape = [this](const std::string& s) {
    char* e = curl_easy_escape(handle_, s.data(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  };
  std::string path = baseUrl_;
  if (!currentDir_.empty()) path += escape(currentDir_) + "/";
  path += escape(file);
  return path;
}

bool CurlFtpClient::SetCurrentDirectory(const std::string& dir) {
  if (!handle_ || !connected_) return Fail(kErrorInvalidHandle);
  if (!IsSafeCommandText(dir)) return Fail(kErrorInvalidParameter);
  if (dir.empty()) return true;
  // Like CWD on the open session: relative to the current directory unless absolute.
  const std::string previous = currentDir_;
  currentDir_ = (dir.front() == '/' || previous.empty()) ? dir : previous + "/" + dir;
  const std::string url = RemotePath("");
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
  if (!Perform()) {
    currentDir_ = previous;
    return false;
  }
  return true;
}

size_t CurlFtpClient::ReadUpload(char* buffer, size_t capacity) {
  if (!upload_.ascii) {
    const size_t n = std::fread(buffer, 1, capacity, upload_.file);
    if (n == 0 && std::ferror(upload_.file)) {
      upload_.readError = true;
      return CURL_READFUNC_ABORT;
    }
    return n;
  }
  // ASCII type: libcurl turns every LF into CR LF on the wire, so a line end that is already
  // CR LF is first reduced to LF; each line end then travels as one CR LF. A lone CR stays.
  if (capacity < 2) return 0;
  size_t out = 0;
  while (out == 0) {
    upload_.raw.resize(capacity - 1);
    const size_t n = std::fread(upload_.raw.data(), 1, upload_.raw.size(), upload_.file);
    if (n == 0) {
      if (std::ferror(upload_.file)) {
        upload_.readError = true;
        return CURL_READFUNC_ABORT;
      }
      if (upload_.heldCr) {
        upload_.heldCr = false;
        buffer[out++] = '\r';
      }
      return out;  // 0 at the end of the file
    }
    for (size_t i = 0; i < n; ++i) {
      const char c = upload_.raw[i];
      if (upload_.heldCr) {
        upload_.heldCr = false;
        if (c != '\n') buffer[out++] = '\r';
      }
      if (c == '\r') {
        upload_.heldCr = true;
      } else {
        buffer[out++] = c;
      }
    }
  }
  return out;
}

bool CurlFtpClient::PutFile(const std::string& localFile, const std::string& remoteFile,
                            bool binary) {
  if (!handle_ || !connected_) return Fail(kErrorInvalidHandle);
  if (!IsSafeCommandText(remoteFile) || remoteFile.empty() ||
      localFile.find('\0') != std::string::npos) {
    return Fail(kErrorInvalidParameter);
  }
  std::FILE* file = std::fopen(localFile.c_str(), "rb");
  if (!file) {
    return Fail(errno == ENOENT || errno == ENOTDIR ? kErrorFileNotFound : kErrorAccessDenied);
  }
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    return Fail(kErrorAccessDenied);
  }
  upload_ = Upload{};
  upload_.file = file;
  upload_.ascii = !binary;

  const std::string url = RemotePath(remoteFile);
  curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle_, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle_, CURLOPT_READFUNCTION, &CurlFtpClientRead);
  curl_easy_setopt(handle_, CURLOPT_READDATA, this);
  curl_easy_setopt(handle_, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
  // In ASCII type the bytes on the wire differ in number from the file's.
  curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE,
                   binary ? static_cast<curl_off_t>(st.st_size) : static_cast<curl_off_t>(-1));
  const bool ok = Perform();
  const bool readError = upload_.readError;
  std::fclose(file);
  upload_ = Upload{};
  curl_easy_setopt(handle_, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle_, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(handle_, CURLOPT_READDATA, nullptr);
  if (!ok && readError) return Fail(kErrorReadFault);
  return ok;
}

void CurlFtpClient::CloseConnection() { ResetHandle(handle_ != nullptr); }

void CurlFtpClient::CloseInternet() { ResetHandle(false); }

bool CurlFtpClient::Perform() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return Fail(kErrorTimeout);
  curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  const CURLcode rc = curl_easy_perform(handle_);
  if (rc == CURLE_OK) return true;
  return Fail(MapCurlError(rc));
}

int CurlFtpClient::MapCurlError(int code) const {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_CANT_GET_HOST:
      return kErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
      return kErrorTimeout;
    // The server answered, but refused: its reply explains why.
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return kErrorExtended;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return kErrorConnectionAborted;
    case CURLE_READ_ERROR:
      return kErrorReadFault;
    case CURLE_URL_MALFORMAT:
      return kErrorInvalidParameter;
    default:
      return kErrorInternal;
  }
}

void CurlFtpClient::TakeReplyLine(std::string line) {
  if (!replyOpen_) {
    if (!IsReplyStart(line)) return;  // not part of a server reply
    replyLines_.clear();
    replyCode_ = line.substr(0, 3);
    replyOpen_ = line.size() > 3 && line[3] == '-';
    replyLines_.push_back(std::move(line));
  } else {
    if (line.size() > 3 && line.compare(0, 3, replyCode_) == 0 && line[3] == ' ')
      replyOpen_ = false;
    std::size_t kept = 0;
    for (const auto& l : replyLines_) kept += l.size() + 2;
    if (kept + line.size() <= kMaxReplyChars) replyLines_.push_back(std::move(line));
  }
  std::string joined;
  for (std::size_t i = 0; i < replyLines_.size(); ++i) {
    if (i) joined += "\r\n";
    joined += replyLines_[i];
  }
  if (joined.size() > kMaxReplyChars) joined.resize(kMaxReplyChars);
  lastReply_ = zk::IsValidUtf8(joined) ? joined : zk::FromCp1252(joined);
}

std::string CurlFtpClient::ErrorMessage(int number) const {
  const char* text = nullptr;
  switch (number) {
    case kErrorFileNotFound:
      text = "Das System kann die angegebene Datei nicht finden.";
      break;
    case kErrorAccessDenied:
      text = "Zugriff verweigert.";
      break;
    case kErrorInvalidHandle:
      text = "Das Handle ist ungültig.";
      break;
    case kErrorReadFault:
      text = "Das System kann nicht vom angegebenen Gerät lesen.";
      break;
    case kErrorInvalidParameter:
      text =
          "Falscher Parameter: Eine Angabe ist ungültig oder enthält einen Zeilenumbruch oder "
          "ein NUL-Zeichen.";
      break;
    case kErrorTimeout:
      text = "Das Zeitlimit für die Anforderung wurde überschritten.";
      break;
    case kErrorExtended:
      text = "Es wurden erweiterte Fehlerinformationen zurückgegeben.";
      break;
    case kErrorInternal:
      text = "Ein interner Fehler ist aufgetreten.";
      break;
    case kErrorNameNotResolved:
      text = "Der Servername oder die Serveradresse konnte nicht verarbeitet werden.";
      break;
    case kErrorCannotConnect:
      text = "Es konnte keine Verbindung mit dem Server hergestellt werden.";
      break;
    case kErrorConnectionAborted:
      text = "Die Verbindung mit dem Server wurde unerwartet beendet.";
      break;
    default:
      return {};
  }
  return std::string(text) + "\r\n";
}

}  // namespace telvira
