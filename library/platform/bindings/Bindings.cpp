/*
 * Binds the logic's control models to Qt widgets in both directions. Each binding pushes the
 * model's state into its widget when it is built and on every model view event, and turns the
 * widget's user signals into model calls followed by a refresh. A Binding owns its implementation;
 * destroying or resetting it ends both the widget connections, which use it as context, and the
 * model listener. Widgets are held through QPointer, so once a widget is gone a refresh does
 * nothing and Bound reports false.
 */
#include "platform/bindings/Bindings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace zk::qt {

namespace {

// Zero or negative falls back to kTwipsPerPixel, so TwipsToPixels never divides by zero.
int Valid(int twipsPerPixel) { return twipsPerPixel > 0 ? twipsPerPixel : kTwipsPerPixel; }

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// Visibility, enabled state and tool tip, common to every control. isHidden is the widget's own
// flag; isVisible would also depend on the parent.
void ShowControl(const Control& model, QWidget* widget) {
  // Equal means they disagree: hidden (true) while the model is visible (true) calls
  // setHidden(false).
  if (widget->isHidden() == model.Visible()) widget->setHidden(!model.Visible());
  widget->setEnabled(model.Enabled());
  const QString tip = ToQt(model.ToolTip());
  if (widget->toolTip() != tip) widget->setToolTip(tip);
}

void SetText(QAbstractButton* button, const std::string& caption) {
  const QString text = ToQt(caption);
  if (button->text() != text) button->setText(text);
}

// Only 0 and 2 have their own state; 1 and any other value, such as 5, show as ticked.
Qt::CheckState ToCheckState(int value) {
  if (value == 0) return Qt::Unchecked;
  if (value == 2) return Qt::PartiallyChecked;
  return Qt::Checked;
}

// A user's click: cleared or grey becomes ticked, anything shown as ticked becomes cleared.
int NextValueOnClick(int value) { return value == 0 || value == 2 ? 1 : 0; }

// Unchecks a button even where its group would keep one button checked.
void Uncheck(QAbstractButton* button) {
  QButtonGroup* group = button->group();
  const bool groupExclusive = group != nullptr && group->exclusive();
  const bool autoExclusive = button->autoExclusive();
  // An exclusive group refuses to uncheck its checked button, so both kinds of exclusivity are
  // lifted for this one call and restored afterwards.
  if (groupExclusive) group->setExclusive(false);
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(autoExclusive);
  if (groupExclusive) group->setExclusive(true);
}

}  // namespace

// Rounds to the nearest pixel, halves away from zero: at 15, 22 twips gives 1.47, so 1; 23 gives
// 1.53, so 2.
int TwipsToPixels(int twips, int twipsPerPixel) {
  return static_cast<int>(std::lround(static_cast<double>(twips) / Valid(twipsPerPixel)));
}

int PixelsToTwips(int pixels, int twipsPerPixel) {
  // The product is taken in 64 bits and clamped: 200,000,000 px × 15 = 3,000,000,000 becomes
  // INT_MAX.
  const std::int64_t twips = std::int64_t{pixels} * Valid(twipsPerPixel);
  return static_cast<int>(std::clamp<std::int64_t>(twips, INT_MIN, INT_MAX));
}

namespace detail {

// The binding's state. It is a QObject so that the widgets' signals are connected with it as
// context (they go away with it) and the model's view callback can watch it through a QPointer.
class BindingBase : public QObject {
 public:
  // Shows the model's current state in the widget; it must cope with a widget that is already
  // gone.
  virtual void Refresh() = 0;
  virtual bool Bound() const = 0;

 protected:
  // Listens to the model's view event; the listening ends with the binding.
  template <class Model>
  void Attach(Model& model) {
    view_ = model.onViewChanged.Connect([this] { Refresh(); });
  }
  // Runs a user's action on the model, then shows the model's state (the action may have
  // changed nothing, or a handler may have changed it back). A handler may end the binding.
  template <class Action>
  void UserAction(Action&& action) {
    // If the action ends the binding (a handler resets it), self turns null and Refresh is skipped
    // rather than run on a destroyed object.
    QPointer<BindingBase> self(this);
    std::forward<Action>(action)();
    if (self) Refresh();
  }

