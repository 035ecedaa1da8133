#include "CurlFtpClient.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "LocalUploadFile.h"
#include "TlsTrust.h"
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

InetFailure MapCurlError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return InetFailure::kNameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_CANT_GET_HOST:
      return InetFailure::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
      return InetFailure::kTimeout;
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
      return InetFailure::kServerRefused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return InetFailure::kConnectionAborted;
    case CURLE_READ_ERROR:
      return InetFailure::kReadFault;
    case CURLE_URL_MALFORMAT:
      return InetFailure::kInvalidParameter;
    case CURLE_ABORTED_BY_CALLBACK:
      return InetFailure::kCancelled;
    // No secure channel: the server offers no AUTH TLS (CURLE_USE_SSL_FAILED), or the TLS
    // handshake failed (no common protocol or cipher, no TLS at all, the server hung up).
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return InetFailure::kSecureChannel;
    // The certificate is not one to trust for other reasons than its chain, name or date.
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return InetFailure::kCertificateUntrusted;
    default:
      return InetFailure::kInternal;
  }
}

// OpenSSL's verify results (X509_V_*, CURLINFO_SSL_VERIFYRESULT) that say more than "not
// trusted".
constexpr long kX509Ok = 0;
constexpr long kX509NotYetValid = 9;       // X509_V_ERR_CERT_NOT_YET_VALID
constexpr long kX509Expired = 10;          // X509_V_ERR_CERT_HAS_EXPIRED
constexpr long kX509HostMismatch = 62;     // X509_V_ERR_HOSTNAME_MISMATCH
constexpr long kX509AddressMismatch = 64;  // X509_V_ERR_IP_ADDRESS_MISMATCH

// Whether libcurl does its TLS with OpenSSL, whose verify results the numbers above are.
bool TlsIsOpenSsl() {
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  return v && v->ssl_version && std::strncmp(v->ssl_version, "OpenSSL", 7) == 0;
}

// libcurl 7.87.0 to 7.88.x set up no TLS on the data connection of active mode: the file would
// travel in plain text (curl/curl#10666, mended in 8.0.0).
bool ActiveModeLosesTls() {
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  return v && v->version_num >= 0x075700 && v->version_num < 0x080000;
}

// The first certificate (DER) of a TLS handshake message "Certificate" (type 11) as the server
// sent it, for TLS 1.2 (the list right after the header) and TLS 1.3 (a request context before
// it); empty for any other message.
std::string FirstCertificateOf(const unsigned char* m, std::size_t n) {
  const auto u24 = [m](std::size_t at) {
    return (static_cast<std::size_t>(m[at]) << 16) | (static_cast<std::size_t>(m[at + 1]) << 8) |
           static_cast<std::size_t>(m[at + 2]);
  };
  if (n < 4 || m[0] != 11 || u24(1) != n - 4) return {};
  std::size_t list = 0;  // where the list's entries start
  if (n >= 7 && u24(4) == n - 7) {
    list = 7;  // TLS 1.2
  } else {
    const std::size_t context = n >= 5 ? m[4] : 0;
    if (n >= 8 + context && u24(5 + context) == n - 8 - context) list = 8 + context;  // TLS 1.3
  }
  if (list == 0 || list + 3 > n) return {};
  const std::size_t size = u24(list);
  if (size == 0 || list + 3 + size > n) return {};
  return std::string(reinterpret_cast<const char*>(m + list + 3), size);
}

// libcurl's own bundle of the system's trusted certificates (PEM), as its build names it.
std::string SystemBundle(CURL* handle) {
  const char* path = nullptr;
#if LIBCURL_VERSION_NUM >= 0x075400
  if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &path) != CURLE_OK) path = nullptr;
#else
  (void)handle;
