/*
 * Fetches one http or https address at a time with a WinINet GET on a detached thread, following
 * redirects itself. It reports the end to its owner through a message-only window. The thread
 * posts kDoneMessage carrying the request's serial, and a window timer carries the overall
 * deadline. Both are handled by the thread that created the transfer, when that thread dispatches
 * messages. A Request object is shared by the transfer and its thread: it holds the handles and
 * the outcome under its own mutex. Cancel, Finish and the destructor close those handles to end a
 * wait, and raise serial_ or drop the request so that late messages are ignored. The received body
 * is kept as bytes, and GetChunk hands it out in pieces converted from Windows-1252.
 */
#include "WinInetTransfer.h"

#include <wininet.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "WinInetCommon.h"
#include "runtime/Cp1252.h"
#include "runtime/win/WideText.h"

namespace telvira {

namespace {

// A number in the application range, which no system message uses.
constexpr UINT kDoneMessage = WM_APP + 1;
// WindowProc acts only on a timer with this id.
constexpr UINT_PTR kDeadlineTimer = 1;
constexpr wchar_t kWindowClass[] = L"TelviraInetTransfer";

// Only these statuses are followed. Others, such as 300 or 304, fall outside 200..299 and end as
// an HTTP status error.
bool IsRedirectStatus(DWORD code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The parts of an address that a leg needs.
struct Target {
  bool https = false;
  std::wstring host;  // without brackets
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

// Splits an http or https address; kUnknownScheme for another scheme, kInvalidUrl for what is
// no address with a host.
InetFailure Crack(const std::wstring& url, Target& target) {
  const auto colon = url.find(L"://");
  // A "://" at the very start means there is no scheme at all, which is kInvalidUrl rather than
  // kUnknownScheme.
  if (colon == std::wstring::npos || colon == 0) return InetFailure::kInvalidUrl;
  const std::wstring scheme = Lower(url.substr(0, colon));
  if (scheme != L"http" && scheme != L"https") return InetFailure::kUnknownScheme;
  wchar_t host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH;
  // The pointers set this way point into url, so the path is copied into target before url could
  // change.
  parts.dwUrlPathLength = 1;  // pointers into url
  parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return InetFailure::kInvalidUrl;
  }
  target.https = scheme == L"https";
  // On return, dwHostNameLength holds the number of characters copied into host.
  target.host.assign(host, parts.dwHostNameLength);
  // For example, "[::1]" becomes "::1", the form the address functions take.
  if (target.host.size() >= 2 && target.host.front() == L'[' && target.host.back() == L']') {
    target.host = target.host.substr(1, target.host.size() - 2);
  }
  if (target.host.empty()) return InetFailure::kInvalidUrl;
  // With no port in the address, 80 or 443 is used depending on the scheme.
  target.port = parts.nPort != 0
                    ? parts.nPort
                    : static_cast<INTERNET_PORT>(target.https ? INTERNET_DEFAULT_HTTPS_PORT
                                                              : INTERNET_DEFAULT_HTTP_PORT);
  target.path.clear();
  if (parts.lpszUrlPath != nullptr) target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) {
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  }
  if (target.path.empty() || target.path.front() != L'/') target.path.insert(0, L"/");
  return InetFailure::kNone;
}

// The host's first IPv4 address as text; the host itself when it is one; empty when it has
// none (an IPv6 address, a name without an IPv4 address, a name that is not known).
std::wstring FirstIpv4(const std::wstring& host) {
  IN_ADDR literal{};
  if (InetPtonW(AF_INET, host.c_str(), &literal) == 1) return host;
  IN6_ADDR literal6{};
  // An IPv6 literal has no IPv4 address, so the result is empty.
  if (InetPtonW(AF_INET6, host.c_str(), &literal6) == 1) return {};
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;  // every family, the IPv4 ones taken
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  if (GetAddrInfoW(host.c_str(), nullptr, &hints, &found) != 0) return {};
  std::wstring text;
  for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
    // Addresses of other families are skipped; the first IPv4 address that converts to text is
    // taken.
    if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
    wchar_t buffer[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (InetNtopW(AF_INET, &in->sin_addr, buffer, INET_ADDRSTRLEN) != nullptr) {
      text = buffer;
      break;
    }
  }
  // The list is freed whether or not an IPv4 address was found.
  FreeAddrInfoW(found);
  return text;
}

std::wstring QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  // With a null buffer this call only reports the size in bytes.
  HttpQueryInfoW(request, what, nullptr, &size, nullptr);
  if (size == 0) return {};
  // The size is in bytes, so it is halved into wide characters, plus one for the terminator.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (!HttpQueryInfoW(request, what, buffer.data(), &size, nullptr)) return {};
  // After a successful read, size counts bytes without the terminator, so size / 2 characters are
  // taken.
  return std::wstring(buffer.data(), size / sizeof(wchar_t));
}

}  // namespace

