#pragma once
// The beta report at the end of every regular run: a question, and on OK a prepared mail.
#include <string>

#include "runtime/Desktop.h"
#include "runtime/Ports.h"

namespace telvira {

// The nine lines of the question, separated by CR, no CR at the end.
std::string BetaReportQuestion();
// "mailto:" + the maker's beta address + "?subject=BETA-Report: Telvira 1.99, Win=" + version.
std::string BetaReportMailLink(const std::string& windowsVersion);
// Asks (style 17) and on OK hands the mail link to the desktop (show command 0).
void AskBetaReport(zk::MessageBoxPort& messageBox, zk::DesktopPort& desktop);

}  // namespace telvira