#endif
  if (!path || !*path) path = "/etc/ssl/certs/ca-certificates.crt";
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Everything of one client that libcurl is involved in. The steps run on one thread (the
// worker's); only Abort comes from another one. It sets the flag and wakes the multi handle's
// wait, so a running step looks at the flag at once, whatever it waits for (a name lookup, a
// connection, a reply, room to send).
struct CurlFtpClient::Session {
  CURL* handle = nullptr;
  // The session's multi handle: it runs each step and holds the session's connection between
  // the steps. Replaced only under multiLock, which Abort takes to wake it.
  CURLM* multi = nullptr;
  std::mutex multiLock;
  Timeouts timeouts;
  std::string agent;
  // Session: where and as whom we are logged in.
  bool connected = false;
  std::string baseUrl;     // "ftp://host:port/"
  std::string currentDir;  // the remote directory as given (empty: the login directory)
  // FTPS: whether the session runs over TLS, and the trusted certificates when a CaFile was
  // given (the system's bundle followed by the file's certificates; empty: libcurl's defaults).
  bool tls = false;
  std::string caBlob;
  // The certificate that the server presented on the control connection (DER), taken from the
  // handshake while Connect runs, and libcurl's text of the step's failure.
  bool watchHandshake = false;
  std::string presented;
  char errorText[CURL_ERROR_SIZE] = {};
  std::chrono::steady_clock::time_point deadline;
  // The upload in progress.
  struct Upload {
    std::FILE* file = nullptr;
    bool ascii = false;
    bool heldCr = false;  // a CR at the end of the last read, not yet known to start CR LF
    bool readError = false;
    std::vector<char> raw;
  } upload;
  // The server's replies.
  InetFailure lastFailure = InetFailure::kNone;
  std::vector<std::string> replyLines;
  std::string replyCode;
  bool replyOpen = false;
  std::string lastReply;
  // Set from another thread to give the session up, for good.
  std::atomic<bool> aborted{false};

  ~Session() { ResetHandle(false); }

  // FTP replies arrive here line by line (libcurl hands them to the header function).
  static size_t Header(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    static_cast<Session*>(self)->TakeReplyLine(std::move(line));
    return n;
  }
  static size_t Read(char* buffer, size_t size, size_t count, void* self) {
    return static_cast<Session*>(self)->ReadUpload(buffer, size * count);
  }
  static int Progress(void* self, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/,
                      curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) {
    return static_cast<Session*>(self)->aborted.load() ? 1 : 0;
  }
  // While Connect runs over TLS: the handshake messages that the server sent (libcurl hands
  // them over in its verbose mode); everything else is passed over.
  static int Debug(CURL* /*handle*/, curl_infotype type, char* data, size_t size, void* self) {
    auto* s = static_cast<Session*>(self);
    if (type == CURLINFO_SSL_DATA_IN && s->watchHandshake && s->presented.empty()) {
      s->presented = FirstCertificateOf(reinterpret_cast<const unsigned char*>(data), size);
    }
    return 0;
  }

  bool Open(const std::string& agentName);
  bool Connect(const FtpLogin& login);
  bool SetCurrentDirectory(const std::string& dir);
  bool PutFile(const std::string& localFile, const std::string& remoteFile, bool binary);
  // Sends commands about files of the current directory (RNFR/RNTO, DELE): each a verb and a
  // name.
  using Command = std::pair<const char*, std::string>;
  bool Commands(const std::vector<Command>& commands);
  bool Fail(InetFailure failure);
  void Abort();
  bool Perform();
  InetFailure MapFailure(CURLcode code);
  InetFailure PeerVerificationFailure();
  void ApplySessionOptions(bool passive);
  void ApplyTlsOptions();
  void ResetHandle(bool reopen);
  void TakeReplyLine(std::string line);
  std::string RemotePath(const std::string& file) const;
  size_t ReadUpload(char* buffer, size_t capacity);
};

CurlFtpClient::CurlFtpClient() : session_(std::make_unique<Session>()) { GlobalInit(); }

CurlFtpClient::~CurlFtpClient() = default;

void CurlFtpClient::SetTimeouts(const Timeouts& t) { session_->timeouts = t; }
const CurlFtpClient::Timeouts& CurlFtpClient::GetTimeouts() const { return session_->timeouts; }
const std::string& CurlFtpClient::Agent() const { return session_->agent; }
InetFailure CurlFtpClient::LastFailure() const { return session_->lastFailure; }
std::string CurlFtpClient::LastResponseInfo() const { return session_->lastReply; }

bool CurlFtpClient::Open(const std::string& agent) { return session_->Open(agent); }
bool CurlFtpClient::Connect(const FtpLogin& login) { return session_->Connect(login); }
bool CurlFtpClient::SetCurrentDirectory(const std::string& dir) {
  return session_->SetCurrentDirectory(dir);
}
bool CurlFtpClient::RenameFile(const std::string& from, const std::string& to) {
  return session_->Commands({{"RNFR", from}, {"RNTO", to}});
}

bool CurlFtpClient::DeleteFile(const std::string& name) {
  return session_->Commands({{"DELE", name}});
}

void CurlFtpClient::Abort() { session_->Abort(); }

bool CurlFtpClient::PutFile(const std::string& localFile, const std::string& remoteFile,
                            bool binary) {
  return session_->PutFile(localFile, remoteFile, binary);
}
void CurlFtpClient::CloseConnection() { session_->ResetHandle(session_->handle != nullptr); }
void CurlFtpClient::CloseInternet() { session_->ResetHandle(false); }

bool CurlFtpClient::IsSafeCommandText(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool CurlFtpClient::ActiveModeFtpsWorks() { return !ActiveModeLosesTls(); }

bool CurlFtpClient::Session::Fail(InetFailure failure) {
  lastFailure = failure;
  return false;
}

void CurlFtpClient::Session::Abort() {
  aborted.store(true);
  const std::lock_guard<std::mutex> lock(multiLock);
  // Safe from any thread; a step that starts waiting later finds the flag before it waits.
  if (multi) curl_multi_wakeup(multi);
}

void CurlFtpClient::Session::ResetHandle(bool reopen) {
  if (handle) {
    // QUIT's reply must not replace the reply that explains a failure.
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_cleanup(handle);
    handle = nullptr;
  }
  if (multi) {
    CURLM* old = nullptr;
    {
      const std::lock_guard<std::mutex> lock(multiLock);
      old = multi;
      multi = nullptr;
    }
    // Closes the session's connection: QUIT, and at most one reply's wait for its answer. A
    // connection that a failed or aborted step gave up is gone already, without QUIT.
    curl_multi_cleanup(old);
  }
  connected = false;
  baseUrl.clear();
  currentDir.clear();
  tls = false;
  caBlob.clear();
  watchHandshake = false;
  presented.clear();
  if (reopen) {
    handle = curl_easy_init();
    CURLM* fresh = curl_multi_init();
    const std::lock_guard<std::mutex> lock(multiLock);
    multi = fresh;
  }
}

bool CurlFtpClient::Session::Open(const std::string& agentName) {
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  ResetHandle(true);
  agent = agentName;
  lastFailure = InetFailure::kNone;
  replyLines.clear();
  replyOpen = false;
  lastReply.clear();
  if (!handle || !multi) return Fail(InetFailure::kInternal);
  return true;
}

void CurlFtpClient::Session::ApplySessionOptions(bool passive) {
  CURL* h = handle;
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // FTPS too is "ftp": explicit TLS on the FTP port, started by AUTH TLS (ApplyTlsOptions).
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // No proxy from the environment: the upload goes straight to the user's server.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Session::Header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  // One CWD with the directory exactly as given, then the file name; no dot-segment folding.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
  curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
  curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // Active mode: the server connects back to the address of the control connection.
  curl_easy_setopt(h, CURLOPT_FTPPORT, passive ? nullptr : "-");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeouts.responseSeconds);
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, timeouts.responseSeconds * 1000L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedSeconds);
  // Abort also ends a step inside libcurl's own loop (the wake-up ends the wait around it).
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Session::Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // A step given up during a name lookup leaves the lookup's thread behind (it ends on its own
  // when the system's resolver returns) instead of waiting for it.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
#endif
}

