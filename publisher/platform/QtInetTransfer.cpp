#include "QtInetTransfer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslSocket>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "TlsTrust.h"
#include "runtime/Cp1252.h"

namespace telvira {

namespace {

// The failure text of a longer body (kResponseTooLong) names this limit.
static_assert(QtInetTransfer::kMaxBodyBytes == 65536);

InetFailure MapNetworkError(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::HostNotFoundError:
      return InetFailure::kNameNotResolved;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
      return InetFailure::kCannotConnect;
    case QNetworkReply::TimeoutError:
      return InetFailure::kTimeout;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::OperationCanceledError:
      return InetFailure::kConnectionAborted;
    case QNetworkReply::SslHandshakeFailedError:
      return InetFailure::kSecureChannel;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
      return InetFailure::kRedirectFailed;
    case QNetworkReply::ProtocolUnknownError:
      return InetFailure::kUnknownScheme;
    default:
      return InetFailure::kInvalidResponse;
  }
}

// What the server's certificate failed by: a chain that ends nowhere trusted (or any other fault
// of the certificate) before a date out of range before a name that does not match.
InetFailure CertificateFailure(const QList<QSslError>& errors) {
  bool date = false;
  bool name = false;
  bool other = false;
  for (const QSslError& e : errors) {
    switch (e.error()) {
      case QSslError::NoError:
        break;
      case QSslError::CertificateExpired:
      case QSslError::CertificateNotYetValid:
        date = true;
        break;
      case QSslError::HostNameMismatch:
        name = true;
        break;
      case QSslError::NoSslSupport:
        return InetFailure::kSecureChannel;
      default:
        other = true;
        break;
    }
  }
  if (other) return InetFailure::kCertificateUntrusted;
  if (date) return InetFailure::kCertificateDate;
  if (name) return InetFailure::kCertificateNameMismatch;
  return InetFailure::kSecureChannel;
}

bool IsHttps(const QUrl& url) { return url.scheme().toLower() == QLatin1String("https"); }

bool IsRedirectStatus(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

}  // namespace

QtInetTransfer::QtInetTransfer() : manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  // Redirects are followed here, each over IPv4 like the first request.
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, &context_, [this] {
    if (!executing_) return;
    Fail(InetError::Of(InetFailure::kTimeout));
  });
}

QtInetTransfer::~QtInetTransfer() {
  ++serial_;
  executing_ = false;
  StopAll();
}

// What a lookup's thread and the transfer share: the thread writes the address, then done.
struct QtInetTransfer::Lookup {
  std::atomic<bool> done{false};
  std::string address;  // the first IPv4 address, "" when there is none
};

void QtInetTransfer::AbortLookup() {
  // The thread ends on its own, whenever the name server answers; its answer is dropped. The
  // program never waits for it, not even at its end.
  lookupPoll_.stop();
  lookup_.reset();
}

void QtInetTransfer::DropReply() {
  if (reply_) {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    QObject::disconnect(reply, nullptr, &context_, nullptr);
    reply->abort();
    reply->deleteLater();
  }
}

void QtInetTransfer::StopAll() {
  deadline_.stop();
  AbortLookup();
  DropReply();
}

void QtInetTransfer::Execute(const std::string& url) {
  if (executing_) return;  // one request at a time; the running one goes on
  StopAll();
  ++serial_;
  body_.clear();
  readPos_ = 0;
  failure_ = InetError{};
  tlsReady_ = false;
  executing_ = true;

  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = target.scheme().toLower();
  const bool knownScheme = scheme == QLatin1String("http") || scheme == QLatin1String("https");
  if (!target.isValid() || target.host().isEmpty() || !knownScheme) {
    const bool badScheme = target.isValid() && !scheme.isEmpty() && !knownScheme;
    // Reported later, like every other end of a request: Execute itself returns at once.
    FailLater(badScheme ? InetFailure::kUnknownScheme : InetFailure::kInvalidUrl);
    return;
  }
  if (IsHttps(target) && !PrepareTls()) return;
  redirectsLeft_ = kMaxRedirects;
  deadline_.start(std::max(0, timeoutMs_));
  Resolve(target, InetFailure::kNameNotResolved);
}

