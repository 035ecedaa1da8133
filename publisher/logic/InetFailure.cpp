/*
 * Maps each InetFailure to a number, an upload system text and an echo request text through the
 * single table kEntries, which every lookup here searches from the start. For kHttpStatus,
 * InetError's Number and Text use the HTTP status and reason instead of the table, and
 * EchoFailureLine joins the two as "number: text". The untrusted-certificate texts depend on the
 * build platform: the Windows build points to the Windows certificate store, others to the CaFile
 * option.
 */
#include "InetFailure.h"

namespace telvira {
namespace {

// One table row; lookups go by failure (Find) or by number (FtpSystemText).
struct Entry {
  InetFailure failure;
  // Not unique: kInvalidResponse and kResponseTooLong share 12152, and kNone and kHttpStatus share
  // 0. Neither pair has an upload text, so FtpSystemText never has to pick between them.
  int number;
  // The upload's system text (without its CR LF), null where the upload never fails so.
  const char* ftpText;
  // The echo request's short text, null where the request never fails so.
  const char* echoText;
};

// What the user does about a certificate that no known authority issued: on Linux the program
// trusts the authorities of the "CaFile" besides the system's; the Windows Internet functions
// trust the Windows certificate store only, where the user imports such an authority.
#ifdef _WIN32
constexpr const char* kUntrustedText =
    "Das Zertifikat des Servers ist nicht vertrauenswürdig: Keine bekannte "
    "Zertifizierungsstelle hat es ausgestellt. Es wurde nichts gesendet. Hat der Anbieter eine "
    "eigene Zertifizierungsstelle oder ein selbst signiertes Zertifikat, importieren Sie es in "
    "die vertrauenswürdigen Stammzertifizierungsstellen des Windows-Zertifikatspeichers.";
// The short text becomes the echo text of kCertificateUntrusted, the long one its upload text.
constexpr const char* kUntrustedShortText =
    "Zertifikat nicht vertrauenswürdig (in den Windows-Zertifikatspeicher importieren)";
#else
constexpr const char* kUntrustedText =
    "Das Zertifikat des Servers ist nicht vertrauenswürdig: Keine bekannte "
    "Zertifizierungsstelle hat es ausgestellt. Es wurde nichts gesendet. Hat der Anbieter eine "
    "eigene Zertifizierungsstelle oder ein selbst signiertes Zertifikat, tragen Sie dessen "
    "PEM-Datei unter \"CaFile\" ein (Option --ca-file).";
constexpr const char* kUntrustedShortText =
    "Zertifikat nicht vertrauenswürdig (PEM-Datei unter \"CaFile\" bzw. --ca-file eintragen)";
#endif

// Order matters only for the first-match searches below; a value with no row makes Find return
// null.
constexpr Entry kEntries[] = {
    {InetFailure::kNone, 0, nullptr, nullptr},
    {InetFailure::kFileNotFound, 2, "Das System kann die angegebene Datei nicht finden.", nullptr},
    {InetFailure::kAccessDenied, 5, "Zugriff verweigert.", nullptr},
    {InetFailure::kInvalidHandle, 6, "Das Handle ist ungültig.", nullptr},
    {InetFailure::kReadFault, 30, "Das System kann nicht vom angegebenen Gerät lesen.", nullptr},
    {InetFailure::kInvalidParameter, 87,
     "Falscher Parameter: Eine Angabe ist ungültig oder enthält einen Zeilenumbruch oder ein "
     "NUL-Zeichen.",
     nullptr},
    {InetFailure::kTimeout, 12002, "Das Zeitlimit für die Anforderung wurde überschritten.",
     "Zeitlimit überschritten"},
    {InetFailure::kCancelled, 12017, "Der Vorgang wurde abgebrochen.", "Vorgang abgebrochen"},
    {InetFailure::kServerRefused, 12003, "Es wurden erweiterte Fehlerinformationen zurückgegeben.",
     nullptr},
    {InetFailure::kInternal, 12004, "Ein interner Fehler ist aufgetreten.", nullptr},
    {InetFailure::kInvalidUrl, 12005, nullptr, "Ungültige URL"},
    {InetFailure::kUnknownScheme, 12006, nullptr, "Unbekanntes Protokoll"},
    {InetFailure::kNameNotResolved, 12007,
     "Der Servername oder die Serveradresse konnte nicht verarbeitet werden.",
     "Name nicht aufgelöst"},
    {InetFailure::kCannotConnect, 12029,
     "Es konnte keine Verbindung mit dem Server hergestellt werden.",
     "Verbindung kann nicht hergestellt werden"},
    {InetFailure::kConnectionAborted, 12030,
     "Die Verbindung mit dem Server wurde unerwartet beendet.",
     "Verbindung wurde unerwartet beendet"},
    {InetFailure::kInvalidResponse, 12152, nullptr, "Ungültige Serverantwort"},
    // The echo transfer refuses a body of more than 64 KiB.
    {InetFailure::kResponseTooLong, 12152, nullptr,
     "Ungültige Serverantwort (länger als 65536 Bytes)"},
    {InetFailure::kRedirectFailed, 12156, nullptr, "Umleitung fehlgeschlagen"},
    {InetFailure::kSecureChannel, 12157,
     "Es konnte keine verschlüsselte Verbindung mit dem Server aufgebaut werden (der Server "
     "bietet kein AUTH TLS an oder die Aushandlung schlug fehl). Wählen Sie eine Übertragung, "
     "die der Server anbietet.",
     "Fehler im sicheren Kanal"},
    {InetFailure::kCertificateUntrusted, 12045, kUntrustedText, kUntrustedShortText},
    {InetFailure::kCertificateNameMismatch, 12038,
     "Das Zertifikat des Servers gilt nicht für diesen Servernamen. Es wurde nichts gesendet. "
     "Geben Sie den Namen ein, für den das Zertifikat ausgestellt ist.",
     "Zertifikat gilt nicht für diesen Namen (den Namen aus dem Zertifikat verwenden)"},
    {InetFailure::kCertificateDate, 12037,
     "Das Zertifikat des Servers ist abgelaufen oder noch nicht gültig. Es wurde nichts "
     "gesendet. Prüfen Sie die Uhrzeit des PCs oder bitten Sie den Anbieter um ein gültiges "
     "Zertifikat.",
     "Zertifikat abgelaufen oder noch nicht gültig (Uhrzeit prüfen)"},
    {InetFailure::kCaFileUnusable, 12169,
     "Die Zertifikatsdatei unter \"CaFile\" (Option --ca-file) kann nicht gelesen werden oder "
     "enthält kein Zertifikat im PEM-Format. Es wurde nichts gesendet.",
     "Zertifikatsdatei unter \"CaFile\" unlesbar oder ohne PEM-Zertifikat"},
    {InetFailure::kHostKeyUnknown, 12230,
     "Der Host-Schlüssel des SSH-Servers ist unbekannt. Es wurde nichts gesendet. Prüfen Sie den "
     "Fingerabdruck beim Anbieter und nehmen Sie den Schlüssel in ~/.ssh/known_hosts auf.",
     nullptr},
    {InetFailure::kHostKeyChanged, 12231,
     "Der Host-Schlüssel des SSH-Servers hat sich geändert. Es wurde nichts gesendet. Prüfen Sie "
     "den Fingerabdruck beim Anbieter; ist der neue Schlüssel echt, ersetzen Sie den alten "
     "Eintrag in ~/.ssh/known_hosts.",
     nullptr},
    {InetFailure::kTransportUnavailable, 12232,
     "Die Übertragungsart (FTPS oder SFTP) ist in dieser Windows-Version nicht verfügbar. Es "
     "wurde nichts gesendet. Bitte wählen Sie FTP.",
     nullptr},
    {InetFailure::kHttpStatus, 0, nullptr, nullptr},
};

// An HTTP status whose reason text the server left out.
constexpr const char* kHttpStatusText = "HTTP-Fehler";

// Linear search; null for a value with no row.
const Entry* Find(InetFailure failure) {
  for (const Entry& e : kEntries) {
    if (e.failure == failure) return &e;
  }
  return nullptr;
}

}  // namespace

int InetFailureNumber(InetFailure failure) {
  const Entry* e = Find(failure);
  // 0 for a value with no row; kHttpStatus and kNone also give 0 from the table.
  return e ? e->number : 0;
}

std::string FtpSystemText(int number) {
  for (const Entry& e : kEntries) {
    // Example: 5 gives "Zugriff verweigert.\r\n", while 12005 gives "" since kInvalidUrl has no
    // upload text, as does any number not in the table.
    if (e.number == number && e.ftpText) return std::string(e.ftpText) + "\r\n";
  }
  return {};
}

int InetError::Number() const {
  // kHttpStatus reports the server's status, e.g. 404, instead of the table's 0.
  return failure == InetFailure::kHttpStatus ? httpStatus : InetFailureNumber(failure);
}

std::string InetError::Text() const {
  if (failure == InetFailure::kHttpStatus) {
    // A reason the server left empty falls back to the generic HTTP error text.
    return httpReason.empty() ? std::string(kHttpStatusText) : httpReason;
  }
  const Entry* e = Find(failure);
  // Failures without an echo text, such as kAccessDenied, give the empty text.
  return e && e->echoText ? std::string(e->echoText) : std::string();
}

bool IsTrustFailure(InetFailure failure) {
  // Only the certificate and SSH host key failures count; kSecureChannel and kTransportUnavailable
  // fall to the default.
  switch (failure) {
    case InetFailure::kCertificateUntrusted:
    case InetFailure::kCertificateNameMismatch:
    case InetFailure::kCertificateDate:
    case InetFailure::kCaFileUnusable:
    case InetFailure::kHostKeyUnknown:
    case InetFailure::kHostKeyChanged:
      return true;
    default:
      return false;
  }
}

std::string EchoFailureLine(const InetError& error) {
  // Examples: kCannotConnect gives "12029: Verbindung kann nicht hergestellt werden", and HTTP 404
  // without a reason gives "404: HTTP-Fehler". A failure without echo text, such as kAccessDenied,
  // gives just "5: ".
  return std::to_string(error.Number()) + ": " + error.Text();
}

}  // namespace telvira