void CurlFtpClient::Session::ApplyTlsOptions() {
  CURL* h = handle;
  // AUTH TLS before anything else: the login, every command and every transfer go encrypted,
  // or nothing goes at all.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
  curl_easy_setopt(h, CURLOPT_FTP_SSL_CCC, static_cast<long>(CURLFTPSSL_CCC_NONE));
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // The server's certificate must come from a trusted authority and hold the name connected
  // to; the handshake fails otherwise, before the login.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBlob.empty()) {
    curl_blob blob{caBlob.data(), caBlob.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  } else {
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, nullptr);  // libcurl's own bundle and folder
  }
}

InetFailure CurlFtpClient::Session::PeerVerificationFailure() {
  // Only OpenSSL's verify results tell the kinds apart.
  if (!TlsIsOpenSsl()) return InetFailure::kCertificateUntrusted;
  long verify = kX509Ok;
  if (curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify) != CURLE_OK) {
    return InetFailure::kCertificateUntrusted;
  }
  switch (verify) {
    case kX509NotYetValid:
    case kX509Expired:
      return InetFailure::kCertificateDate;
    case kX509HostMismatch:
    case kX509AddressMismatch:
      return InetFailure::kCertificateNameMismatch;
    default:
      break;
  }
  // libcurl checks the name itself once OpenSSL has passed the chain; 7.88 then reports the
  // verify result 1 (X509_V_ERR_UNSPECIFIED) and "SSL: no alternative certificate subject name
  // matches target host name '...'" (or "... common name ..." for a certificate without
  // alternative names). Every other failure of the chain is a certificate not to trust.
  const std::string text = errorText;
  if (text.find("host name") != std::string::npos ||
      text.find("common name") != std::string::npos) {
    return InetFailure::kCertificateNameMismatch;
  }
  return InetFailure::kCertificateUntrusted;
}

