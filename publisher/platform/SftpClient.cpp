#include "SftpClient.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "CurlFtpClient.h"
#include "LocalUploadFile.h"
#include "runtime/Cp1252.h"

namespace telvira {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSshPort = 22;
// The longest text of the server's kept for an explanation.
constexpr std::size_t kMaxServerText = 512;
// The data of one write request, and how many of them travel before the first answer is read.
constexpr std::size_t kChunkBytes = 32768;
constexpr std::size_t kMaxWritesInFlight = 16;
// The longest SFTP packet taken from a server (OpenSSH sends at most 256 KiB).
constexpr std::uint32_t kMaxPacketBytes = 1u << 20;

// SFTP version 3 (draft-ietf-secsh-filexfer-02), the version every server speaks.
enum : std::uint8_t {
  kFxpInit = 1,
  kFxpVersion = 2,
  kFxpOpen = 3,
  kFxpClose = 4,
  kFxpWrite = 6,
  kFxpRemove = 13,
  kFxpStat = 17,
  kFxpRename = 18,
  kFxpStatus = 101,
  kFxpHandle = 102,
  kFxpAttrs = 105,
  kFxpExtended = 200,
};
enum : std::uint32_t {
  kFxOk = 0,
  kFxEof = 1,
  kFxNoSuchFile = 2,
  kFxPermissionDenied = 3,
  kFxFailure = 4,
  kFxBadMessage = 5,
  kFxOpUnsupported = 8,
};
constexpr std::uint32_t kFxfWrite = 0x02;
constexpr std::uint32_t kFxfCreat = 0x08;
constexpr std::uint32_t kFxfTrunc = 0x10;
constexpr std::uint32_t kAttrSize = 0x1;
constexpr std::uint32_t kAttrUidGid = 0x2;
constexpr std::uint32_t kAttrPermissions = 0x4;
constexpr const char* kPosixRename = "posix-rename@openssh.com";

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { ssh_init(); });
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A text of the server's, fit to stand in an explanation: valid UTF-8, no control characters,
// not too long.
std::string ServerText(std::string text) {
  if (text.size() > kMaxServerText) text.resize(kMaxServerText);
  if (!zk::IsValidUtf8(text)) text = zk::FromCp1252(text);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A word as a POSIX shell reads it: as it is when it holds nothing the shell would act on, else
// in single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_-.,/:@%+=", c) != nullptr || static_cast<unsigned char>(c) >= 0x80;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The key type as `ssh-keygen -l` names it, and as `ssh-keyscan -t` asks for it.
struct KeyTypeNames {
  std::string shown;
  std::string keyscan;
};
KeyTypeNames NamesOf(ssh_key key) {
  const enum ssh_keytypes_e type = ssh_key_type(key);
  switch (type) {
    case SSH_KEYTYPE_RSA:
      return {"RSA", "rsa"};
    case SSH_KEYTYPE_DSS:
      return {"DSA", "dsa"};
    case SSH_KEYTYPE_ECDSA:
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_ECDSA_P384:
    case SSH_KEYTYPE_ECDSA_P521:
      return {"ECDSA", "ecdsa"};
    case SSH_KEYTYPE_ED25519:
      return {"ED25519", "ed25519"};
    case SSH_KEYTYPE_SK_ECDSA:
      return {"ECDSA-SK", "ecdsa-sk"};
    case SSH_KEYTYPE_SK_ED25519:
      return {"ED25519-SK", "ed25519-sk"};
    default: {
      const char* name = ssh_key_type_to_char(type);
      return {name ? name : "?", name ? name : "?"};
    }
  }
}

// The key's SHA256 fingerprint as ssh-keygen prints it: "SHA256:" and unpadded base64.
std::string FingerprintOf(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return {};
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string fingerprint = text ? text : "";
  ssh_string_free_char(text);
  return fingerprint;
}

// The German words for an SFTP status.
std::string StatusWords(std::uint32_t code) {
  switch (code) {
    case kFxNoSuchFile:
      return "nicht vorhanden";
    case kFxPermissionDenied:
      return "Zugriff verweigert";
    case kFxFailure:
      return "der Server meldet einen Fehler";
    case kFxBadMessage:
      return "der Server versteht die Anfrage nicht";
    case kFxOpUnsupported:
      return "vom Server nicht unterstützt";
    default:
      return "Fehler " + std::to_string(code) + " des Servers";
  }
}

// An SFTP packet being built: its length (filled in at the end), its type, its fields.
class Packet {
 public:
  explicit Packet(std::uint8_t type) : bytes_(4, '\0') {
    bytes_.push_back(static_cast<char>(type));
  }
  Packet& U32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<char>(v >> shift));
    return *this;
  }
  Packet& U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v >> 32));
    return U32(static_cast<std::uint32_t>(v));
  }
  Packet& Str(const std::string& s) { return Bytes(s.data(), s.size()); }
  Packet& Bytes(const char* data, std::size_t n) {
    U32(static_cast<std::uint32_t>(n));
    bytes_.append(data, n);
    return *this;
  }
  // The packet as it goes on the wire.
  const std::string& Wire() {
    const auto n = static_cast<std::uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i)
      bytes_[static_cast<std::size_t>(i)] = static_cast<char>(n >> (24 - 8 * i));
    return bytes_;
  }

 private:
  std::string bytes_;
};