void QtInetTransfer::Resolve(const QUrl& target, InetFailure noAddress) {
  QHostAddress literal;
  if (literal.setAddress(target.host())) {
    if (literal.protocol() == QAbstractSocket::IPv4Protocol) {
      Request(target, literal);
    } else {
      FailLater(noAddress);
    }
    return;
  }
  auto lookup = std::make_shared<Lookup>();
  const std::string host = target.host().toStdString();
  try {
    std::thread([lookup, host] {
      addrinfo hints{};
      // Every family, the IPv4 ones taken: asked for IPv4 alone, the resolver would turn a
      // name's IPv6 loopback address into 127.0.0.1.
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
          if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
          char text[INET_ADDRSTRLEN] = {};
          const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
          if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) {
            lookup->address = text;
            break;
          }
        }
        ::freeaddrinfo(found);
      }
      lookup->done.store(true, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    FailLater(InetFailure::kInternal);
    return;
  }
  lookup_ = lookup;
  QObject::disconnect(&lookupPoll_, nullptr, &context_, nullptr);
  QObject::connect(&lookupPoll_, &QTimer::timeout, &context_,
                   [this, target, noAddress] { LookAtLookup(target, noAddress); });
  lookupPoll_.start(10);
}

void QtInetTransfer::LookAtLookup(QUrl target, InetFailure noAddress) {
  if (!lookup_ || !lookup_->done.load(std::memory_order_acquire)) return;
  const std::string address = lookup_->address;
  AbortLookup();
  if (!executing_) return;
  if (address.empty()) {
    Fail(InetError::Of(noAddress));
  } else {
    Request(target, QHostAddress(QString::fromStdString(address)));
  }
}

bool QtInetTransfer::PrepareTls() {
  if (tlsReady_) return true;
  if (!QSslSocket::supportsSsl()) {  // no TLS backend (Qt's OpenSSL plugin and libssl)
    FailLater(InetFailure::kSecureChannel);
    return false;
  }
  QList<QSslCertificate> extra;
  if (!caFile_.empty()) {
    extra = ReadCaFile(caFile_);
    if (extra.isEmpty()) {
      FailLater(InetFailure::kCaFileUnusable);
      return false;
    }
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (!extra.isEmpty()) {
    // Certificates set by hand end Qt's loading of the system's ones on demand (its default,
    // with an empty list): then they are taken in here, with the CaFile's after them.
    QList<QSslCertificate> all = tls.caCertificates();
    if (all.isEmpty()) all = QSslConfiguration::systemCaCertificates();
    all += extra;
    tls.setCaCertificates(all);
  }
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // A connection that the manager keeps open from an earlier request was checked with the
  // trust of then; with other certificates in the CaFile it must not serve this one.
  if (tlsConnectionsKept_ && extra != keptTrust_) manager_->clearConnectionCache();
  tlsConnectionsKept_ = true;
  keptTrust_ = extra;
  tls_ = tls;
  tlsReady_ = true;
  return true;
}

void QtInetTransfer::Request(const QUrl& target, const QHostAddress& address) {
  target_ = target;
  sslErrors_.clear();
  QUrl wire = target;
  wire.setHost(address.toString());
  QNetworkRequest request(wire);
  // The server sees the name it was asked by, as with any request to that name.
  QByteArray host = target.host(QUrl::FullyEncoded).toLatin1();
  if (target.port() != -1) host += ':' + QByteArray::number(target.port());
  request.setRawHeader("Host", host);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  if (IsHttps(target)) {
    request.setSslConfiguration(tls_);
    // The certificate must hold the name (or the address) of the request, not the address it
    // is connected to; the name is also the one sent in the handshake (SNI).
    request.setPeerVerifyName(target.host());
    // HTTP/2 would name the address in place of the Host header.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  }
  reply_ = manager_->get(request);
  const std::uint64_t serial = serial_;
  // Only noted: the handshake fails with them (they are never ignored).
  QObject::connect(reply_, &QNetworkReply::sslErrors, &context_,
                   [this, serial](const QList<QSslError>& errors) {
                     if (serial == serial_) sslErrors_ += errors;
                   });
  QObject::connect(reply_, &QNetworkReply::metaDataChanged, &context_, [this, serial] {
    if (serial != serial_ || !reply_ || !RedirectLocation().isEmpty()) return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxBodyBytes) {
      Fail(InetError::Of(InetFailure::kResponseTooLong));
    }
  });
  QObject::connect(reply_, &QNetworkReply::readyRead, &context_, [this, serial] {
    if (serial == serial_) OnReadyRead();
  });
  QObject::connect(reply_, &QNetworkReply::finished, &context_, [this, serial] {
    if (serial == serial_) OnFinished();
  });
}

QByteArray QtInetTransfer::RedirectLocation() const {
  if (!reply_) return {};
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || !IsRedirectStatus(status.toInt())) return {};
  return reply_->rawHeader("Location");
}