 private:
  Connection view_;
};

namespace {

class CheckBoxBinding : public BindingBase {
 public:
  CheckBoxBinding(CheckBox& model, QCheckBox* box) : model_(model), box_(box) {
    // Qt has already toggled the box; the model picks the value, e.g. grey (2) becomes 1, and the
    // refresh shows that.
    connect(box, &QAbstractButton::clicked, this,
            [this] { UserAction([this] { model_.SetValue(NextValueOnClick(model_.Value())); }); });
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!box_) return;
    ShowControl(model_, box_);
    SetText(box_, model_.Caption());
    const Qt::CheckState state = ToCheckState(model_.Value());
    // Tristate is on only while the model holds 2, so from any other state the box has two states.
    box_->setTristate(state == Qt::PartiallyChecked);
    if (box_->checkState() != state) box_->setCheckState(state);
  }
  bool Bound() const override { return !box_.isNull(); }

 private:
  CheckBox& model_;
  QPointer<QCheckBox> box_;
};

class OptionGroupBinding : public BindingBase {
 public:
  OptionGroupBinding(OptionGroup& model, const std::vector<QRadioButton*>& buttons)
      : model_(model) {
    // Binds min(buttons, model count), a negative count counting as 0: four buttons and a count of
    // three bind three.
    const std::size_t count =
        std::min(buttons.size(), static_cast<std::size_t>(std::max(model.Count(), 0)));
    for (std::size_t i = 0; i < count; ++i) {
      // Null entries stay in place so that entry i still stands for option i.
      buttons_.emplace_back(buttons[i]);
      if (buttons[i] == nullptr) continue;
      const int index = static_cast<int>(i);
      connect(buttons[i], &QAbstractButton::clicked, this,
              [this, index] { UserAction([this, index] { model_.Select(index); }); });
    }
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    // Check the selected button first: auto-exclusive siblings then clear themselves, and the
    // group never passes through a state with two checked buttons.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      QRadioButton* button = buttons_[i];
      if (button == nullptr) continue;
      ShowControl(model_, button);
      SetText(button, model_.Caption(static_cast<int>(i)));
      if (model_.Value(static_cast<int>(i)) && !button->isChecked()) button->setChecked(true);
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      QRadioButton* button = buttons_[i];
      // The second pass clears leftovers, also when the model selects nothing, which
      // setChecked(false) alone cannot do in an exclusive group.
      if (button != nullptr && !model_.Value(static_cast<int>(i)) && button->isChecked()) {
        Uncheck(button);
      }
    }
  }
  bool Bound() const override {
    return std::any_of(buttons_.begin(), buttons_.end(),
                       [](const QPointer<QRadioButton>& b) { return !b.isNull(); });
  }

 private:
  OptionGroup& model_;
  std::vector<QPointer<QRadioButton>> buttons_;
};

class TextBoxBinding : public BindingBase {
 public:
  TextBoxBinding(TextBox& model, QLineEdit* field) : model_(model), field_(field) {
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
      // textEdited is emitted for user edits only, not for setText in Refresh, so a refresh does
      // not feed back into the model. text is captured by reference, which holds because
      // UserAction runs it at once.
      UserAction([this, &text] { model_.SetText(text.toStdString()); });
    });
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!field_) return;
    ShowControl(model_, field_);
    const QLineEdit::EchoMode echo = model_.Masked() ? QLineEdit::Password : QLineEdit::Normal;
    if (field_->echoMode() != echo) field_->setEchoMode(echo);
    // Only a different text is set, so that the cursor stays where the user types.
    const QString text = ToQt(model_.Text());
    if (field_->text() != text) field_->setText(text);
  }
  bool Bound() const override { return !field_.isNull(); }

 private:
  TextBox& model_;
  QPointer<QLineEdit> field_;
};