// One request, shared by the transfer and the request's thread.
struct WinInetTransfer::Request {
  // The window kDoneMessage is posted to.
  HWND window = nullptr;
  // Matched against the transfer's serial_ in OnDone.
  std::uint64_t serial = 0;
  std::wstring url;
  // Applied by RunLegs to each WinINet time-out option.
  DWORD timeoutMs = 0;

  std::mutex lock;
  // Set once, by CancelAndClose, and never cleared.
  bool cancelled = false;
  HINTERNET handles[3] = {nullptr, nullptr, nullptr};  // session, connection, request
  // The outcome, written by the thread before it posts kDoneMessage.
  bool completed = false;
  InetError error;
  std::string body;

  // Keeps an open handle where Cancel finds it; false (the handle closed) once cancelled.
  bool Keep(int slot, HINTERNET handle) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      // A handle made after cancellation is closed at once rather than stored, because
      // CancelAndClose has already emptied the slots.
      if (!cancelled) {
        handles[slot] = handle;
        return true;
      }
    }
    InternetCloseHandle(handle);
    return false;
  }
  // The handle is taken under the lock but closed outside it, so either Close or CancelAndClose
  // closes a given handle, never both.
  void Close(int slot) {
    HINTERNET handle = nullptr;
    {
      const std::lock_guard<std::mutex> guard(lock);
      handle = std::exchange(handles[slot], nullptr);
    }
    if (handle != nullptr) InternetCloseHandle(handle);
  }
  HINTERNET Handle(int slot) {
    const std::lock_guard<std::mutex> guard(lock);
    return handles[slot];
  }
  // Cancel: nothing of the request is heard any more; its handles are closed, which ends a
  // wait for the server.
  void CancelAndClose() {
    HINTERNET taken[3] = {};
    {
      const std::lock_guard<std::mutex> guard(lock);
      cancelled = true;
      for (int i = 0; i < 3; ++i) taken[i] = std::exchange(handles[i], nullptr);
    }
    // Closes the request, then the connection, then the session: children before their parent.
    for (int i = 2; i >= 0; --i) {
      if (taken[i] != nullptr) InternetCloseHandle(taken[i]);
    }
  }

  void Run();
  InetError RunLegs(std::string& body);
};