// An SFTP packet received: its type, and a reader over the rest.
struct Reply {
  std::uint8_t type = 0;
  std::string data;
  std::size_t pos = 0;
  bool bad = false;

  std::uint32_t U32() {
    if (data.size() - pos < 4) {
      bad = true;
      pos = data.size();
      return 0;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos++]);
    return v;
  }
  std::uint64_t U64() {
    const std::uint64_t high = U32();
    return (high << 32) | U32();
  }
  std::string Str() {
    const std::uint32_t n = U32();
    if (bad || data.size() - pos < n) {
      bad = true;
      pos = data.size();
      return {};
    }
    std::string s = data.substr(pos, n);
    pos += n;
    return s;
  }
  bool AtEnd() const { return pos >= data.size(); }
};

// An answer of the server to one request.
struct Answer {
  std::uint8_t type = 0;     // kFxpStatus, kFxpHandle, kFxpAttrs, ...
  std::uint32_t status = 0;  // for kFxpStatus
  std::string message;       // for kFxpStatus: the server's words
  std::string handle;        // for kFxpHandle
  std::uint32_t permissions = 0;
  bool hasPermissions = false;  // for kFxpAttrs
};

// What a lookup's thread and the waiting step share: the thread writes the addresses, then done.
struct Lookup {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
};

void TakeAddresses(const addrinfo* list, Lookup& into) {
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (!a->ai_addr || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    sockaddr_storage address{};
    std::memcpy(&address, a->ai_addr, a->ai_addrlen);
    into.addresses.emplace_back(address, a->ai_addrlen);
  }
}

}  // namespace

// Everything of one client. The steps run on one thread (the worker's); Abort comes from any
// other one, and the watchdog runs on a thread of its own. What they share is under `mutex`.
struct SftpClient::Session {
  Timeouts timeouts;
  std::string agent;
  bool opened = false;

  // The connection: libssh's session, the SFTP channel, the state of the SFTP session.
  ssh_session ssh = nullptr;
  ssh_channel channel = nullptr;
  bool connected = false;  // logged in, SFTP ready
  // The connection went under a step (time-out, dropped, aborted, nonsense from the server):
  // every later step fails at once with brokenBy.
  bool broken = false;
  InetFailure brokenBy = InetFailure::kConnectionAborted;
  bool channelEnded = false;  // the SFTP channel ended while the connection stayed
  bool posixRename = false;
  std::uint32_t nextId = 1;
  std::string currentDir;  // as composed from the directory changes; empty: the login folder
  std::string host;        // as given, for the explanations
  int port = kSshPort;
  std::string knownHostsFile;
  Clock::time_point totalDeadline;

  InetFailure lastFailure = InetFailure::kNone;
  std::string lastInfo;

  // Shared with Abort and the watchdog.
  std::atomic<bool> aborted{false};
  std::mutex mutex;
  std::condition_variable changed;  // wakes the watchdog
  int socketFd = -1;                // the client's own descriptor of the connection
  int sshFd = -1;                   // libssh's descriptor of it (only the steps' thread)
  Clock::time_point deadline = Clock::time_point::max();
  bool timedOut = false;
  bool stopping = false;
  std::thread watchdog;
  std::shared_ptr<Lookup> lookup;  // the name lookup being waited for
  int wakeFd = -1;                 // readable once Abort came (ends the TCP connection's wait)

