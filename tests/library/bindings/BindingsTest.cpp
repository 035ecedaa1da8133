/*
 * Tests that each binding copies a model's state into a Qt widget when bound, keeps the widget in
 * step as code changes the model, and turns each user action into exactly one model event. Each
 * test builds a model, creates widgets through the fixture's Add, ties them together with Bind,
 * then drives either the widget with QTest mouse and key events or the model with its setters. It
 * compares widget state, model state and the recorded event list. Handlers that change a model
 * from inside its own event check that the widget ends up showing the final value. The twips tests
 * check the rounding and range of TwipsToPixels and PixelsToTwips without any widget.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "WidgetFixture.h"
#include "platform/bindings/Bindings.h"

namespace zk::qt::test {
namespace {

// Converts to std::string so that expectations compare against plain char literals and failures
// print readable text.
std::string Utf8(const QString& text) { return text.toStdString(); }

// Types text key by key; characters without a key of their own come as text-only key events,
// as an input method delivers them.
void Type(QWidget* widget, const QString& text) {
  // Works one UTF-16 unit at a time, so each typed character produces its own key event and its
  // own model change.
  for (QChar ch : text) {
    // ASCII goes through keyClick, which derives the key code from the character. For "Größe", G,
    // r and e take this path, while ö and ß go through the text-only branch.
    if (ch.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(ch.unicode()));
    } else {
      // Key_unknown with the character as event text makes the line edit insert the text without
      // any key mapping.
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }
}

// ---------------------------------------------------------------- check box

using CheckBoxBinding = WidgetTest;

// Binding must copy every property of the model into the widget: check state, caption, visibility,
// enabled state and tool tip.
TEST_F(CheckBoxBinding, WidgetShowsTheModelAtBind) {
  struct Case {
    int value;
    const char* caption;
    bool visible, enabled;
    const char* tip;
    Qt::CheckState state;
  };
  // Value 2 shows as the grey partial state, and an out-of-range value such as 7 shows as ticked.
  // The empty tip checks that an existing widget tip gets replaced, not kept.
  const Case cases[] = {
      {0, "&Autostart", true, true, "", Qt::Unchecked},
      {1, "Alle &notieren", false, true, "Jedes Ergebnis", Qt::Checked},
      {2, "Grau", true, false, "", Qt::PartiallyChecked},
      {7, "", true, true, "", Qt::Checked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    CheckBox model(c.caption);
    model.SetValue(c.value);
    model.SetVisible(c.visible);
    model.SetEnabled(c.enabled);
    model.SetToolTip(c.tip);
    // The widget starts out different from the model in every respect.
    auto* box = Add<QCheckBox>(10, "alt");
    // Ticked cases start unticked and every other case starts ticked, so no case passes by
    // accident.
    box->setCheckState(c.state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    box->setHidden(c.visible);
    box->setEnabled(!c.enabled);
    box->setToolTip("alt");

    Binding binding = Bind(model, box);
    EXPECT_TRUE(binding.Bound());
    EXPECT_EQ(box->checkState(), c.state);
    EXPECT_EQ(Utf8(box->text()), c.caption);  // "&" stays the mnemonic marker
    EXPECT_EQ(box->isHidden(), !c.visible);
    EXPECT_EQ(box->isEnabled(), c.enabled);
    EXPECT_EQ(Utf8(box->toolTip()), c.tip);
    EXPECT_EQ(model.Value(), c.value);  // binding changes nothing in the model
    // The widget is deleted while the binding still exists, and the binding is destroyed at the
    // end of the iteration. This sequence has to be harmless.
    delete box;
  }
}

// Mouse and space key must take the same route: one model click, raised after the model already
// holds the new value.
TEST_F(CheckBoxBinding, UserClickSetsTheNextStateAndRaisesClickOnce) {
  enum class Via { kMouse, kSpaceKey };
  struct Case {
    int start;
    Via via;
    int expected;
    Qt::CheckState state;
  };
  // A grey box clicked by the user becomes ticked; the user never makes a box grey.
  const Case cases[] = {
      {0, Via::kMouse, 1, Qt::Checked},      {1, Via::kMouse, 0, Qt::Unchecked},
      {2, Via::kMouse, 1, Qt::Checked},      {0, Via::kSpaceKey, 1, Qt::Checked},
      {1, Via::kSpaceKey, 0, Qt::Unchecked}, {2, Via::kSpaceKey, 1, Qt::Checked},
  };
  // One box serves all cases. Each iteration binds a fresh model to it, and the previous binding
  // ends with its iteration.
  auto* box = Add<QCheckBox>(10);
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " via " << static_cast<int>(c.via));
    CheckBox model;
    model.SetValue(c.start);
    std::vector<int> seen;
    // The handler records Value() as seen from inside the event, which proves the model is updated
    // before onClick fires.
    const zk::Connection modelClick = model.onClick.Connect([&] { seen.push_back(model.Value()); });
    Binding binding = Bind(model, box);
    if (c.via == Via::kMouse) {
      Click(box);
    } else {
      QTest::keyClick(box, Qt::Key_Space);
    }
    // Exactly one entry means the widget's own toggle is not forwarded a second time.
    EXPECT_EQ(seen, std::vector<int>{c.expected});
    EXPECT_EQ(model.Value(), c.expected);
    EXPECT_EQ(box->checkState(), c.state);
  }
}

TEST_F(CheckBoxBinding, CodeChangeShowsInTheWidgetAndRaisesOnlyTheModelsClick) {
  CheckBox model("&Vorher");
  int clicks = 0;
  const zk::Connection modelClick = model.onClick.Connect([&] { ++clicks; });
  auto* box = Add<QCheckBox>(10);
  Binding binding = Bind(model, box);
  Show();

  struct Step {
    int value;
    Qt::CheckState state;
    int clicks;
  };
  // Setting 1 twice leaves the count at 1, so only a real change raises the model's click. The
  // widget adds nothing on top.
  const Step steps[] = {{1, Qt::Checked, 1},          {1, Qt::Checked, 1},
                        {2, Qt::PartiallyChecked, 2}, {0, Qt::Unchecked, 3},
                        {2, Qt::PartiallyChecked, 4}, {1, Qt::Checked, 5}};
  for (const Step& s : steps) {
    model.SetValue(s.value);
    EXPECT_EQ(box->checkState(), s.state) << "value " << s.value;
    EXPECT_EQ(clicks, s.clicks) << "value " << s.value;
  }
  // After grey and back, a user's click clears the ticked box: the widget's own tri-state
  // cycle plays no part.
  Click(box);
  // The box was ticked after the last step, so the user click yields 0.
  EXPECT_EQ(model.Value(), 0);
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  EXPECT_EQ(clicks, 6);

  // Caption, visibility and enabled state change the widget but raise no click, which is why the
  // count stays at 6 below.
  model.SetCaption("&Nachher");
  model.SetVisible(false);
  model.SetEnabled(false);
  EXPECT_EQ(Utf8(box->text()), "&Nachher");
  EXPECT_TRUE(box->isHidden());
  EXPECT_FALSE(box->isEnabled());
  model.SetVisible(true);
  model.SetEnabled(true);
  // isVisible holds here because the window was shown above; isHidden alone would not prove that.
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(box->isEnabled());
  EXPECT_EQ(clicks, 6);
}

// Trace: clicking A makes a=1, logs a1 and sets b=2, which nests b2. Clicking A again logs a0 and
// nests b0. Clicking B moves b from 0 to 1 and logs b1.
TEST_F(CheckBoxBinding, HandlerSettingAnotherBoxShowsInBothWidgets) {
  CheckBox a, b;
  std::vector<std::string> events;
  const zk::Connection aClick = a.onClick.Connect([&] {
    events.push_back("a" + std::to_string(a.Value()));
    b.SetValue(a.Value() == 1 ? 2 : 0);  // nested: raises b's click inside a's
  });
  const zk::Connection bClick =
      b.onClick.Connect([&] { events.push_back("b" + std::to_string(b.Value())); });
  auto* boxA = Add<QCheckBox>(10);
  auto* boxB = Add<QCheckBox>(50);
  Binding bindA = Bind(a, boxA);
  Binding bindB = Bind(b, boxB);
  Show();

  Click(boxA);
  EXPECT_EQ(boxA->checkState(), Qt::Checked);
  EXPECT_EQ(boxB->checkState(), Qt::PartiallyChecked);
  Click(boxA);
  EXPECT_EQ(boxA->checkState(), Qt::Unchecked);
  EXPECT_EQ(boxB->checkState(), Qt::Unchecked);
  Click(boxB);  // b's own click leaves a alone
  EXPECT_EQ(boxA->checkState(), Qt::Unchecked);
  EXPECT_EQ(boxB->checkState(), Qt::Checked);
  EXPECT_EQ(events, (std::vector<std::string>{"a1", "b2", "a0", "b0", "b1"}));
}

// When a handler overrides the user's choice, the widget must show the handler's value, not the
// one the user clicked.
TEST_F(CheckBoxBinding, HandlerChangingTheSameBoxAgainWins) {
  struct Case {
    const char* name;
    int start;
    int setInHandler;  // what the handler sets when the user ticked the box
    std::vector<int> seen;
    Qt::CheckState state;
  };
  // A grey start becomes ticked (1) on a click, so the handler still sees 1 first and then forces
  // 2 back.
  const Case cases[] = {
      {"flip back", 0, 0, {1, 0}, Qt::Unchecked},
      {"to grey", 0, 2, {1, 2}, Qt::PartiallyChecked},
      {"grey back to grey", 2, 2, {1, 2}, Qt::PartiallyChecked},
  };
  auto* box = Add<QCheckBox>(10);
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckBox model;
    model.SetValue(c.start);
    std::vector<int> seen;
    const zk::Connection modelClick = model.onClick.Connect([&] {
      seen.push_back(model.Value());
      // Only value 1 triggers the override. The nested event carries the overridden value, so the
      // recursion stops after one level.
      if (model.Value() == 1) model.SetValue(c.setInHandler);
    });
    Binding binding = Bind(model, box);
    Click(box);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(model.Value(), c.seen.back());
    EXPECT_EQ(box->checkState(), c.state);
  }
}

// ---------------------------------------------------------------- option group

using OptionGroupBinding = WidgetTest;

// Model and widget disagree at the start: button 0 is checked but the model selects 1. Binding has
// to make the model win.
TEST_F(OptionGroupBinding, UserSelectsAnOptionAndCodeSelectsAnother) {
  OptionGroup model({"&Timer", "&Automatisch", "&Manuell"}, 1);
  std::vector<int> clicks;
  const zk::Connection modelClick =
      model.onClick.Connect([&](int index) { clicks.push_back(index); });
  std::vector<QRadioButton*> buttons = {Add<QRadioButton>(10), Add<QRadioButton>(40),
                                        Add<QRadioButton>(70)};
  buttons[0]->setChecked(true);
  Binding binding = Bind(model, buttons);
  Show();
  auto checked = [&] {
    std::vector<bool> state;
    for (QRadioButton* b : buttons) state.push_back(b->isChecked());
    return state;
  };
  EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Utf8(buttons[2]->text()), "&Manuell");

  Click(buttons[2]);
  // The event carries the new index, and Selected() already returns it inside the handler's
  // caller.
  EXPECT_EQ(clicks, std::vector<int>{2});
  EXPECT_EQ(model.Selected(), 2);
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));

  Click(buttons[2]);  // already selected: no change, no event
  EXPECT_EQ(clicks, std::vector<int>{2});

  // Selecting by code raises the same onClick with the index, just as a user click does.
  model.Select(0);
  EXPECT_EQ(clicks, (std::vector<int>{2, 0}));
  EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));

  model.SetEnabled(false);
  Click(buttons[1]);  // a disabled group takes no clicks
  EXPECT_EQ(model.Selected(), 0);
  for (QRadioButton* b : buttons) EXPECT_FALSE(b->isEnabled());
}

// The nested Select(1) raises a second event, and the buttons must show 1, not the clicked 2.
TEST_F(OptionGroupBinding, HandlerSelectingAnotherOptionShowsTheFinalChoice) {
  OptionGroup model({"a", "b", "c"}, 0);
  std::vector<int> clicks;
  const zk::Connection modelClick = model.onClick.Connect([&](int index) {
    clicks.push_back(index);
    if (index == 2) model.Select(1);  // "c" is not allowed here: fall back to "b"
  });
  std::vector<QRadioButton*> buttons = {Add<QRadioButton>(10), Add<QRadioButton>(40),
                                        Add<QRadioButton>(70)};
  Binding binding = Bind(model, buttons);
  Show();
  Click(buttons[2]);
  EXPECT_EQ(clicks, (std::vector<int>{2, 1}));
  EXPECT_EQ(model.Selected(), 1);
  EXPECT_FALSE(buttons[0]->isChecked());
  EXPECT_TRUE(buttons[1]->isChecked());
  EXPECT_FALSE(buttons[2]->isChecked());
}

// Qt keeps both auto-exclusive buttons and an exclusive QButtonGroup from unchecking the last
// checked button. Selecting an option without a button therefore needs both groupings covered.
TEST_F(OptionGroupBinding, SelectionWithoutAButtonLeavesAllUnchecked) {
  enum class Grouping { kAutoExclusive, kExclusiveButtonGroup };
  for (Grouping grouping : {Grouping::kAutoExclusive, Grouping::kExclusiveButtonGroup}) {
    SCOPED_TRACE(static_cast<int>(grouping));
    // Three options, two buttons: option 2 can only be chosen by code.
    OptionGroup model({"a", "b", "c"}, 0);
    QWidget* holder = Add<QWidget>(10);
    // The buttons are children of holder, so deleting holder at the end also deletes them.
    std::vector<QRadioButton*> buttons = {new QRadioButton(holder), new QRadioButton(holder)};
    QButtonGroup group;
    if (grouping == Grouping::kExclusiveButtonGroup) {
      for (QRadioButton* b : buttons) group.addButton(b);
    }
    Binding binding = Bind(model, buttons);
    EXPECT_TRUE(buttons[0]->isChecked());
    // Option 2 has no button, so every button must end up unchecked despite Qt's exclusivity.
    model.Select(2);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());
    model.Select(1);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isChecked());
    // The group's exclusivity is back in force afterwards.
    buttons[0]->setChecked(true);
    EXPECT_FALSE(buttons[1]->isChecked());
    delete holder;
  }
}

// Non-exclusive buttons are covered too. For them, Qt alone would let a click untick the selected
// button.
TEST_F(OptionGroupBinding, ClickOnTheSelectedOptionKeepsItSelected) {
  // Buttons that Qt does not keep exclusive would let the user clear the selected one; the
  // group always keeps one option selected.
  for (bool autoExclusive : {true, false}) {
    SCOPED_TRACE(autoExclusive);
    OptionGroup model({"a", "b"}, 1);
    int clicks = 0;
    const zk::Connection modelClick = model.onClick.Connect([&](int) { ++clicks; });
    std::vector<QRadioButton*> buttons = {Add<QRadioButton>(10), Add<QRadioButton>(40)};
    for (QRadioButton* b : buttons) b->setAutoExclusive(autoExclusive);
    Binding binding = Bind(model, buttons);
    Show();
    // Clicking the selected option raises nothing and leaves it checked in both modes.
    Click(buttons[1]);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isChecked());
    Click(buttons[0]);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_FALSE(buttons[1]->isChecked());
    // Each iteration adds new buttons, so the old ones are removed before the next pass. The
    // binding is destroyed after them.
    for (QRadioButton* b : buttons) delete b;
  }
}

// ---------------------------------------------------------------- text box

using TextBoxBinding = WidgetTest;

// Each inserted character and the backspace must each raise one change carrying the field's whole
// text. That makes six in total.
TEST_F(TextBoxBinding, TypingRaisesOneChangePerCharacter) {
  TextBox model;
  std::vector<std::string> seen;
  const zk::Connection modelChange = model.onChange.Connect([&] { seen.push_back(model.Text()); });
  auto* field = Add<QLineEdit>(10);
  Binding binding = Bind(model, field);
  Show();
  Type(field, QString::fromUtf8("Größe"));
  EXPECT_EQ(seen, (std::vector<std::string>{"G", "Gr", "Grö", "Größ", "Größe"}));
  EXPECT_EQ(model.Text(), "Größe");
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(model.Text(), "Größ");
  EXPECT_EQ(seen.size(), 6u);
}

// Typing "ad", moving left and typing "bc" must give "abcd" with the cursor at 3. If the binding
// reset the field's text on each change, the cursor would move away from where the user typed.
TEST_F(TextBoxBinding, CursorStaysWhereTheUserTypes) {
  TextBox model;
  auto* field = Add<QLineEdit>(10);
  Binding binding = Bind(model, field);
  Show();
  QTest::keyClicks(field, "ad");
  QTest::keyClick(field, Qt::Key_Left);
  QTest::keyClicks(field, "bc");
  EXPECT_EQ(model.Text(), "abcd");
  EXPECT_EQ(field->text(), "abcd");
  EXPECT_EQ(field->cursorPosition(), 3);
}

// Setting the same text twice raises one change only. Clearing to empty is still a change.
TEST_F(TextBoxBinding, CodeChangeShowsInTheFieldWithOneChange) {
  TextBox model;
  int changes = 0;
  const zk::Connection modelChange = model.onChange.Connect([&] { ++changes; });
  auto* field = Add<QLineEdit>(10);
  Binding binding = Bind(model, field);
  Show();
  model.SetText("ftp.example.org");
  EXPECT_EQ(field->text(), "ftp.example.org");
  EXPECT_EQ(changes, 1);
  model.SetText("ftp.example.org");
  EXPECT_EQ(changes, 1);
  model.SetText("");
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(changes, 2);
}

// Trace for typing 'a': the change "a" makes the handler set "A", which nests the change "A".
// Setting "A" again changes nothing, so the nesting stops. Typing 'b' then appends to "A".
TEST_F(TextBoxBinding, HandlerRewritingTheTextShowsItsResult) {
  TextBox model;
  std::vector<std::string> seen;
  const zk::Connection modelChange = model.onChange.Connect([&] {
    seen.push_back(model.Text());
    std::string upper = model.Text();
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    model.SetText(upper);
  });
  auto* field = Add<QLineEdit>(10);
  Binding binding = Bind(model, field);
  Show();
  QTest::keyClicks(field, "ab");
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "A", "Ab", "AB"}));
  EXPECT_EQ(model.Text(), "AB");
  EXPECT_EQ(field->text(), "AB");
}

// The widget starts with the opposite echo mode, so the check proves the binding sets the mode.
TEST_F(TextBoxBinding, MaskedModelShowsPasswordEcho) {
  struct Case {
    bool masked;
    QLineEdit::EchoMode echo;
  };
  for (const Case& c : {Case{true, QLineEdit::Password}, Case{false, QLineEdit::Normal}}) {
    TextBox model;
    model.SetMasked(c.masked);
    model.SetText("geheim");
    auto* field = Add<QLineEdit>(10);
    field->setEchoMode(c.masked ? QLineEdit::Normal : QLineEdit::Password);
    Binding binding = Bind(model, field);
    EXPECT_EQ(field->echoMode(), c.echo) << c.masked;
    EXPECT_EQ(field->text(), "geheim");
    // A later switch shows with the next change of the model.
    model.SetMasked(!c.masked);
    model.SetText("anders");
    // After the next text change the mode must be the opposite of the case's starting echo.
    EXPECT_NE(field->echoMode(), c.echo) << c.masked;
    delete field;
  }
}

// ---------------------------------------------------------------- list

using ListBoxBinding = WidgetTest;

// The widget's two old entries must be replaced by the model's list. An index of -1 must leave
// nothing selected, even when there are entries.
TEST_F(ListBoxBinding, WidgetShowsEntriesAndSelection) {
  struct Case {
    std::vector<std::string> items;
    int index;
  };
  const Case cases[] = {{{}, -1}, {{"10 Sekunden", "1 Minute"}, -1}, {{"a", "b", "c"}, 2}};
  for (const Case& c : cases) {
    ListBox model;
    for (const std::string& item : c.items) model.AddItem(item);
    model.SetListIndex(c.index);
    auto* list = Add<QComboBox>(10);
    list->addItems({"alt 1", "alt 2"});
    Binding binding = Bind(model, list);
    ASSERT_EQ(list->count(), static_cast<int>(c.items.size()));
    for (int i = 0; i < list->count(); ++i) EXPECT_EQ(Utf8(list->itemText(i)), c.items[i]);
    EXPECT_EQ(list->currentIndex(), c.index);
    delete list;
  }
}

// The list starts with no selection, so the first Down key moves to entry 0.
TEST_F(ListBoxBinding, UserChoosesWithKeysAndFromThePopup) {
  ListBox model;
  for (const char* item : {"10 Sekunden", "30 Sekunden", "1 Minute"}) model.AddItem(item);
  std::vector<int> clicks;
  const zk::Connection modelClick =
      model.onClick.Connect([&] { clicks.push_back(model.ListIndex()); });
  auto* list = Add<QComboBox>(10);
  Binding binding = Bind(model, list);
  Show();
  ASSERT_EQ(list->currentIndex(), -1);

  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(clicks, std::vector<int>{0});
  EXPECT_EQ(model.ListIndex(), 0);

  // Opens the popup and waits until it is on screen before clicking the row's centre, then waits
  // for the popup to close. An ASSERT here only leaves the lambda.
  auto chooseFromPopup = [&](int row) {
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }));
  };
  chooseFromPopup(2);
  EXPECT_EQ(clicks, (std::vector<int>{0, 2}));
  EXPECT_EQ(list->currentIndex(), 2);
  // Choosing the current entry again changes nothing, so no event is raised.
  chooseFromPopup(2);  // the same entry again: no change, no event
  EXPECT_EQ(clicks, (std::vector<int>{0, 2}));
}

// The handler rejects entry 1. SetListIndex(1) raises click 1, and the handler's fallback to 0
// raises click 2.
TEST_F(ListBoxBinding, CodeChangesShowAndRaiseOnlyTheModelsClick) {
  ListBox model;
  int clicks = 0;
  const zk::Connection modelClick = model.onClick.Connect([&] {
    ++clicks;
    if (model.ListIndex() == 1) model.SetListIndex(0);  // entry 1 is refused
  });
  auto* list = Add<QComboBox>(10);
  Binding binding = Bind(model, list);
  Show();
  model.AddItem("eins");
  model.AddItem("zwei");
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentIndex(), -1);  // the combo box's own first choice does not count
  EXPECT_EQ(clicks, 0);
  model.SetListIndex(1);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(list->currentIndex(), 0);
  // Down from 0 picks 1, which is rejected in the same way, so two more clicks bring the count to
  // 4.
  QTest::keyClick(list, Qt::Key_Down);  // the user picks entry 1: refused as well
  EXPECT_EQ(clicks, 4);
  EXPECT_EQ(model.ListIndex(), 0);
  EXPECT_EQ(list->currentIndex(), 0);
  // Clearing raises no click, yet the widget has to drop both its entries and its selection.
  model.Clear();
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_EQ(clicks, 4);
}

// ---------------------------------------------------------------- labels, frames, buttons

using LabelBinding = WidgetTest;

// The captions include an ampersand and HTML, which must appear unchanged: the label is forced to
// plain text.
TEST_F(LabelBinding, CaptionIsShownAsWritten) {
  const char* captions[] = {"Die aktuelle IP lautet 192.0.2.7 ... starte FTP-Upload ...",
                            "&Server:", "<b>kein Fettdruck</b>", ""};
  for (const char* caption : captions) {
    Label model("vorher");
    auto* label = Add<QLabel>(10);
    auto* frame = Add<QGroupBox>(40);
    Binding bindLabel = Bind(model, label);
    Binding bindFrame = Bind(model, frame);  // the second binding takes over the model
    EXPECT_EQ(label->text(), "vorher");
    model.SetCaption(caption);
    EXPECT_EQ(Utf8(frame->title()), caption);
    // The frame now receives the model's pushed changes, and the label only catches up when
    // Refresh pulls the model state in.
    bindLabel.Refresh();
    EXPECT_EQ(Utf8(label->text()), caption);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    delete label;
    delete frame;
  }
}

// isHidden follows the model alone, while isVisible also depends on the window being shown.
TEST_F(LabelBinding, ModelHoldsVisibilityWhateverTheParentShows) {
  Label model("x");
  auto* label = Add<QLabel>(10);
  Binding binding = Bind(model, label);
  model.SetVisible(false);  // window not shown yet
  EXPECT_TRUE(label->isHidden());
  model.SetVisible(true);
  EXPECT_FALSE(label->isHidden());
  EXPECT_FALSE(label->isVisible());  // its window is not shown
  Show();
  EXPECT_TRUE(label->isVisible());
  model.SetVisible(false);
  EXPECT_FALSE(label->isVisible());
  window_->hide();
  window_->show();  // showing the window again does not bring back a hidden label
  EXPECT_FALSE(label->isVisible());
}

using ButtonBinding = WidgetTest;

// A caption-less tool button gets only its tip, and its clicks go to its own model.
TEST_F(ButtonBinding, UserClickRaisesClickOnceWhileEnabled) {
  Button model("Man. &Update");
  model.SetToolTip("Jetzt veröffentlichen");
  int clicks = 0;
  const zk::Connection modelClick = model.onClick.Connect([&] { ++clicks; });
  auto* push = Add<QPushButton>(10);
  auto* picture = Add<QToolButton>(50);  // a picture button without caption
  Button pictureModel;
  pictureModel.SetToolTip("Beenden");
  int pictureClicks = 0;
  const zk::Connection pictureModelClick = pictureModel.onClick.Connect([&] { ++pictureClicks; });
  Binding binding = Bind(model, push);
  Binding pictureBinding = Bind(pictureModel, picture);
  Show();
  EXPECT_EQ(push->text(), "Man. &Update");
  EXPECT_EQ(Utf8(push->toolTip()), "Jetzt veröffentlichen");
  EXPECT_EQ(Utf8(picture->toolTip()), "Beenden");

  // Mouse click and space key on the push button count two, and the tool button counts one
  // separately.
  Click(push);
  QTest::keyClick(push, Qt::Key_Space);
  Click(picture);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(pictureClicks, 1);

  // A disabled model disables the widget, so the click is swallowed.
  model.SetEnabled(false);
  Click(push);
  EXPECT_EQ(clicks, 2);
  model.SetEnabled(true);
  model.SetVisible(false);
  EXPECT_TRUE(push->isHidden());
  // Model::Click raises the event even while the widget is hidden, and without any widget
  // involvement.
  model.Click();  // by code: the model's event, nothing from the widget
  EXPECT_EQ(clicks, 3);
}

// ---------------------------------------------------------------- picture

TEST(TwipsConversion, RoundsToTheNearestPixel) {
  struct Case {
    int twips, perPixel, pixels;
  };
  // At 15 per pixel, values round half away from zero: 7/15 ≈ 0.47 gives 0, 8/15 ≈ 0.53 gives 1,
  // 23/15 ≈ 1.53 gives 2, and -8 gives -1. A perPixel of 0 or -3 converts like 15 (1440 gives 96).
  // INT_MAX with 1 must not overflow.
  const Case cases[] = {
      {0, 15, 0},      {7, 15, 0},     {8, 15, 1},      {15, 15, 1},
      {22, 15, 1},     {23, 15, 2},    {-7, 15, 0},     {-8, 15, -1},
      {-23, 15, -2},   {1440, 15, 96}, {1440, 12, 120}, {9390, 15, 626},
      {6360, 15, 424}, {1440, 0, 96},  {1440, -3, 96},  {INT_MAX, 1, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.perPixel), c.pixels) << c.twips << "/" << c.perPixel;
  }
}

TEST(TwipsConversion, PixelsBecomeTwipsWithinRange) {
  struct Case {
    int pixels, perPixel, twips;
  };
  // Products are clamped to the int range, so INT_MAX*15 gives INT_MAX and INT_MIN*15 gives
  // INT_MIN. A perPixel of 0 converts like 15 (10 gives 150).
  const Case cases[] = {{96, 15, 1440}, {-4, 15, -60},          {120, 12, 1440},
                        {10, 0, 150},   {INT_MAX, 15, INT_MAX}, {INT_MIN, 15, INT_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(PixelsToTwips(c.pixels, c.perPixel), c.twips) << c.pixels << "*" << c.perPixel;
  }
}

using PictureBinding = WidgetTest;

TEST_F(PictureBinding, PlaceAndSizeFollowTheModel) {
  struct Case {
    int left, top, width, height, perPixel;
    QRect geometry;
  };
  // 90/15=6, 120/15=8, 915/15=61 and 6135/15=409 give the first rectangle. Width -30 becomes 0,
  // while -150 gives a left edge of -10.
  const Case cases[] = {
      {90, 120, 915, 6135, 15, QRect(6, 8, 61, 409)},
      {1440, 720, 3000, 1500, 12, QRect(120, 60, 250, 125)},
      {-150, 0, -30, 300, 15, QRect(-10, 0, 0, 20)},  // a negative size shows as empty
  };
  for (const Case& c : cases) {
    Picture model;
    model.SetLeft(c.left);
    model.SetTop(c.top);
    model.SetWidth(c.width);
    model.SetHeight(c.height);
    auto* picture = Add<ClickableLabel>(10);
    Binding binding = Bind(model, picture, c.perPixel);
    EXPECT_EQ(picture->geometry(), c.geometry) << c.left;
    // Moving by 10*perPixel twips must shift the widget by exactly 10 pixels at either ratio.
    model.SetLeft(c.left + 10 * c.perPixel);
    EXPECT_EQ(picture->geometry(), c.geometry.translated(10, 0)) << c.left;
    delete picture;
  }
}

TEST_F(PictureBinding, SecondBannerTakesThePlaceOfTheFirst) {
  auto* image1 = Add<ClickableLabel>(10);
  auto* image2 = Add<ClickableLabel>(200);
  image1->setGeometry(20, 30, 468, 60);
  image2->setGeometry(20, 200, 100, 40);
  Picture banner1, banner2;
  // TakePlace reads the widget's pixel geometry into the model in twips. At 15 per pixel this
  // gives 20→300, 30→450, 468→7020 and 60→900.
  TakePlace(banner1, image1);
  TakePlace(banner2, image2);
  EXPECT_EQ(banner1.Left(), 300);
  EXPECT_EQ(banner1.Top(), 450);
  EXPECT_EQ(banner1.Width(), 7020);
  EXPECT_EQ(banner1.Height(), 900);
  Binding bind1 = Bind(banner1, image1);
  Binding bind2 = Bind(banner2, image2);
  // Binding a model taken from the widget must leave the widget's geometry unchanged.
  EXPECT_EQ(image1->geometry(), QRect(20, 30, 468, 60));
  EXPECT_EQ(image2->geometry(), QRect(20, 200, 100, 40));

  banner1.SetVisible(false);
  // Copying banner1's twips into banner2 moves image2 onto image1's old rectangle while image1 is
  // hidden.
  banner2.SetTop(banner1.Top());
  banner2.SetLeft(banner1.Left());
  banner2.SetWidth(banner1.Width());
  banner2.SetHeight(banner1.Height());
  EXPECT_TRUE(image1->isHidden());
  EXPECT_EQ(image2->geometry(), QRect(20, 30, 468, 60));
}

TEST_F(PictureBinding, LeftClickOverThePictureRaisesClickOnce) {
  Picture model;
  model.SetLeft(150);
  model.SetTop(150);
  model.SetWidth(1500);
  model.SetHeight(750);
  int clicks = 0;
  const zk::Connection modelClick = model.onClick.Connect([&] { ++clicks; });
  auto* picture = Add<ClickableLabel>(10);
  Binding binding = Bind(model, picture);
  Show();
  // 1500×750 twips at the default ratio must give a 100×50 widget. The release point 150 below
  // lies outside this width.
  ASSERT_EQ(picture->size(), QSize(100, 50));

  Click(picture);
  EXPECT_EQ(clicks, 1);
  // Only the left button counts.
  Click(picture, Qt::RightButton);
  EXPECT_EQ(clicks, 1);
  // Pressed over the picture, released beside it: no click.
  QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(50, 25));
  // The press lies inside the 100-pixel width and the release outside it, so no click is raised.
  QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(150, 25));
  EXPECT_EQ(clicks, 1);
  model.SetEnabled(false);
  Click(picture);
  EXPECT_EQ(clicks, 1);
  model.SetEnabled(true);
  Click(picture);
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace zk::qt::test