class ListBoxBinding : public BindingBase {
 public:
  ListBoxBinding(ListBox& model, QComboBox* list) : model_(model), list_(list) {
    // activated comes only from a user's choice, so the clearing and re-selecting in Refresh do
    // not call the model back.
    connect(list, &QComboBox::activated, this,
            [this](int index) { UserAction([this, index] { model_.SetListIndex(index); }); });
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!list_) return;
    ShowControl(model_, list_);
    // The list is rebuilt only when the count or some text differs.
    if (!SameItems()) {
      QStringList items;
      items.reserve(model_.ListCount());
      for (const std::string& item : model_.Items()) items.append(ToQt(item));
      list_->clear();
      list_->addItems(items);
    }
    // A combo box selects its first entry when it gets one; the model says what is selected.
    if (list_->currentIndex() != model_.ListIndex()) list_->setCurrentIndex(model_.ListIndex());
  }
  bool Bound() const override { return !list_.isNull(); }

 private:
  bool SameItems() const {
    if (list_->count() != model_.ListCount()) return false;
    for (int i = 0; i < list_->count(); ++i) {
      if (list_->itemText(i) != ToQt(model_.List(i))) return false;
    }
    return true;
  }
  ListBox& model_;
  QPointer<QComboBox> list_;
};

class LabelBinding : public BindingBase {
 public:
  LabelBinding(Label& model, QLabel* label) : model_(model), label_(label) {
    // Plain text, so a caption containing markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!label_) return;
    ShowControl(model_, label_);
    const QString text = ToQt(model_.Caption());
    if (label_->text() != text) label_->setText(text);
  }
  bool Bound() const override { return !label_.isNull(); }

 private:
  Label& model_;
  QPointer<QLabel> label_;
};

class FrameBinding : public BindingBase {
 public:
  FrameBinding(Label& model, QGroupBox* frame) : model_(model), frame_(frame) {
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!frame_) return;
    ShowControl(model_, frame_);
    const QString title = ToQt(model_.Caption());
    if (frame_->title() != title) frame_->setTitle(title);
  }
  bool Bound() const override { return !frame_.isNull(); }

 private:
  Label& model_;
  QPointer<QGroupBox> frame_;
};

class ButtonBinding : public BindingBase {
 public:
  ButtonBinding(Button& model, QAbstractButton* button) : model_(model), button_(button) {
    connect(button, &QAbstractButton::clicked, this,
            [this] { UserAction([this] { model_.Click(); }); });
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!button_) return;
    ShowControl(model_, button_);
    SetText(button_, model_.Caption());
  }
  bool Bound() const override { return !button_.isNull(); }

 private:
  Button& model_;
  QPointer<QAbstractButton> button_;
};

class PictureBinding : public BindingBase {
 public:
  PictureBinding(Picture& model, ClickableLabel* picture, int twipsPerPixel)
      : model_(model), picture_(picture), twipsPerPixel_(Valid(twipsPerPixel)) {
    connect(picture, &ClickableLabel::clicked, this,
            [this] { UserAction([this] { model_.Click(); }); });
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!picture_) return;
    ShowControl(model_, picture_);
    // Twips to pixels at this binding's rate; a negative size becomes 0. At 15: left 1500, top
    // 300, width 2400, height −15 give (100, 20, 160, 0).
    const QRect place(TwipsToPixels(model_.Left(), twipsPerPixel_),
                      TwipsToPixels(model_.Top(), twipsPerPixel_),
                      std::max(0, TwipsToPixels(model_.Width(), twipsPerPixel_)),
                      std::max(0, TwipsToPixels(model_.Height(), twipsPerPixel_)));
    if (picture_->geometry() != place) picture_->setGeometry(place);
  }
  bool Bound() const override { return !picture_.isNull(); }

 private:
  Picture& model_;
  QPointer<ClickableLabel> picture_;
  int twipsPerPixel_;
};