void QtInetTransfer::OnReadyRead() {
  if (!reply_) return;
  const QByteArray data = reply_->readAll();
  if (!RedirectLocation().isEmpty()) return;  // a redirect's own body is of no interest
  if (body_.size() + data.size() > kMaxBodyBytes) {
    Fail(InetError::Of(InetFailure::kResponseTooLong));
    return;
  }
  body_.append(data);
}

void QtInetTransfer::OnFinished() {
  if (!reply_) return;
  const QByteArray location = RedirectLocation();
  if (!location.isEmpty() && reply_->error() == QNetworkReply::NoError) {
    FollowRedirect(location);
    return;
  }
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    const int code = status.toInt();
    if (code < 200 || code > 299) {
      const QByteArray reason =
          reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
      Fail(InetError::HttpStatus(
          code, zk::FromCp1252(std::string_view(reason.constData(),
                                                static_cast<std::size_t>(reason.size())))));
      return;
    }
  }
  const QNetworkReply::NetworkError error = reply_->error();
  if (error != QNetworkReply::NoError) {
    Fail(InetError::Of(error == QNetworkReply::SslHandshakeFailedError
                           ? CertificateFailure(sslErrors_)
                           : MapNetworkError(error)));
    return;
  }
  QNetworkReply* const current = reply_;
  OnReadyRead();                  // whatever is left of the body
  if (reply_ != current) return;  // the rest made it too long, and that is reported
  StopAll();
  Report(kInetStateResponseCompleted);
}

void QtInetTransfer::FollowRedirect(const QByteArray& location) {
  DropReply();
  body_.clear();
  const QUrl next = target_.resolved(QUrl::fromEncoded(location));
  const QString scheme = next.scheme().toLower();
  // From https on, the request stays secure.
  const bool allowed =
      scheme == QLatin1String("https") || (scheme == QLatin1String("http") && !IsHttps(target_));
  if (redirectsLeft_ <= 0 || !next.isValid() || !allowed || next.host().isEmpty()) {
    Fail(InetError::Of(InetFailure::kRedirectFailed));
    return;
  }
  if (IsHttps(next) && !PrepareTls()) return;
  --redirectsLeft_;
  Resolve(next, InetFailure::kRedirectFailed);
}

void QtInetTransfer::FailLater(InetFailure failure) {
  const std::uint64_t serial = serial_;
  QTimer::singleShot(0, &context_, [this, serial, failure] {
    if (serial != serial_ || !executing_) return;
    Fail(InetError::Of(failure));
  });
}

void QtInetTransfer::Fail(InetError error) {
  StopAll();
  failure_ = std::move(error);
  body_.clear();
  readPos_ = 0;
  Report(kInetStateError);
}

void QtInetTransfer::Report(int state) {
  // The request is over when its final state is reported: the handler may read the body, and
  // the next request may start while it runs.
  executing_ = false;
  onStateChanged.Raise(state);
}

void QtInetTransfer::Cancel() {
  ++serial_;  // events of the cancelled request that are still on their way are dropped
  StopAll();
  if (executing_) {  // a request that has not completed has no body
    body_.clear();
    readPos_ = 0;
  }
  executing_ = false;
}

InetTransferPort::Chunk QtInetTransfer::GetChunk(int maxChars) {
  Chunk chunk;
  if (maxChars <= 0 || readPos_ >= body_.size()) return chunk;
  const qsizetype n = std::min<qsizetype>(maxChars, body_.size() - readPos_);
  chunk.data =
      zk::FromCp1252(std::string_view(body_.constData() + readPos_, static_cast<std::size_t>(n)));
  readPos_ += n;
  return chunk;
}

}  // namespace telvira