InetError WinInetTransfer::Request::RunLegs(std::string& out) {
  constexpr int kSession = 0, kConnection = 1, kRequest = 2;
  // Uses no proxy.
  HINTERNET session = InternetOpenW(L"Telvira", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (session == nullptr) {
    return InetError::Of(win::InetFailureOfError(GetLastError(), InetFailure::kInternal));
  }
  // From here on, every handle is stored through Keep, so a Cancel in progress finds it or Keep
  // closes it.
  if (!Keep(kSession, session)) return InetError::Of(InetFailure::kCancelled);
  for (DWORD option : {static_cast<DWORD>(INTERNET_OPTION_CONNECT_TIMEOUT),
                       static_cast<DWORD>(INTERNET_OPTION_SEND_TIMEOUT),
                       static_cast<DWORD>(INTERNET_OPTION_RECEIVE_TIMEOUT)}) {
    DWORD ms = timeoutMs;
    InternetSetOptionW(session, option, &ms, sizeof ms);
  }

  // The address of the current leg; each redirect replaces it.
  std::wstring current = url;
  bool previousHttps = false;
  for (int leg = 0;; ++leg) {
    // On the first leg a host without an address means the name was not resolved; after a redirect
    // it counts as a failed redirect.
    const InetFailure noAddress =
        leg == 0 ? InetFailure::kNameNotResolved : InetFailure::kRedirectFailed;
    Target target;
    const InetFailure bad = Crack(current, target);
    if (bad != InetFailure::kNone) {
      // Likewise, a bad address on a later leg comes from the Location header, so it is reported
      // as kRedirectFailed.
      return InetError::Of(leg == 0 ? bad : InetFailure::kRedirectFailed);
    }
    // From https on, the request stays secure.
    if (leg > 0 && previousHttps && !target.https) {
      return InetError::Of(InetFailure::kRedirectFailed);
    }
    previousHttps = target.https;
    std::wstring connectTo = target.host;
    std::wstring hostHeader;
    if (!target.https) {
      connectTo = FirstIpv4(target.host);
      if (connectTo.empty()) return InetError::Of(noAddress);
      // When the host already is that address, the default Host header is right and none is added.
      if (connectTo != target.host) {
        hostHeader = L"Host: " + target.host;
        if (target.port != INTERNET_DEFAULT_HTTP_PORT) {
          hostHeader += L":" + std::to_wstring(target.port);
        }
        hostHeader += L"\r\n";
      }
    }
    {
      // Checked again before connecting, so a cancel during name lookup starts no connection.
      const std::lock_guard<std::mutex> guard(lock);
      if (cancelled) return InetError::Of(InetFailure::kCancelled);
    }
    HINTERNET connection = InternetConnectW(Handle(kSession), connectTo.c_str(), target.port,
                                            nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connection == nullptr) {
      return InetError::Of(win::InetFailureOfError(GetLastError(), InetFailure::kCannotConnect));
    }
    if (!Keep(kConnection, connection)) return InetError::Of(InetFailure::kCancelled);
    // No cache, cookies, dialogs or automatic log-in. Automatic redirects are off, so the loop
    // follows them itself and can apply its https and count rules.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                  INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI |
                  INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_AUTO_REDIRECT |
                  INTERNET_FLAG_KEEP_CONNECTION;
    if (target.https) flags |= INTERNET_FLAG_SECURE;
    HINTERNET request = HttpOpenRequestW(connection, L"GET", target.path.c_str(), L"HTTP/1.1",
                                         nullptr, nullptr, flags, 0);
    if (request == nullptr) {
      return InetError::Of(win::InetFailureOfError(GetLastError(), InetFailure::kInvalidUrl));
    }
    if (!Keep(kRequest, request)) return InetError::Of(InetFailure::kCancelled);
    if (!hostHeader.empty()) {
      // A length of -1 means the header text ends at its NUL. ADD with REPLACE adds the header or
      // overwrites the default one.
      HttpAddRequestHeadersW(request, hostHeader.c_str(), static_cast<DWORD>(-1),
                             HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    }
    if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
      return InetError::Of(win::InetFailureOfError(GetLastError(), InetFailure::kCannotConnect));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    // Asks for the status as a number, so status holds, for example, 200 or 302.
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr)) {
      return InetError::Of(InetFailure::kInvalidResponse);
    }
    if (IsRedirectStatus(status)) {
      const std::wstring location = QueryText(request, HTTP_QUERY_LOCATION);
      // Legs count from 0, so at most kMaxRedirects redirects are followed; a redirect on leg
      // kMaxRedirects fails.
      if (location.empty() || leg >= kMaxRedirects) {
        return InetError::Of(InetFailure::kRedirectFailed);
      }
      DWORD length = INTERNET_MAX_URL_LENGTH;
      std::vector<wchar_t> combined(length + 1, L'\0');
      if (!InternetCombineUrlW(current.c_str(), location.c_str(), combined.data(), &length,
                               ICU_NO_ENCODE)) {
        return InetError::Of(InetFailure::kRedirectFailed);
      }
      current.assign(combined.data(), length);
      // Only the request and the connection are closed; the session and its time-outs serve the
      // next leg.
      Close(kRequest);
      Close(kConnection);
      continue;
    }
    // Any other status ends the transfer with its number and reason text.
    if (status < 200 || status > 299) {
      return InetError::HttpStatus(static_cast<int>(status),
                                   zk::Utf8Of(QueryText(request, HTTP_QUERY_STATUS_TEXT)));
    }
    DWORD contentLength = 0;
    size = sizeof contentLength;
    // A declared length over the limit fails before any body is read. Without a numeric
    // Content-Length, the limit is checked while reading instead.
    if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &contentLength,
                       &size, nullptr) &&
        contentLength > kMaxBodyBytes) {
      return InetError::Of(InetFailure::kResponseTooLong);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
      DWORD read = 0;
      if (!InternetReadFile(request, buffer, sizeof buffer, &read)) {
        return InetError::Of(
            win::InetFailureOfError(GetLastError(), InetFailure::kConnectionAborted));
      }
      if (read == 0) break;
      // Checked before appending, so received never grows past kMaxBodyBytes.
      if (received.size() + read > static_cast<std::size_t>(kMaxBodyBytes)) {
        return InetError::Of(InetFailure::kResponseTooLong);
      }
      received.append(buffer, read);
    }
    // out is written only on success.
    out = std::move(received);
    return InetError{};
  }
}

