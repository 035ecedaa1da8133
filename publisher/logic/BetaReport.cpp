/*
 * Builds the beta report's question and its mailto link, and runs the exchange: the message box
 * asks, and only an OK answer hands the link to the desktop to open.
 */
#include "BetaReport.h"

#include "Program.h"
#include "ZKSAMMLUNG2DIVFU/Version.h"
#include "runtime/Maker.h"

namespace telvira {

std::string BetaReportQuestion() {
  // This is a std::string, so every + below joins strings rather than adding literals; the lines
  // are separated by a lone CR.
  const std::string cr = "\r";
  return "Bitte drücken Sie OK, um Ihre Erfahrungen mit dieser Beta-Version" + cr +
         "über Ihr Email-Programm auch an Brisolde zu übermitteln. " + cr + cr +
         "Haben die neuen Funktionen den erhofften Erfolg gebracht?" + cr +
         "Gab es Probleme beim Einsatz des Tools ?" + cr +
         "Was könnte man ggf. noch besser machen?" + cr + cr + "Vielen Dank für Ihre Mithilfe," +
         cr + "         Ihr " + zk::maker::kName + "-Team";
}

std::string BetaReportMailLink(const std::string& windowsVersion) {
  // Passed on as it stands: the subject is not percent-encoded.
  return std::string("mailto:") + zk::maker::kBetaReportMail +
         "?subject=BETA-Report: " + kProgramName + " " +
         zk::VersionString(kShortVersionFlags, kProgramVersion) + ", Win=" + windowsVersion;
}

void AskBetaReport(zk::MessageBoxPort& messageBox, zk::DesktopPort& desktop) {
  // Cancel or stop return without opening anything.
  if (messageBox.Show(BetaReportQuestion(), zk::kMsgOkCancelStop) != zk::kAnswerOk) return;
  desktop.ShellOpen(BetaReportMailLink(desktop.WindowsVersionText()), 0);
}

}  // namespace telvira
