/*
 * Tests a Timer model bound to a QTimer and checks how bindings of every control kind behave when
 * the widget or the binding goes away. Timer tests wait with qWaitFor, bounded by kWaitLimitMs,
 * for model ticks or raw timeouts counted by QSignalSpy. Lifetime tests use a table of cases: bind
 * creates a widget under a parent and binds one member of Models, and change alters that model by
 * code. The tests then destroy the widget or end the binding and check that the other side neither
 * fails nor follows. Models counts the events raised by its models, showing that the model logic
 * keeps running without a widget.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WidgetFixture.h"
#include "platform/bindings/Bindings.h"

namespace zk::qt::test {
namespace {

// Generous: the waits end as soon as the event came; the limit only stops a broken test.
constexpr int kWaitLimitMs = 10000;

// ---------------------------------------------------------------- timer

TEST(TimerBinding, TimeoutFiresTheTick) {
  Timer model;
  model.SetInterval(5);
  int ticks = 0;
  const zk::Connection modelTick = model.onTick.Connect([&] { ++ticks; });
  QTimer timer;
  // Binding starts the timer at once with the model's interval and precise timing.
  Binding binding = Bind(model, &timer);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 5);
  EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, kWaitLimitMs));
}

// The QTimer keeps firing, as the spy shows, but a disabled model turns each timeout into nothing.
TEST(TimerBinding, DisabledModelLetsTimeoutsPassWithoutTick) {
  Timer model;
  model.SetInterval(5);
  model.SetEnabled(false);
  int ticks = 0;
  const zk::Connection modelTick = model.onTick.Connect([&] { ++ticks; });
  QTimer timer;
  QSignalSpy timeouts(&timer, &QTimer::timeout);
  Binding binding = Bind(model, &timer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts.count() >= 3; }, kWaitLimitMs));
  EXPECT_EQ(ticks, 0);
  model.SetEnabled(true);  // the logic switches its timer on again by itself
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, kWaitLimitMs));
}

TEST(TimerBinding, NewIntervalTakesEffectAfterTheNextTick) {
  Timer model;
  model.SetInterval(5);
  int ticks = 0;
  QTimer timer;
  // The handler changes the interval from inside a tick. After the first tick the QTimer must hold
  // 7 and still run.
  const zk::Connection modelTick = model.onTick.Connect([&] {
    ++ticks;
    model.SetInterval(7);
  });
  Binding binding = Bind(model, &timer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, kWaitLimitMs));
  EXPECT_EQ(timer.interval(), 7);
  EXPECT_TRUE(timer.isActive());
}

TEST(TimerBinding, IntervalZeroStopsTheTimer) {
  Timer model;
  model.SetInterval(0);
  QTimer timer;
  // The timer runs before binding, so the check shows that an interval of 0 stops it.
  timer.start(5);
  Binding binding = Bind(model, &timer);
  EXPECT_FALSE(timer.isActive());
  model.SetInterval(1000);
  // Refresh pushes the new interval into the timer and starts it.
  binding.Refresh();
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 1000);
}

TEST(TimerBinding, TickMayEndTheBinding) {
  Timer model;
  model.SetInterval(5);
  // Declared before the connection because the handler captures it by reference.
  Binding binding;
  int ticks = 0;
  const zk::Connection modelTick = model.onTick.Connect([&] {
    ++ticks;
    // Ending the binding inside the first tick must stop all later ticks. The spy then shows three
    // timeouts against one tick.
    binding.Reset();
  });
  auto timer = std::make_unique<QTimer>();
  QSignalSpy timeouts(timer.get(), &QTimer::timeout);
  binding = Bind(model, timer.get());
  ASSERT_TRUE(QTest::qWaitFor([&] { return timeouts.count() >= 3; }, kWaitLimitMs));
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(binding.Bound());
  // A timer destroyed before its binding leaves the binding harmless.
  Binding second = Bind(model, timer.get());
  // Destroying the QTimer alone must make the binding report unbound and leave Refresh harmless.
  timer.reset();
  EXPECT_FALSE(second.Bound());
  second.Refresh();
}

// ---------------------------------------------------------------- lifetime

struct Models {
  CheckBox check{"&Check"};
  OptionGroup options{{"a", "b"}, 0};
  TextBox text;
  ListBox list;
  Label label{"Label"};
  Label frame{"Rahmen"};
  Button button{"Button"};
  Picture picture;
  int events = 0;  // events the models raised
  // Keeps the connections alive as long as Models does. Only check, options, text and list are
  // connected, so only they count events.
  Connections listeners;
  Models() {
    listeners += check.onClick.Connect([this] { ++events; });
    listeners += options.onClick.Connect([this](int) { ++events; });
    listeners += text.onChange.Connect([this] { ++events; });
    listeners += list.onClick.Connect([this] { ++events; });
  }
};

struct LifetimeCase {
  const char* name;
  // Creates the widget under parent, binds it and reports the widget.
  std::function<Binding(Models&, QWidget* parent, QWidget*& widget)> bind;
  // Changes the model by code; every change would reach the widget.
  std::function<void(Models&)> change;
  // Whether change makes Models::events grow. This is true only for the four models with
  // listeners.
  bool raisesEvents;
};

std::vector<LifetimeCase> LifetimeCases() {
  // Flips visibility and enabled state and sets a tip, so every case changes something the widget
  // shows.
  auto common = [](Control& c) {
    c.SetToolTip("neu");
    c.SetVisible(!c.Visible());
    c.SetEnabled(!c.Enabled());
  };
  return {
      {"check box",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* box = new QCheckBox(p);
         w = box;
         return Bind(m.check, box);
       },
       [=](Models& m) {
         // Alternates between 2 and 0 so that every call is a real change of value.
         m.check.SetValue(m.check.Value() == 2 ? 0 : 2);
         m.check.SetCaption(m.check.Caption() + "x");
         common(m.check);
       },
       true},
      {"option group",
       [](Models& m, QWidget* p, QWidget*& w) {
         // The widget handed back is a plain container. Deleting it also deletes the two radio
         // buttons bound to the model.
         w = new QWidget(p);
         return Bind(m.options, {new QRadioButton(w), new QRadioButton(w)});
       },
       [=](Models& m) {
         // Alternates between 0 and 1.
         m.options.Select(1 - m.options.Selected());
         common(m.options);
       },
       true},
      {"text box",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* field = new QLineEdit(p);
         w = field;
         return Bind(m.text, field);
       },
       [=](Models& m) {
         m.text.SetMasked(!m.text.Masked());
         m.text.SetText(m.text.Text() + "x");
         common(m.text);
       },
       true},
      {"list",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* list = new QComboBox(p);
         w = list;
         return Bind(m.list, list);
       },
       [=](Models& m) {
         // Each call adds an entry and selects the last one, so the index changes each time.
         m.list.AddItem("x");
         m.list.SetListIndex(m.list.ListCount() - 1);
         common(m.list);
       },
       true},
      {"label",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* label = new QLabel(p);
         w = label;
         return Bind(m.label, label);
       },
       [=](Models& m) {
         m.label.SetCaption(m.label.Caption() + "x");
         common(m.label);
       },
       false},
      {"frame",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* frame = new QGroupBox(p);
         w = frame;
         return Bind(m.frame, frame);
       },
       [=](Models& m) {
         m.frame.SetCaption(m.frame.Caption() + "x");
         common(m.frame);
       },
       false},
      {"button",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* button = new QPushButton(p);
         w = button;
         return Bind(m.button, button);
       },
       [=](Models& m) { common(m.button); }, false},
      {"picture",
       [](Models& m, QWidget* p, QWidget*& w) {
         auto* picture = new ClickableLabel(p);
         w = picture;
         return Bind(m.picture, picture);
       },
       [=](Models& m) {
         // 15 twips moves the picture by one pixel at the default ratio.
         m.picture.SetLeft(m.picture.Left() + 15);
         m.picture.SetWidth(m.picture.Width() + 15);
         common(m.picture);
       },
       false},
  };
}

using Lifetime = WidgetTest;

TEST_F(Lifetime, ModelChangesAfterTheWidgetIsGoneTouchNothing) {
  Show();
  for (const LifetimeCase& c : LifetimeCases()) {
    SCOPED_TRACE(c.name);
    Models models;
    QWidget* widget = nullptr;
    Binding binding = c.bind(models, window_.get(), widget);
    ASSERT_TRUE(binding.Bound());
    c.change(models);  // reaches the widget
    delete widget;
    // Deleting the widget alone must end the binding.
    EXPECT_FALSE(binding.Bound());
    const int before = models.events;
    c.change(models);
    binding.Refresh();
    // Changes after the widget is gone must still raise events for the four connected models,
    // while Refresh touches nothing.
    EXPECT_EQ(models.events > before, c.raisesEvents);  // the logic runs on without its widget
  }
}

TEST_F(Lifetime, ModelChangesAfterTheBindingIsGoneTouchNothing) {
  Show();
  for (const LifetimeCase& c : LifetimeCases()) {
    SCOPED_TRACE(c.name);
    Models models;
    QWidget* widget = nullptr;
    {
      // The binding ends with this scope, while the widget stays alive.
      Binding binding = c.bind(models, window_.get(), widget);
      c.change(models);
    }
    // The option group's widget holds its buttons; the buttons show the model.
    auto* radio = widget->findChild<QRadioButton*>();
    QWidget* shown = radio != nullptr ? radio : widget;
    // The state is recorded after the first change, so the second change would alter it if the
    // widget still followed.
    const bool hidden = shown->isHidden(), enabled = shown->isEnabled();
    c.change(models);  // binding gone, widget alive: it no longer follows
    EXPECT_EQ(shown->isHidden(), hidden);
    EXPECT_EQ(shown->isEnabled(), enabled);
    delete widget;
    // The final change must run safely with both the widget and the binding gone.
    c.change(models);  // both gone
  }
}

TEST_F(Lifetime, EndedBindingNeitherShowsNorForwards) {
  CheckBox model;
  int clicks = 0;
  const zk::Connection modelClick = model.onClick.Connect([&] { ++clicks; });
  auto* box = Add<QCheckBox>(10);
  Binding binding = Bind(model, box);
  Show();
  binding.Reset();
  EXPECT_FALSE(binding.Bound());
  // The change raises the model's click (count 1), but the reset binding leaves the box unticked.
  model.SetValue(2);
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  Click(box);  // the widget toggles by itself; the model hears nothing
  EXPECT_EQ(model.Value(), 2);
  // Still 1: the user's click toggles only the widget.
  EXPECT_EQ(clicks, 1);
}

TEST_F(Lifetime, MovedBindingKeepsWorking) {
  TextBox model;
  int changes = 0;
  const zk::Connection modelChange = model.onChange.Connect([&] { ++changes; });
  auto* field = Add<QLineEdit>(10);
  Binding first = Bind(model, field);
  Binding second = std::move(first);
  EXPECT_FALSE(first.Bound());  // NOLINT(bugprone-use-after-move): moved-from is empty
  EXPECT_TRUE(second.Bound());
  Show();
  QTest::keyClicks(field, "ab");
  EXPECT_EQ(model.Text(), "ab");
  model.SetText("xyz");
  EXPECT_EQ(field->text(), "xyz");
  // "a", "ab" and "xyz" give three changes, all passing through the moved binding.
  EXPECT_EQ(changes, 3);
  Binding third;
  // Move assignment into an empty binding must also keep the field following the model.
  third = std::move(second);
  model.SetText("");
  EXPECT_EQ(field->text(), "");
}

TEST_F(Lifetime, HandlerMayEndTheBindingDuringTheUsersAction) {
  CheckBox box;
  TextBox text;
  Binding boxBinding, textBinding;
  const zk::Connection boxClick = box.onClick.Connect([&] { boxBinding.Reset(); });
  const zk::Connection textChange = text.onChange.Connect([&] { textBinding.Reset(); });
  auto* boxWidget = Add<QCheckBox>(10);
  auto* field = Add<QLineEdit>(50);
  boxBinding = Bind(box, boxWidget);
  textBinding = Bind(text, field);
  Show();
  Click(boxWidget);
  QTest::keyClicks(field, "ab");
  EXPECT_EQ(box.Value(), 1);
  // The first key's change ends the binding. The second key still reaches the field, which is why
  // it shows "ab", but it no longer reaches the model.
  EXPECT_EQ(text.Text(), "a");  // the binding ended with the first change
  EXPECT_FALSE(boxBinding.Bound());
  EXPECT_FALSE(textBinding.Bound());
  // With both bindings ended, these changes must not reach the widgets.
  box.SetValue(0);
  text.SetText("z");
  EXPECT_EQ(field->text(), "ab");
}

TEST_F(Lifetime, BindingWithoutWidgetDoesNothing) {
  CheckBox box;
  int views = 0;
  const zk::Connection boxViewChanged = box.onViewChanged.Connect([&] { ++views; });
  // A null widget yields an unbound binding, and Refresh on it does nothing.
  Binding none = Bind(box, static_cast<QCheckBox*>(nullptr));
  EXPECT_FALSE(none.Bound());
  none.Refresh();
  box.SetValue(1);
  // One call from SetValue shows that Bind did not replace the model's own view callback.
  EXPECT_EQ(views, 1);  // the model's view callback was left alone

  OptionGroup options({"a", "b"});
  // A button list of nulls is unbound as well, and the model keeps working on its own.
  Binding noButtons = Bind(options, {nullptr, nullptr});
  EXPECT_FALSE(noButtons.Bound());
  options.Select(1);
  EXPECT_EQ(options.Selected(), 1);
}

}  // namespace
}  // namespace zk::qt::test
