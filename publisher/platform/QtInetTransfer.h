#pragma once
// The Internet Transfer control of the IP-echo request, realised with QNetworkAccessManager:
// one asynchronous HTTP GET at a time, whose end is reported on the thread that owns this
// object (the user-interface thread) as state 11 (error, with what went wrong in LastFailure)
// or state 12 (response completed, body readable with GetChunk).
//
// Choices made here:
// - IPv4 only. The address the echo service sees is the one that gets published, and that is
//   an IPv4 address; on a line with both kinds the request would otherwise go out over IPv6 and
//   be answered with that address. The host's name is looked up here, on a thread of its own
//   that nobody waits for (within the request's time-out; a name server that never answers
//   holds up neither this nor the end of the program), and the request goes to its first IPv4
//   address, with the name in the Host header; an IPv4 address as host is used as it is. A
//   host without an IPv4 address fails as kNameNotResolved.
// - http and https (any other scheme is kUnknownScheme; https's default port is 443). For
//   https the request still goes to the looked-up IPv4 address, but the server's certificate is
//   checked against the host as the address names it: that name is also the one sent in the
//   handshake (SNI); an IPv4 address as host must be among the certificate's addresses, and no
//   name is sent. The certificate must chain up to the system's trusted certificates or to one
//   of the CaFile's (SetCaFile; read with TlsTrust's ReadCaFile when the request's first https
//   leg starts: a file that is missing, unreadable or without a PEM certificate fails as
//   kCaFileUnusable, with nothing connected), be valid now and hold that name. One that fails
//   ends the request in the handshake, before anything of it is sent, as kCertificateUntrusted,
//   kCertificateDate or kCertificateNameMismatch (in that order where it fails in more than one
//   way); no certificate error is ever ignored. Every other failure of the secure channel (no
//   TLS at all, no common protocol, no TLS backend) is kSecureChannel. HTTP/1.1 only, so that
//   the name travels in the Host header as over plain HTTP. A connection that the manager keeps
//   open from an earlier request is given up when the CaFile's certificates have changed since.
// - Redirects are followed here, at most 5, each again over IPv4: from http to http or https,
//   from https to https only (never back to plain HTTP); one that cannot be followed that way
//   fails as kRedirectFailed.
// - No proxy. The echo service must see the address the PC itself goes out with; through a
//   proxy it would answer with the proxy's address.
// - An HTTP status outside 200..299 (other than a redirect) is an error (state 11, kHttpStatus
//   with the status number and the server's reason text): an error page must never be taken
//   for the address.
// - The body is decoded as Windows-1252, byte by byte, as the control hands text out in the
//   system's code page; one byte is one character, so GetChunk(n) gives at most n bytes' worth.
// - A request ends after at most 30 s (settable), the name lookup included, and a body of more
//   than 64 KiB is refused, both as state 11, so a stalling or flooding service cannot block
//   later updates.
// - The request is over when its final state is reported: StillExecuting is false already while
//   the handler runs (which may show a message for minutes, during which the next update may
//   start a request). The body stays readable until the next Execute.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>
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
  static constexpr int kMaxRedirects = 5;

  QtInetTransfer();
  ~QtInetTransfer() override;
  QtInetTransfer(const QtInetTransfer&) = delete;
  QtInetTransfer& operator=(const QtInetTransfer&) = delete;

  // The longest a request may take from Execute to its last byte.
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  int TimeoutMs() const { return timeoutMs_; }

  void SetCaFile(const std::string& caFile) override { caFile_ = caFile; }
  void Execute(const std::string& url) override;
  bool StillExecuting() const override { return executing_; }
  void Cancel() override;
  Chunk GetChunk(int maxChars) override;
  InetError LastFailure() const override { return failure_; }

 private:
  // One leg of the request (the first, or one after a redirect): the IPv4 address of the
  // target's host, then the GET to it. noAddress is what a host without one fails as.
  void Resolve(const QUrl& target, InetFailure noAddress);
  void Request(const QUrl& target, const QHostAddress& address);
  // The trust of the request's https legs, made at its first one (false: the request failed,
  // reported later).
  bool PrepareTls();
  void OnReadyRead();
  void OnFinished();
  // The Location of a redirect that the current reply is, else empty.
  QByteArray RedirectLocation() const;
  void FollowRedirect(const QByteArray& location);
  void FailLater(InetFailure failure);
  void Fail(InetError error);
  void Report(int state);
  // Stops everything of the running request (time-out, lookup, reply).
  void StopAll();
  void AbortLookup();
  void DropReply();
  // A lookup of the host's IPv4 addresses runs on a thread of its own (a hanging name server
  // must hold up neither the request's time-out nor the end of the program); a timer of the
  // user-interface thread looks for its answer.
  struct Lookup;
  void LookAtLookup(QUrl target, InetFailure noAddress);

  std::unique_ptr<QNetworkAccessManager> manager_;
  QObject context_;  // receiver of the posted events; going away with this object stops them
  QPointer<QNetworkReply> reply_;
  QTimer deadline_;
  int timeoutMs_ = kDefaultTimeoutMs;
  bool executing_ = false;
  std::uint64_t serial_ = 0;        // the request that events belong to
  std::shared_ptr<Lookup> lookup_;  // the running name lookup, shared with its thread
  QTimer lookupPoll_;
  int redirectsLeft_ = 0;
  QUrl target_;  // the address of the running leg, with the host's name
  QByteArray body_;
  qsizetype readPos_ = 0;
  InetError failure_;
  std::string caFile_;
  // The running request's TLS settings, once an https leg needed them.
  bool tlsReady_ = false;
  QSslConfiguration tls_;
  // The CaFile's certificates that the manager's kept connections were checked with.
  bool tlsConnectionsKept_ = false;
  QList<QSslCertificate> keptTrust_;
  // What the server's certificate failed by, in the running leg.
  QList<QSslError> sslErrors_;
};

}  // namespace telvira
