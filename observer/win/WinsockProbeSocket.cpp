#include "WinsockProbeSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "runtime/win/WideText.h"

namespace hostorix {

namespace {

constexpr UINT kConnectedMessage = WM_APP + 2;
constexpr wchar_t kWindowClass[] = L"HostorixProbeSocket";
// The longest an attempt waits for its connection; the logic has given it up long before.
constexpr auto kAttemptLimit = std::chrono::seconds(20);

}  // namespace

struct WinsockProbeSocket::Attempt {
  HWND window = nullptr;
  std::uint64_t generation = 0;
  std::wstring host;
  std::wstring port;
  std::chrono::steady_clock::time_point started;

  std::mutex lock;
  bool closed = false;             // Close came: nothing more is done or posted
  SOCKET socket = INVALID_SOCKET;  // the socket being connected, or the connection
  std::int64_t connectMs = -1;
  std::atomic<bool> running{true};

  // Hands the socket over (under lock) unless the attempt was closed: then it is closed here.
  bool Keep(SOCKET s) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (!closed) {
        socket = s;
        return true;
      }
    }
    closesocket(s);
    return false;
  }
  // Closes the socket the attempt holds (its own end of a failed address, or Close's).
  void Drop() {
    SOCKET s = INVALID_SOCKET;
    {
      const std::lock_guard<std::mutex> guard(lock);
      s = std::exchange(socket, INVALID_SOCKET);
    }
    if (s != INVALID_SOCKET) closesocket(s);
  }
  void CloseFromOwner() {
    {
      const std::lock_guard<std::mutex> guard(lock);
      closed = true;
    }
    Drop();  // ends a wait in select at once
  }
  bool Closed() {
    const std::lock_guard<std::mutex> guard(lock);
    return closed;
  }

  // One address: true once connected (the socket stays with the attempt).
  bool TryAddress(const ADDRINFOW& a, std::chrono::steady_clock::time_point limit);
  void Run();
};

bool WinsockProbeSocket::Attempt::TryAddress(const ADDRINFOW& a,
                                             std::chrono::steady_clock::time_point limit) {
  SOCKET s = ::socket(a.ai_family, a.ai_socktype, a.ai_protocol);
  if (s == INVALID_SOCKET) return false;
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (!Keep(s)) return false;
  if (::connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) == 0) return true;
  if (WSAGetLastError() != WSAEWOULDBLOCK) {
    Drop();
    return false;
  }
  while (!Closed()) {
    const auto left = limit - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    // Short slices: Close ends the wait at once anyway (the socket goes), the slices only keep
    // an eye on the limit.
    timeval slice{0, 200000};
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    const int ready = ::select(0, nullptr, &writable, &failed, &slice);
    if (ready == SOCKET_ERROR) break;  // the socket was closed under the wait
    if (ready == 0) continue;
    if (FD_ISSET(s, &failed)) break;
    if (FD_ISSET(s, &writable)) {
      int error = 0;
      int size = sizeof error;
      if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
          error == 0) {
        return true;
      }
      break;
    }
  }
  Drop();
  return false;
}

void WinsockProbeSocket::Attempt::Run() {
  const auto limit = started + kAttemptLimit;
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* found = nullptr;
  bool connected = false;
  if (GetAddrInfoW(host.c_str(), port.c_str(), &hints, &found) == 0) {
    for (const ADDRINFOW* a = found; a != nullptr && !connected && !Closed(); a = a->ai_next) {
      if (std::chrono::steady_clock::now() >= limit) break;
      connected = TryAddress(*a, limit);
    }
    FreeAddrInfoW(found);
  }
  if (connected) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    {
      const std::lock_guard<std::mutex> guard(lock);
      connectMs = ms;
      if (!closed) PostMessageW(window, kConnectedMessage, static_cast<WPARAM>(generation), 0);
    }
  }
  running.store(false);
}

WinsockProbeSocket::WinsockProbeSocket(int portOverride)
    : portOverride_(portOverride >= 1 && portOverride <= 65535 ? portOverride : 0) {
  WSADATA data{};
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &WinsockProbeSocket::WindowProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = kWindowClass;
    RegisterClassExW(&cls);
  });
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
}

WinsockProbeSocket::~WinsockProbeSocket() {
  Close();
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  // Threads of abandoned attempts may still run: their sockets are closed already, and what
  // they still call fails once the socket library is shut down (each start is counted, so
  // others' use of it goes on).
  if (winsock_) WSACleanup();
}

LRESULT CALLBACK WinsockProbeSocket::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  auto* self = reinterpret_cast<WinsockProbeSocket*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr && message == kConnectedMessage) {
    self->OnConnected(static_cast<std::uint64_t>(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool WinsockProbeSocket::AttemptRunning() const {
  return attempt_ && attempt_->running.load() && !attempt_->Closed();
}

void WinsockProbeSocket::Close() {
  if (attempt_) attempt_->CloseFromOwner();
  attempt_.reset();
}

void WinsockProbeSocket::Connect(const std::string& host, int port) {
  Close();  // one attempt at a time, also when the caller did not close the last one
  const std::uint64_t generation = ++generation_;
  connectMs_ = -1;
  const int target = EffectivePort(port);
  if (host.empty() || target < 1 || target > 65535 || !winsock_ || window_ == nullptr) {
    return;  // nothing to connect to: the attempt ends without a word to the logic
  }
  auto attempt = std::make_shared<Attempt>();
  attempt->window = window_;
  attempt->generation = generation;
  attempt->host = zk::WideOf(host);
  attempt->port = std::to_wstring(target);
  attempt->started = std::chrono::steady_clock::now();
  try {
    std::thread([attempt] { attempt->Run(); }).detach();
  } catch (const std::system_error&) {
    return;
  }
  attempt_ = std::move(attempt);
}

void WinsockProbeSocket::OnConnected(std::uint64_t generation) {
  if (generation != generation_ || !attempt_ || attempt_->Closed()) return;  // abandoned
  {
    const std::lock_guard<std::mutex> guard(attempt_->lock);
    connectMs_ = attempt_->connectMs;
  }
  attempt_->running.store(false);
  onConnect.Raise();  // the logic closes the connection from here
}

}  // namespace hostorix
