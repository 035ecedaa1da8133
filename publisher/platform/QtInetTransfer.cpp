#include "QtInetTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <string_view>
#include <utility>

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

}  // namespace

QtInetTransfer::QtInetTransfer() : manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  deadline_.setSingleShot(true);
  QObject::connect(&deadline_, &QTimer::timeout, &context_, [this] {
    if (!executing_ || !reply_) return;
    DropReply();
    Fail(InetError::Of(InetFailure::kTimeout));
  });
}

QtInetTransfer::~QtInetTransfer() {
  ++serial_;
  executing_ = false;
  DropReply();
}

void QtInetTransfer::DropReply() {
  deadline_.stop();
  if (reply_) {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    QObject::disconnect(reply, nullptr, &context_, nullptr);
    reply->abort();
    reply->deleteLater();
  }
}

void QtInetTransfer::Execute(const std::string& url) {
  if (executing_) return;  // one request at a time; the running one goes on
  DropReply();
  const std::uint64_t serial = ++serial_;
  body_.clear();
  readPos_ = 0;
  failure_ = InetError{};
  executing_ = true;

  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = target.scheme().toLower();
  if (!target.isValid() || target.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    const bool badScheme =
        target.isValid() && !scheme.isEmpty() && scheme != "http" && scheme != "https";
    // Reported later, like every other end of a request: Execute itself returns at once.
    QTimer::singleShot(0, &context_, [this, serial, badScheme] {
      if (serial != serial_ || !executing_) return;
      Fail(InetError::Of(badScheme ? InetFailure::kUnknownScheme : InetFailure::kInvalidUrl));
    });
    return;
  }

  QNetworkRequest request(target);
  request.setMaximumRedirectsAllowed(5);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  reply_ = manager_->get(request);
  QObject::connect(reply_, &QNetworkReply::metaDataChanged, &context_, [this, serial] {
    if (serial != serial_ || !reply_) return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxBodyBytes) {
      DropReply();
      Fail(InetError::Of(InetFailure::kResponseTooLong));
    }
  });
  QObject::connect(reply_, &QNetworkReply::readyRead, &context_, [this, serial] {
    if (serial == serial_) OnReadyRead();
  });
  QObject::connect(reply_, &QNetworkReply::finished, &context_, [this, serial] {
    if (serial == serial_) OnFinished();
  });
  deadline_.start(std::max(0, timeoutMs_));
}

void QtInetTransfer::OnReadyRead() {
  if (!reply_) return;
  const QByteArray data = reply_->readAll();
  if (body_.size() + data.size() > kMaxBodyBytes) {
    DropReply();
    Fail(InetError::Of(InetFailure::kResponseTooLong));
    return;
  }
  body_.append(data);
}

void QtInetTransfer::OnFinished() {
  if (!reply_) return;
  deadline_.stop();
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) {
    const int code = status.toInt();
    if (code < 200 || code > 299) {
      const QByteArray reason =
          reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
      DropReply();
      Fail(InetError::HttpStatus(
          code, zk::FromCp1252(std::string_view(reason.constData(),
                                                static_cast<std::size_t>(reason.size())))));
      return;
    }
  }
  const QNetworkReply::NetworkError error = reply_->error();
  if (error != QNetworkReply::NoError) {
    DropReply();
    Fail(InetError::Of(MapNetworkError(error)));
    return;
  }
  QNetworkReply* const current = reply_;
  OnReadyRead();                  // whatever is left of the body
  if (reply_ != current) return;  // the rest made it too long, and that is reported
  DropReply();
  Report(kInetStateResponseCompleted);
}

void QtInetTransfer::Fail(InetError error) {
  failure_ = std::move(error);
  body_.clear();
  readPos_ = 0;
  Report(kInetStateError);
}

void QtInetTransfer::Report(int state) {
  const std::uint64_t serial = serial_;
  onStateChanged.Raise(state);
  // The request is over once its final state has been handled, unless the handler cancelled
  // it already (which also ends it).
  if (serial == serial_) executing_ = false;
}

void QtInetTransfer::Cancel() {
  ++serial_;  // events of the cancelled request that are still on their way are dropped
  DropReply();
  executing_ = false;
  body_.clear();
  readPos_ = 0;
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