InetFailure CurlFtpClient::Session::MapFailure(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      return PeerVerificationFailure();
    case CURLE_SSL_CACERT_BADFILE:
      // The certificates to trust could not be loaded: the CaFile's (whose blocks were read
      // already, so one that OpenSSL refuses), else the system's.
      return caBlob.empty() ? InetFailure::kSecureChannel : InetFailure::kCaFileUnusable;
    default:
      return MapCurlError(code);
  }
}

bool CurlFtpClient::Session::Connect(const FtpLogin& login) {
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  if (!handle) return Fail(InetFailure::kInvalidHandle);
  if (connected) ResetHandle(true);
  if (!handle || !multi) return Fail(InetFailure::kInternal);
  const std::string& server = login.host;
  const std::string& user = login.user;
  const std::string& password = login.password;
  const bool passive = login.passive;
  const int port = login.port;
  if (login.transport != FtpTransport::kFtp && login.transport != FtpTransport::kFtps) {
    return Fail(InetFailure::kInvalidParameter);
  }
  if (!IsSafeCommandText(server) || !IsSafeCommandText(user) || !IsSafeCommandText(password)) {
    return Fail(InetFailure::kInvalidParameter);
  }
  if (port < 0 || port > 65535) return Fail(InetFailure::kInvalidParameter);
  tls = login.transport == FtpTransport::kFtps;
  caBlob.clear();
  presented.clear();
  if (tls) {
    if (!passive && ActiveModeLosesTls()) {
      lastReply =
          "Aktiver Modus mit FTPS: Diese libcurl-Version verschlüsselt die Datenverbindung des "
          "aktiven Modus nicht. Wählen Sie den passiven Modus.";
      return Fail(InetFailure::kSecureChannel);
    }
    if (!login.caFile.empty()) {
      const QList<QSslCertificate> extra = ReadCaFile(login.caFile);
      if (extra.isEmpty()) return Fail(InetFailure::kCaFileUnusable);
      std::string bundle = SystemBundle(handle);
      if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
      caBlob = bundle + ToPem(extra);
    }
  }

  // The address holds the host and port only; the login travels in its own options.
  std::string host = server;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  CURLU* url = curl_url();
  if (!url) return Fail(InetFailure::kInternal);
  char* text = nullptr;
  const std::string portText = std::to_string(port == 0 ? 21 : port);
  const bool built = curl_url_set(url, CURLUPART_SCHEME, "ftp", 0) == CURLUE_OK && !host.empty() &&
                     curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
                     curl_url_set(url, CURLUPART_PORT, portText.c_str(), 0) == CURLUE_OK &&
                     curl_url_set(url, CURLUPART_PATH, "/", 0) == CURLUE_OK &&
                     curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK;
  if (built) baseUrl = text;
  curl_free(text);
  curl_url_cleanup(url);
  if (!built) return Fail(InetFailure::kNameNotResolved);

  ApplySessionOptions(passive);
  if (tls) ApplyTlsOptions();
  if (!user.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
  }
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts.totalMs);

  // Log in: a transfer without body of the login directory.
  curl_easy_setopt(handle, CURLOPT_URL, baseUrl.c_str());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  if (tls) {
    // The server's certificate, for the text of a certificate that is not trusted.
    watchHandshake = true;
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Session::Debug);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
  }
  const bool loggedIn = Perform();
  if (tls) {
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, nullptr);
    watchHandshake = false;
    switch (lastFailure) {
      case InetFailure::kCertificateUntrusted:
      case InetFailure::kCertificateNameMismatch:
      case InetFailure::kCertificateDate:
        if (!loggedIn) {
          // Not the server's last reply (which said yes to AUTH TLS): what it presented.
          lastReply =
              presented.empty()
                  ? std::string()
                  : DescribeCertificate(QSslCertificate(
                        QByteArray(presented.data(), static_cast<qsizetype>(presented.size())),
                        QSsl::Der));
        }
        break;
      default:
        break;
    }
    presented.clear();
  }
  if (!loggedIn) return false;
  connected = true;
  currentDir.clear();
  return true;
}

