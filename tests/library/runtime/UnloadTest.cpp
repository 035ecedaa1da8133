// The close rules shared by both windows, and the messages of a program whose session ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fakes.h"
#include "runtime/RoutedMessageBox.h"
#include "runtime/Unload.h"

namespace zk {
namespace {

using Log = std::vector<std::string>;

// A logic that asks before it ends, as the publisher does while a request runs.
struct AskingEvents : fake::RecordingEvents {
  // Set by the test before any query, because onQuery calls through it.
  MessageBoxPort* messages = nullptr;
  AskingEvents() {
    onQuery = [this](bool& cancel, int) {
      // Any answer but Yes cancels the close, including the fake box's No.
      cancel = messages->Show("Wirklich beenden?", kMsgYesNoQuestionNo) != kAnswerYes;
    };
  }
};

TEST(UnloadSequenceTest, ASessionEndBySignalAnswersTheQuestionsALogoutStillAsks) {
  struct Case {
    bool attended;
    bool unloads;
    Log log;
    std::size_t shown;  // questions that reached the box
  };
  // Both cases log the same query, and only the answer differs. The shown box says No, while after
  // a session ended by signal the router answers Yes without showing anything.
  const Case cases[] = {
      {true, false, {"query:2"}, 1},            // the user said No
      {false, true, {"query:2", "unload"}, 0},  // nobody was asked: Yes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attended ? "logout" : "signal");
    fake::MessageBox box;  // answers No
    RoutedMessageBox messages(box);
    AskingEvents events;
    events.messages = &messages;
    UnloadSequence sequence(events);
    sequence.SetMessages(&messages);
    int unloaded = 0;
    const Connection counter = sequence.onUnloaded.Connect([&] { ++unloaded; });
    EXPECT_EQ(sequence.EndSession(c.attended), c.unloads);
    EXPECT_EQ(sequence.IsUnloaded(), c.unloads);
    EXPECT_EQ(events.log, c.log);
    EXPECT_EQ(box.shown.size(), c.shown);
    // EndSession(false) also turns the router unattended, while EndSession(true) leaves it asking.
    EXPECT_EQ(messages.Unattended(), !c.attended);
    EXPECT_EQ(unloaded, c.unloads ? 1 : 0);
    // Only an unloaded sequence is checked for later requests.
    if (!c.unloads) continue;
    // Gone for good: later requests reach nobody.
    sequence.EndSession(false);
    sequence.RequestClose(kUnloadCode);
    EXPECT_EQ(unloaded, 1);
    EXPECT_EQ(events.log, c.log);
  }
}

TEST(UnloadSequenceTest, ARequestWhileOneIsDecidedIsIgnored) {
  fake::RecordingEvents events;
  UnloadSequence sequence(events);
  bool nested = true;
  events.onQuery = [&](bool& cancel, int) {
    EXPECT_TRUE(sequence.Deciding());
    // A request made from inside the query is refused while Deciding() is true, so no second query
    // joins the log.
    nested = sequence.RequestClose(kUnloadSessionEnd);
    cancel = true;
  };
  // The outer request fails because the listener cancelled, and Deciding() is false again
  // afterwards.
  EXPECT_FALSE(sequence.RequestClose(kUnloadCloseBox));
  EXPECT_FALSE(nested);
  EXPECT_FALSE(sequence.Deciding());
  EXPECT_EQ(events.log, Log{"query:0"});
}

TEST(RoutedMessageBoxTest, UnattendedEveryMessageTakesTheAnswerThatLetsTheProgramEnd) {
  const struct {
    int style;
    int answer;
  } cases[] = {{kMsgOk, kAnswerOk},
               {kMsgOkStop, kAnswerOk},
               {kMsgOkCancelStop, kAnswerCancel},
               {kMsgOkExclamation, kAnswerOk},
               {kMsgOkInformation, kAnswerOk},
               {kMsgYesNoQuestionNo, kAnswerYes}};
  fake::MessageBox box;
  RoutedMessageBox messages(box);
  int turns = 0;
  std::vector<int> noted;
  const Connection turn = messages.onUnattended.Connect([&] { ++turns; });
  const Connection note = messages.onAnsweredUnattended.Connect(
      [&](const std::string&, int, int answer) { noted.push_back(answer); });
  // Still attended, so the call reaches the fake box, whose answer is No.
  EXPECT_EQ(messages.Show("Frage", kMsgYesNoQuestionNo), kAnswerNo) << "the shown box answers";
  messages.GoUnattended();
  // A second GoUnattended does not raise onUnattended again, so turns stays 1.
  messages.GoUnattended();
  EXPECT_EQ(turns, 1);
  std::vector<int> expected;
  for (const auto& c : cases) {
    // Each style gets its fixed answer: Cancel for the OK/Cancel box and Yes for the question.
    // onAnsweredUnattended reports each answer in order.
    EXPECT_EQ(messages.Show("Frage", c.style), c.answer) << c.style;
    expected.push_back(c.answer);
  }
  // Only the one attended question reached the box.
  EXPECT_EQ(box.shown.size(), 1u) << "nothing more was shown";
  EXPECT_EQ(noted, expected);
}

}  // namespace
}  // namespace zk
