#pragma once
// Binds the logic's control models to Qt widgets.
//
// The model is the truth. Bind shows the model's state in the widget at once; from then on
//  - a user's action on the widget goes through the model's setter, which raises the model's
//    click or change event exactly once (only when the value changes, as the model rules);
//  - every change of the model, by code as by the user, nested inside a handler or not, is shown
//    in the widget. The binding listens only to the widgets' user signals (clicked, textEdited,
//    activated, timeout), which Qt never emits for changes made by code, so showing a change
//    never raises the model's event a second time.
//
// Lifetime: a binding ends when its Binding object is destroyed or reset. Afterwards the widget
// no longer forwards user actions and the binding no longer listens to the model (it does not
// touch the model on the way out, so it may also end after the model). A widget may be
// destroyed before its binding and its model: later model changes leave it alone. The model
// must outlive every binding whose widget can still receive user actions. Several widgets may
// show one model: each binding listens to the model's view event.
//
// Every field of a model that a widget shows changes through a setter that raises the model's
// view event, so the widget shows it at once; Binding::Refresh shows the whole model again.
#include <memory>
#include <vector>

#include "platform/bindings/ClickableLabel.h"
#include "runtime/Controls.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class QWidget;

namespace zk::qt {

// Twips per screen pixel at the usual 96 pixels per inch.
inline constexpr int kTwipsPerPixel = 15;

// Twips to whole pixels, rounded to the nearest pixel (halves away from zero). A twips-per-pixel
// value of 0 or below counts as kTwipsPerPixel.
int TwipsToPixels(int twips, int twipsPerPixel = kTwipsPerPixel);
// Pixels to twips, limited to the range of int.
int PixelsToTwips(int pixels, int twipsPerPixel = kTwipsPerPixel);

namespace detail {
class BindingBase;
}

// One model bound to one widget (or one group of widgets). Move-only.
class Binding {
 public:
  Binding() noexcept;
  explicit Binding(std::unique_ptr<detail::BindingBase> impl) noexcept;
  Binding(Binding&& other) noexcept;
  Binding& operator=(Binding&& other) noexcept;
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;
  ~Binding();

  // Whether the binding is in force and its widget (for an option group: one of its buttons)
  // still exists.
  bool Bound() const;
  // Shows the model's whole state in the widget again.
  void Refresh();
  // Ends the binding (as the destructor does).
  void Reset();

 private:
  std::unique_ptr<detail::BindingBase> impl_;
};

// Check box: states 0, 1 and 2 show as unchecked, checked and partially checked (any other
// value as checked). A user's click ticks a cleared or grey box (0 or 2 -> 1) and clears a
// ticked one (1 -> 0); the user never makes a box grey, only code does.
[[nodiscard]] Binding Bind(CheckBox& model, QCheckBox* box);
// Option group: buttons[i] is option i. Buttons beyond the model's options stay unbound;
// options without a button can only be selected by code (then no bound button is checked).
// The buttons may be auto-exclusive or members of an exclusive QButtonGroup.
[[nodiscard]] Binding Bind(OptionGroup& model, std::vector<QRadioButton*> buttons);
// Text field; a masked model shows the password echo. Every edit of the user is one change.
[[nodiscard]] Binding Bind(TextBox& model, QLineEdit* field);
// Drop-down list: entries and selected position (-1 shows no entry).
[[nodiscard]] Binding Bind(ListBox& model, QComboBox* list);
// Label: the caption as plain text ("&" stays as written; markup is not interpreted).
[[nodiscard]] Binding Bind(Label& model, QLabel* label);
// Frame: the caption is the group box's title ("&" marks its mnemonic, as in the model).
[[nodiscard]] Binding Bind(Label& model, QGroupBox* frame);
// Command or picture button: caption, and a user's click raises the model's click event.
[[nodiscard]] Binding Bind(Button& model, QAbstractButton* button);
// Picture: place and size in twips become the widget's geometry in pixels (the widget should
// not sit in a layout, which would override it); a user's click raises the click event.
[[nodiscard]] Binding Bind(Picture& model, ClickableLabel* picture,
                           int twipsPerPixel = kTwipsPerPixel);
// Timer: the QTimer runs (precise) with the model's interval and calls Fire on every timeout,
// through the event loop, so that ticks go on while a tick's handler waits in a nested loop;
// Fire raises the tick only while the model is enabled, so the logic can switch the model off
// and on by itself. An interval of 0 or below stops the QTimer. A new interval takes effect at
// once (the QTimer starts the new interval from then).
[[nodiscard]] Binding Bind(Timer& model, QTimer* timer);

// Copies a widget's place and size (pixels) into a picture model (twips): for a picture whose
// first place comes from the window's layout. Raises the model's view event.
void TakePlace(Picture& model, const QWidget* widget, int twipsPerPixel = kTwipsPerPixel);

}  // namespace zk::qt
