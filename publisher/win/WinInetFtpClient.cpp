/*
 * Runs the FTP steps of an upload over WinINet. Each blocking Internet call runs on a detached
 * thread, and the step waits for whichever comes first: the call's end, the session deadline or an
 * abort. A Handles object is shared through shared_ptr by the client and every call thread. Its
 * mutex guards the two handle slots and the aborted flag, and its condition variable wakes the
 * waiting step. Open must come before Connect, and Connect before the directory, put, rename and
 * delete steps; each of these checks Ready first. A timed-out session is marked broken, and its
 * handles are taken and closed off the calling thread.
 */
#include "WinInetFtpClient.h"

#include <windows.h>
#include <wininet.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "WinInetCommon.h"
#include "runtime/win/WideText.h"

// windows.h came after the port's header: the steps' names are no macros here (PublisherPorts.h).
#undef DeleteFile
#undef SetCurrentDirectory

namespace telvira {

namespace {

// The set is built with an explicit length of 3 so that NUL is part of it; a plain literal would
// stop at the NUL and check only CR and LF. For example, "a\r\nDELE x" is rejected.
bool IsSafeCommandText(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Null handles are skipped, so a pair from Take(true), whose second handle is null, can be passed
// as it is.
void CloseHandleQuietly(HINTERNET handle) {
  if (handle != nullptr) InternetCloseHandle(handle);
}

}  // namespace

// Outlives the client whenever a call thread still holds its own shared_ptr copy, so a late thread
// never writes into freed memory.
struct WinInetFtpClient::Handles {
  std::mutex lock;
  std::condition_variable changed;  // a call ended, or the client was aborted
  // Null until Open stores it; Take clears it.
  HINTERNET internet = nullptr;
  // Set by Connect's call thread, under the lock, only when the session is still the one that call
  // started on.
  HINTERNET connection = nullptr;
  // Set only by Abort, and nothing in this file clears it, so an aborted client stays aborted even
  // across a later Open.
  bool aborted = false;