class TimerBinding : public BindingBase {
 public:
  TimerBinding(Timer& model, QTimer* timer) : model_(model), timer_(timer) {
    timer->setTimerType(Qt::PreciseTimer);
    // Queued: the timer's own handler returns at once, so the timer goes on firing while a
    // tick waits in a nested event loop (an open message box, a running upload); a timer does
    // not fire again while its own handler runs.
    connect(
        timer, &QTimer::timeout, this, [this] { UserAction([this] { model_.Fire(); }); },
        Qt::QueuedConnection);
    Attach(model);
    Refresh();
  }
  void Refresh() override {
    if (!timer_) return;
    // An interval of 0 or less stops the timer; the next positive interval starts it again.
    if (model_.Interval() <= 0) {
      timer_->stop();
      return;
    }
    if (timer_->interval() != model_.Interval()) timer_->setInterval(model_.Interval());
    // An already running timer is left alone, so a refresh with an unchanged interval does not
    // restart the countdown.
    if (!timer_->isActive()) timer_->start();
  }
  bool Bound() const override { return !timer_.isNull(); }

 private:
  Timer& model_;
  QPointer<QTimer> timer_;
};

}  // namespace
}  // namespace detail

// Defaulted here, where detail::BindingBase is a complete type, as std::unique_ptr needs for
// destroying it.
Binding::Binding() noexcept = default;
Binding::Binding(std::unique_ptr<detail::BindingBase> impl) noexcept : impl_(std::move(impl)) {}
Binding::Binding(Binding&& other) noexcept = default;
Binding& Binding::operator=(Binding&& other) noexcept = default;
Binding::~Binding() = default;

// False for an empty binding or a lost widget; an option group stays bound while any of its
// buttons lives.
bool Binding::Bound() const { return impl_ && impl_->Bound(); }

void Binding::Refresh() {
  if (impl_) impl_->Refresh();
}

// Destroying the implementation disconnects the widget signals and ends the model listener;
// Refresh then does nothing.
void Binding::Reset() { impl_.reset(); }

namespace {

template <class Impl, class Model, class Widget, class... Extra>
Binding Make(Model& model, Widget* widget, Extra... extra) {
  // A null widget gives an empty Binding: Bound is false and Refresh does nothing.
  if (widget == nullptr) return Binding();
  return Binding(std::make_unique<Impl>(model, widget, extra...));
}

}  // namespace

Binding Bind(CheckBox& model, QCheckBox* box) { return Make<detail::CheckBoxBinding>(model, box); }

// Does not go through Make: an option group is always built, even from an empty or all-null list,
// and then reports Bound false.
Binding Bind(OptionGroup& model, std::vector<QRadioButton*> buttons) {
  return Binding(std::make_unique<detail::OptionGroupBinding>(model, buttons));
}

Binding Bind(TextBox& model, QLineEdit* field) {
  return Make<detail::TextBoxBinding>(model, field);
}

Binding Bind(ListBox& model, QComboBox* list) { return Make<detail::ListBoxBinding>(model, list); }

Binding Bind(Label& model, QLabel* label) { return Make<detail::LabelBinding>(model, label); }

Binding Bind(Label& model, QGroupBox* frame) { return Make<detail::FrameBinding>(model, frame); }

Binding Bind(Button& model, QAbstractButton* button) {
  return Make<detail::ButtonBinding>(model, button);
}

Binding Bind(Picture& model, ClickableLabel* picture, int twipsPerPixel) {
  return Make<detail::PictureBinding>(model, picture, twipsPerPixel);
}

Binding Bind(Timer& model, QTimer* timer) { return Make<detail::TimerBinding>(model, timer); }

// The reverse of a picture's refresh: at 15, a widget at (100, 20) sized 160 × 40 gives 1500, 300,
// 2400 and 600 twips.
void TakePlace(Picture& model, const QWidget* widget, int twipsPerPixel) {
  if (widget == nullptr) return;
  const QRect place = widget->geometry();
  model.SetLeft(PixelsToTwips(place.x(), twipsPerPixel));
  model.SetTop(PixelsToTwips(place.y(), twipsPerPixel));
  model.SetWidth(PixelsToTwips(place.width(), twipsPerPixel));
  model.SetHeight(PixelsToTwips(place.height(), twipsPerPixel));
}

}  // namespace zk::qt
