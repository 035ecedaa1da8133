/*
 * Reads the user's PEM file of trusted certificates into Qt certificates, writes a list of
 * certificates back as one PEM text, and builds a German one-line description of a server's
 * certificate. The file is checked for type and size before any byte is read. DescribeCertificate
 * passes every text it takes from the certificate through OneLine, so nothing in a certificate can
 * break its line.
 */
#include "TlsTrust.h"

#include <QByteArray>
#include <QDateTime>
#include <QMultiMap>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace telvira {

namespace {

// A certificate's text for one line: control characters (line breaks included) become blanks.
QString OneLine(QString text) {
  for (QChar& c : text) {
    // Control characters that are no whitespace would survive simplified(), so they become blanks
    // first; then simplified() folds each run into one space and trims both ends, e.g.
    // "A\x07\x07B" gives "A B".
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  return text.simplified();
}

}  // namespace

QList<QSslCertificate> ReadCaFile(const std::string& path) {
  namespace fs = std::filesystem;
  // A path with an embedded NUL is rejected like an empty one.
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  std::error_code ec;
  // A folder, a device or a pipe is no certificate file (and a pipe could block the reader).
  if (!fs::is_regular_file(path, ec)) return {};
  const auto size = fs::file_size(path, ec);
  // The size is checked before reading, so a file over the limit is never loaded.
  if (ec || static_cast<long long>(size) > kMaxCaFileBytes) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only a read error counts; reaching the end of the file is expected.
  if (in.bad()) return {};
  QList<QSslCertificate> found;
  for (const QSslCertificate& c : QSslCertificate::fromData(
           QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), QSsl::Pem)) {
    // Blocks that hold no certificate come back as null certificates and are dropped.
    if (!c.isNull()) found.push_back(c);
  }
  return found;
}

std::string ToPem(const QList<QSslCertificate>& certificates) {
  QByteArray pem;
  for (const QSslCertificate& c : certificates) {
    pem += c.toPem();
    // Each block ends with a newline, so the next block's BEGIN line starts a line of its own.
    if (!pem.endsWith('\n')) pem += '\n';
  }
  return pem.toStdString();
}

std::string DescribeCertificate(const QSslCertificate& certificate) {
  if (certificate.isNull()) return {};
  QStringList names;
  const auto alternatives = certificate.subjectAlternativeNames();
  for (auto it = alternatives.cbegin(); it != alternatives.cend(); ++it) {
    if (it.key() == QSsl::DnsEntry || it.key() == QSsl::IpAddressEntry) {
      names << OneLine(it.value());
    }
  }
  const auto date = [](const QDateTime& d) {
    // In UTC, so the printed day does not shift with the local time zone.
    return d.toUTC().toString(QStringLiteral("dd.MM.yyyy")).toStdString();
  };
  std::string text = "Vorgelegtes Zertifikat: ausgestellt für \"" +
                     OneLine(certificate.subjectDisplayName()).toStdString() + "\"";
  if (!names.isEmpty()) text += " (" + names.join(QStringLiteral(", ")).toStdString() + ")";
  // The digest's bytes are printed as upper-case hex pairs joined by colons, e.g. 0xab, 0x01 gives
  // "AB:01".
  text += " von \"" + OneLine(certificate.issuerDisplayName()).toStdString() + "\", gültig vom " +
          date(certificate.effectiveDate()) + " bis " + date(certificate.expiryDate()) +
          ", SHA-256-Fingerabdruck " +
          certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper().toStdString();
  return text;
}

}  // namespace telvira