std::string CurlFtpClient::Session::RemotePath(const std::string& file) const {
  auto escape = [this](const std::string& s) {
    char* e = curl_easy_escape(handle, s.data(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
  };
  std::string path = baseUrl;
  if (!currentDir.empty()) path += escape(currentDir) + "/";
  path += escape(file);
  return path;
}

bool CurlFtpClient::Session::SetCurrentDirectory(const std::string& dir) {
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  if (!handle || !connected) return Fail(InetFailure::kInvalidHandle);
  if (!IsSafeCommandText(dir)) return Fail(InetFailure::kInvalidParameter);
  if (dir.empty()) return true;
  // Like CWD on the open session: relative to the current directory unless absolute.
  const std::string previous = currentDir;
  currentDir = (dir.front() == '/' || previous.empty()) ? dir : previous + "/" + dir;
  const std::string url = RemotePath("");
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  if (!Perform()) {
    currentDir = previous;
    return false;
  }
  return true;
}

size_t CurlFtpClient::Session::ReadUpload(char* buffer, size_t capacity) {
  if (!upload.ascii) {
    const size_t n = std::fread(buffer, 1, capacity, upload.file);
    if (n == 0 && std::ferror(upload.file)) {
      upload.readError = true;
      return CURL_READFUNC_ABORT;
    }
    return n;
  }
  // ASCII type: libcurl turns every LF into CR LF on the wire, so a line end that is already
  // CR LF is first reduced to LF; each line end then travels as one CR LF. A lone CR stays.
  if (capacity < 2) return 0;
  size_t out = 0;
  while (out == 0) {
    upload.raw.resize(capacity - 1);
    const size_t n = std::fread(upload.raw.data(), 1, upload.raw.size(), upload.file);
    if (n == 0) {
      if (std::ferror(upload.file)) {
        upload.readError = true;
        return CURL_READFUNC_ABORT;
      }
      if (upload.heldCr) {
        upload.heldCr = false;
        buffer[out++] = '\r';
      }
      return out;  // 0 at the end of the file
    }
    for (size_t i = 0; i < n; ++i) {
      const char c = upload.raw[i];
      if (upload.heldCr) {
        upload.heldCr = false;
        if (c != '\n') buffer[out++] = '\r';
      }
      if (c == '\r') {
        upload.heldCr = true;
      } else {
        buffer[out++] = c;
      }
    }
  }
  return out;
}

bool CurlFtpClient::Session::PutFile(const std::string& localFile, const std::string& remoteFile,
                                     bool binary) {
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  if (!handle || !connected) return Fail(InetFailure::kInvalidHandle);
  if (!IsSafeCommandText(remoteFile) || remoteFile.empty() ||
      localFile.find('\0') != std::string::npos) {
    return Fail(InetFailure::kInvalidParameter);
  }
  InetFailure failure = InetFailure::kNone;
  long long size = 0;
  std::FILE* file = OpenLocalUploadFile(localFile, failure, &size);
  if (!file) return Fail(failure);
  upload = Upload{};
  upload.file = file;
  upload.ascii = !binary;

  const std::string url = RemotePath(remoteFile);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Session::Read);
  curl_easy_setopt(handle, CURLOPT_READDATA, this);
  curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
  // In ASCII type the bytes on the wire differ in number from the file's.
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                   binary ? static_cast<curl_off_t>(size) : static_cast<curl_off_t>(-1));
  const bool ok = Perform();
  const bool readError = upload.readError;
  std::fclose(file);
  upload = Upload{};
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
  curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
  if (!ok && readError) return Fail(InetFailure::kReadFault);
  return ok;
}

