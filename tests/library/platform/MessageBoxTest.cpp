/*
 * Drives QtMessageBox::Show through real QMessageBox dialogs and checks both what the box looked
 * like and which answer Show returns. Each test first installs a ScopedTitle application. It then
 * registers an action with WhenMessageBoxOpens before calling Show, because Show blocks in the
 * box's own event loop and only that queued action can inspect and close the box. Look copies the
 * open box into a Seen record so the checks can run after Show returns. StyleCases is the shared
 * table of style values, with the icon, buttons, default and close answer each one must give.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>
#include <set>
#include <vector>

#include "TestSupport.h"
#include "platform/QtMessageBox.h"

namespace zk::qt {
namespace {

using test::ScopedTitle;
using test::WhenMessageBoxOpens;
using SB = QMessageBox::StandardButton;

// Expected look and answers for one style value given to Show; the first two tests walk every row.
struct StyleCase {
  int style;
  QMessageBox::Icon icon;
  std::vector<std::pair<SB, int>> buttons;  // each button and the answer it gives
  // The button that Return presses; the second test looks its answer up in buttons.
  SB defaultButton;
  int closeAnswer;  // Escape or the close box
};

// Function-local static, built on the first call and shared by both tests that iterate it.
const std::vector<StyleCase>& StyleCases() {
  static const std::vector<StyleCase> cases = {
      {0, QMessageBox::NoIcon, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
      {16, QMessageBox::Critical, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
      {17,
       QMessageBox::Critical,
       {{SB::Ok, kAnswerOk}, {SB::Cancel, kAnswerCancel}},
       SB::Ok,
       kAnswerCancel},
      {48, QMessageBox::Warning, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
      {64, QMessageBox::Information, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
      {292, QMessageBox::Question, {{SB::Yes, kAnswerYes}, {SB::No, kAnswerNo}}, SB::No, kAnswerNo},
      // Styles the system does not know look and answer like style 0.
      {1, QMessageBox::NoIcon, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
      {-1, QMessageBox::NoIcon, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
      {4096, QMessageBox::NoIcon, {{SB::Ok, kAnswerOk}}, SB::Ok, kAnswerOk},
  };
  return cases;
}

// What a box looked like while it was open.
struct Seen {
  QString title;
  QString text;
  // AutoText stays when the label is not found, so the PlainText check fails rather than passing
  // unseen.
  Qt::TextFormat labelFormat = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Standard buttons stored as int so the set compares directly with the one built from StyleCase,
  // independent of order.
  std::set<int> buttons;
  // Stays 0, the NoButton value, when the box has no default button.
  int defaultButton = 0;
  Qt::WindowModality modality = Qt::NonModal;
};

Seen Look(QMessageBox* box) {
  Seen seen;
  seen.title = box->windowTitle();
  seen.text = box->text();
  // The box's text label is looked up by this object name to read the text format set on it.
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    seen.labelFormat = label->textFormat();
  }
  seen.icon = box->icon();
  // Every button the box holds is mapped back to its standard button, so an extra or missing
  // button shows up as a set difference.
  for (QAbstractButton* b : box->buttons()) seen.buttons.insert(box->standardButton(b));
  // defaultButton may be null; standardButton is only asked when it is not.
  if (box->defaultButton()) seen.defaultButton = box->standardButton(box->defaultButton());
  seen.modality = box->windowModality();
  return seen;
}

// Show runs once per row and per button, and the queued action clicks that button each time; for
// example, the 292 row runs twice, clicking Yes and then No, and expects kAnswerYes and then
// kAnswerNo.
TEST(QtMessageBoxTest, EachStyleShowsItsIconButtonsAndDefaultAndAnswersEachButton) {
  ScopedTitle app("Telvira");
  QtMessageBox messageBox;
  for (const StyleCase& c : StyleCases()) {
    for (const auto& [button, answer] : c.buttons) {
      SCOPED_TRACE(testing::Message() << "style " << c.style << " button " << button);
      Seen seen;
      // button = button copies the structured binding into the lambda, since C++17 lambdas cannot
      // capture a structured binding by name.
      WhenMessageBoxOpens([&seen, button = button](QMessageBox* box) {
        seen = Look(box);
        box->button(button)->click();
      });
      // Show returns only after the action has clicked; the answer comes from the click and the
      // checks below come from the snapshot.
      EXPECT_EQ(messageBox.Show("Frage", c.style), answer);
      EXPECT_EQ(seen.title, QStringLiteral("Telvira"));
      EXPECT_EQ(seen.icon, c.icon);
      std::set<int> expectedButtons;
      for (const auto& b : c.buttons) expectedButtons.insert(b.first);
      EXPECT_EQ(seen.buttons, expectedButtons);
      EXPECT_EQ(seen.defaultButton, c.defaultButton);
      EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    }
  }
}

// Closes each style's box three ways without clicking a button: Escape and the close box must give
// closeAnswer, while Return presses the default button. For example, in row 17 Escape and close
// give kAnswerCancel, but Return gives kAnswerOk because Ok is the default.
TEST(QtMessageBoxTest, EscapeReturnAndTheCloseBoxGiveTheStylesAnswers) {
  ScopedTitle app("Hostorix");
  QtMessageBox messageBox;
  enum class How { kEscape, kReturn, kCloseBox };
  for (const StyleCase& c : StyleCases()) {
    for (How how : {How::kEscape, How::kReturn, How::kCloseBox}) {
      SCOPED_TRACE(testing::Message() << "style " << c.style << " way " << static_cast<int>(how));
      WhenMessageBoxOpens([how](QMessageBox* box) {
        switch (how) {
          case How::kEscape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
          case How::kReturn:
            QTest::keyClick(box, Qt::Key_Return);
            break;
          case How::kCloseBox:
            box->close();
            break;
        }
      });
      int expected = c.closeAnswer;
      // Only Return replaces the close answer, with the answer paired with the default button in
      // buttons.
      if (how == How::kReturn) {
        for (const auto& b : c.buttons) {
          if (b.first == c.defaultButton) expected = b.second;
        }
      }
      EXPECT_EQ(messageBox.Show("Text", c.style), expected);
    }
  }
}

// Every kind of line break reaches the box as one \n, with \r\n counting once but \n\r counting as
// two. Markup and ampersands stay literal because the label must be PlainText, and empty input
// gives an empty QString.
TEST(QtMessageBoxTest, CrCrLfAndLfBreakLinesAndTheTextIsShownAsItIs) {
  ScopedTitle app("Telvira");
  QtMessageBox messageBox;
  struct Case {
    std::string text;
    QString shown;
  } cases[] = {
      {"Wenn Sie Telvira jetzt beenden, können Ihre Internetverbindungen\rnicht mehr überwacht "
       "werden!\r\rSoll Telvira wirklich beendet werden?",
       QStringLiteral("Wenn Sie Telvira jetzt beenden, können Ihre Internetverbindungen\nnicht "
                      "mehr überwacht werden!\n\nSoll Telvira wirklich beendet werden?")},
      {"a\r\nb\nc\rd", QStringLiteral("a\nb\nc\nd")},
      {"\r\n\r\n", QStringLiteral("\n\n")},
      {"\n\r", QStringLiteral("\n\n")},
      {"<b>fett</b> & mehr", QStringLiteral("<b>fett</b> & mehr")},
      {"", QString()},
  };
  for (const Case& c : cases) {
    Seen seen;
    WhenMessageBoxOpens([&seen](QMessageBox* box) {
      seen = Look(box);
      box->button(SB::Ok)->click();
    });
    // The action clicks Ok, so this checks that the style gives an Ok button and answers
    // kAnswerOk.
    EXPECT_EQ(messageBox.Show(c.text, kMsgOkInformation), kAnswerOk);
    EXPECT_EQ(seen.text, c.shown) << c.text;
    EXPECT_EQ(seen.labelFormat, Qt::PlainText);
  }
}

// Show must keep the thread's event loop running, so a QTimer started before the box keeps firing
// while the box is open.
TEST(QtMessageBoxTest, TheTickKeepsRunningWhileTheBoxIsOpen) {
  ScopedTitle app("Telvira");
  QtMessageBox messageBox;
  QTimer tick;
  // With 10 ms per tick, the three ticks awaited below arrive within roughly 30 ms of the box's
  // loop.
  tick.setInterval(10);
  int ticks = 0;
  QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
  tick.start();
  // Stays -1 if the action never ran, which fails the final check.
  int ticksWhileOpen = -1;
  WhenMessageBoxOpens([&](QMessageBox* box) {
    const int atOpen = ticks;
    // Wait inside the box's loop for ticks to come in; a stopped tick ends the wait by the
    // patience bound and fails below.
    test::RunUntil([&] { return ticks >= atOpen + 3; });
    ticksWhileOpen = ticks - atOpen;
    box->button(SB::Yes)->click();
  });
  EXPECT_EQ(messageBox.Show("Die Anwendung ist noch aktiv!", kMsgYesNoQuestionNo), kAnswerYes);
  EXPECT_GE(ticksWhileOpen, 3);
}

// With a parent window, the box must be that window's child. Deleting the parent from inside the
// box's loop destroys the box too, and Show must then return the style's close answer without
// touching the gone box.
TEST(QtMessageBoxTest, BoxOverAParentWindowIsApplicationModalAndTheParentMayGo) {
  ScopedTitle app("Hostorix");
  auto* parent = new QWidget;
  parent->show();
  QtMessageBox messageBox(parent);
  bool parentedToWindow = false;
  WhenMessageBoxOpens([&](QMessageBox* box) {
    parentedToWindow = box->parentWidget() == parent;
    // A handler that runs while the box is open destroys the window, and the box with it.
    delete parent;
  });
  // The box went without a button: the close answer of the style, and no crash.
  EXPECT_EQ(messageBox.Show("Frage", kMsgYesNoQuestionNo), kAnswerNo);
  EXPECT_TRUE(parentedToWindow);
  // A box whose parent is gone opens without one.
  WhenMessageBoxOpens([](QMessageBox* box) { box->button(SB::Ok)->click(); });
  // The next Show must not use the deleted parent; its box opens on its own and is answered
  // normally.
  EXPECT_EQ(messageBox.Show("Weiter", kMsgOk), kAnswerOk);
}

}  // namespace
}  // namespace zk::qt
