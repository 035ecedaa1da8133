#pragma once
// The Internet Transfer control of the IP-echo request over WinINet: one asynchronous HTTP(S)
// GET at a time on a thread of its own, whose end is reported on the thread that made this
// object (the user-interface thread) as state 11 (error, what went wrong in LastFailure) or
// state 12 (response completed, body readable with GetChunk).
//
// - The request's thread posts its outcome to a message-only window of the user-interface
//   thread, so any message loop of that thread delivers it (GetMessage, or PeekMessage where the
//   logic lets pending events through). The state event is raised from that window's procedure,
//   never inside Execute: a request that cannot start (no http or https address) fails the same
//   way, through the message queue.
// - http and https. The request goes straight to the server (no proxy: the echo service must see
//   the PC's own address). Over http it goes to the host's first IPv4 address (looked up on the
//   request's thread) with the name in the Host header, as the address the service sees is the
//   one published; an IPv4 address as host is used as it is; a host without an IPv4 address is
//   kNameNotResolved. Over https WinINet connects to the name itself (the certificate is checked
//   against it), so a host with both kinds of address may be asked over IPv6.
// - https: WinINet checks the server's certificate against the Windows certificate store
//   (chain, date, name) before the request is sent; a failure is kCertificateUntrusted,
//   kCertificateDate or kCertificateNameMismatch, any other failure of the secure channel
//   kSecureChannel; no certificate error is ever ignored. WinINet cannot take further
//   authorities from a file: a CaFile is not used here; an own authority must be imported into
//   the user's store of trusted root authorities.
// - Redirects are followed here, at most 5: from http to http or https, from https to https only
//   (never back to plain HTTP); one that cannot be followed that way is kRedirectFailed.
// - An HTTP status outside 200..299 is kHttpStatus with the server's number and reason text.
// - The body is taken as Windows-1252, one byte one character; more than 64 KiB is
//   kResponseTooLong. A request ends after at most 30 s (settable), the name lookup included
//   (a timer of the window, so a lookup or server that hangs holds nothing up).
// - Cancel closes the request's Internet handles (which ends the thread's wait on Windows) and
//   drops whatever the thread still reports: no state event follows. The thread is never waited
//   for; it holds only what it shares with this object.
// - The request is over when its final state is reported: StillExecuting is false already while
//   the handler runs. The body stays readable until the next Execute.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PublisherPorts.h"

namespace telvira {

class WinInetTransfer : public InetTransferPort {
 public:
  static constexpr int kDefaultTimeoutMs = 30000;
  static constexpr std::int64_t kMaxBodyBytes = 64 * 1024;
  static constexpr int kMaxRedirects = 5;

  WinInetTransfer();
  ~WinInetTransfer() override;
  WinInetTransfer(const WinInetTransfer&) = delete;
  WinInetTransfer& operator=(const WinInetTransfer&) = delete;

  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  int TimeoutMs() const { return timeoutMs_; }

  // Kept, but not used: WinINet trusts the Windows certificate store only (see above).
  void SetCaFile(const std::string& caFile) override { caFile_ = caFile; }
  void Execute(const std::string& url) override;
  bool StillExecuting() const override { return executing_; }
  void Cancel() override;
  Chunk GetChunk(int maxChars) override;
  InetError LastFailure() const override { return failure_; }

  // The message-only window that the request's outcome is posted to.
  HWND Window() const { return window_; }

 private:
  struct Request;  // one request, shared with its thread
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OnDone(std::uint64_t serial);
  void OnTimeout();
  void Finish(const InetError& error, std::string body, bool completed);

  HWND window_ = nullptr;
  int timeoutMs_ = kDefaultTimeoutMs;
  bool executing_ = false;
  std::uint64_t serial_ = 0;
  std::shared_ptr<Request> request_;
  std::string body_;
  std::size_t readPos_ = 0;
  InetError failure_;
  std::string caFile_;
};

}  // namespace telvira
