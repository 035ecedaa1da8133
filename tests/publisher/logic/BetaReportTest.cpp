// The beta report at the end: the question's nine lines and the prepared mail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BetaReport.h"
#include "PublisherFakes.h"

namespace telvira::test {
namespace {

// Checks the beta-report prompt. The question text is split at carriage returns and compared line
// by line with nine expected lines. AskBetaReport is then run with a scripted message-box answer
// and a desktop whose version text is set, and the recorded shell calls show that only OK opens a
// mailto link carrying that version. The last test closes a started MainRig for a session end and
// expects this question as the only message, with the tray-icon unhook as the last desktop call.
std::vector<std::string> SplitAtCr(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each CR ends one line and start moves just past it; the loop never looks for LF, so an LF in
  // the text has to be rejected before splitting.
  for (auto cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', start)) {
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  // The text after the last CR is always pushed, so "a\rb" yields {"a", "b"}, a trailing CR yields
  // an empty last line, and text without any CR yields one line.
  lines.push_back(text.substr(start));
  return lines;
}

TEST(BetaReport, QuestionHasNineLinesSeparatedByCr) {
  const std::string question = BetaReportQuestion();
  EXPECT_EQ(question.find('\n'), std::string::npos);
  const auto lines = SplitAtCr(question);
  // ASSERT stops the test here, so the element comparison never runs against a wrong line count.
  ASSERT_EQ(lines.size(), 9u);
  const std::vector<std::string> expected{
      "Bitte drücken Sie OK, um Ihre Erfahrungen mit dieser Beta-Version",
      "über Ihr Email-Programm auch an Brisolde zu übermitteln. ",
      "",
      "Haben die neuen Funktionen den erhofften Erfolg gebracht?",
      "Gab es Probleme beim Einsatz des Tools ?",
      "Was könnte man ggf. noch besser machen?",
      "",
      "Vielen Dank für Ihre Mithilfe,",
      "         Ihr Brisolde-Team",
  };
  EXPECT_EQ(lines, expected);
}

TEST(BetaReport, OkOpensTheMailOthersDoNothing) {
  struct Case {
    int answer;
    std::string windowsVersion;
    std::vector<std::string> desktopCalls;
  };
  const std::vector<Case> cases{
      {zk::kAnswerOk,
       "5.1.260",
       {"ShellOpen(mailto:beta@brisolde.example?subject=BETA-Report: Telvira 1.99, "
        "Win=5.1.260,0)"}},
      {zk::kAnswerOk,
       "6.1.0",
       {"ShellOpen(mailto:beta@brisolde.example?subject=BETA-Report: Telvira 1.99, Win=6.1.0,0)"}},
      {zk::kAnswerCancel, "5.1.260", {}},
  };
  for (const auto& c : cases) {
    zk::fake::MessageBox messageBox;
    zk::fake::Desktop desktop;
    desktop.versionText = c.windowsVersion;
    // One scripted answer per case; the dialog must appear exactly once, whatever that answer is.
    messageBox.answers = {c.answer};
    AskBetaReport(messageBox, desktop);
    ASSERT_EQ(messageBox.shown.size(), 1u);
    EXPECT_EQ(messageBox.shown[0].text, BetaReportQuestion());
    EXPECT_EQ(messageBox.shown[0].style, 17);
    // The version text goes into the subject unchanged, so 6.1.0 gives "Win=6.1.0"; Cancel records
    // no desktop call at all.
    EXPECT_EQ(desktop.calls, c.desktopCalls);
  }
}

TEST(BetaReport, AskedAtASessionEndWhenNoRequestRuns) {
  MainRig rig;
  rig.Start();
  rig.messageBox.answers = {zk::kAnswerCancel};
  ASSERT_TRUE(rig.window.RequestClose(zk::kUnloadSessionEnd));
  ASSERT_EQ(rig.messageBox.shown.size(), 1u);
  EXPECT_EQ(rig.messageBox.shown[0].text, BetaReportQuestion());
  EXPECT_EQ(rig.messageBox.shown[0].style, 17);
  // back() needs at least one desktop call; the unhook has to be the last one, after the question
  // was shown.
  EXPECT_TRUE(rig.desktop.calls.back() == "NotifyIconUnhook");
}

}  // namespace
}  // namespace telvira::test