  Session() {
    GlobalInit();
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  ~Session() {
    Disconnect();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (watchdog.joinable()) watchdog.join();
    if (wakeFd >= 0) close(wakeFd);
  }

  bool Fail(InetFailure failure) {
    lastFailure = failure;
    return false;
  }
  bool Refuse(std::string explanation) {
    lastInfo = std::move(explanation);
    return Fail(InetFailure::kServerRefused);
  }

  // The checks every step after Connect begins with, in the FTP client's order: not aborted,
  // a session there, then (Proceed, after the step's own checks of its fields) a connection
  // that still works, within the session's time.
  bool Usable() {
    if (aborted.load()) return Fail(InetFailure::kCancelled);
    if (!opened || (!connected && !broken)) return Fail(InetFailure::kInvalidHandle);
    return true;
  }
  bool Proceed() {
    lastInfo.clear();
    if (broken) return Fail(brokenBy);
    if (Clock::now() >= totalDeadline) return Fail(InetFailure::kTimeout);
    return true;
  }

  // ---- the watchdog and the abort

  void StartWatchdog() {
    if (!watchdog.joinable()) watchdog = std::thread([this] { Watch(); });
  }
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      if (deadline == Clock::time_point::max()) {
        changed.wait(lock);
      } else if (Clock::now() >= deadline) {
        // The step took too long: its socket is shut down, which ends libssh's wait.
        timedOut = true;
        deadline = Clock::time_point::max();
        if (socketFd >= 0) shutdown(socketFd, SHUT_RDWR);
      } else {
        changed.wait_until(lock, deadline);
      }
    }
  }
  // The wait inside libssh that follows ends by `until` at the latest (and, but for the close,
  // within the session's time).
  void Arm(Clock::time_point until, bool withinSession = true) {
    if (withinSession) until = std::min(until, totalDeadline);
    bool earlier = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      earlier = until < deadline;
      deadline = until;
    }
    // A later deadline needs no wake-up: the watchdog finds it when the earlier one comes.
    if (earlier) changed.notify_all();
  }
  void ArmResponse() { Arm(Clock::now() + std::chrono::seconds(timeouts.responseSeconds)); }
  void Disarm() {
    const std::lock_guard<std::mutex> lock(mutex);
    deadline = Clock::time_point::max();
  }

  void Abort() {
    aborted.store(true);
    const std::lock_guard<std::mutex> lock(mutex);
    if (socketFd >= 0) shutdown(socketFd, SHUT_RDWR);
    if (wakeFd >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = write(wakeFd, &one, sizeof one);
    }
    if (lookup) {
      const std::lock_guard<std::mutex> lookupLock(lookup->mutex);
      lookup->changed.notify_all();
    }
  }

  // Why a wait inside libssh failed: the abort, the deadline, or else the server's side.
  InetFailure WhyBroken() {
    if (aborted.load()) return InetFailure::kCancelled;
    const std::lock_guard<std::mutex> lock(mutex);
    return timedOut ? InetFailure::kTimeout : InetFailure::kConnectionAborted;
  }
  bool StoppedByUs() { return WhyBroken() != InetFailure::kConnectionAborted; }
  // The connection failed under a step: it is not used again.
  bool FailBroken(InetFailure why) {
    Disarm();
    broken = true;
    connected = false;
    brokenBy = why;
    return Fail(why);
  }
  bool FailBroken() { return FailBroken(WhyBroken()); }
  // The server sent what SFTP does not allow: the connection is given up.
  bool BadReply() {
    FailBroken(InetFailure::kServerRefused);
    lastInfo = "Der Server sendete eine ungültige SFTP-Antwort; die Verbindung wurde beendet.";
    return false;
  }

  // ---- connecting

  bool Open(const std::string& agentName) {
    if (aborted.load()) return Fail(InetFailure::kCancelled);
    Disconnect();
    agent = agentName;
    opened = true;
    lastFailure = InetFailure::kNone;
    lastInfo.clear();
    return true;
  }

  using Addresses = std::vector<std::pair<sockaddr_storage, socklen_t>>;

  bool Resolve(Clock::time_point until, Addresses& addresses) {
    const std::string name = host;
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // An address needs no name server.
    if (getaddrinfo(name.c_str(), service.c_str(), &hints, &found) == 0) {
      Lookup literal;
      TakeAddresses(found, literal);
      freeaddrinfo(found);
      addresses = std::move(literal.addresses);
      return addresses.empty() ? Fail(InetFailure::kNameNotResolved) : true;
    }
    auto pending = std::make_shared<Lookup>();
    try {
      // The lookup's thread ends on its own whenever the system's resolver returns; nobody
      // waits for it once the step gave it up, not even the end of the program.
      std::thread([pending, name, service] {
        addrinfo askFor{};
        askFor.ai_family = AF_UNSPEC;
        askFor.ai_socktype = SOCK_STREAM;
        askFor.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        Lookup result;
        if (getaddrinfo(name.c_str(), service.c_str(), &askFor, &list) == 0) {
          TakeAddresses(list, result);
          freeaddrinfo(list);
        }
        const std::lock_guard<std::mutex> lock(pending->mutex);
        pending->addresses = std::move(result.addresses);
        pending->done = true;
        pending->changed.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return Fail(InetFailure::kInternal);
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      lookup = pending;
    }
    bool done = false;
    {
      std::unique_lock<std::mutex> lock(pending->mutex);
      pending->changed.wait_until(lock, until, [&] { return pending->done || aborted.load(); });
      done = pending->done;
      if (done) addresses = pending->addresses;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      lookup.reset();
    }
    if (aborted.load()) return Fail(InetFailure::kCancelled);
    if (!done) return Fail(InetFailure::kTimeout);
    return addresses.empty() ? Fail(InetFailure::kNameNotResolved) : true;
  }

  // Connects to the first address that takes the connection; the socket stays non-blocking.
  bool ConnectTcp(const Addresses& addresses, Clock::time_point until, int& connectedFd) {
    for (const auto& [address, length] : addresses) {
      if (aborted.load()) return Fail(InetFailure::kCancelled);
      const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      bool done = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
      bool failed = !done && errno != EINPROGRESS;
      while (!done && !failed) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
          close(fd);
          return Fail(InetFailure::kTimeout);
        }
        pollfd waits[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int n =
            poll(waits, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (aborted.load()) {
          close(fd);
          return Fail(InetFailure::kCancelled);
        }
        if (n < 0 && errno != EINTR) failed = true;
        if (n > 0 && waits[0].revents != 0) {
          int error = 0;
          socklen_t size = sizeof error;
          failed = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0;
          done = !failed;
        }
      }
      if (done) {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connectedFd = fd;
        return true;
      }
      close(fd);
    }
    return Fail(InetFailure::kCannotConnect);
  }

  bool Connect(const FtpLogin& login) {
    if (aborted.load()) return Fail(InetFailure::kCancelled);
    if (!opened) return Fail(InetFailure::kInvalidHandle);
    Disconnect();
    lastInfo.clear();
    if (login.transport != FtpTransport::kSftp) return Fail(InetFailure::kInvalidParameter);
    for (const std::string* field :
         {&login.host, &login.user, &login.password, &login.knownHostsFile}) {
      if (!CurlFtpClient::IsSafeCommandText(*field)) return Fail(InetFailure::kInvalidParameter);
    }
    if (login.port < 0 || login.port > 65535) return Fail(InetFailure::kInvalidParameter);
    if (login.host.empty()) return Fail(InetFailure::kNameNotResolved);
    host = login.host;
    port = login.port == 0 ? kSshPort : login.port;
    knownHostsFile = login.knownHostsFile;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      timedOut = false;
    }
    totalDeadline = Clock::now() + std::chrono::milliseconds(timeouts.totalMs);
    try {
      StartWatchdog();
    } catch (const std::system_error&) {
      return Fail(InetFailure::kInternal);
    }
    const bool ok = Reach() && Handshake() && CheckHostKey() && LogIn(login.user, login.password) &&
                    StartSftp();
    Disarm();
    if (!ok) {
      Disconnect();
      return false;
    }
    connected = true;
    return true;
  }

  // A libssh session for the host, connected over TCP.
  bool Reach() {
    ssh = ssh_new();
    if (!ssh) return Fail(InetFailure::kInternal);
    if (!Configure()) return false;
    const auto until =
        std::min(totalDeadline, Clock::now() + std::chrono::milliseconds(timeouts.connectMs));
    Addresses addresses;
    int fd = -1;
    if (!Resolve(until, addresses) || !ConnectTcp(addresses, until, fd)) return false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      socketFd = fd;
    }
    // libssh gets a descriptor of its own. It closes it where a connection fails, but not
    // where it ends well; the client's own stays open for the shutdown that ends a wait, until
    // Disconnect.
    sshFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sshFd < 0) return Fail(InetFailure::kInternal);
    if (ssh_options_set(ssh, SSH_OPTIONS_FD, &sshFd) != SSH_OK) return Fail(InetFailure::kInternal);
    // An abort that came before the socket was known to it.
    if (aborted.load()) return Fail(InetFailure::kCancelled);
    return true;
  }

  bool Configure() {
    const int noLog = SSH_LOG_NOLOG;
    const bool noConfig = false;
    // libssh's own limit on a wait stays behind the watchdog's.
    const long backstopSeconds = timeouts.totalMs / 1000 + 10;
    // Neither ~/.ssh/config nor /etc/ssh/ssh_config: nothing but the login decides where the
    // connection goes and which keys are trusted. The system-wide known_hosts is never read,
    // so that only the user's file can vouch for a key.
    if (ssh_options_set(ssh, SSH_OPTIONS_PROCESS_CONFIG, &noConfig) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_LOG_VERBOSITY, &noLog) != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") != SSH_OK ||
        ssh_options_set(ssh, SSH_OPTIONS_TIMEOUT, &backstopSeconds) != SSH_OK) {
      return Fail(InetFailure::kInternal);
    }
    if (!knownHostsFile.empty() &&
        ssh_options_set(ssh, SSH_OPTIONS_KNOWNHOSTS, knownHostsFile.c_str()) != SSH_OK) {
      return Fail(InetFailure::kInternal);
    }
    // known_hosts entries are looked up by the name as given (lower case), as "[host]:port" for
    // every port but 22.
    if (ssh_options_set(ssh, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK) {
      return Fail(InetFailure::kNameNotResolved);
    }
    const unsigned int sshPort = static_cast<unsigned int>(port);
    if (ssh_options_set(ssh, SSH_OPTIONS_PORT, &sshPort) != SSH_OK) {
      return Fail(InetFailure::kInvalidParameter);
    }
    return true;
  }

  bool Handshake() {
    ArmResponse();
    const int rc = ssh_connect(ssh);
    Disarm();
    if (rc == SSH_OK) return true;
    if (StoppedByUs()) return Fail(WhyBroken());
    const std::string error = ssh_get_error(ssh);
    if (error.find("banner") != std::string::npos ||
        error.find("rotocol mismatch") != std::string::npos) {
      return Refuse("Der Server " + ShownServer() +
                    " antwortet nicht mit SSH. Wählen Sie die Übertragung, die der Server "
                    "anbietet, oder den Port seines SSH-Dienstes.");
    }
    if (error.find("no match") != std::string::npos) {
      lastInfo = "Der SSH-Server " + ShownServer() +
                 " bietet kein Verschlüsselungsverfahren an, das dieses Programm beherrscht (" +
                 ServerText(error) + ").";
      return Fail(InetFailure::kSecureChannel);
    }
    return Fail(InetFailure::kConnectionAborted);
  }

  std::string ShownServer() const {
    return host + (port == kSshPort ? "" : " (Port " + std::to_string(port) + ")");
  }
  // The file the explanation tells the user to change.
  std::string ShownKnownHosts() const {
    return knownHostsFile.empty() ? std::string("~/.ssh/known_hosts") : ShellWord(knownHostsFile);
  }
  // The host as known_hosts names it.
  std::string KnownHostsName() const {
    return port == kSshPort ? host : "[" + host + "]:" + std::to_string(port);
  }
  std::string KeyscanCommand(const KeyTypeNames& names) const {
    std::string command = "ssh-keyscan -t " + names.keyscan;
    if (port != kSshPort) command += " -p " + std::to_string(port);
    return command + " " + ShellWord(host) + " >> " + ShownKnownHosts();
  }

  // Whether known_hosts vouches for the server's key. Nothing of the login has been sent yet.
  bool CheckHostKey() {
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(ssh, &key) != SSH_OK || !key) return Fail(InetFailure::kInternal);
    const KeyTypeNames names = NamesOf(key);
    const std::string fingerprint = FingerprintOf(key);
    ssh_key_free(key);
    const enum ssh_known_hosts_e state = ssh_session_is_known_server(ssh);
    if (state == SSH_KNOWN_HOSTS_OK) return true;
    const std::string file = ShownKnownHosts();
    const std::string presented = "Schlüssel des Servers: " + names.shown + " " + fingerprint;
    const std::string compare =
        "Vergleichen Sie diesen Fingerabdruck mit dem, den Ihr Anbieter für den Server nennt.";
    if (state == SSH_KNOWN_HOSTS_CHANGED || state == SSH_KNOWN_HOSTS_OTHER) {
      lastInfo = "WARNUNG: Der SSH-Server " + ShownServer() +
                 " weist sich mit einem anderen Schlüssel aus, als " + file +
                 " für ihn enthält. Es wurde nichts gesendet. Jemand könnte die Verbindung "
                 "umleiten, oder der Anbieter hat den Schlüssel gewechselt.\r\n" +
                 presented + "\r\n" + compare +
                 " Nur wenn er übereinstimmt, entfernen Sie den alten Eintrag und nehmen den "
                 "neuen auf:\r\nssh-keygen -R " +
                 ShellWord(KnownHostsName()) + " -f " + file + "\r\n" + KeyscanCommand(names);
      return Fail(InetFailure::kHostKeyChanged);
    }
    const std::string why =
        state == SSH_KNOWN_HOSTS_ERROR
            ? file + " kann nicht gelesen werden, der Schlüssel des Servers ist daher unbekannt."
            : file + " enthält keinen Schlüssel für ihn.";
    lastInfo = "Der SSH-Server " + ShownServer() + " ist unbekannt: " + why +
               " Es wurde nichts gesendet.\r\n" + presented + "\r\n" + compare +
               " Stimmt er überein, nehmen Sie den Schlüssel auf mit:\r\n" + KeyscanCommand(names);
    return Fail(InetFailure::kHostKeyUnknown);
  }

  // Answers the server's questions of a keyboard-interactive login: the hidden ones with the
  // password, the others with nothing. A second round of questions means the answer was wrong.
  int KeyboardInteractive(const std::string& user, const std::string& password) {
    int rc = ssh_userauth_kbdint(ssh, user.c_str(), nullptr);
    int roundsWithQuestions = 0;
    for (int round = 0; rc == SSH_AUTH_INFO && round < 8; ++round) {
      const int questions = ssh_userauth_kbdint_getnprompts(ssh);
      if (questions > 0 && ++roundsWithQuestions > 1) return SSH_AUTH_DENIED;
      for (int i = 0; i < questions; ++i) {
        char echo = 0;
        ssh_userauth_kbdint_getprompt(ssh, static_cast<unsigned int>(i), &echo);
        const char* answer = echo ? "" : password.c_str();
        if (ssh_userauth_kbdint_setanswer(ssh, static_cast<unsigned int>(i), answer) < 0) {
          return SSH_AUTH_ERROR;
        }
      }
      ArmResponse();
      rc = ssh_userauth_kbdint(ssh, user.c_str(), nullptr);
    }
    return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
  }

  bool LogIn(const std::string& user, const std::string& password) {
    if (user.empty()) return Refuse("Anmeldung abgelehnt: Es ist kein Benutzername angegeben.");
    ArmResponse();
    int rc = ssh_userauth_none(ssh, user.c_str());
    if (rc == SSH_AUTH_SUCCESS) return true;
    if (rc == SSH_AUTH_ERROR) return FailBroken();
    const int methods = ssh_userauth_list(ssh, user.c_str());
    ArmResponse();
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
      rc = ssh_userauth_password(ssh, user.c_str(), password.c_str());
    } else if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
      rc = KeyboardInteractive(user, password);
    } else {
      return Refuse(
          "Anmeldung abgelehnt: Der Server bietet keine Anmeldung mit Passwort an (nur mit "
          "Schlüssel oder anderen Verfahren).");
    }
    Disarm();
    switch (rc) {
      case SSH_AUTH_SUCCESS:
        return true;
      case SSH_AUTH_PARTIAL:
        return Refuse(
            "Anmeldung abgelehnt: Der Server verlangt nach dem Passwort eine weitere Anmeldung "
            "(etwa mit Schlüssel), die dieses Programm nicht beherrscht.");
      case SSH_AUTH_DENIED:
        return Refuse("Anmeldung abgelehnt: Benutzername oder Passwort falsch.");
      default:
        return FailBroken();
    }
  }

  bool StartSftp() {
    const std::string noSftp = "Der SSH-Server " + ShownServer() +
                               " bietet kein SFTP an (die Dateiübertragung über SSH). Wählen Sie "
                               "die Übertragung, die der Server anbietet.";
    channel = ssh_channel_new(ssh);
    if (!channel) return Fail(InetFailure::kInternal);
    ArmResponse();
    if (ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_subsystem(channel, "sftp") != SSH_OK) {
      if (!ssh_is_connected(ssh) || StoppedByUs()) return FailBroken();
      return Refuse(noSftp);
    }
    Packet init(kFxpInit);
    init.U32(3);
    Reply version;
    channelEnded = false;
    if (!Send(init) || !Receive(version)) {
      // A session that ends at once (a forced command) instead of speaking SFTP.
      return channelEnded ? Refuse(noSftp) : false;
    }
    if (version.type != kFxpVersion) return BadReply();
    version.U32();
    posixRename = false;
    while (!version.AtEnd() && !version.bad) {
      const std::string name = version.Str();
      const std::string data = version.Str();
      if (!version.bad && name == kPosixRename && data == "1") posixRename = true;
    }
    return true;
  }

  // ---- SFTP packets

  bool Send(Packet& packet) {
    const std::string& wire = packet.Wire();
    std::size_t sent = 0;
    while (sent < wire.size()) {
      const auto n =
          static_cast<std::uint32_t>(std::min<std::size_t>(wire.size() - sent, 1u << 20));
      const int written = ssh_channel_write(channel, wire.data() + sent, n);
      if (written <= 0 || aborted.load()) return FailBroken();
      sent += static_cast<std::size_t>(written);
    }
    return true;
  }
  bool ReadExact(char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
      const int n =
          ssh_channel_read(channel, into + got, static_cast<std::uint32_t>(count - got), 0);
      if (n < 0 || aborted.load() || StoppedByUs()) return FailBroken();
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel) ||
                 !ssh_is_connected(ssh)) {
        channelEnded = ssh_is_connected(ssh) != 0;
        return FailBroken();
      }
    }
    return true;
  }
  bool Receive(Reply& reply) {
    char length[4];
    if (!ReadExact(length, sizeof length)) return false;
    std::uint32_t n = 0;
    for (const char c : length) n = (n << 8) | static_cast<unsigned char>(c);
    if (n < 1 || n > kMaxPacketBytes) return BadReply();
    std::string payload(n, '\0');
    if (!ReadExact(payload.data(), n)) return false;
    reply.type = static_cast<std::uint8_t>(payload[0]);
    reply.data = payload.substr(1);
    reply.pos = 0;
    reply.bad = false;
    return true;
  }

  // Reads the answer to one of the requests `pending` waits for, and takes it off the list.
  bool Await(std::deque<std::uint32_t>& pending, Answer& answer) {
    Reply reply;
    if (!Receive(reply)) return false;
    const std::uint32_t id = reply.U32();
    const auto which = std::find(pending.begin(), pending.end(), id);
    if (reply.bad || which == pending.end()) return BadReply();
    pending.erase(which);
    answer = Answer{};
    answer.type = reply.type;
    switch (reply.type) {
      case kFxpStatus:
        answer.status = reply.U32();
        if (!reply.AtEnd()) answer.message = ServerText(reply.Str());
        if (reply.bad) answer.message.clear();
        return true;
      case kFxpHandle:
        answer.handle = reply.Str();
        return reply.bad ? BadReply() : true;
      case kFxpAttrs: {
        const std::uint32_t flags = reply.U32();
        if (flags & kAttrSize) reply.U64();
        if (flags & kAttrUidGid) {
          reply.U32();
          reply.U32();
        }
        if (flags & kAttrPermissions) {
          answer.permissions = reply.U32();
          answer.hasPermissions = !reply.bad;
        }
        return reply.bad ? BadReply() : true;
      }
      default:
        return BadReply();
    }
  }
  // Sends a request and reads its answer, within one response time.
  bool Request(Packet& packet, std::uint32_t id, Answer& answer) {
    ArmResponse();
    std::deque<std::uint32_t> pending{id};
    const bool ok = Send(packet) && Await(pending, answer);
    Disarm();
    return ok;
  }
  std::uint32_t NewId() { return nextId++; }

  // A refusal in a status answer, explained: what could not be done, why, the server's words.
  bool Refused(const Answer& answer, const std::string& what) {
    if (answer.type != kFxpStatus || answer.status == kFxOk) return BadReply();
    std::string text = what + ": " + StatusWords(answer.status);
    if (!answer.message.empty()) text += " (Server: " + Quoted(answer.message) + ")";
    return Refuse(text + ".");
  }
  bool StatusOk(const Answer& answer, const std::string& what) {
    if (answer.type == kFxpStatus && answer.status == kFxOk) return true;
    return Refused(answer, what);
  }

  std::string RemotePath(const std::string& name) const {
    if (currentDir.empty()) return name;
    return currentDir.back() == '/' ? currentDir + name : currentDir + "/" + name;
  }

  // ---- the steps

  bool SetCurrentDirectory(const std::string& dir) {
    if (!Usable()) return false;
    if (!CurlFtpClient::IsSafeCommandText(dir)) return Fail(InetFailure::kInvalidParameter);
    if (dir.empty()) return true;
    if (!Proceed()) return false;
    const std::string target = dir.front() == '/' ? dir : RemotePath(dir);
    Answer answer;
    if (!Stat(target, answer)) return false;
    if (answer.type == kFxpStatus) {
      if (answer.status == kFxNoSuchFile) {
        std::string text = "Der Ordner " + Quoted(target) + " existiert auf dem Server nicht";
        if (!answer.message.empty()) text += " (Server: " + Quoted(answer.message) + ")";
        return Refuse(text + ".");
      }
      return Refused(answer, "Der Ordner " + Quoted(target) + " ist nicht zugänglich");
    }
    if (answer.type != kFxpAttrs) return BadReply();
    if (answer.hasPermissions && !S_ISDIR(answer.permissions)) {
      return Refuse(Quoted(target) + " ist auf dem Server kein Ordner, sondern eine Datei.");
    }
    currentDir = target;
    return true;
  }

  bool PutFile(const std::string& localFile, const std::string& remoteFile) {
    if (!Usable()) return false;
    if (!CurlFtpClient::IsSafeCommandText(remoteFile) || remoteFile.empty() ||
        localFile.find('\0') != std::string::npos) {
      return Fail(InetFailure::kInvalidParameter);
    }
    InetFailure failure = InetFailure::kNone;
    std::FILE* file = OpenLocalUploadFile(localFile, failure);
    if (!file) return Fail(failure);
    const bool ok = Proceed() && Store(file, RemotePath(remoteFile), remoteFile);
    std::fclose(file);
    return ok;
  }

  bool Store(std::FILE* file, const std::string& path, const std::string& shownName) {
    const std::string cannot = "Die Datei " + Quoted(shownName) + " kann nicht gespeichert werden";
    std::uint32_t id = NewId();
    Packet open(kFxpOpen);
    open.U32(id).Str(path).U32(kFxfWrite | kFxfCreat | kFxfTrunc).U32(kAttrPermissions).U32(0644);
    Answer answer;
    if (!Request(open, id, answer)) return false;
    if (answer.type != kFxpHandle) return Refused(answer, cannot);
    const std::string handle = answer.handle;

    // Several writes travel at a time; each answer says how one went. The transfer fails when
    // it moves nothing for lowSpeedSeconds.
    const auto progressed = [this] {
      Arm(Clock::now() + std::chrono::seconds(timeouts.lowSpeedSeconds));
    };
    std::deque<std::uint32_t> inFlight;
    std::vector<char> buffer(kChunkBytes);
    std::uint64_t offset = 0;
    bool atEnd = false;
    bool readError = false;
    bool refused = false;
    Answer refusal;
    progressed();
    while (!atEnd || !inFlight.empty()) {
      while (!atEnd && inFlight.size() < kMaxWritesInFlight) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n == 0) {
          readError = std::ferror(file) != 0;
          atEnd = true;
          break;
        }
        id = NewId();
        Packet write(kFxpWrite);
        write.U32(id).Str(handle).U64(offset).Bytes(buffer.data(), n);
        if (!Send(write)) return false;
        offset += n;
        inFlight.push_back(id);
        progressed();
      }
      if (inFlight.empty()) break;
      if (!Await(inFlight, answer)) return false;
      progressed();
      if (answer.type != kFxpStatus) return BadReply();
      if (answer.status != kFxOk && !refused) {
        refused = true;
        refusal = answer;
        atEnd = true;  // no more data; the answers still on their way are read
      }
    }
    Disarm();
    id = NewId();
    Packet close(kFxpClose);
    close.U32(id).Str(handle);
    if (!Request(close, id, answer)) return false;
    if (readError) return Fail(InetFailure::kReadFault);
    if (refused) return Refused(refusal, cannot);
    return StatusOk(answer, cannot);
  }

  bool RenameFile(const std::string& from, const std::string& to) {
    if (!Usable()) return false;
    if (from.empty() || to.empty() || !CurlFtpClient::IsSafeCommandText(from) ||
        !CurlFtpClient::IsSafeCommandText(to)) {
      return Fail(InetFailure::kInvalidParameter);
    }
    if (!Proceed()) return false;
    const std::string cannot = Quoted(from) + " kann nicht in " + Quoted(to) + " umbenannt werden";
    const std::string source = RemotePath(from);
    const std::string target = RemotePath(to);
    Answer answer;
    if (posixRename) {
      const std::uint32_t id = NewId();
      Packet rename(kFxpExtended);
      rename.U32(id).Str(kPosixRename).Str(source).Str(target);
      if (!Request(rename, id, answer)) return false;
      if (answer.type != kFxpStatus) return BadReply();
      if (answer.status == kFxOk) return true;
      if (answer.status == kFxNoSuchFile) return Refused(answer, cannot);
      // A server that offers the extension but refuses it: the plain way below.
    }
    if (!PlainRename(source, target, answer)) return false;
    if (answer.status == kFxOk) return true;
    if (answer.status == kFxNoSuchFile) return Refused(answer, cannot);
    // Version 3's rename does not replace a file: where the new name exists, the file there
    // is moved aside first, and put back when the rename into place fails.
    const Answer firstRefusal = answer;
    if (!Stat(target, answer)) return false;
    if (answer.type != kFxpAttrs) return Refused(firstRefusal, cannot);
    const std::string aside = RemotePath("." + to + ".old-" + RandomSuffix());
    if (!PlainRename(target, aside, answer)) return false;
    if (answer.status != kFxOk) return Refused(answer, cannot);
    if (!PlainRename(source, target, answer)) return false;
    if (answer.status != kFxOk) {
      const Answer refusal = answer;
      if (!PlainRename(aside, target, answer)) return false;
      return Refused(refusal, cannot);
    }
    // The new file is in place; an old one that cannot go stays under its hidden name.
    const std::uint32_t id = NewId();
    Packet remove(kFxpRemove);
    remove.U32(id).Str(aside);
    return Request(remove, id, answer);
  }
  // A rename of version 3; its status answer in `answer`.
  bool PlainRename(const std::string& from, const std::string& to, Answer& answer) {
    const std::uint32_t id = NewId();
    Packet rename(kFxpRename);
    rename.U32(id).Str(from).Str(to);
    if (!Request(rename, id, answer)) return false;
    return answer.type == kFxpStatus ? true : BadReply();
  }
  // The attributes of a path (following a link), or the status that says why there are none.
  bool Stat(const std::string& path, Answer& answer) {
    const std::uint32_t id = NewId();
    Packet stat(kFxpStat);
    stat.U32(id).Str(path);
    return Request(stat, id, answer);
  }
  static std::string RandomSuffix() {
    std::random_device device;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned int>(device()));
    return text;
  }

  bool DeleteFile(const std::string& name) {
    if (!Usable()) return false;
    if (name.empty() || !CurlFtpClient::IsSafeCommandText(name)) {
      return Fail(InetFailure::kInvalidParameter);
    }
    if (!Proceed()) return false;
    const std::uint32_t id = NewId();
    Packet remove(kFxpRemove);
    remove.U32(id).Str(RemotePath(name));
    Answer answer;
    if (!Request(remove, id, answer)) return false;
    return StatusOk(answer, "Die Datei " + Quoted(name) + " kann nicht gelöscht werden");
  }

  // Ends the connection: politely where it works, at once where it broke or was aborted.
  void Disconnect() {
    const bool polite = ssh && !broken && !aborted.load() && ssh_is_connected(ssh);
    // Saying goodbye waits for nothing but the goodbye's own way out.
    if (polite) Arm(Clock::now() + std::chrono::seconds(timeouts.responseSeconds), false);
    if (channel) {
      if (polite) ssh_channel_close(channel);
      ssh_channel_free(channel);
      channel = nullptr;
    }
    if (ssh) {
      if (polite) ssh_disconnect(ssh);
      ssh_free(ssh);
      ssh = nullptr;
    }
    Disarm();
    int fd = -1;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      fd = socketFd;
      socketFd = -1;
    }
    if (sshFd >= 0) {
      // libssh's descriptor, unless libssh closed it: then its number may be another file's
      // by now. Both descriptors name one socket as long as libssh's is open.
      struct stat ours {};
      struct stat its {};
      if (fd >= 0 && fstat(fd, &ours) == 0 && fstat(sshFd, &its) == 0 &&
          ours.st_dev == its.st_dev && ours.st_ino == its.st_ino) {
        close(sshFd);
      }
      sshFd = -1;
    }
    if (fd >= 0) close(fd);
    connected = false;
    broken = false;
    posixRename = false;
    currentDir.clear();
  }
};

