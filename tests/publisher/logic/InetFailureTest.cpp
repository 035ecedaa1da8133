// The Internet failures: each kind's number, the upload's system text and the echo request's
// short text; the failure line of an HTTP status; which failure lines the echo request holds
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EchoAnswer.h"
#include "InetFailure.h"

namespace telvira::test {
namespace {

// Pins down InetFailure. For each kind it checks the number, the system text FtpSystemText gives
// for that number, and the line EchoFailureLine builds from an InetError, which is the number, a
// colon and a space, then a short text or nothing. The table follows the enumeration order, so a
// size check and an index check together prove there is one row per kind. An HTTP status error
// carries the server's number and reason in place of a kind's own. IsHeldBackEchoFailure accepts
// only two exact lines.
TEST(InetFailure, NumberAndTextsOfEachKind) {
  struct Case {
    InetFailure failure;
    int number;
    std::string ftpText;   // the upload's system text (CR LF included)
    std::string echoLine;  // the echo request's failure line
  };
  // In the order of the enumeration, one row for each kind.
  const std::vector<Case> cases{
      {InetFailure::kNone, 0, "", "0: "},
      {InetFailure::kFileNotFound, 2, "Das System kann die angegebene Datei nicht finden.\r\n",
       "2: "},
      {InetFailure::kAccessDenied, 5, "Zugriff verweigert.\r\n", "5: "},
      {InetFailure::kInvalidHandle, 6, "Das Handle ist ungültig.\r\n", "6: "},
      {InetFailure::kReadFault, 30, "Das System kann nicht vom angegebenen Gerät lesen.\r\n",
       "30: "},
      {InetFailure::kInvalidParameter, 87,
       "Falscher Parameter: Eine Angabe ist ungültig oder enthält einen Zeilenumbruch oder ein "
       "NUL-Zeichen.\r\n",
       "87: "},
      {InetFailure::kTimeout, 12002, "Das Zeitlimit für die Anforderung wurde überschritten.\r\n",
       "12002: Zeitlimit überschritten"},
      {InetFailure::kCancelled, 12017, "Der Vorgang wurde abgebrochen.\r\n",
       "12017: Vorgang abgebrochen"},
      {InetFailure::kServerRefused, 12003,
       "Es wurden erweiterte Fehlerinformationen zurückgegeben.\r\n", "12003: "},
      {InetFailure::kInternal, 12004, "Ein interner Fehler ist aufgetreten.\r\n", "12004: "},
      {InetFailure::kInvalidUrl, 12005, "", "12005: Ungültige URL"},
      {InetFailure::kUnknownScheme, 12006, "", "12006: Unbekanntes Protokoll"},
      {InetFailure::kNameNotResolved, 12007,
       "Der Servername oder die Serveradresse konnte nicht verarbeitet werden.\r\n",
       "12007: Name nicht aufgelöst"},
      {InetFailure::kCannotConnect, 12029,
       "Es konnte keine Verbindung mit dem Server hergestellt werden.\r\n",
       "12029: Verbindung kann nicht hergestellt werden"},
      {InetFailure::kConnectionAborted, 12030,
       "Die Verbindung mit dem Server wurde unerwartet beendet.\r\n",
       "12030: Verbindung wurde unerwartet beendet"},
      {InetFailure::kInvalidResponse, 12152, "", "12152: Ungültige Serverantwort"},
      {InetFailure::kResponseTooLong, 12152, "",
       "12152: Ungültige Serverantwort (länger als 65536 Bytes)"},
      {InetFailure::kRedirectFailed, 12156, "", "12156: Umleitung fehlgeschlagen"},
      {InetFailure::kSecureChannel, 12157,
       "Es konnte keine verschlüsselte Verbindung mit dem Server aufgebaut werden (der Server "
       "bietet kein AUTH TLS an oder die Aushandlung schlug fehl). Wählen Sie eine Übertragung, "
       "die der Server anbietet.\r\n",
       "12157: Fehler im sicheren Kanal"},
#ifdef _WIN32
      {InetFailure::kCertificateUntrusted, 12045,
       "Das Zertifikat des Servers ist nicht vertrauenswürdig: Keine bekannte "
       "Zertifizierungsstelle hat es ausgestellt. Es wurde nichts gesendet. Hat der Anbieter eine "
       "eigene Zertifizierungsstelle oder ein selbst signiertes Zertifikat, importieren Sie es in "
       "die vertrauenswürdigen Stammzertifizierungsstellen des Windows-Zertifikatspeichers.\r\n",
       "12045: Zertifikat nicht vertrauenswürdig (in den Windows-Zertifikatspeicher importieren)"},
#else
      {InetFailure::kCertificateUntrusted, 12045,
       "Das Zertifikat des Servers ist nicht vertrauenswürdig: Keine bekannte "
       "Zertifizierungsstelle hat es ausgestellt. Es wurde nichts gesendet. Hat der Anbieter eine "
       "eigene Zertifizierungsstelle oder ein selbst signiertes Zertifikat, tragen Sie dessen "
       "PEM-Datei unter \"CaFile\" ein (Option --ca-file).\r\n",
       "12045: Zertifikat nicht vertrauenswürdig (PEM-Datei unter \"CaFile\" bzw. --ca-file "
       "eintragen)"},
#endif
      {InetFailure::kCertificateNameMismatch, 12038,
       "Das Zertifikat des Servers gilt nicht für diesen Servernamen. Es wurde nichts gesendet. "
       "Geben Sie den Namen ein, für den das Zertifikat ausgestellt ist.\r\n",
       "12038: Zertifikat gilt nicht für diesen Namen (den Namen aus dem Zertifikat verwenden)"},
      {InetFailure::kCertificateDate, 12037,
       "Das Zertifikat des Servers ist abgelaufen oder noch nicht gültig. Es wurde nichts "
       "gesendet. Prüfen Sie die Uhrzeit des PCs oder bitten Sie den Anbieter um ein gültiges "
       "Zertifikat.\r\n",
       "12037: Zertifikat abgelaufen oder noch nicht gültig (Uhrzeit prüfen)"},
      {InetFailure::kCaFileUnusable, 12169,
       "Die Zertifikatsdatei unter \"CaFile\" (Option --ca-file) kann nicht gelesen werden oder "
       "enthält kein Zertifikat im PEM-Format. Es wurde nichts gesendet.\r\n",
       "12169: Zertifikatsdatei unter \"CaFile\" unlesbar oder ohne PEM-Zertifikat"},
      {InetFailure::kHostKeyUnknown, 12230,
       "Der Host-Schlüssel des SSH-Servers ist unbekannt. Es wurde nichts gesendet. Prüfen Sie den "
       "Fingerabdruck beim Anbieter und nehmen Sie den Schlüssel in ~/.ssh/known_hosts auf.\r\n",
       "12230: "},
      {InetFailure::kHostKeyChanged, 12231,
       "Der Host-Schlüssel des SSH-Servers hat sich geändert. Es wurde nichts gesendet. Prüfen Sie "
       "den Fingerabdruck beim Anbieter; ist der neue Schlüssel echt, ersetzen Sie den alten "
       "Eintrag in ~/.ssh/known_hosts.\r\n",
       "12231: "},
      {InetFailure::kTransportUnavailable, 12232,
       "Die Übertragungsart (FTPS oder SFTP) ist in dieser Windows-Version nicht verfügbar. Es "
       "wurde nichts gesendet. Bitte wählen Sie FTP.\r\n",
       "12232: "},
      // An HTTP status without its number and reason: the server gave neither.
      {InetFailure::kHttpStatus, 0, "", "0: HTTP-Fehler"},
  };
  // The last row is kHttpStatus, so its value + 1 equals the number of rows, and a kind added
  // without a row fails here.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(InetFailure::kHttpStatus) + 1);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.echoLine);
    // Row i must hold the kind whose value is i, so a row that is missing or out of order stops
    // the test at that row.
    ASSERT_EQ(static_cast<std::size_t>(c.failure), i) << "one row per kind, in order";
    EXPECT_EQ(InetFailureNumber(c.failure), c.number);
    // The system text is looked up by number, not by kind. kInvalidResponse and kResponseTooLong
    // share 12152, which has no text, and kNone's 0 has none either.
    EXPECT_EQ(FtpSystemText(InetFailureNumber(c.failure)), c.ftpText);
    const InetError error = InetError::Of(c.failure);
    EXPECT_EQ(error.Number(), c.number);
    // A kind without a short echo text gives only the number and ": ", for example "2: ".
    EXPECT_EQ(EchoFailureLine(error), c.echoLine);
  }
}

TEST(InetFailure, NumbersWithoutASystemTextGiveNone) {
  // Unknown and negative numbers, an HTTP status such as 404, and numbers whose kinds carry no
  // text (0, 12005, 12152) all give the empty string.
  for (int number : {0, -1, 1, 12001, 12005, 12152, 4711, 404}) {
    EXPECT_EQ(FtpSystemText(number), "") << number;
  }
}

TEST(InetFailure, AnHttpStatusKeepsTheServersNumberAndReason) {
  struct Case {
    int status;
    std::string reason;
    std::string line;
  };
  // Number() returns the server's status, and an empty reason is replaced by "HTTP-Fehler", the
  // same text the kHttpStatus row shows with number 0.
  const std::vector<Case> cases{
      {404, "Not Found", "404: Not Found"},
      {500, "Internal Server Error", "500: Internal Server Error"},
      {503, "", "503: HTTP-Fehler"},
      {302, "Gefunden – woanders", "302: Gefunden – woanders"},
      // A status that equals an Internet function's number stays the server's.
      {12007, "Name nicht aufgelöst", "12007: Name nicht aufgelöst"},
  };
  for (const auto& c : cases) {
    const InetError error = InetError::HttpStatus(c.status, c.reason);
    EXPECT_EQ(error.failure, InetFailure::kHttpStatus);
    EXPECT_EQ(error.Number(), c.status);
    // 12007 here is the server's status, so the line matches the name-resolution failure line
    // character for character.
    EXPECT_EQ(EchoFailureLine(error), c.line);
  }
}

TEST(EchoAnswer, OnlyTheTwoKnownFailureLinesAreHeldBack) {
  struct Case {
    std::string text;
    bool heldBack;
  };
  // The comparison is exact. A trailing CR LF, a leading space, a changed letter case, the number
  // alone or the text alone is not held back, and neither are the other failure lines or an
  // address.
  const std::vector<Case> cases{
      {"12007: Name nicht aufgelöst", true},
      {"12029: Verbindung kann nicht hergestellt werden", true},
      {"12002: Zeitlimit überschritten", false},
      {"12030: Verbindung wurde unerwartet beendet", false},
      {"12007: Name nicht aufgelöst\r\n", false},
      {" 12007: Name nicht aufgelöst", false},
      {"12007: name nicht aufgelöst", false},
      {"12029: ", false},
      {"Name nicht aufgelöst", false},
      {"203.0.113.5", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsHeldBackEchoFailure(c.text), c.heldBack) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace telvira::test
