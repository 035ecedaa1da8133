#pragma once
// What the publisher's two TLS paths (the FTPS upload and the HTTPS echo request) share about
// trusting a server: the user's extra file of trusted certificates ("CaFile", PEM) read the same
// way for both, and a short German description of a certificate that a server presented.
#include <QList>
#include <QSslCertificate>
#include <string>

namespace telvira {

// The certificates of a CaFile: every PEM block "BEGIN CERTIFICATE" that holds a certificate;
// blocks that hold none are passed over. Empty when the file is missing, is no regular file,
// cannot be read, is larger than kMaxCaFileBytes, or holds no such certificate (a DER file
// included): the file is unusable (InetFailure::kCaFileUnusable).
inline constexpr long long kMaxCaFileBytes = 16LL * 1024 * 1024;
QList<QSslCertificate> ReadCaFile(const std::string& path);

// The certificates as one PEM text, each block after the other.
std::string ToPem(const QList<QSslCertificate>& certificates);

// "Vorgelegtes Zertifikat: ausgestellt für <subject> (<names>) von <issuer>, gültig vom
// <dd.mm.yyyy> bis <dd.mm.yyyy>, SHA-256-Fingerabdruck <AA:BB:...>" for a server's certificate;
// the names are its subject alternative names (DNS names and addresses). Control characters of
// the certificate's texts become blanks. Empty for a null certificate.
std::string DescribeCertificate(const QSslCertificate& certificate);

}  // namespace telvira