  // Takes the handles out (under lock), so that nobody else closes or uses them again.
  std::pair<HINTERNET, HINTERNET> Take(bool connectionOnly) {
    const std::lock_guard<std::mutex> guard(lock);
    // Take(true) returns {connection, nullptr} and leaves the Internet handle for a later Connect;
    // Take(false) empties both slots.
    HINTERNET c = std::exchange(connection, nullptr);
    HINTERNET i = connectionOnly ? nullptr : std::exchange(internet, nullptr);
    return {c, i};
  }
};

// Closes taken handles; a call that waits for the server on them returns (on Windows at once,
// elsewhere when its wait ends).
static void CloseTaken(std::pair<HINTERNET, HINTERNET> taken) {
  // The connection, a child of the Internet handle, is closed before its parent.
  CloseHandleQuietly(taken.first);
  CloseHandleQuietly(taken.second);
}

// The same on a thread of its own: closing a connection says goodbye to the server (QUIT),
// which a server that hangs never answers.
static void CloseTakenLater(std::pair<HINTERNET, HINTERNET> taken) {
  // With nothing taken, no thread is started.
  if (taken.first == nullptr && taken.second == nullptr) return;
  try {
    // The thread gets its own copy of the pair and is detached, so the caller never waits for the
    // server's goodbye.
    std::thread([taken] { CloseTaken(taken); }).detach();
  } catch (const std::system_error&) {
    // If no thread can be made, the handles are closed on the calling thread, which then waits as
    // long as the close takes.
    CloseTaken(taken);
  }
}

// Handles exists from construction on, so Abort and Ready can lock it before Open.
WinInetFtpClient::WinInetFtpClient() : handles_(std::make_shared<Handles>()) {}

// Closes inline; a call thread still running keeps its own copy of Handles and its own handle
// values.
WinInetFtpClient::~WinInetFtpClient() { CloseInternet(); }

std::unique_ptr<FtpClientPort> WinInetFtpClient::Make() {
  return std::make_unique<WinInetFtpClient>();
}

// Records the kind and returns false, so every step can end with "return Fail(...)".
bool WinInetFtpClient::Fail(InetFailure failure) {
  lastFailure_ = failure;
  return false;
}

// Checks in a fixed order. An aborted session reports kCancelled even if it also timed out, and a
// broken one reports kTimeout before the connection state is looked at.
bool WinInetFtpClient::Ready() {
  {
    const std::lock_guard<std::mutex> guard(handles_->lock);
    if (handles_->aborted) return Fail(InetFailure::kCancelled);
  }
  if (broken_) return Fail(InetFailure::kTimeout);
  if (!connected_) return Fail(InetFailure::kInvalidHandle);
  return true;
}

bool WinInetFtpClient::Call(const std::function<bool(void* internet, void* connection)>& call,
                            InetFailure fallback) {
  struct Outcome {
    bool done = false;
    bool ok = false;
    DWORD error = 0;
    std::string reply;
  };
  // Shared with the thread because the thread may finish after this step has returned on a timeout
  // or abort, and still writes its outcome.
  auto outcome = std::make_shared<Outcome>();
  // The thread's own copy keeps the mutex and condition variable alive even if the client is
  // destroyed meanwhile.
  auto handles = handles_;
  HINTERNET internet = nullptr;
  HINTERNET connection = nullptr;
  {
    const std::lock_guard<std::mutex> guard(handles->lock);
    if (handles->aborted) return Fail(InetFailure::kCancelled);
    // The handle values are copied under the lock. The thread uses these copies even after Take
    // clears the slots, and closing them is what ends its wait.
    internet = handles->internet;
    connection = handles->connection;
  }
  try {
    std::thread([handles, outcome, call, internet, connection] {
      {
        const std::lock_guard<std::mutex> guard(handles->lock);
        if (handles->aborted) {  // given up before it began: nothing goes to the server
          outcome->done = true;
          handles->changed.notify_all();
          return;
        }
      }
      // Cleared so that a call failing without setting an error maps to the caller's fallback
      // through ERROR_SUCCESS.
      SetLastError(ERROR_SUCCESS);
      const bool ok = call(internet, connection);
      // Read straight after the call, before the reply query or the lock can change the thread's
      // error value.
      const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
      // The server's reply is kept per thread: it is read here, on the call's thread.
      std::string reply = win::LastResponseInfoOfThread();
      // All fields, done among them, are written under the waiter's lock, so the waiter never sees
      // done with the other fields unset.
      const std::lock_guard<std::mutex> guard(handles->lock);
      outcome->ok = ok;
      outcome->error = error;
      outcome->reply = std::move(reply);
      outcome->done = true;
      handles->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Fail(InetFailure::kInternal);
  }

  std::unique_lock<std::mutex> guard(handles->lock);
  // Returns false only when deadline_ (set by Connect) passes while neither done nor aborted
  // holds.
  const bool ended = handles->changed.wait_until(guard, deadline_,
                                                 [&] { return outcome->done || handles->aborted; });
  // Abort wins even over a call that had already ended, so an aborted step always reports
  // kCancelled.
  if (handles->aborted) return Fail(InetFailure::kCancelled);
  if (!ended) {
    // Over the session's limit: the session is given up; its call ends on its own.
    guard.unlock();
    // Ready then fails every later step with kTimeout.
    broken_ = true;
    // Take locks the same mutex, which is why the guard was released first; closing on another
    // thread keeps a hung server from holding this step.
    CloseTakenLater(handles->Take(false));
    return Fail(InetFailure::kTimeout);
  }
  // A success with no reply keeps the previous reply. A failure always replaces it, even with an
  // empty text, so it never shows an older step's reply.
  if (!outcome->reply.empty() || !outcome->ok) lastReply_ = outcome->reply;
  if (outcome->ok) return true;
  // For example, ERROR_INTERNET_TIMEOUT gives kTimeout, while a failure with no error number gives
  // the step's fallback.
  return Fail(win::InetFailureOfError(outcome->error, fallback));
}

bool WinInetFtpClient::Open(const std::string& agent) {
  {
    const std::lock_guard<std::mutex> guard(handles_->lock);
    if (handles_->aborted) return Fail(InetFailure::kCancelled);
  }
  // Drops any earlier session, so Open may be called again to start over.
  CloseInternet();
  agent_ = agent;
  lastFailure_ = InetFailure::kNone;
  lastReply_.clear();
  broken_ = false;
  // A failed InternetOpenW that sets no error maps to kInternal.
  SetLastError(ERROR_SUCCESS);
  HINTERNET internet =
      InternetOpenW(zk::WideOf(agent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (internet == nullptr)
    return Fail(win::InetFailureOfError(GetLastError(), InetFailure::kInternal));
  // Copied into DWORDs because InternetSetOptionW reads the value through a pointer and a byte
  // size.
  DWORD connectMs = timeouts_.connectMs;
  DWORD responseMs = timeouts_.responseMs;
  InternetSetOptionW(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
  // Reply and data waits, in both directions, all get responseMs; only building a connection uses
  // connectMs.
  for (DWORD option : {static_cast<DWORD>(INTERNET_OPTION_RECEIVE_TIMEOUT),
                       static_cast<DWORD>(INTERNET_OPTION_SEND_TIMEOUT),
                       static_cast<DWORD>(INTERNET_OPTION_DATA_RECEIVE_TIMEOUT),
                       static_cast<DWORD>(INTERNET_OPTION_DATA_SEND_TIMEOUT)}) {
    InternetSetOptionW(internet, option, &responseMs, sizeof responseMs);
  }
  const std::lock_guard<std::mutex> guard(handles_->lock);
  // Abort may run while InternetOpenW works, and its Take then found nothing to close, so the new
  // handle is closed here instead of being stored.
  if (handles_->aborted) {
    InternetCloseHandle(internet);
    return Fail(InetFailure::kCancelled);
  }
  handles_->internet = internet;
  return true;
}

bool WinInetFtpClient::Connect(const FtpLogin& login) {
  {
    const std::lock_guard<std::mutex> guard(handles_->lock);
    if (handles_->aborted) return Fail(InetFailure::kCancelled);
    // Open must have succeeded first.
    if (handles_->internet == nullptr) return Fail(InetFailure::kInvalidHandle);
  }
  // Only the connection is replaced; the Internet handle and its time-outs stay.
  if (connected_) CloseConnection();
  lastReply_.clear();
  // Checked before the login's texts, so kFtps and kSftp fail the same way whatever else the login
  // holds.
  if (login.transport != FtpTransport::kFtp) return Fail(InetFailure::kTransportUnavailable);
  if (!IsSafeCommandText(login.host) || !IsSafeCommandText(login.user) ||
      !IsSafeCommandText(login.password) || login.port < 0 || login.port > 65535) {
    return Fail(InetFailure::kInvalidParameter);
  }
  broken_ = false;
  // The session limit starts here. With the default totalMs of 40000, every later step must end
  // within 40 s of this moment.
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts_.totalMs);
  // Wide copies are captured by value because the call may run, and still need them, after Connect
  // has returned.
  const std::wstring host = zk::WideOf(login.host);
  const std::wstring user = zk::WideOf(login.user);
  const std::wstring password = zk::WideOf(login.password);
  const auto port =
      static_cast<INTERNET_PORT>(login.port == 0 ? INTERNET_DEFAULT_FTP_PORT : login.port);
  const DWORD flags = login.passive ? INTERNET_FLAG_PASSIVE : 0;
  auto made = std::make_shared<HINTERNET>(nullptr);
  auto handles = handles_;
  const bool ok = Call(
      [made, handles, host, user, password, port, flags](void* internet, void*) {
        HINTERNET c =
            InternetConnectW(static_cast<HINTERNET>(internet), host.c_str(), port, user.c_str(),
                             password.c_str(), INTERNET_SERVICE_FTP, flags, 0);
        if (c == nullptr) return false;
        const DWORD error = GetLastError();
        bool keep = false;
        {
          const std::lock_guard<std::mutex> guard(handles->lock);
          // The connection is kept only if the session was not aborted and its Internet handle is
          // still the one the call used. Otherwise no client slot would own it, and nothing would
          // close it.
          keep = !handles->aborted && handles->internet == internet;
          if (keep) handles->connection = c;
        }
        if (!keep) {  // the session was given up meanwhile: the connection goes at once
          InternetCloseHandle(c);
          // This error maps to kCancelled through InetFailureOfError.
          SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
          return false;
        }
        SetLastError(error);
        return true;
      },
      InetFailure::kCannotConnect);
  if (!ok) return false;
  // Set only on success, so Ready refuses the other steps until a connection exists.
  connected_ = true;
  return true;
}

bool WinInetFtpClient::SetCurrentDirectory(const std::string& dir) {
  if (!Ready()) return false;
  // A directory name with CR or LF could otherwise add a second command to the control connection.
  if (!IsSafeCommandText(dir)) return Fail(InetFailure::kInvalidParameter);
  const std::wstring wide = zk::WideOf(dir);
  return Call(
      [wide](void*, void* connection) {
        return FtpSetCurrentDirectoryW(static_cast<HINTERNET>(connection), wide.c_str()) != FALSE;
      },
      InetFailure::kServerRefused);
}

bool WinInetFtpClient::PutFile(const std::string& localFile, const std::string& remoteFile,
                               bool binary) {
  if (!Ready()) return false;
  // The local path never reaches a command, so only NUL is refused there, because it would cut the
  // path short.
  if (remoteFile.empty() || !IsSafeCommandText(remoteFile) ||
      localFile.find('\0') != std::string::npos) {
    return Fail(InetFailure::kInvalidParameter);
  }
  const std::wstring local = zk::WideOf(localFile);
  // The local file is checked here, as every client of the upload checks it.
  const DWORD attributes = GetFileAttributesW(local.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // For example, a missing folder in the path gives kFileNotFound, while any other reason, such
    // as access denied, gives kAccessDenied.
    return Fail(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                    ? InetFailure::kFileNotFound
                    : InetFailure::kAccessDenied);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Fail(InetFailure::kAccessDenied);
  // Opens for reading, sharing read and write, so a file that another process is writing still
  // passes. The handle is closed at once; this only proves the file can be opened at this moment.
  HANDLE probe = CreateFileW(local.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return Fail(InetFailure::kAccessDenied);
  CloseHandle(probe);
  const std::wstring remote = zk::WideOf(remoteFile);
  const DWORD type = binary ? FTP_TRANSFER_TYPE_BINARY : FTP_TRANSFER_TYPE_ASCII;
  // The remote name is sent as given, relative to the directory set by SetCurrentDirectory.
  return Call(
      [local, remote, type](void*, void* connection) {
        return FtpPutFileW(static_cast<HINTERNET>(connection), local.c_str(), remote.c_str(), type,
                           0) != FALSE;
      },
      InetFailure::kServerRefused);
}

bool WinInetFtpClient::RenameFile(const std::string& from, const std::string& to) {
  if (!Ready()) return false;
  // Both names must be non-empty and free of CR, LF and NUL, since each becomes a command
  // argument.
  if (from.empty() || to.empty() || !IsSafeCommandText(from) || !IsSafeCommandText(to)) {
    return Fail(InetFailure::kInvalidParameter);
  }
  const std::wstring a = zk::WideOf(from);
  const std::wstring b = zk::WideOf(to);
  return Call(
      [a, b](void*, void* connection) {
        return FtpRenameFileW(static_cast<HINTERNET>(connection), a.c_str(), b.c_str()) != FALSE;
      },
      InetFailure::kServerRefused);
}

bool WinInetFtpClient::DeleteFile(const std::string& name) {
  if (!Ready()) return false;
  // An empty name is refused before any call reaches the server.
  if (name.empty() || !IsSafeCommandText(name)) return Fail(InetFailure::kInvalidParameter);
  const std::wstring wide = zk::WideOf(name);
  return Call(
      [wide](void*, void* connection) {
        return FtpDeleteFileW(static_cast<HINTERNET>(connection), wide.c_str()) != FALSE;
      },
      InetFailure::kServerRefused);
}

// Closes on the calling thread, so it waits for the close to finish; the Internet handle stays for
// a later Connect.
void WinInetFtpClient::CloseConnection() {
  connected_ = false;
  CloseTaken(handles_->Take(true));
}

// Also used by Open and the destructor; ends both handles.
void WinInetFtpClient::CloseInternet() {
  connected_ = false;
  CloseTaken(handles_->Take(false));
}

void WinInetFtpClient::Abort() {
  {
    const std::lock_guard<std::mutex> guard(handles_->lock);
    // A second Abort does nothing.
    if (handles_->aborted) return;
    handles_->aborted = true;
    // Wakes a step waiting in Call, which then fails with kCancelled.
    handles_->changed.notify_all();
  }
  // Closing the handles ends a call that waits for the server.
  CloseTakenLater(handles_->Take(false));
}

}  // namespace telvira