void WinInetTransfer::Request::Run() {
  std::string got;
  const InetError result = RunLegs(got);
  // Every handle is closed before the outcome is reported, request first and session last.
  Close(2);
  Close(1);
  Close(0);
  {
    const std::lock_guard<std::mutex> guard(lock);
    // After a cancel, the outcome is neither stored nor posted.
    if (cancelled) return;  // nobody listens any more
    // completed holds exactly when RunLegs returned kNone.
    completed = result.failure == InetFailure::kNone;
    error = result;
    body = std::move(got);
  }
  // Posted after the lock is released; OnDone then reads the outcome under the same lock.
  PostMessageW(window, kDoneMessage, static_cast<WPARAM>(serial), 0);
}

WinInetTransfer::WinInetTransfer() {
  // The window class is registered once per process, however many transfers are made.
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &WinInetTransfer::WindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kWindowClass;
    RegisterClassExW(&cls);
  });
  // A message-only window: it is never shown and only receives posted and timer messages.
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // Stores this so WindowProc can find the transfer. If no window could be made, Execute starts
  // nothing.
  if (window_ != nullptr)
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WinInetTransfer::~WinInetTransfer() {
  // Raising the serial makes OnDone ignore any message the old request still posts.
  ++serial_;
  if (request_) request_->CancelAndClose();
  request_.reset();
  executing_ = false;
  if (window_ != nullptr) {
    // Cleared before DestroyWindow, so messages that arrive during or after the teardown go to
    // default handling instead of the destroyed object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

LRESULT CALLBACK WinInetTransfer::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  // Null before the constructor stores this and after the destructor clears it.
  auto* self = reinterpret_cast<WinInetTransfer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr) {
    if (message == kDoneMessage) {
      self->OnDone(static_cast<std::uint64_t>(wParam));
      return 0;
    }
    if (message == WM_TIMER && wParam == kDeadlineTimer) {
      self->OnTimeout();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void WinInetTransfer::Execute(const std::string& url) {
  if (executing_) return;  // one request at a time; the running one goes on
  // Without its window nothing could be reported: no request starts (the next update tries
  // again).
  if (window_ == nullptr) return;
  if (request_) request_->CancelAndClose();
  request_.reset();
  // The earlier body is dropped even if it was not fully read.
  body_.clear();
  readPos_ = 0;
  failure_ = InetError{};
  executing_ = true;
  auto request = std::make_shared<Request>();
  request->window = window_;
  // Each request gets a new serial, so messages from an older request no longer match.
  request->serial = ++serial_;
  request->url = zk::WideOf(url);
  // A time-out of 0 or less becomes 1 ms.
  request->timeoutMs = static_cast<DWORD>(std::max(1, timeoutMs_));
  request_ = request;
  // This overall deadline fires on the owning thread, separately from WinINet's per-wait
  // time-outs.
  SetTimer(window_, kDeadlineTimer, static_cast<UINT>(std::max(1, timeoutMs_)), nullptr);

  Target target;
  // Parsed here as well, so a bad address fails without starting a thread.
  const InetFailure bad = Crack(request->url, target);
  if (bad != InetFailure::kNone) {
    // Reported later, like every other end of a request: Execute itself returns at once.
    request->error = InetError::Of(bad);
    PostMessageW(window_, kDoneMessage, static_cast<WPARAM>(request->serial), 0);
    return;
  }
  try {
    // The thread owns its own shared_ptr, so the Request lives on after Cancel or Finish drops
    // request_.
    std::thread([request] { request->Run(); }).detach();
  } catch (const std::system_error&) {
    // Without a thread, the failure still arrives as a posted message, like every other end.
    request->error = InetError::Of(InetFailure::kInternal);
    PostMessageW(window_, kDoneMessage, static_cast<WPARAM>(request->serial), 0);
  }
}

void WinInetTransfer::OnDone(std::uint64_t serial) {
  // Also ignored once the request has ended by timeout or Cancel, since executing_ is then false.
  if (serial != serial_ || !executing_ || !request_) return;  // a cancelled request's word
  bool completed = false;
  InetError error;
  std::string body;
  {
    const std::lock_guard<std::mutex> guard(request_->lock);
    completed = request_->completed;
    error = request_->error;
    // The body is moved out under the lock so the thread never writes while it is copied.
    body = std::move(request_->body);
  }
  Finish(error, std::move(body), completed);
}

void WinInetTransfer::OnTimeout() {
  // Window timers repeat, so this one is stopped on its first tick.
  KillTimer(window_, kDeadlineTimer);
  if (!executing_) return;
  // The running request is cancelled inside Finish; whatever it posts later is ignored.
  Finish(InetError::Of(InetFailure::kTimeout), {}, false);
}

void WinInetTransfer::Finish(const InetError& error, std::string body, bool completed) {
  KillTimer(window_, kDeadlineTimer);
  // Closing the handles ends a thread that is still waiting, and its later outcome is dropped.
  if (request_) request_->CancelAndClose();  // its thread is done or is given up
  request_.reset();
  // The request is over when its final state is reported: the handler may read the body, and
  // the next request may start while it runs.
  executing_ = false;
  if (completed) {
    body_ = std::move(body);
    readPos_ = 0;
    onStateChanged.Raise(kInetStateResponseCompleted);
  } else {
    // A failed end always carries a failure kind; a missing one becomes kInternal.
    failure_ = error.failure == InetFailure::kNone ? InetError::Of(InetFailure::kInternal) : error;
    body_.clear();
    readPos_ = 0;
    onStateChanged.Raise(kInetStateError);
  }
}

void WinInetTransfer::Cancel() {
  ++serial_;  // what the cancelled request still posts is dropped
  // With no timer set, KillTimer has nothing to stop.
  KillTimer(window_, kDeadlineTimer);
  if (request_) request_->CancelAndClose();
  request_.reset();
  if (executing_) {  // a request that has not completed has no body
    body_.clear();
    readPos_ = 0;
  }
  // After this, a new Execute may start at once.
  executing_ = false;
}

InetTransferPort::Chunk WinInetTransfer::GetChunk(int maxChars) {
  Chunk chunk;
  // Returns an empty chunk for a maxChars of 0 or less, and once the whole body has been read.
  if (maxChars <= 0 || readPos_ >= body_.size()) return chunk;
  // For example, with a 10-byte body, readPos_ 8 and maxChars 4, n is 2.
  const std::size_t n = std::min(static_cast<std::size_t>(maxChars), body_.size() - readPos_);
  // Windows-1252 uses one byte per character, so a cut at any byte never splits a character.
  chunk.data = zk::FromCp1252(std::string_view(body_.data() + readPos_, n));
  readPos_ += n;
  return chunk;
}

}  // namespace telvira