bool CurlFtpClient::Session::Commands(const std::vector<Command>& commands) {
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  if (!handle || !connected) return Fail(InetFailure::kInvalidHandle);
  for (const auto& [verb, name] : commands) {
    if (name.empty() || !IsSafeCommandText(name)) return Fail(InetFailure::kInvalidParameter);
  }
  // libcurl sends such commands (QUOTE) before it changes to the request's directory, in
  // whatever directory the connection is in. Without a directory of the session that is the
  // login directory (libcurl never leaves it then). Else they begin with the way there that
  // libcurl takes on a reused connection: back to the login directory, then the session's
  // directory as given; the request itself then names no directory, so that libcurl does not
  // change it once more (relative to where the commands went, on a new connection). Where the
  // login directory is not known, a request of its own goes to the directory first, and the
  // commands follow on that connection.
  std::vector<std::string> lines;
  std::string url = RemotePath("");
  if (!currentDir.empty()) {
    const char* entry = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry && *entry &&
        IsSafeCommandText(entry)) {
      lines.push_back(std::string("CWD ") + entry);
      lines.push_back("CWD " + currentDir);
      url = baseUrl;
    } else {
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
      curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
      if (!Perform()) return false;
    }
  }
  for (const auto& [verb, name] : commands) lines.push_back(std::string(verb) + " " + name);

  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) {
      curl_slist_free_all(list);
      return Fail(InetFailure::kInternal);
    }
    list = longer;
  }
  // No transfer: the commands, then libcurl's own way to the request's directory.
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(handle, CURLOPT_QUOTE, list);
  const bool ok = Perform();
  curl_easy_setopt(handle, CURLOPT_QUOTE, nullptr);
  curl_slist_free_all(list);
  return ok;
}

bool CurlFtpClient::Session::Perform() {
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return Fail(InetFailure::kTimeout);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  errorText[0] = '\0';
  if (curl_multi_add_handle(multi, handle) != CURLM_OK) return Fail(InetFailure::kInternal);
  CURLcode result = CURLE_FAILED_INIT;
  bool ended = false;
  bool broken = false;
  while (!ended && !broken) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      broken = true;
    } else if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
          result = message->data.result;
        }
      }
      ended = true;
    } else if (aborted.load()) {
      break;
    } else if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      broken = true;
    }
  }
  // Taking the handle out of a step that has not ended drops its connection (without QUIT) and
  // leaves a running name lookup behind.
  curl_multi_remove_handle(multi, handle);
  if (ended && result == CURLE_OK) return true;
  if (aborted.load()) return Fail(InetFailure::kCancelled);
  if (broken) return Fail(InetFailure::kInternal);
  return Fail(MapFailure(result));
}

void CurlFtpClient::Session::TakeReplyLine(std::string line) {
  if (!replyOpen) {
    if (!IsReplyStart(line)) return;  // not part of a server reply
    replyLines.clear();
    replyCode = line.substr(0, 3);
    replyOpen = line.size() > 3 && line[3] == '-';
    replyLines.push_back(std::move(line));
  } else {
    if (line.size() > 3 && line.compare(0, 3, replyCode) == 0 && line[3] == ' ') replyOpen = false;
    std::size_t kept = 0;
    for (const auto& l : replyLines) kept += l.size() + 2;
    if (kept + line.size() <= kMaxReplyChars) replyLines.push_back(std::move(line));
  }
  std::string joined;
  for (std::size_t i = 0; i < replyLines.size(); ++i) {
    if (i) joined += "\r\n";
    joined += replyLines[i];
  }
  if (joined.size() > kMaxReplyChars) joined.resize(kMaxReplyChars);
  lastReply = zk::IsValidUtf8(joined) ? joined : zk::FromCp1252(joined);
}

}  // namespace telvira