SftpClient::SftpClient() : session_(std::make_unique<Session>()) {}
SftpClient::~SftpClient() = default;

void SftpClient::SetTimeouts(const Timeouts& t) { session_->timeouts = t; }
const SftpClient::Timeouts& SftpClient::GetTimeouts() const { return session_->timeouts; }
const std::string& SftpClient::Agent() const { return session_->agent; }
InetFailure SftpClient::LastFailure() const { return session_->lastFailure; }
std::string SftpClient::LastResponseInfo() const { return session_->lastInfo; }

bool SftpClient::Open(const std::string& agent) { return session_->Open(agent); }
bool SftpClient::Connect(const FtpLogin& login) { return session_->Connect(login); }
bool SftpClient::SetCurrentDirectory(const std::string& dir) {
  return session_->SetCurrentDirectory(dir);
}
bool SftpClient::PutFile(const std::string& localFile, const std::string& remoteFile,
                         bool /*binary*/) {
  return session_->PutFile(localFile, remoteFile);
}
bool SftpClient::RenameFile(const std::string& from, const std::string& to) {
  return session_->RenameFile(from, to);
}
bool SftpClient::DeleteFile(const std::string& name) { return session_->DeleteFile(name); }
void SftpClient::CloseConnection() { session_->Disconnect(); }
void SftpClient::CloseInternet() {
  session_->Disconnect();
  session_->opened = false;
}
void SftpClient::Abort() { session_->Abort(); }

}  // namespace telvira
