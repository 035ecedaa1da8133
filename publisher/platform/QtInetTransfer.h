#pragma once
// The Internet Transfer control of the IP-echo request, realised with QNetworkAccessManager:
// one asynchronous HTTP GET at a time, whose end is reported on the thread that owns this
// object (the user-interface thread) as state 11 (error, with what went wrong in LastFailure)
// or state 12 (response completed, body readable with GetChunk).
//
// Choices made here:
// - No proxy. The echo service must see the address the PC itself goes out with; through a
//   proxy it would answer with the proxy's address.
// - An HTTP status outside 200..299 is an error (state 11, kHttpStatus with the status number
//   and the server's reason text): an error page must never be taken for the address.
//   Redirects are followed (at most 5).
// - The body is decoded as Windows-1252, byte by byte, as the control hands text out in the
//   system's code page; one byte is one character, so GetChunk(n) gives at most n bytes' worth.
// - A request ends after at most 30 s (settable) and a body of more than 64 KiB is refused,
//   both as state 11, so a stalling or flooding service cannot block later updates.
// - StillExecuting stays true from Execute until the handler of the final state has returned
//   (or Cancel was called), so no second request can start while the body is being read.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "PublisherPorts.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace telvira {

class QtInetTransfer : public InetTransferPort {
 public:
  static constexpr int kDefaultTimeoutMs = 30000;
  static constexpr std::int64_t kMaxBodyBytes = 64 * 1024;

  QtInetTransfer();
  ~QtInetTransfer() override;
  QtInetTransfer(const QtInetTransfer&) = delete;
  QtInetTransfer& operator=(const QtInetTransfer&) = delete;

  // The longest a request may take from Execute to its last byte.
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  int TimeoutMs() const { return timeoutMs_; }

  void Execute(const std::string& url) override;
  bool StillExecuting() const override { return executing_; }
  void Cancel() override;
  Chunk GetChunk(int maxChars) override;
  InetError LastFailure() const override { return failure_; }

 private:
  void OnReadyRead();
  void OnFinished();
  void Fail(InetError error);
  void Report(int state);
  void DropReply();

  std::unique_ptr<QNetworkAccessManager> manager_;
  QObject context_;  // receiver of the posted events; going away with this object stops them
  QPointer<QNetworkReply> reply_;
  QTimer deadline_;
  int timeoutMs_ = kDefaultTimeoutMs;
  bool executing_ = false;
  std::uint64_t serial_ = 0;  // the request that events belong to
  QByteArray body_;
  qsizetype readPos_ = 0;
  InetError failure_;
};

}  // namespace telvira
